// The directory and tariff engine on its own: records built from the header's offsets, answered
// from the tables seeded from the project's data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "base/cp1251.h"
#include "engine.h"

namespace desk {
namespace {

// A tariff request as the plug-in sends it: the record of `size` bytes inside the message.
struct TariffMessage {
  TariffMessage(std::int32_t kind, std::size_t size, std::uint32_t key = 42)
      : buffer(size + PT_TAR_MSG_OVERHEAD) {
    Rec m = buffer.View();
    m.SetI32(PT_TAR_MSG_LENGTH, static_cast<std::int32_t>(size));
    record = m.Sub(PT_TAR_MSG_RECORD, size);
    record.SetI32(PT_TAR_SIZE, static_cast<std::int32_t>(size));
    record.SetI32(PT_TAR_KIND, kind);
    record.SetI32(PT_TAR_MAX, PT_TAR_MAX_VALUE);
    record.SetU32(PT_TAR_KEY_LOW, key);
    record.SetI32(PT_TAR_ERROR, PT_TAR_ERROR_IN);
    record.SetI32(PT_TAR_STATUS, PT_TAR_STATUS_IN);
  }
  bool Ask(Engine& engine) { return engine.AnswerTariff(buffer.View()); }
  bool Done() const { return record.I32(PT_TAR_STATUS) == PT_TAR_STATUS_DONE; }
  Buffer buffer;
  Rec record;
};

class EngineTest : public ::testing::Test {
 protected:
  // A fresh in-memory database per test; since members are built in the order declared, the
  // database exists before the engine is given it, and the engine seeds its tables from
  // TRANSIT_DATA_DIR into it.
  Db db{":memory:", Db::Access::kCreate};
  Engine engine{db, TRANSIT_DATA_DIR};

