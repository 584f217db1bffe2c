// Every tariff record kind as it goes out, compared byte by byte with a record built from the
// layout tables: named fields in place, texts cut to their widths, every other byte zero.
#include <functional>
#include <memory>

#include "base/cp1251.h"
#include "tariff/directory.h"
#include "tariff/tar_service.h"
#include "tariff/tar_session.h"
#include "tariff_fixture.h"

namespace transit::testing {
namespace {

// The id pair expected in every record sent for the fixture's blank. Directory requests expect -1
// and another value in these two places instead.
constexpr std::int32_t kLow = 0x345;
constexpr std::int32_t kHigh = 0x12;

// Builds the records the plug-in sends for each request kind and compares them with records built
// from the layout tables.
class LayoutTest : public TariffTest {
 protected:
  // A service the engine accepted, with the known service "СРОЧ".
  std::unique_ptr<tBlankTarService> NewService() {
    // The service is created half a day before now. The progress report case expects
    // TableSecond(now - 0.5) at 65, so the report carries this creation time.
    auto service =
        std::make_unique<tBlankTarService>(blank, 0, 12, now - 0.5, "8495", "123", "СРОЧ"_cp, 9);
    EXPECT_EQ(service->State(), service_state::kCreated);
    return service;
  }
  // A single session serves every case, so the cases run against the state earlier cases leave.
  tTransitBlankTarSession session{blank};
};

// One request kind: a trace name, the record kind looked up in Sent, and a callable that both
// sends the request and builds the record it expects.
struct Case {
  const char* name;
  std::int32_t kind;
  // Sends the request and answers the record it must have sent.
  std::function<Expected()> run;
};

// The cases run in order and share `service`. The progress report and close cases use the service
// made by the second start case, so reordering the cases breaks them.
TEST_F(LayoutTest, EveryKindIsLaidOutAsTheTablesGive) {
  const std::string long_number(100, '2');
  const std::string long_service(2000, 's');
  const std::string_view srch = "СРОЧ"_cp;
  const std::string_view uved = "УВЕД"_cp;
  const double mm = TableMinuteMiddle(now);
  const double sec = TableSecond(now);
  std::unique_ptr<tBlankTarService> service;

  const std::vector<Case> cases = {
      {"identify caller, no call time", 5,
       [&] {
         // The 40-digit number is cut to 32 characters at 64 and the 80-character text to 64 at
         // 109. A call time of -1 puts now at 48. This call is expected to return false.
         EXPECT_FALSE(
             session.IdentifyCaller(7, Repeat('1', 40), -1, Repeat('x', 80), 11, 12, 13, 0));
         return Expected(263, 5, kLow, kHigh)
             .F64(48, now)
             .I32(56, 11)
             .I32(60, 7)
             .Text(64, Repeat('1', 32))
             .I32(101, 12)
             .I32(105, 13)
             .Text(109, Repeat('x', 64))
             .I32(178, 0);
       }},
      {"identify caller, call time given", 5,
       [&] {
         // A given call time is sent unchanged at 48, in place of now.
         EXPECT_TRUE(session.IdentifyCaller(1, "4951234567", 41000.123, "", 0, 0, 0, 5));
         return Expected(263, 5, kLow, kHigh)
             .F64(48, 41000.123)
             .I32(60, 1)
             .Text(64, "4951234567")
             .I32(178, 5);
       }},
      {"open", 20,
       [&] {
         // The values at 109, 113 and 117 are fixed and do not come from the arguments.
         EXPECT_TRUE(session.Open(1, 7, now));
         return Expected(137, 20, kLow, kHigh)
             .F64(48, now)
             .I32(56, 1)
             .I32(60, 7)
             .I32(109, 4)
             .I32(113, 4)
             .I32(117, 133);
       }},
      {"session record", 21,
       [&] {
         // This record carries only the 109-byte head, with no fields after the ids.
         EXPECT_TRUE(session.ReadSessionRecord());
         return Expected(109, 21, kLow, kHigh);
       }},
      {"number forms", 25,
       [&] {
         // The 104-character number is cut to 64 at 56, and the 77 goes to 48. The ids are -1 and
         // 0, not the blank's pair.
         ResolvedNumber forms;
         GetNumberForms(77, "8495" + long_number, forms);
         return Expected(401, 25, -1, 0).I32(48, 77).Text(56, ("8495" + long_number).substr(0, 64));
       }},
      {"service create", 30,
       [&] {
         // Even a refused creation sends its kind 30 record. The long number is cut to 64 at 64
         // and the service text to 1024 at 133, and the time goes in as TableSecond.
         tBlankTarService refused(blank, 3, 12, now, long_number, "123", long_service, 9);
         return Expected(1328, 30, kLow, kHigh)
             .I32(48, 3)
             .I32(52, 12)
             .F64(56, sec)
             .Text(64, Repeat('2', 64))
             .Text(133, Repeat('s', 1024))
             .I32(1162, 9)
             .Text(1190, "123");
       }},
      {"services cost", 31,
       [&] {
         // The fifth and sixth arguments land in reverse order: 6 at 1162 and 5 at 1166.
         EXPECT_EQ(session.GetServicesCost(12, srch, now, "8495", 5, 6), Money::FromUnits(5));
         return Expected(1190, 31, kLow, kHigh)
             .I32(48, kLow)
             .I32(52, 12)
             .F64(56, mm)
             .Text(64, "8495")
             .Text(133, srch)
             .I32(1162, 6)
             .I32(1166, 5);
       }},
      {"service start", 40,
       [&] {
         // The current second goes to 52, and the given start time, one day earlier, goes to 68 as
         // its own second.
         service = NewService();
         EXPECT_TRUE(service->Start(4, 8, now - 1, long_number, long_service, false));
         return Expected(1194, 40, kLow, kHigh)
             .I32(48, service->ServiceId())
             .F64(52, sec)
             .I32(60, 4)
             .F64(68, TableSecond(now - 1))
             .I32(76, 8)
             .Text(80, Repeat('2', 64))
             .Text(149, Repeat('s', 1024));
       }},
      {"service start without the current time", 40,
       [&] {
         // With these arguments 52 holds -1.0 instead of the current second, and 68 holds the
         // second of the start time.
         service = NewService();
         EXPECT_TRUE(service->Start(4, 0, now, "1", srch, true));
         return Expected(1194, 40, kLow, kHigh)
             .I32(48, service->ServiceId())
             .F64(52, -1.0)
             .I32(60, 4)
             .F64(68, sec)
             .Text(80, "1")
             .Text(149, srch);
       }},
      {"progress report", 50,
       [&] {
         // True is sent as byte 1 at 64. The report's only time field, at 65, is the service's
         // creation time, not now.
         EXPECT_TRUE(service->Report(65, true, long_service, 3, false));
         return Expected(1146, 50, kLow, kHigh)
             .I32(48, service->ServiceId())
             .I32(52, 65)
             .F64(56, sec)
             .U8(64, 1)
             .F64(65, TableSecond(now - 0.5))
             .Text(73, Repeat('s', 1024))
             .I32(1102, 3);
       }},
      {"close", 60,
       [&] {
         // The close data goes to 1129, the call time to 1137 and the close value to 1145. The
         // ident value does not appear in this record.
         service->SetCallData({.ident_value = 22,
                               .close_value = 21,
                               .call_time = 41000.25,
                               .close_data = 0x0807060504030201});
         EXPECT_TRUE(service->Close(70, 9, long_service, 2));
         return Expected(1270, 60, kLow, kHigh)
             .I32(48, service->ServiceId())
             .I32(52, 70)
             .F64(56, sec)
             .I32(64, 9)
             .I32(68, 2)
             .Text(72, Repeat('s', 1024))
             .I64(1129, 0x0807060504030201)
             .F64(1137, 41000.25)
             .I32(1145, 21);
       }},
      {"service list", 70,
       [&] {
         // 7660 is the 60-byte head plus 100 slots of 76 bytes. The head holds 7, 100 and 60, and
         // each slot starts with its size, 76.
         std::vector<ServiceItem> items;
         EXPECT_TRUE(session.GetServiceItems(7, &items));
         Expected e(7660, 70, kLow, kHigh);
         e.I32(48, 7).I32(52, 100).I32(56, 60);
         for (std::size_t i = 0; i < 100; ++i) e.I32(60 + 76 * i, 76);
         return e;
       }},
      {"limit", 71,
       [&] {
         // The limit record takes the service text before the number: 1024 's' at 60, then 64 '2'
         // at 1089.
         session.QueryLimit(12, long_service, now, long_number, 9, 2);
         return Expected(1174, 71, kLow, kHigh)
             .I32(48, 12)
             .F64(52, mm)
             .Text(60, Repeat('s', 1024))
             .Text(1089, Repeat('2', 64))
             .I32(1158, 2)
             .I32(1170, 9);
       }},
      {"order cost, negative duration", 72,
       [&] {
         // The values at 1174, 1178 and 1182 equal the offsets 1186, 1194 and 1198 of the three
         // fields that follow them.
         session.GetOrderCost(14, srch, now, "8495", 9, -5, 2);
         return Expected(1206, 72, kLow, kHigh)
             .I32(48, 14)
             .I32(52, 2)
             .Text(56, "8495")
             .Text(125, srch)
             .I32(1162, 1)
             .I32(1166, 1)
             .I32(1170, 9)
             .I32(1174, 1186)
             .I32(1178, 1194)
             .I32(1182, 1198)
             .F64(1186, mm)
             .I32(1194, 0)
             .I64(1198, -10000);
       }},
      {"two parts", 80,
       [&] {
         // 72 holds the part count, 2. 76 holds 80, the offset of the first part. Each part is
         // 1110 bytes and starts with its size, so the second part begins at 1190 = 80 + 1110.
         session.QueryTwoParts(12, 1, now, "8495", srch, 2, 3, long_number, uved, 4);
         return Expected(2300, 80, kLow, kHigh)
             .I32(48, kLow)
             .I32(52, 12)
             .F64(56, mm)
             .I32(72, 2)
             .I32(76, 80)
             .I32(80, 1110)
             .Text(84, "8495")
             .Text(153, srch)
             .I32(80 + 1102, 2)
             .I32(80 + 1106, 1)
             .I32(1190, 1110)
             .Text(1194, Repeat('2', 64))
             .Text(1263, uved)
             .I32(1190 + 1102, 4)
             .I32(1190 + 1106, 3);
       }},
      {"two parts, only the second", 80,
       [&] {
         // With the first number and text empty, the count is 1 and the second part's values fill
         // the first slot at 80.
         session.QueryTwoParts(12, 1, now, "", "", 2, 3, "8812", "", 4);
         return Expected(2300, 80, kLow, kHigh)
             .I32(48, kLow)
             .I32(52, 12)
             .F64(56, mm)
             .I32(72, 1)
             .I32(76, 80)
             .I32(80, 1110)
             .Text(84, "8812")
             .I32(80 + 1102, 4)
             .I32(80 + 1106, 3);
       }},
      {"point by code", 300,
       [&] {
         PointDetails details;
         std::vector<std::string> names;
         // A non-zero return is expected. The code is cut to 16 characters. 185 holds the two
         // slots asked for, 189 the head size 193, and each 506-byte slot starts with its size.
         EXPECT_NE(QueryPointByCode(2, "8495" + long_number, &names, 2, details), 0);
         return Expected(193 + 2 * 506, 300, -1, 2)
             .Text(48, ("8495" + long_number).substr(0, 16))
             .I32(185, 2)
             .I32(189, 193)
             .I32(193, 506)
             .I32(193 + 506, 506);
       }},
      {"points by name", 300,
       [&] {
         std::vector<std::string> lines;
         // The 200-character mask is cut to 128 at 48. The record holds 101 slots of 158 bytes
         // (193 + 101 × 158 = 16151), yet 185 holds 100.
         EXPECT_EQ(FindPointsByName(-1, Repeat('M', 200), &lines), 1);
         Expected e(16151, 300, -1, 15);
         e.Text(48, Repeat('M', 128)).I32(181, 1).I32(185, 100).I32(189, 193);
         for (std::size_t i = 0; i < 101; ++i) e.I32(193 + 158 * i, 158);
         return e;
       }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Expected expected = c.run();
    // Only the last record of each kind is compared, so earlier records of the same kind do not
    // disturb a case.
    const auto sent = Sent(c.kind);
    ASSERT_FALSE(sent.empty());
    // The whole record is compared, so any non-zero byte outside the named fields fails the case.
    EXPECT_TRUE(SameBytes(sent.back(), expected.bytes));
  }
}

}  // namespace
}  // namespace transit::testing
