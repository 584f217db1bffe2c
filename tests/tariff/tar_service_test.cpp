/*
 * Tests the life of a tariff service on the fixture's blank. Creation sends request kind 30 and
 * takes the engine's values, Start sends 40, Report sends 50 and Close sends 60. The state moves
 * between kCreated, kStarted and kFinal as the engine accepts requests, and kRefused ends the
 * service at creation. The fixture's engine answers each kind and can be told to refuse one, and
 * the test moves `now` to check which time each record carries.
 */
#include "tariff/tar_service.h"

#include <memory>

#include "base/cp1251.h"
#include "tariff/tar_session.h"
#include "tariff_fixture.h"

namespace transit::testing {
namespace {

// TDateTime counts days, so a second is 1/86400.
constexpr double kSecond = 1.0 / 86400;
constexpr std::string_view kUrgent = "СРОЧ"_cp;

class ServiceTest : public TariffTest {
 protected:
  // kUrgent is a service text the engine knows. An unknown text makes creation refused.
  std::unique_ptr<tBlankTarService> Create(std::string_view services = kUrgent) {
    return std::make_unique<tBlankTarService>(blank, 0, 12, now, "8495", "123", services, 9);
  }
  std::unique_ptr<tBlankTarService> Started() {
    auto service = Create();
    EXPECT_TRUE(service->Start(9, 0, now, "8495", "СРОЧ"_cp, false));
    return service;
  }
};

TEST_F(ServiceTest, CreationTakesTheEnginesValues) {
  const auto service = Create();
  EXPECT_EQ(service->State(), service_state::kCreated);
  EXPECT_EQ(service->Blank(), &blank);
  EXPECT_EQ(service->ServiceId(), 1);
  EXPECT_EQ(service->ReportPeriod(), 10);
  EXPECT_EQ(service->EngineValue3(), 12);
  EXPECT_EQ(service->EngineValue4(), 9);
  // The report time is the creation moment cut to its second, and the last exchange time is the
  // exact moment.
  EXPECT_EQ(service->RemainingTime(), 1900);  // 95 left at 0.05 a second
  EXPECT_EQ(service->ReportTime(), TableSecond(now));
  EXPECT_EQ(service->LastExchangeTime(), now);
  EXPECT_EQ(service->Cost(), Money());
  EXPECT_EQ(service->ResultValue(), -1);
  EXPECT_EQ(service->LastDuration(), -1);
  EXPECT_EQ(service->ServiceText(), "");
}

// A refused service drops its blank and every later call returns false. Only the creation request
// is ever counted.
TEST_F(ServiceTest, ARefusedCreationAsksNothingMore) {
  const auto service = Create("НЕТ_ТАКОЙ"_cp);
  EXPECT_EQ(service->State(), service_state::kRefused);
  EXPECT_EQ(service->Blank(), nullptr);
  EXPECT_FALSE(service->Start(9, 0, now, "8495", "", false));
  EXPECT_FALSE(service->Report(10, true, "", 0, true));
  EXPECT_FALSE(service->Close(10, 9, "", 0));
  EXPECT_EQ(TariffRequests(), 1u);
}

// Traced in order: a refused start is still sent, and the second start is the accepted one, which
// gives two kind 40 requests. A final report moves the state to kFinal, and a forced non-final one
// moves it back to kStarted. A refused report leaves the state alone. An accepted close keeps
// kStarted and sets ResultValue to its second argument.
TEST_F(ServiceTest, StatesFollowTheAcceptedRequests) {
  const auto service = Create();
  EXPECT_FALSE(service->Report(5, false, "", 0, true));  // not started
  EXPECT_EQ(engine.Count(50), 0u);
  engine.Refuse(40);
  EXPECT_FALSE(service->Start(9, 0, now, "8495", "", false));
  EXPECT_EQ(service->State(), service_state::kCreated);
  engine.AcceptAll();
  EXPECT_TRUE(service->Start(9, 0, now, "8495", "СРОЧ"_cp, false));
  EXPECT_EQ(service->State(), service_state::kStarted);
  EXPECT_EQ(service->ServiceText(), "СРОЧ"_cp);
  EXPECT_FALSE(service->Start(9, 0, now, "8495", "", false));  // only once
  EXPECT_EQ(engine.Count(40), 2u);

  EXPECT_TRUE(service->Report(20, true, "СРОЧ"_cp, 0, false));
  EXPECT_EQ(service->State(), service_state::kFinal);
  EXPECT_EQ(service->Cost(), Money::FromUnits(6));  // 20 seconds and the service
  EXPECT_EQ(service->RemainingTime(), 1880);
  EXPECT_EQ(service->ResultValue(), 1);
  EXPECT_TRUE(service->Report(25, false, "СРОЧ"_cp, 0, true));
  EXPECT_EQ(service->State(), service_state::kStarted);
  engine.Refuse(50);
  EXPECT_FALSE(service->Report(30, true, "СРОЧ"_cp, 0, true));
  EXPECT_EQ(service->State(), service_state::kStarted);
  EXPECT_EQ(service->Cost(), Money::FromRaw(62500));
  engine.AcceptAll();
  EXPECT_TRUE(service->Close(30, 9, "СРОЧ"_cp, 0));
  EXPECT_EQ(service->State(), service_state::kStarted);
  EXPECT_EQ(service->Cost(), Money::FromRaw(65000));
  EXPECT_EQ(service->ResultValue(), 9);
}

// A report equal to the last one is not sent and repeats the last outcome, so after a refusal the
// identical report is false even once the engine accepts. Each row changes one thing from the row
// before and is sent, and the final identical report is not.
TEST_F(ServiceTest, AnUnchangedReportRepeatsTheLastOutcomeUnsent) {
  const auto service = Started();
  engine.Refuse(50);
  EXPECT_FALSE(service->Report(10, false, "СРОЧ"_cp, 0, false));
  engine.AcceptAll();
  EXPECT_FALSE(service->Report(10, false, "СРОЧ"_cp, 0, false));  // the failure repeats
  EXPECT_EQ(engine.Count(50), 1u);
  struct Row {
    const char* name;
    std::int32_t duration;
    bool final;
    std::string_view text;
    std::int32_t value;
    bool force;
  };
  const Row changes[] = {
      {"forced", 10, false, "СРОЧ"_cp, 0, true}, {"duration", 11, false, "СРОЧ"_cp, 0, false},
      {"text", 11, false, "", 0, false},         {"value", 11, false, "", 1, false},
      {"final", 11, true, "", 1, false},         {"after a final one", 11, false, "", 1, false},
  };
  std::size_t sent = 1;
  for (const Row& row : changes) {
    EXPECT_TRUE(service->Report(row.duration, row.final, row.text, row.value, row.force))
        << row.name;
    EXPECT_EQ(engine.Count(50), ++sent) << row.name;
  }
  EXPECT_TRUE(service->Report(11, false, "", 1, false));
  EXPECT_EQ(engine.Count(50), sent);
}

// Close sends the report time only when its duration equals the last reported one, 30. For 31 it
// sends the current second, 5.5 seconds later.
TEST_F(ServiceTest, CloseSendsTheReportTimeOnlyForTheReportedDuration) {
  for (const std::int32_t duration : {30, 31}) {
    SCOPED_TRACE(duration);
    const auto service = Started();
    const TDateTime reported = TableSecond(now);
    ASSERT_TRUE(service->Report(30, false, "", 0, false));
    now += 5.5 * kSecond;
    ASSERT_TRUE(service->Close(duration, 9, "", 0));
    EXPECT_EQ(F64At(Sent(60).back(), 56), duration == 30 ? reported : TableSecond(now));
  }
}

// The call time at 1137 is now at close when nothing is set, the talk end once MarkTalkEnd has
// been called, and the set call time when one is given. Byte 1129 is the low byte, 0x09, of the
// close data.
TEST_F(ServiceTest, CloseCarriesTheCallTime) {
  const auto none_set = Started();
  now += 3 * kSecond;
  ASSERT_TRUE(none_set->Close(0, 9, "", 0));
  EXPECT_EQ(F64At(Sent(60).back(), 1137), now);

  const auto ended = Started();
  ended->MarkTalkEnd();
  const TDateTime end = now;
  now += 1 * kSecond;
  ASSERT_TRUE(ended->Close(0, 9, "", 0));
  EXPECT_EQ(F64At(Sent(60).back(), 1137), end);

  const auto reported = Started();
  reported->SetCallData(
      {.ident_value = 2, .close_value = 1, .call_time = 40000.5, .close_data = 0x0203040506070809});
  EXPECT_EQ(reported->CallValues().ident_value, 2);
  ASSERT_TRUE(reported->Close(0, 9, "", 0));
  EXPECT_EQ(F64At(Sent(60).back(), 1137), 40000.5);
  EXPECT_EQ(Sent(60).back()[1129], 9);
  EXPECT_EQ(Sent(60).back()[1145], 1);
}

// One talk that outlasts the money, then the balance it leaves for the next order.
TEST_F(ServiceTest, TheBalanceRunsOut) {
  // At the rate shown at creation, 1000 seconds leaves 900 of the 1900. The final 2000-second
  // report goes below zero, and the session's limit query then returns 0. A new service starts
  // from the -200 left over.
  const auto service = Started();
  ASSERT_TRUE(service->Report(1000, false, "СРОЧ"_cp, 0, false));
  EXPECT_EQ(service->RemainingTime(), 900);
  ASSERT_TRUE(service->Report(2000, true, "СРОЧ"_cp, 0, false));
  EXPECT_LT(service->RemainingTime(), 0);
  ASSERT_TRUE(service->Close(2000, 9, "СРОЧ"_cp, 0));
  EXPECT_EQ(service->Cost(), Money::FromUnits(105));
  tTransitBlankTarSession session(blank);
  EXPECT_EQ(session.QueryLimit(12, "", now, "8495", 0, 0), 0);
  EXPECT_EQ(Create()->RemainingTime(), -200);
}

}  // namespace
}  // namespace transit::testing
