/*
 * Exercises tTransitBlankTarSession against the fixture's fake host and test tariff engine. Each
 * test calls a session method, then checks the answer, the code written through the error pointer,
 * and how many requests reached the engine, read through engine.Count or TariffRequests. An
 * unchanged count after a repeated query proves the session answered from its own cache. Some
 * tests replace the engine with a host.On handler that writes the answer record itself. The record
 * starts at offset 13 of the message and has one trailing byte after it. In the record, offset 24
 * holds the error code and offset 28 the status.
 */
#include "tariff/tar_session.h"

#include <functional>

#include "base/cp1251.h"
#include "tariff_fixture.h"

namespace transit::testing {
namespace {

// One second as a fraction of a day, the unit TDateTime counts in, so minute + 59 * kSecond stays
// inside the same minute.
constexpr double kSecond = 1.0 / 86400;

// Wraps QueryLimit and GetOrderCost with defaults, so a test varies only the argument it cares
// about. Both write through the shared error field, which starts at -7 so an untouched code can be
// told from a written zero.
class SessionTest : public TariffTest {
 protected:
  // Defaults are number "8495", no services, value 9, mode 0 and class 12.
  // AnyChangedInputAsksAgain moves away from this baseline one argument at a time.
  std::int32_t Limit(TDateTime time, std::string_view number = "8495",
                     std::string_view services = "", std::int32_t value = 9, std::int32_t mode = 0,
                     std::int32_t tariff_class = 12) {
    return session.QueryLimit(tariff_class, services, time, number, value, mode, &error);
  }
  // Value and mode are fixed at 9 and 0 here, so cost queries differ only in time, duration,
  // number, services and class.
  Money Cost(TDateTime time, std::int32_t duration = 60, std::string_view number = "8495",
             std::string_view services = "", std::int32_t tariff_class = 12) {
    return session.GetOrderCost(tariff_class, services, time, number, 9, duration, 0, &error);
  }
  // Built on the fixture's blank, which has identifier high 0x12 and low 0x345. Each test gets a
  // new session, so both caches start empty.
  tTransitBlankTarSession session{blank};
  std::int32_t error = -7;
};

// ---- the limit cache ----

TEST_F(SessionTest, ALimitInTheSameMinuteIsAskedOnce) {
  // Queries at +1 s and +59 s fall in the same minute, 10:15, while +61 s falls in 10:16.
  const TDateTime minute = EncodeDateTime(2013, 4, 17, 10, 15, 0, 0);
  EXPECT_EQ(Limit(minute + 1 * kSecond), 2000);  // balance 100 at 0.05 a second
  EXPECT_EQ(Limit(minute + 59 * kSecond), 2000);
  // The two queries in one minute sent only one limit request, so the second answer came from the
  // cache.
  EXPECT_EQ(engine.Count(71), 1u);
  EXPECT_EQ(error, 0);
  // A time in the next minute misses the cache and asks the engine again.
  EXPECT_EQ(Limit(minute + 61 * kSecond), 2000);
  EXPECT_EQ(engine.Count(71), 2u);
}

TEST_F(SessionTest, AnyChangedInputAsksAgain) {
  // Each lambda changes one more argument than the one before it, so every step differs from all
  // cached entries. The lower-case services step also asks again, which shows services are
  // compared as written, with no case folding.
  const std::vector<std::pair<const char*, std::function<std::int32_t()>>> changes = {
      {"number", [&] { return Limit(now, "8812"); }},
      {"services", [&] { return Limit(now, "8812", "СРОЧ"_cp); }},
      {"services, other case", [&] { return Limit(now, "8812", "сроч"_cp); }},
      {"value", [&] { return Limit(now, "8812", "сроч"_cp, 10); }},
      {"mode", [&] { return Limit(now, "8812", "сроч"_cp, 10, 2); }},
      {"class", [&] { return Limit(now, "8812", "сроч"_cp, 10, 2, 14); }},
  };
  // Seeds the cache with the default query, so expected starts at one request.
  Limit(now);
  std::size_t expected = 1;
  for (const auto& [name, ask] : changes) {
    // The first call of each change must reach the engine; the repeat right after must not,
    // because that key is now cached.
    EXPECT_GT(ask(), 0) << name;
    EXPECT_EQ(engine.Count(71), ++expected) << name;
    ask();
    EXPECT_EQ(engine.Count(71), expected) << name << " (repeated)";
  }
}

TEST_F(SessionTest, ALimitOfZeroOrARefusalIsNotCached) {
  // A zero balance gives a limit of 0. That answer is not stored, so the repeat asks again and two
  // requests are counted.
  engine.balance = Money();
  EXPECT_EQ(Limit(now), 0);
  EXPECT_EQ(Limit(now), 0);
  EXPECT_EQ(engine.Count(71), 2u);
  engine.balance = Money::FromUnits(1);
  // With a balance of 1 the limit would be 20, but refusing kind 71 with code 150 makes it 0. The
  // code 150 is kept both in error and in LimitErrorCode.
  engine.Refuse(71, 150);
  EXPECT_EQ(Limit(now), 0);
  EXPECT_EQ(error, 150);
  EXPECT_EQ(session.LimitErrorCode(), 150);
  EXPECT_EQ(Limit(now), 0);
  // Four requests in all: neither the zero limits nor the refusals were cached.
  EXPECT_EQ(engine.Count(71), 4u);
  engine.AcceptAll();
  EXPECT_EQ(Limit(now), 20);
  error = -7;
  EXPECT_EQ(Limit(now), 20);  // from the cache, with the stored error code
  EXPECT_EQ(error, 0);
  EXPECT_EQ(engine.Count(71), 5u);
}

// With neither a number nor services there is nothing to price. Both calls answer zero, send no
// tariff request, and leave error at -7.
TEST_F(SessionTest, NothingToAskAnswersZeroAndKeepsTheErrorCode) {
  EXPECT_EQ(Limit(now, "", ""), 0);
  EXPECT_EQ(Cost(now, 60, "", ""), Money());
  EXPECT_EQ(error, -7);
  EXPECT_EQ(TariffRequests(), 0u);
}

// A successful IdentifyCaller clears the cached limit and cost. The same two queries afterwards
// therefore each reach the engine a second time.
TEST_F(SessionTest, IdentifyingTheCallerEmptiesBothCaches) {
  Limit(now);
  Cost(now);
  EXPECT_TRUE(session.IdentifyCaller(1, "8122334455", now, "", 0, 0, 0, 0));
  Limit(now);
  Cost(now);
  EXPECT_EQ(engine.Count(71), 2u);
  EXPECT_EQ(engine.Count(72), 2u);
}

// ---- the order cost ----

TEST_F(SessionTest, AnOrderIsPricedOnlyWithServicesOrADuration) {
  // asked says whether a kind 72 request should reach the engine. Class 14 is priced without a
  // number but still needs a duration. Class 12 needs a number and a duration, or services, which
  // are priced even with a duration of 0.
  struct Row {
    const char* name;
    std::int32_t tariff_class;
    std::string_view number;
    std::string_view services;
    std::int32_t duration;
    bool asked;
  };
  const Row rows[] = {
      {"no number, no services, class 12", 12, "", "", 60, false},
      {"no number, class 14", 14, "", "", 60, true},
      {"class 14 without a duration", 14, "", "", 0, false},
      {"a number and a duration", 12, "8495", "", 60, true},
      {"a number without a duration", 12, "8495", "", 0, false},
      {"services alone", 12, "", "СРОЧ"_cp, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Counts are reset for each row, but the session, and with it the cost cache, stays the same
    // across rows.
    engine.ResetCounts();
    const Money cost = Cost(now, row.duration, row.number, row.services, row.tariff_class);
    EXPECT_EQ(engine.Count(72), row.asked ? 1u : 0u);
    // An order that is not priced returns a zero cost.
    if (!row.asked) {
      EXPECT_EQ(cost, Money());
    }
  }
}

TEST_F(SessionTest, OrderCostsAreCachedWhileNotNegative) {
  EXPECT_EQ(Cost(now, 60, "8495", "СРОЧ"_cp), Money::FromUnits(8));  // 3 for the talk, 5
  // 20.750 s plus 20 s is 40.750 s, still in the minute of now, so the same order is served from
  // the cache.
  EXPECT_EQ(Cost(now + 20 * kSecond, 60, "8495", "СРОЧ"_cp), Money::FromUnits(8));
  EXPECT_EQ(engine.Count(72), 1u);
  // A duration of 61 is a different key from 60, so it misses the cache and the engine prices it
  // again.
  EXPECT_EQ(Cost(now, 61, "8495", "СРОЧ"_cp), Money::FromRaw(80500));
  EXPECT_EQ(engine.Count(72), 2u);
  // A number of no known point has no tariff: minus one unit, asked every time.
  EXPECT_EQ(Cost(now, 60, "9999"), Money::FromUnits(-1));
  EXPECT_EQ(Cost(now, 60, "9999"), Money::FromUnits(-1));
  EXPECT_EQ(engine.Count(72), 4u);
  // A refusal also answers minus one unit and leaves code 160 both in the error pointer and in
  // CostErrorCode.
  engine.Refuse(72, 160);
  EXPECT_EQ(Cost(now, 60, "8495"), Money::FromUnits(-1));
  EXPECT_EQ(error, 160);
  EXPECT_EQ(session.CostErrorCode(), 160);
}

TEST_F(SessionTest, AnswersWrittenByTheEngineComeBackAsTheyAre) {
  // Writes a raw cost of -123 at record offset 1198, with code 44 and status 0. The session hands
  // back this value unchanged.
  host.On(PT_REQ_TARIFF, [](WireHandle, RecordView m) {
    const RecordView r = m.Sub(13, m.Size() - 14);
    const std::int64_t cost = -123;
    r.CopyIn(1198, &cost, 8);
    r.SetI32(24, 44);
    r.SetI32(28, 0);
    return true;
  });
  EXPECT_EQ(Cost(now), Money::FromRaw(-123));  // negative: passed on, not cached
  EXPECT_EQ(error, 44);
  Cost(now);
  // Two requests: the negative cost left no cache entry.
  EXPECT_EQ(TariffRequests(), 2u);
}

// ---- a blank without tariffication ----

TEST_F(TariffTest, ABlankWithoutIdentifierAsksNothing) {
  // Identifier parts of -1 give the session kNoTariffKey. Every method then returns its empty or
  // failing value without sending a request: minus one unit for the order cost, zero elsewhere,
  // false for the boolean calls, and the state stays closed.
  tTestBlank none{0x101, 0x200, -1, -1};  // the host does not know it either
  tTransitBlankTarSession session(none);
  std::vector<ServiceItem> items;
  std::int32_t error = -7;
  EXPECT_EQ(session.GetKey(), kNoTariffKey);
  EXPECT_EQ(session.GetOrderCost(14, "СРОЧ"_cp, now, "8495", 0, 60, 0, &error),
            Money::FromUnits(-1));
  EXPECT_EQ(session.QueryLimit(12, "СРОЧ"_cp, now, "8495", 0, 0, &error), 0);
  EXPECT_EQ(session.QueryTwoParts(12, 0, now, "8495", "", 0, 0, "", "", 0, &error), 0);
  EXPECT_EQ(session.GetServicesCost(12, "СРОЧ"_cp, now, "8495", 0, 0), Money());
  EXPECT_FALSE(session.IdentifyCaller(1, "4951234", now, "", 0, 0, 0, 0));
  EXPECT_FALSE(session.ReadSessionRecord());
  EXPECT_FALSE(session.GetServiceItems(7, &items));
  EXPECT_FALSE(session.Open(1, 7, now));
  EXPECT_EQ(session.State(), session_state::kClosed);
  EXPECT_EQ(error, -7);
  EXPECT_EQ(TariffRequests(), 0u);
}

// ---- caller identification and what follows from it ----

TEST_F(SessionTest, TheIdentifiedCallerStandsBeforeTheBlanksOwnValues) {
  // Answers the blank's own tariff number request with 5 at offset 9 of the reply.
  host.On(PT_REQ_TAR_NUMBER, [](WireHandle, RecordView r) {
    r.SetI32(9, 5);
    return true;
  });
  EXPECT_EQ(session.GetTarNumber(), 5);
  EXPECT_EQ(session.GetTarText(), "");
  // An unknown number fails identification and leaves CallerTarNumber at -1.
  EXPECT_FALSE(session.IdentifyCaller(1, "0001", now, "", 0, 0, 0, 0));  // unknown
  EXPECT_EQ(session.CallerTarNumber(), -1);
  // A known number with call time 0 succeeds. Afterwards GetTarNumber and GetTarText give the
  // caller's values, 78 and "812", instead of the blank's own 5 and empty text.
  EXPECT_TRUE(session.IdentifyCaller(1, "8122334455", 0, "", 0, 0, 0, 0));
  EXPECT_EQ(session.GetTarNumber(), 78);
  EXPECT_EQ(session.GetTarText(), "812");
  EXPECT_EQ(F64At(Sent(5).back(), 48), now);  // no call time: the current one
}

TEST_F(SessionTest, AnIdentificationTextWithoutTerminatorIsCut) {
  // Fills the identification text field with 'c' from offset 190 to the end of the record, leaving
  // no zero byte. The session keeps only the first 64 characters.
  host.On(PT_REQ_TARIFF, [](WireHandle, RecordView m) {
    const RecordView r = m.Sub(13, m.Size() - 14);
    r.Fill(190, r.Size() - 190, 'c');
    r.SetI32(182, 4);
    r.SetI32(28, 0);
    return true;
  });
  EXPECT_TRUE(session.IdentifyCaller(1, "1", now, "", 0, 0, 0, 0));
  EXPECT_EQ(session.CallerTarText(), Repeat('c', 64));
}

TEST_F(SessionTest, TheLastErrorTextIsTheEnginesTextOfTheBlanksCode) {
  // Sets the blank's error code to kErrNoPoint. GetLastErrorText then asks the host for that
  // code's text.
  host.On(PT_REQ_TAR_CODE, [](WireHandle, RecordView r) {
    r.SetI32(9, TariffEngine::kErrNoPoint);
    return true;
  });
  EXPECT_EQ(session.GetLastErrorText(), "Пункт не найден"_cp);
  // The final request must be the error text request. It carries the database index at byte 9 and
  // the code at byte 13.
  const auto& request = host.Requests().back();
  ASSERT_EQ(request.code, PT_REQ_TARIFF_ERROR_TEXT);
  EXPECT_EQ(request.bytes[9], 2);  // database index of identifier high 0x12
  EXPECT_EQ(request.bytes[13], TariffEngine::kErrNoPoint);
}

// ---- opening ----

TEST_F(SessionTest, OpenMovesTheState) {
  // first_mode is an Open made before the tested one, and refused makes the engine refuse kind 20.
  // The rows show that mode 0 gives state 2 and modes 1 and 3 give state 1. A refusal on a viewing
  // session drops it to closed (0), while a refusal on an active session leaves it active.
  struct Row {
    const char* name;
    std::int32_t first_mode;  // -1: not opened before
    bool refused;
    std::int32_t mode;
    std::uint8_t state;
  };
  const Row rows[] = {
      {"for viewing", -1, false, 1, 1},        {"active", -1, false, 0, 2},
      {"refused when closed", -1, true, 1, 0}, {"refused while viewing", 1, true, 0, 0},
      {"refused while active", 0, true, 1, 2}, {"viewing after active", 0, false, 3, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new session for each row, so the starting state comes only from first_mode.
    tTransitBlankTarSession fresh(blank);
    // Clears any refusal left over from the previous row.
    engine.AcceptAll();
    if (row.first_mode >= 0) {
      ASSERT_TRUE(fresh.Open(row.first_mode, 7, now));
    }
    if (row.refused) engine.Refuse(20);
    EXPECT_EQ(fresh.Open(row.mode, 7, now), !row.refused);
    EXPECT_EQ(fresh.State(), row.state);
  }
}

// ---- the session record ----

TEST_F(SessionTest, TheSessionRecordIsCopiedAsFarAsBothRecordsReach) {
  // Opening in mode 1 makes the engine keep that mode, which the copied record then shows at
  // offset 48.
  ASSERT_TRUE(session.Open(1, 7, now));
  struct Row {
    std::uint32_t buffer_size;
    std::uint32_t copied;
  };
  // The session record is 109 bytes, so copied is the smaller of buffer_size and 109. A 200-byte
  // buffer gets 109 bytes followed by zeros; a 60-byte buffer gets only its first 60.
  for (const Row row : {Row{200, 109}, Row{109, 109}, Row{60, 60}}) {
    SCOPED_TRACE(row.buffer_size);
    // Eight guard bytes of 0xEE after the view show that nothing is written past buffer_size.
    std::vector<std::uint8_t> bytes(row.buffer_size + 8, 0xEE);
    const RecordView buffer(bytes.data(), row.buffer_size);
    InitTariffRecord(buffer, row.buffer_size);
    ASSERT_TRUE(session.ReadSessionRecord(buffer));
    EXPECT_EQ(buffer.I32(48), 1);  // the open mode the engine keeps
    EXPECT_EQ(buffer.I32(4), 21);
    // The last copied byte matches the session's record. In a larger buffer, the next byte is
    // still the zero written by InitTariffRecord.
    EXPECT_EQ(bytes[row.copied - 1], session.SessionRecord().U8(row.copied - 1));
    if (row.copied < row.buffer_size) {
      EXPECT_EQ(bytes[row.copied], 0);
    }
    // A smaller buffer keeps its own size, so it never claims more than it holds.
    EXPECT_EQ(buffer.U32(0), std::min(row.buffer_size, 109u));
    for (std::size_t i = row.buffer_size; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xEE);
  }
}

TEST_F(SessionTest, ASessionRecordSizeRewrittenByTheHostStaysInside) {
  // Overwrites the whole answer with 0x7F, size field included, so the buffer's size field then
  // reads far more than 100.
  host.On(PT_REQ_TARIFF, [](WireHandle, RecordView m) {
    const RecordView r = m.Sub(13, m.Size() - 14);
    r.Fill(0, r.Size(), 0x7F);  // the size field too
    r.SetI32(28, 0);
    return true;
  });
  std::vector<std::uint8_t> bytes(120, 0);
  const RecordView buffer(bytes.data(), 100);
  InitTariffRecord(buffer, 100);
  EXPECT_TRUE(session.ReadSessionRecord(buffer));
  // The copy still stops at the view's 100 bytes: byte 99 holds 0x7F and the guard at 100 is
  // untouched.
  EXPECT_EQ(bytes[99], 0x7F);
  EXPECT_EQ(bytes[100], 0);
  // The record now claims more than it holds: the next request is refused unsent.
  EXPECT_FALSE(session.ReadSessionRecord(buffer));
  // Only the first read reached the host.
  EXPECT_EQ(TariffRequests(), 1u);
}

TEST_F(SessionTest, ARefusedSessionRecordLeavesTheBuffer) {
  // A refused kind 21 read leaves the caller's buffer unchanged, with kind 0 still at offset 4.
  engine.Refuse(21);
  OwnedRecord buffer(109);
  EXPECT_FALSE(session.ReadSessionRecord(buffer.View()));
  EXPECT_EQ(buffer.View().I32(4), 0);
}

// ---- the service list ----

TEST_F(SessionTest, ServiceItemsCarryCodeNumberAndMarkers) {
  // The stale entry must vanish, which shows the list is replaced, not appended to.
  std::vector<ServiceItem> items{{"stale", 1}};
  ASSERT_TRUE(session.GetServiceItems(7, &items));
  // Each value packs marker bits in the low byte (1, 2 and 4 by the rows), the number after the
  // leading mark in the second byte, and the code in the high 16 bits. For example, markers 1 and
  // 2 with code 999 give 3 + 999 * 65536.
  const std::vector<ServiceItem> expected = {
      {std::string("СРОЧ"_cp), 1 + 16 * 65536},        // "@Срочный"
      {std::string("УВЕД"_cp), 2 + 20 * 65536},        // "^Уведомление"
      {std::string("ВЫЗ"_cp), 12 * 256 + 40 * 65536},  // "!12Вызов на дом"
      {std::string("ПЕРЕВ"_cp), 3 + 999 * 65536},      // "@^Перевод"
      {std::string("ПРИМ"_cp), 1000 * 65536},          // a service note
      {std::string("ПОВТ"_cp), 4 + 1001 * 65536},      // "~Повтор"
  };
  EXPECT_EQ(items, expected);
  // A null output is rejected.
  EXPECT_FALSE(session.GetServiceItems(7, nullptr));
  engine.Refuse(70);
  // A refused list leaves the earlier items intact. Two requests in all show that the null call
  // sent none.
  EXPECT_FALSE(session.GetServiceItems(7, &items));
  EXPECT_EQ(items, expected);
  EXPECT_EQ(engine.Count(70), 2u);
}

TEST_F(SessionTest, ServiceNamesAreReadMarkerByMarker) {
  struct Row {
    std::string name;
    std::uint16_t code;
    std::int32_t value;
  };
  const std::vector<Row> rows = {
      {"!12@A", 5, 12 * 256 + 5 * 65536},  // the number, and no markers after it
      {"@^A", 5, 3 + 5 * 65536},
      {"  ~@x  ", 0, 5},               // trimmed first
      {"!300", 0, (300 % 256) * 256},  // cut to one byte
      {"! 7", 0, 0},                   // no digits after "!"
      {"!", 0, 0},
      {"!" + Repeat('9', 30), 0, 0},  // unreadable
      {"A@", 0, 0},                   // markers count only in front
      {"", 40000, static_cast<std::int32_t>(40000u * 65536u)},
      {Repeat('@', 48), 0, 1},  // a full field without terminator
  };
  // Each service slot is 76 bytes, starting at offset 60: the code at +4, a 13-byte key at +8 of
  // which the session keeps 12 characters, and the name at +24, at most 48 bytes. The count goes
  // at offset 52.
  host.On(PT_REQ_TARIFF, [&rows](WireHandle, RecordView m) {
    const RecordView r = m.Sub(13, m.Size() - 14);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::size_t at = 60 + 76 * i;
      r.SetU16(at + 4, rows[i].code);
      r.CopyIn(at + 8, "KEY_TWELVE_XX", 13);  // longer than its field
      r.CopyIn(at + 24, rows[i].name.data(), std::min<std::size_t>(48, rows[i].name.size()));
    }
    r.SetI32(52, static_cast<std::int32_t>(rows.size()));
    r.SetI32(28, 0);
    return true;
  });
  std::vector<ServiceItem> items;
  ASSERT_TRUE(session.GetServiceItems(7, &items));
  ASSERT_EQ(items.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(items[i].value, rows[i].value) << rows[i].name;
    EXPECT_EQ(items[i].text, "KEY_TWELVE_X") << rows[i].name;
  }
}

TEST_F(SessionTest, AServiceCountBeyondTheCapacityReadsTheHundredSlots) {
  host.On(PT_REQ_TARIFF, [](WireHandle, RecordView m) {
    const RecordView r = m.Sub(13, m.Size() - 14);
    // A count of 100000 is capped at the record's 100 slots.
    r.SetI32(52, 100000);
    r.SetI32(28, 0);
    return true;
  });
  std::vector<ServiceItem> items;
  ASSERT_TRUE(session.GetServiceItems(7, &items));
  EXPECT_EQ(items.size(), 100u);
}

// ---- two parts and services cost ----

TEST_F(SessionTest, TwoPartsAndServicesCost) {
  // Services on the first part, plus a number with services on the second, price at 70000. With
  // every part empty the call answers 0 without asking, and so does GetServicesCost with no
  // services.
  EXPECT_EQ(session.QueryTwoParts(12, 0, now, "", "СРОЧ"_cp, 0, 0, "8812", "УВЕД"_cp, 0, &error),
            70000);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(session.QueryTwoParts(12, 0, now, "", "", 0, 0, "", "", 0, &error), 0);
  EXPECT_EQ(session.GetServicesCost(12, "СРОЧ,ПЕРЕВ"_cp, now, "", 0, 0), Money::FromUnits(12));
  EXPECT_EQ(session.GetServicesCost(12, "", now, "", 0, 0), Money());
  // Only the two priced calls reached the engine.
  EXPECT_EQ(TariffRequests(), 2u);
  // With both kinds refused with code 170, QueryTwoParts answers 0 with error 170, and
  // GetServicesCost answers zero.
  engine.Refuse(80, 170);
  engine.Refuse(31, 170);
  EXPECT_EQ(session.QueryTwoParts(12, 0, now, "1", "", 0, 0, "", "", 0, &error), 0);
  EXPECT_EQ(error, 170);
  EXPECT_EQ(session.GetServicesCost(12, "СРОЧ"_cp, now, "", 0, 0), Money());
}

}  // namespace
}  // namespace transit::testing