  // Opens a service for `number` with the given service letters and returns the id the engine
  // wrote back into the record. The test on fixed point expects its charges to be filed under the
  // key given here, although Close sends the default key 42.
  std::int32_t CreateService(const std::string& number, const std::string& items,
                             std::uint32_t key = 42) {
    TariffMessage m(PT_TAR_KIND_CREATE, PT_TAR_CREATE_SIZE, key);
    m.record.SetText(PT_TAR_CREATE_NUMBER, PT_TAR_NUMBER_SIZE, number);
    m.record.SetText(PT_TAR_CREATE_SERVICE, PT_TAR_SERVICE_SIZE, items);
    EXPECT_TRUE(m.Ask(engine) && m.Done());
    return m.record.I32(PT_TAR_CREATE_SERVICE_ID);
  }
  // Closes service `id` after `seconds` of talk and returns the cost the engine wrote into the
  // record, in the ten-thousandths that Money counts.
  Money Close(std::int32_t id, std::int32_t seconds, const std::string& items) {
    TariffMessage m(PT_TAR_KIND_CLOSE, PT_TAR_CLOSE_SIZE);
    m.record.SetI32(PT_TAR_CLOSE_SERVICE_ID, id);
    m.record.SetI32(PT_TAR_CLOSE_DURATION, seconds);
    m.record.SetText(PT_TAR_CLOSE_SERVICE, PT_TAR_SERVICE_SIZE, items);
    EXPECT_TRUE(m.Ask(engine) && m.Done());
    return m.record.I64(PT_TAR_CLOSE_COST);
  }
  static std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }
};

TEST_F(EngineTest, EveryRecordKindIsAnswered) {
  // Identify: the caller's town and its tariff number.
  TariffMessage ident(PT_TAR_KIND_IDENTIFY, PT_TAR_IDENTIFY_SIZE);
  // Identify maps a full caller number to its town code and tariff number: 84822345120 gives code
  // 4822 and tariff 4.
  ident.record.SetText(PT_TAR_IDENT_NUMBER, PT_TAR_IDENT_NUMBER_SIZE, "84822345120");
  ASSERT_TRUE(ident.Ask(engine) && ident.Done());
  EXPECT_EQ(ident.record.Text(PT_TAR_IDENT_CODE, PT_TAR_IDENT_CODE_SIZE), "4822");
  EXPECT_EQ(ident.record.I32(PT_TAR_IDENT_TAR_NUMBER), 4);

  TariffMessage open(PT_TAR_KIND_OPEN, PT_TAR_OPEN_SIZE);
  open.record.SetI32(PT_TAR_OPEN_MODE, 0);
  ASSERT_TRUE(open.Ask(engine) && open.Done());
  TariffMessage session(PT_TAR_KIND_SESSION, PT_TAR_SESSION_SIZE);
  ASSERT_TRUE(session.Ask(engine) && session.Done());
  // The session record reports the mode that the open record before it registered under key 42,
  // here 0.
  EXPECT_EQ(session.record.I32(PT_TAR_HEAD_SIZE), 0);  // the mode registered for the key

  TariffMessage forms(PT_TAR_KIND_FORMS, PT_TAR_FORMS_SIZE);
  forms.record.SetText(PT_TAR_FORMS_NUMBER, PT_TAR_NUMBER_SIZE, "+74951234567");
  ASSERT_TRUE(forms.Ask(engine) && forms.Done());
  // For +74951234567 the engine reports the leading part it matched, +7, and the prefix that
  // stands for it in tariffs, 8.
  EXPECT_EQ(forms.record.Text(PT_TAR_FORMS_MATCHED, PT_TAR_NUMBER_SIZE), "+7");
  EXPECT_EQ(forms.record.Text(PT_TAR_FORMS_TARIFF_PREFIX, PT_TAR_NUMBER_SIZE), "8");

  const std::int32_t id = CreateService("84951234567", Cp("СРОЧ"));
  EXPECT_GT(id, 0);
  TariffMessage start(PT_TAR_KIND_START, PT_TAR_START_SIZE);
  start.record.SetI32(PT_TAR_START_SERVICE_ID, id);
  start.record.SetText(PT_TAR_START_SERVICE, PT_TAR_SERVICE_SIZE, Cp("СРОЧ"));
  ASSERT_TRUE(start.Ask(engine) && start.Done());
  // 100000.00 less the 25.00 service pays 99975.00 / 6.60 = 15147 whole minutes.
  EXPECT_EQ(start.record.I32(PT_TAR_START_REMAINING), 86400);  // capped at a day
  TariffMessage report(PT_TAR_KIND_REPORT, PT_TAR_REPORT_SIZE);
  report.record.SetI32(PT_TAR_REPORT_SERVICE_ID, id);
  report.record.SetI32(PT_TAR_REPORT_DURATION, 61);
  report.record.SetText(PT_TAR_REPORT_SERVICE, PT_TAR_SERVICE_SIZE, Cp("СРОЧ"));
  ASSERT_TRUE(report.Ask(engine) && report.Done());
  // 61 seconds is charged as started minutes, so 2 minutes at 6.60 is 13.20, and the 25.00 service
  // brings it to 38.20.
  EXPECT_EQ(report.record.I64(PT_TAR_REPORT_COST), *ParseMoney("38.20"));  // 2 minutes + 25.00
  // Closing with the same duration and services gives the same cost the report gave.
  EXPECT_EQ(Close(id, 61, Cp("СРОЧ")), *ParseMoney("38.20"));

  TariffMessage cost_of_services(PT_TAR_KIND_SERVICES_COST, PT_TAR_SERVICES_COST_SIZE);
  cost_of_services.record.SetText(PT_TAR_SVCCOST_SERVICE, PT_TAR_SERVICE_SIZE, Cp("срочНВЗАКАЗ"));
  // Ask is true here even though the request fails: the engine took the message, and the failure
  // shows only as a status that is not DONE and an error code in the record.
  ASSERT_TRUE(cost_of_services.Ask(engine));
  EXPECT_FALSE(cost_of_services.Done());  // no such service
  EXPECT_EQ(cost_of_services.record.I32(PT_TAR_ERROR), Engine::kErrUnknownService);

  TariffMessage list(PT_TAR_KIND_LIST, PT_TAR_LIST_SIZE);
  // Count goes in as the capacity of the entry area and comes back as the number of entries
  // written, here every service the engine holds.
  list.record.SetI32(PT_TAR_LIST_COUNT, PT_TAR_LIST_CAPACITY);
  list.record.SetI32(PT_TAR_LIST_FIRST, PT_TAR_LIST_ENTRIES);
  ASSERT_TRUE(list.Ask(engine) && list.Done());
  EXPECT_EQ(list.record.I32(PT_TAR_LIST_COUNT),
            static_cast<std::int32_t>(engine.Services().size()));
  // The first entry carries service code 16, which the seed data has, as the duplicate case in the
  // seed test shows.
  EXPECT_EQ(list.record.Get<std::uint16_t>(PT_TAR_LIST_ENTRIES + PT_TAR_LIST_E_CODE), 16);

  TariffMessage limit(PT_TAR_KIND_LIMIT, PT_TAR_LIMIT_SIZE);
  limit.record.SetText(PT_TAR_LIMIT_NUMBER, PT_TAR_NUMBER_SIZE, "84951234567");
  ASSERT_TRUE(limit.Ask(engine) && limit.Done());
  EXPECT_GT(limit.record.I32(PT_TAR_LIMIT_ANSWER), 0);  // no limit

  TariffMessage cost(PT_TAR_KIND_COST, PT_TAR_COST_SIZE);
  // Zone 4 is charged 17.25 a minute, so 180 seconds is 3 minutes and costs 51.75.
  cost.record.SetText(PT_TAR_COST_NUMBER, PT_TAR_NUMBER_SIZE, "83912000000");  // zone 4: 17.25
  cost.record.SetI32(PT_TAR_COST_TIME_OFFSET, PT_TAR_COST_TIME);
  cost.record.SetI32(PT_TAR_COST_DURATION_OFFSET, PT_TAR_COST_DURATION);
  cost.record.SetI32(PT_TAR_COST_COST_OFFSET, PT_TAR_COST_COST);
  cost.record.SetI32(PT_TAR_COST_DURATION, 180);
  // The cost is preset to PT_TAR_COST_NONE so that a value still unchanged after the answer shows
  // that no tariff applied.
  cost.record.SetI64(PT_TAR_COST_COST, PT_TAR_COST_NONE);
  ASSERT_TRUE(cost.Ask(engine) && cost.Done());
  EXPECT_EQ(cost.record.I64(PT_TAR_COST_COST), *ParseMoney("51.75"));
  // The same record is reused, so the cost has to be reset before it is asked again.
  cost.record.SetText(PT_TAR_COST_NUMBER, PT_TAR_NUMBER_SIZE, "80001234");  // no town: no tariff
  cost.record.SetI64(PT_TAR_COST_COST, PT_TAR_COST_NONE);
  ASSERT_TRUE(cost.Ask(engine) && cost.Done());
  EXPECT_EQ(cost.record.I64(PT_TAR_COST_COST), PT_TAR_COST_NONE);

  TariffMessage parts(PT_TAR_KIND_PARTS, PT_TAR_PARTS_SIZE);
  // Two part slots follow PT_TAR_PARTS_SLOTS, each PT_TAR_PART_SIZE bytes long, with the service
  // letters at PT_TAR_PART_SERVICE inside each slot.
  parts.record.SetI32(PT_TAR_PARTS_COUNT, 2);
  parts.record.SetText(PT_TAR_PARTS_SLOTS + PT_TAR_PART_SERVICE, PT_TAR_SERVICE_SIZE, Cp("УВЕД"));
  parts.record.SetText(PT_TAR_PARTS_SLOTS + PT_TAR_PART_SIZE + PT_TAR_PART_SERVICE,
                       PT_TAR_SERVICE_SIZE, Cp("ВЫЗ"));
  ASSERT_TRUE(parts.Ask(engine) && parts.Done());
  EXPECT_EQ(parts.record.I32(PT_TAR_PARTS_ANSWER), *ParseMoney("25.00"));

  // An unknown kind and a record shorter than its kind are refused by the engine, not the host.
  TariffMessage unknown(99, 64);
  // The engine still takes the message; the refusal shows only as kErrBadRecord in the record's
  // error field.
  ASSERT_TRUE(unknown.Ask(engine));
  EXPECT_EQ(unknown.record.I32(PT_TAR_ERROR), Engine::kErrBadRecord);
  TariffMessage short_close(PT_TAR_KIND_CLOSE, PT_TAR_CLOSE_SIZE - 1);
  ASSERT_TRUE(short_close.Ask(engine));
  EXPECT_EQ(short_close.record.I32(PT_TAR_ERROR), Engine::kErrBadRecord);
}

TEST_F(EngineTest, DirectoryByCodeAndByName) {
  // Builds a directory request with `slots` entries of `size` bytes after the head, writes each
  // entry's size into its first field, and returns the message for the caller to inspect.
  const auto ask = [&](const std::string& text, std::int32_t mode, std::int32_t slots,
                       std::int32_t size) {
    auto m = std::make_unique<TariffMessage>(
        PT_TAR_KIND_DIRECTORY, PT_TAR_DIRECTORY_HEAD_SIZE + static_cast<std::size_t>(slots * size));
    m->record.SetText(PT_TAR_DIR_TEXT, PT_TAR_DIR_TEXT_SIZE, text);
    m->record.SetI32(PT_TAR_DIR_MODE, mode);
    m->record.SetI32(PT_TAR_DIR_COUNT, slots);
    m->record.SetI32(PT_TAR_DIR_FIRST, PT_TAR_DIR_ENTRIES);
    for (std::int32_t i = 0; i < slots; ++i) {
      m->record.SetI32(PT_TAR_DIR_ENTRIES + static_cast<std::size_t>(i * size), size);
    }
    EXPECT_TRUE(m->Ask(engine));
    return m;
  };
  const auto by_code = ask("8495", PT_TAR_DIR_BY_CODE, 2, PT_TAR_DIR_DETAIL_SIZE);
  ASSERT_TRUE(by_code->Done());
  const Rec entry = by_code->record.Sub(PT_TAR_DIR_ENTRIES, PT_TAR_DIR_DETAIL_SIZE);
  EXPECT_EQ(entry.Text(PT_TAR_DIR_E_CODE, PT_TAR_DIR_E_CODE_SIZE), "8495");
  EXPECT_EQ(entry.Text(PT_TAR_DIR_E_NAMES, PT_TAR_DIR_E_NAMES_SIZE), Cp("МОСКВА,МОСКВА-ЦЕНТР"));
  // The second list of the entry lies one PT_TAR_DIR_E_LIST_STEP past the first.
  EXPECT_EQ(entry.Text(PT_TAR_DIR_E_LISTS + PT_TAR_DIR_E_LIST_STEP, PT_TAR_DIR_E_LIST_SIZE),
            "09,0900");
  EXPECT_EQ(entry.I32(PT_TAR_DIR_E_CODE_TAG), 1);

  // A place search gives every town one of whose names starts with the mask.
  const auto by_name = ask(Cp("МОСКВА"), PT_TAR_DIR_BY_NAME, 101, PT_TAR_DIR_POINT_SIZE);
  EXPECT_EQ(by_name->record.I32(PT_TAR_DIR_COUNT), 2);
  EXPECT_EQ(
      ask(Cp("Т"), PT_TAR_DIR_BY_NAME, 101, PT_TAR_DIR_POINT_SIZE)->record.I32(PT_TAR_DIR_COUNT),
      3);
  // "%" matches every town the engine loaded.
  EXPECT_EQ(ask("%", PT_TAR_DIR_BY_NAME, 101, PT_TAR_DIR_POINT_SIZE)->record.I32(PT_TAR_DIR_COUNT),
            static_cast<std::int32_t>(engine.Towns().size()));
  // Capacity bounds the answer.
  EXPECT_EQ(ask("%", PT_TAR_DIR_BY_NAME, 1, PT_TAR_DIR_POINT_SIZE)->record.I32(PT_TAR_DIR_COUNT),
            1);

  // No town has code 8999, so the request is not done and carries an error code. That code is then
  // passed to AnswerErrorText, which returns its text.
  const auto none = ask("8999", PT_TAR_DIR_BY_CODE, 1, PT_TAR_DIR_DETAIL_SIZE);
  EXPECT_FALSE(none->Done());
  const std::int32_t error = none->record.I32(PT_TAR_ERROR);
  Buffer text(PT_TAR_ERRTEXT_SIZE);
  text.View().SetI32(PT_TAR_ERRTEXT_CODE, error);
  ASSERT_TRUE(engine.AnswerErrorText(text.View()));
  EXPECT_EQ(text.View().Text(PT_TAR_ERRTEXT_TEXT, PT_TAR_ERRTEXT_TEXT_SIZE),
            Cp("Пункт не найден в справочнике"));
  // LookupCode gives the same tag the code search reported for 8495, and -1 for a code it does not
  // know.
  EXPECT_EQ(engine.LookupCode("8495"), 1);
  EXPECT_EQ(engine.LookupCode("1234567"), -1);
}

// Amounts are summed in ten-thousandths: a thousand talks at 6.60 and 9.90 a minute with
// services of 7.50 come to exactly what integer arithmetic says, and to what was charged.
TEST_F(EngineTest, PricesSumExactlyInFixedPoint) {
  // Odd talks go to 8495 at 6.60 a minute (66000) and even talks to 8843 at 9.90 (99000), each
  // with a 7.50 service (75000). For example, talk 61 is (61+59)/60 = 2 minutes, so 2*66000+75000
  // = 207000, which is 20.70.
  Money expected = 0;
  Money charged = 0;
  for (std::int32_t talk = 1; talk <= 1000; ++talk) {
    const bool far = talk % 2 == 0;
    const std::string number = far ? "88432000000" : "84951234567";
    const Money per_minute = far ? 99000 : 66000;
    expected += per_minute * ((talk + 59) / 60) + 75000;
    // Every service is created under key 7, so the engine's total and the ledger rows for blank 7
    // hold all 1000 charges.
    charged += Close(CreateService(number, Cp("ПЕРЕВ"), 7), talk, Cp("ПЕРЕВ"));
  }
  EXPECT_EQ(charged, expected);
  EXPECT_EQ(engine.Charged(7), expected);
  Stmt ledger(db, "SELECT sum(amount), count(*) FROM charges WHERE blank = 7");
  ASSERT_TRUE(ledger.Step());
  EXPECT_EQ(ledger.Int(0), expected);
  EXPECT_EQ(ledger.Int(1), 1000);
}

// The caller's balance pays the talk: identified once, drawn down at every close, and the
// limit follows it down to nothing.
TEST_F(EngineTest, ClosedTalksArePaidFromTheCallersBalance) {
  // 200000 ten-thousandths is a balance of 20.00 for the Тверь caller.
  db.Exec("UPDATE callers SET balance = 200000 WHERE number = '84822345120'");
  Engine small(db, TRANSIT_DATA_DIR);  // the tables exist: nothing is seeded again
  // Key 9 ties the identify, limit, create and close records together, so the limit and the charge
  // are worked out against this caller's balance.
  TariffMessage ident(PT_TAR_KIND_IDENTIFY, PT_TAR_IDENTIFY_SIZE, 9);
  ident.record.SetText(PT_TAR_IDENT_NUMBER, PT_TAR_IDENT_NUMBER_SIZE, "84822345120");
  ASSERT_TRUE(ident.Ask(small) && ident.Done());
  const auto limit = [&] {
    TariffMessage m(PT_TAR_KIND_LIMIT, PT_TAR_LIMIT_SIZE, 9);
    m.record.SetText(PT_TAR_LIMIT_NUMBER, PT_TAR_NUMBER_SIZE, "84951234567");
    EXPECT_TRUE(m.Ask(small) && m.Done());
    return m.record.I32(PT_TAR_LIMIT_ANSWER);
  };
  EXPECT_EQ(limit(), 180);  // 20.00 pays three minutes at 6.60
  TariffMessage create(PT_TAR_KIND_CREATE, PT_TAR_CREATE_SIZE, 9);
  create.record.SetText(PT_TAR_CREATE_NUMBER, PT_TAR_NUMBER_SIZE, "84951234567");
  ASSERT_TRUE(create.Ask(small) && create.Done());
  TariffMessage close(PT_TAR_KIND_CLOSE, PT_TAR_CLOSE_SIZE, 9);
  close.record.SetI32(PT_TAR_CLOSE_SERVICE_ID, create.record.I32(PT_TAR_CREATE_SERVICE_ID));
  // 150 seconds is 3 started minutes at 6.60, which is 19.80; that leaves 20.00 - 19.80 = 0.20,
  // less than one minute, so the limit falls to 0.
  close.record.SetI32(PT_TAR_CLOSE_DURATION, 150);
  ASSERT_TRUE(close.Ask(small) && close.Done());
  EXPECT_EQ(small.Balance("84822345120"), *ParseMoney("0.20"));
  EXPECT_EQ(limit(), 0);
  Stmt stored(db, "SELECT balance FROM callers WHERE number = '84822345120'");
  ASSERT_TRUE(stored.Step());
  EXPECT_EQ(stored.Int(0), *ParseMoney("0.20"));
}

// Each bad seed file stops the start with its file and line, and seeds nothing.
TEST(EngineSeed, ABadSeedFileNamesItsLineAndSeedsNothing) {
  struct Case {
    const char* file;
    // Each case holds a file to spoil, the line to append to it, and a piece of the error text the
    // engine must report.
    std::string line;  // appended as line 9 (line 1 with `bom`)
    const char* error;
  };
  const Case cases[] = {
      {"services.tsv", "17\tКЛЮЧ\n", "services.tsv:9: expected 4"},
      {"services.tsv", "17\tКЛЮЧ\tКлюч\t-1.50\n", "services.tsv:9: the price -1.50 is below zero"},
      {"zones.tsv", "9\tдалеко\t99999999999999999.00\n",
       "zones.tsv:9: \"99999999999999999.00\" is not"},
      {"services.tsv", "16\tДУБЛЬ\tДубль\t1.00\n", "services.tsv:9: the code is there already: 16"},
      {"callers.tsv", "8\xff\xfe\t1.00\n", "callers.tsv:9: the line is not UTF-8"},
      {"errors.tsv", "один\tтекст\n", "errors.tsv:9: \"один\" is not a whole number"},
  };
  const auto dir =
      std::filesystem::temp_directory_path() / ("desk-seed-" + std::to_string(::getpid()));
  // Every case starts from a fresh copy of the project's data, so only one file is ever spoiled at
  // a time.
  const auto copy_data = [&] {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto& file : std::filesystem::directory_iterator(TRANSIT_DATA_DIR))
      std::filesystem::copy_file(file.path(), dir / file.path().filename());
  };
  const auto seed = [&](const std::string& bad_file, const std::string& line) {
    copy_data();
    // Line 9 of every file: pad each to 8 lines of its own first.
    std::ifstream in(dir / bad_file);
    std::string text, l;
    for (int n = 0; n < 8 && std::getline(in, l); ++n) text += l + "\n";
    in.close();
    while (std::count(text.begin(), text.end(), '\n') < 8) text += "#\n";
    std::ofstream(dir / bad_file, std::ios::trunc) << text << line;
    Db db(":memory:", Db::Access::kCreate);
    std::string error;
    // A start that does not throw leaves `error` empty, so the search for the case's text finds
    // nothing and the check below fails.
    try {
      Engine engine(db, dir.string());
    } catch (const SeedError& e) {
      error = e.what();
    }
    // Towns and zones must both be empty even when the spoiled file is another one, which shows
    // that a failed seed leaves no table filled.
    Stmt towns(db, "SELECT (SELECT count(*) FROM towns) + (SELECT count(*) FROM zones)");
    EXPECT_TRUE(towns.Step() && towns.Int(0) == 0) << bad_file;
    return error;
  };
  for (const Case& c : cases) {
    const std::string error = seed(c.file, c.line);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.file << ": " << error;
  }
  // A byte order mark before the first line is taken as UTF-8's, not as a part of the line.
  copy_data();
  std::ifstream in(dir / "towns.tsv");
  const std::string towns{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  // Writes the UTF-8 byte order mark ahead of the unchanged towns file; if the mark were read as
  // part of the first line, the engine would fail to seed or would have no towns.
  std::ofstream(dir / "towns.tsv", std::ios::trunc) << "\xEF\xBB\xBF" << towns;
  Db db(":memory:", Db::Access::kCreate);
  Engine engine(db, dir.string());
  EXPECT_FALSE(engine.Towns().empty());
  std::filesystem::remove_all(dir);
}

// The desk's upper case of code page 1251 is the plug-in's, byte for byte.
TEST(EngineText, UpperCaseAgreesWithThePlugInOverEveryByte) {
  // Every single-byte value from 0 to 255 is compared, so the two upper-case tables must agree on
  // each byte, including bytes that are not letters.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(UpperCp1251(one), std::string(1, transit::UpperChar(static_cast<char>(b))))
        << "byte " << b;
  }
}

}  // namespace
}  // namespace desk
