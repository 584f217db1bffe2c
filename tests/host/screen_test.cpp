// What the operator's screen shows, without a window: a queue row's columns, the search, an
// empty new order, and the texts of side B's line and of the talk clock.
#include "screen.h"

#include <gtest/gtest.h>

namespace desk {
namespace {

DataText Order() {
  DataText data;
  data.Set("3", "20261217143000");
  data.Set("4", "4");
  data.Set("5", Utf8ToCp1251("Тверь"));
  data.Set("6", "4822");
  data.Set("10", "495");
  data.Set("11", Utf8ToCp1251("Москва"));
  data.Set("12", "1234567,7654321");
  data.Set("13", Utf8ToCp1251("Петров"));
  data.Set("22", "75");
  data.Set("25", "4.50000");
  return data;
}

TEST(Screen, RowColumnsShowOrderedTimeCategoryTalkAndAmount) {
  DataText data = Order();
  RowColumns row = ColumnsOf(data);
  EXPECT_EQ(row.ordered, "17.12 14:30");
  EXPECT_EQ(row.category, "Вне_очереди");
  EXPECT_EQ(row.talk, "1:15");
  EXPECT_EQ(row.amount, "4.5000");
  data.Set("23", "13.20000");  // the final amount, once fixed
  data.Set("4", "-1");
  data.Set("22", "");
  row = ColumnsOf(data);
  EXPECT_EQ(row.amount, "13.2000");
  EXPECT_EQ(row.category, "");
  EXPECT_EQ(row.talk, "");
  EXPECT_EQ(ColumnsOf(DataText()).ordered, "");
}

TEST(Screen, SearchFindsEveryWordByPhoneTownSurnameOrNumber) {
  const DataText data = Order();
  const std::pair<const char*, bool> cases[] = {
      {"", true},           {"7654321", true},  {"москва", true},   {"ТВЕРЬ", true},
      {"петров 123", true}, {"42", true},       {"Сидоров", false}, {"петров 999", false},
      {"  ", true},         {"4822 495", true},
  };
  for (const auto& [search, matches] : cases)
    EXPECT_EQ(MatchesSearch(42, data, search), matches) << search;
}

TEST(Screen, AnOrderIsEmptyUntilSomethingIsEntered) {
  DataText data;
  data.Set("4", "-1");
  data.Set("30", "0");
  data.Set("99.0", "0");
  data.Set("H.Count", "1");
  EXPECT_TRUE(IsEmptyOrder(data));
  for (const char* key : {"6", "12", "13", "17.Count", "25"}) {
    DataText filled = data;
    filled.Set(key, "1");
    EXPECT_FALSE(IsEmptyOrder(filled)) << key;
  }
}

TEST(Screen, LineAndClockTexts) {
  DialEntry phone;
  phone.number = "84951234567";
  phone.display = "1234567";
  EXPECT_EQ(DialledLine(phone), "Сторона Б: вызов 1234567 (набор 84951234567)");
  DialEntry service;
  service.service = true;
  service.number = "01";
  service.display = Utf8ToCp1251("(ВРМ1) 01");
  EXPECT_EQ(DialledLine(service), "Сторона Б: вызов служебного номера (ВРМ1) 01 (набор 01)");

  TalkState talk;
  talk.seconds = 65;
  EXPECT_EQ(TalkClock(talk), "Разговор 1:05");
  EXPECT_EQ(TalkEndLine(talk), "Сторона Б: отбой, разговор 1:05");
  talk.warning = true;
  talk.left = 25;
  EXPECT_EQ(TalkClock(talk), "Разговор 1:05  · осталось 25 с");
  talk.cut = true;
  talk.seconds = 90;
  EXPECT_EQ(TalkEndLine(talk), "Сторона Б: разговор прерван по лимиту времени на 1:30");
  EXPECT_EQ(MinutesSeconds(3725), "62:05");
}

}  // namespace
}  // namespace desk
