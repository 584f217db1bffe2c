/*
 * Checks the text helpers of base/lists.h against fixed tables and seeded random runs. Comma lists
 * are split, joined with quoting, searched and filtered ignoring case, and plain text is cut into
 * lines at CR, LF or CRLF. NameValueList is tested as an ordered store of name=value lines whose
 * lookups find the first line with a matching name. The randomized tests pin behavior to a
 * reference: comma lists must survive a join then a parse, and after every random edit
 * NameValueList must agree with a simple vector of lines scanned from the top.
 */
#include "base/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/cp1251.h"

namespace transit {
namespace {

using Items = std::vector<std::string>;

// Copies each view into an owned std::string, so tables can build Items from any values that
// convert to string_view, such as the _cp literals.
Items ItemsOf(std::initializer_list<std::string_view> views) {
  return Items(views.begin(), views.end());
}

TEST(CommaList, Parse) {
  struct Case {
    std::string_view text;
    Items items;
  };
  // The table shows that whitespace separates items just as a comma does, that empty items between
  // or after commas are kept, that a doubled quote inside quotes reads as one quote, and that an
  // embedded NUL byte splits items.
  const std::vector<Case> cases = {
      {"", {}},
      {" \t\r\n", {}},
      {"a", {"a"}},
      {"111,222,333", {"111", "222", "333"}},
      {"111 222\t333", {"111", "222", "333"}},
      {"  a , b  ", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},  // the comma is not at the very end
      {",", {"", ""}},
      {",a", {"", "a"}},
      {",,", {"", "", ""}},
      {"\"\"", {""}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"\"\"\"", {"\""}},
      {"\"ab\"cd", {"ab", "cd"}},  // a closing quote ends the item
      {"ab\"cd", {"ab\"cd"}},      // a quote inside an unquoted item is kept
      {"\"abc", {"abc"}},          // an unclosed quote runs to the end
      {"\"a,b\" , \"\" ,c", {"a,b", "", "c"}},
      {std::string_view("a\0b", 3), {"a", "b"}},
      {"Обычный,Парольный,Служебный,Государ.,Вне_очереди"_cp,
       ItemsOf({"Обычный"_cp, "Парольный"_cp, "Служебный"_cp, "Государ."_cp, "Вне_очереди"_cp})},
  };
  for (const Case& c : cases) {
    // Streaming the text names the failing case in the message.
    EXPECT_EQ(ParseCommaList(c.text), c.items) << c.text;
  }
}

TEST(CommaList, Join) {
  struct Case {
    Items items;
    std::string_view text;
  };
  // Quoting is decided per item. A lone empty item is quoted so it is not read back as an empty
  // list, but among several items the commas alone mark the empties. Items holding a space, comma,
  // quote, control byte or NUL are quoted, with inner quotes doubled, while high bytes such as the
  // _cp letters stay bare.
  const std::vector<Case> cases = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a", ""}, "a,"},
      {{"", "a"}, ",a"},
      {{"111", "222"}, "111,222"},
      {{"a b"}, "\"a b\""},
      {{"a,b", "c"}, "\"a,b\",c"},
      {{"a\"b"}, "\"a\"\"b\""},
      {{"\x01"}, "\"\x01\""},
      {{std::string(1, '\0')}, std::string_view("\"\0\"", 3)},
      {ItemsOf({"Ёж"_cp, "я"_cp}), "Ёж,я"_cp},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinCommaList(c.items), c.text) << c.text;
  }
}

// Writing then reading gives back every list, whatever bytes its items hold.
TEST(CommaList, RoundTripsGeneratedLists) {
  // A fixed seed makes every round reproducible, so a failure can be replayed.
  std::mt19937 random(20130417);
  // The alphabet has ten separator, quote, break, control and high bytes plus two letters. The NUL
  // is appended separately, which gives 13 symbols, each likely to trigger a quoting or splitting
  // rule.
  const std::string alphabet = std::string(
                                   " ,\"\t\r\n\x01\x7F\xA0\xFF"
                                   "ab",
                                   12) +
                               '\0';
  // Returns a uniform value in 0..n-1, so n must be at least 1.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int round = 0; round < 20000; ++round) {
    // Each round makes 0 to 5 items of 0 to 6 bytes each.
    Items items(static_cast<std::size_t>(pick(6)));
    for (std::string& item : items) {
      const int length = pick(7);
      for (int k = 0; k < length; ++k) {
        // About one byte in three is a fully random 0..255 value, and the rest come from the
        // alphabet.
        item.push_back(
            pick(3) == 0
                ? static_cast<char>(pick(256))
                : alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))]);
      }
    }
    const std::string text = JoinCommaList(items);
    // ASSERT ends the test at the first bad round instead of reporting thousands of follow-on
    // failures.
    ASSERT_EQ(ParseCommaList(text), items) << text;
    // And a text that was read once is written in a form that reads the same.
    const Items reread = ParseCommaList(text + text);
    // Doubling the text yields inputs the joiner never writes, such as a quote straight after a
    // closing quote, so reread may differ from items. Only the stability of writing then reading
    // is required here.
    ASSERT_EQ(ParseCommaList(JoinCommaList(reread)), reread);
  }
}

// Letter case is ignored for the _cp letters as well as ASCII. An empty needle finds an empty
// item, and a missing name or an empty list gives -1.
TEST(CommaList, IndexOfIgnoresCase) {
  const Items items = ItemsOf({"Обычный"_cp, "Вне_очереди"_cp, "", "x"});
  EXPECT_EQ(IndexOfCommaItem(items, "ВНЕ_ОЧЕРЕДИ"_cp), 1);
  EXPECT_EQ(IndexOfCommaItem(items, "обычный"_cp), 0);
  EXPECT_EQ(IndexOfCommaItem(items, ""), 2);
  EXPECT_EQ(IndexOfCommaItem(items, "X"), 3);
  EXPECT_EQ(IndexOfCommaItem(items, "y"), -1);
  EXPECT_EQ(IndexOfCommaItem({}, "y"), -1);
}

TEST(CommaList, ItemsAreFoundAndRemovedByTheCommaListRules) {
  const struct {
    const char* text;
    int index;
    const char* item;
  } items[] = {
      {" a, b ,c ", 1, "b"},     {" a, b ,c ", 2, "c"}, {" a, b ,c ", 3, ""}, {" a, b ,c ", -1, ""},
      {"\"x, y\",z", 0, "x, y"}, {"a b", 1, "b"},       {"", 0, ""},          {"a,", 1, ""}};
  // The index counts items after parsing by the rules above, so "a b" has item 1 "b". An index
  // that is negative or past the end gives an empty string, which looks the same as an empty item.
  for (const auto& c : items) EXPECT_EQ(GetCommaItem(c.text, c.index), c.item) << c.text;

  // Every item of the first list is removed from the second, ignoring case and including repeats.
  // The rest is rejoined by the join rules, so "c d" comes back as "c,d" and "1 2" keeps its
  // quotes.
  EXPECT_EQ(RemoveCommaItems("111,222", "222,333,222,444"), "333,444");
  EXPECT_EQ(RemoveCommaItems("ab", "AB,aB,c d"), "c,d");
  EXPECT_EQ(RemoveCommaItems("", "\"1 2\""), "\"1 2\"");
  EXPECT_EQ(RemoveCommaItems("1", "1"), "");
}

// CR, LF and CRLF each end one line, and a final break adds no empty line. "\n\r" is two breaks,
// because only CR followed by LF is a pair, and "\r\r\n" is a CR and then a CRLF.
TEST(Lines, EndAtAnyLineBreak) {
  using Lines = std::vector<std::string_view>;
  const struct {
    std::string_view text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\n", {"a", ""}},
      {"\r\r\n", {"", ""}},
      {"\n\r", {"", ""}},
      {"a\r", {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(NameValueList, SplitsLinesOnAnyBreak) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a=1", {"a=1"}},
      {"a=1\r\nb=2\r\n", {"a=1", "b=2"}},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\n", {""}},
      {"a\n\r", {"a", ""}},
      {"\r\r\n", {"", ""}},
  };
  for (const Case& c : cases) {
    // FromText splits lines by the same break rules as SplitLines.
    const NameValueList list = NameValueList::FromText(c.text);
    EXPECT_EQ(list.Lines(), c.lines) << c.text;
    EXPECT_EQ(list.Count(), c.lines.size());
  }
  // A lone CR in the middle splits "b\r=2" into two lines. ToText ends every line with CRLF, the
  // last line included, and an empty list gives empty text.
  EXPECT_EQ(NameValueList::FromText("a=1\nb\r=2").ToText(), "a=1\r\nb\r\n=2\r\n");
  EXPECT_EQ(NameValueList().ToText(), "");
}

// Lines of every length up to a few blocks, each ended by each kind of break, split where a
// plain scan splits them, and find their names.
TEST(NameValueList, SplitsLinesOfAnyLengthAtTheirBreak) {
  // Each kind of break is run in turn, so a splitter scanning in blocks is tested against each
  // ending.
  for (std::string_view end : {"\r\n", "\n", "\r"}) {
    std::string text;
    std::vector<std::string> expected;
    for (std::size_t size = 0; size < 50; ++size) {
      std::string line = "k" + std::to_string(size) + "=";
      // The line is padded with 'v' up to size bytes, so line lengths step through 0..49. Short
      // sizes keep the whole "k<n>=" prefix, which is longer than size.
      line.resize(std::max(line.size(), size), 'v');
      expected.push_back(line);
      text += line;
      text += end;
    }
    // An unterminated last line must still come out as a line.
    text += "tail";
    expected.push_back("tail");
    const NameValueList list = NameValueList::FromText(text);
    EXPECT_EQ(list.Lines(), std::vector<std::string_view>(expected.begin(), expected.end()));
    for (const std::string& line : expected) {
      const std::size_t eq = line.find('=');
      // "tail" has no '=', so only the named lines are looked up.
      if (eq != std::string::npos) {
        EXPECT_EQ(list.Value(line.substr(0, eq)), line.substr(eq + 1));
      }
    }
  }
}

// A reader may take lines out while the text is split: only named lines are offered, with views
// into the text, and those taken are not in the list. Names may end past the first sixteen
// bytes.
TEST(NameValueList, DivertedLinesAreLeftOut) {
  // A 20-byte name reaches past the first sixteen bytes of the line.
  const std::string long_name(20, 'n');
  const std::string text = "a=1\r\nx.1=one\nplain\r" + long_name + "=2\r\nx.2=\r\nb=3";
  std::vector<std::pair<std::string_view, std::string_view>> offered;
  const NameValueList list =
      NameValueList::FromText(text, [&](std::string_view name, std::string_view value) {
        // The pointers must fall inside text's buffer, which shows the views point into the source
        // and are not copies.
        EXPECT_TRUE(name.data() >= text.data() && value.data() <= text.data() + text.size());
        offered.emplace_back(name, value);
        return name.starts_with("x.");
      });
  // Lines reach the callback in text order. "plain" has no '=' and is never offered, and "x.2=" is
  // offered with an empty value.
  EXPECT_EQ(offered, (std::vector<std::pair<std::string_view, std::string_view>>{
                         {"a", "1"}, {"x.1", "one"}, {long_name, "2"}, {"x.2", ""}, {"b", "3"}}));
  // The lines that are kept stay in their original order, and the diverted x. lines are gone.
  EXPECT_EQ(list.Lines(), (std::vector<std::string_view>{"a=1", "plain", long_name + "=2", "b=3"}));
  EXPECT_FALSE(list.Has("x.1"));
  EXPECT_EQ(list.Get(long_name), "2");
}

// Every byte, in a name, finds the line whose name differs from it in letter case alone.
TEST(NameValueList, FindsNamesIgnoringCaseForEveryByte) {
  // Builds one line "n<byte>=<byte number>" for every byte from 1 to 255. '=', CR and LF are
  // skipped because they would change the name or split the line.
  std::string text;
  for (int c = 1; c < 256; ++c) {
    if (c == '=' || c == '\r' || c == '\n') continue;
    text += "n";
    text += static_cast<char>(c);
    text += "=" + std::to_string(c) + "\r\n";
  }
  const NameValueList list = NameValueList::FromText(text);
  for (int c = 1; c < 256; ++c) {
    if (c == '=' || c == '\r' || c == '\n') continue;
    // The first line with a name equal ignoring case: the smallest byte of the same upper case.
    int first = 1;
    while (UpperChar(static_cast<char>(first)) != UpperChar(static_cast<char>(c))) ++first;
    // Probes with a capital N and the upper-case byte, and at 241 with n and the lower-case byte,
    // so both sides of the case mapping are exercised.
    const std::string name = std::string("N") + UpperChar(static_cast<char>(c));
    // The lines were written in ascending byte order, so the first match is the smallest byte with
    // the same UpperChar. The search at the previous line stops at c at the latest, so first is
    // never above c.
    EXPECT_EQ(list.Value(name), std::to_string(first)) << c;
    EXPECT_EQ(list.Value(std::string("n") + LowerChar(static_cast<char>(c))), std::to_string(first))
        << c;
  }
}

TEST(NameValueList, LooksUpTheFirstLineIgnoringCase) {
  // The duplicate "status" sits after "Status", so every lookup must return the first line, 5. The
  // value is everything after the first '=', so "K=a=b" gives "a=b". An empty name before '=' is a
  // valid name.
  const NameValueList list = NameValueList::FromText(
      "Status=5\r\nNoValue\r\nstatus=6\r\nEmpty=\r\n=blank name\r\nK=a=b\r\n"
      "Имя=Иван\r\n"_cp);
  EXPECT_EQ(list.Value("STATUS"), "5");
  EXPECT_EQ(list.Value("status"), "5");
  EXPECT_EQ(list.Value("ИМЯ"_cp), "Иван"_cp);
  EXPECT_EQ(list.Value("K"), "a=b");
  EXPECT_EQ(list.Value(""), "blank name");
  EXPECT_EQ(list.Value("Empty"), "");
  EXPECT_TRUE(list.Has("empty"));
  EXPECT_FALSE(list.Has("NoValue"));  // a line without "=" has no name
  // Value returns an empty optional for a missing name, while Get returns an empty string.
  EXPECT_FALSE(list.Value("Missing").has_value());
  EXPECT_EQ(list.Get("Missing"), "");
  // Names must match in full, so a prefix such as "Stat" does not match "Status".
  EXPECT_FALSE(list.Has("Stat"));
}

TEST(NameValueList, SetReplacesAppendsAndRemoves) {
  // Set with a value replaces the first matching line in place, Set with an empty value removes
  // that line, and otherwise Set appends a new line.
  NameValueList list = NameValueList::FromText("a=1\r\nB=2\r\nb=3\r\nc=4\r\n");
  list.Set("b", "20");  // replaces the first b in place, with the name as given
  list.Set("d", "5");   // appends
  list.Set("x", "");    // nothing to remove
  EXPECT_EQ(list.ToText(), "a=1\r\nb=20\r\nb=3\r\nc=4\r\nd=5\r\n");
  list.Set("B", "");  // removes the first b; the second one shows through
  EXPECT_EQ(list.Value("b"), "3");
  // Remove deletes only the first line whose name matches, here "a=1".
  list.Remove("a");
  // SetInt stores the value as decimal text, so -12 becomes "n=-12".
  list.SetInt("n", -12);
  EXPECT_EQ(list.ToText(), "b=3\r\nc=4\r\nd=5\r\nn=-12\r\n");
  EXPECT_EQ(list.Count(), 4u);
  // AddLine appends the raw line with no duplicate check. "c=dup" then sits behind "c=4" and is
  // found only after Set("c", "") removes the first c.
  list.AddLine("free text");
  list.AddLine("c=dup");
  EXPECT_EQ(list.Value("c"), "4");
  list.Set("c", "");
  EXPECT_EQ(list.Value("c"), "dup");
  list.Clear();
  EXPECT_EQ(list.ToText(), "");
  EXPECT_FALSE(list.Has("b"));
}

TEST(NameValueList, SetAcceptsViewsIntoTheList) {
  // A 5000-byte value and 40 further Sets grow the list's storage. Set must take what it needs
  // from name and value before that storage moves, or the views it was given would dangle.
  NameValueList list = NameValueList::FromText("a=" + std::string(5000, 'x'));
  for (int i = 0; i < 20; ++i) {
    list.Set("b" + std::to_string(i), *list.Value("a"));
    list.Set(*list.Value("b" + std::to_string(i)), "1");
  }
  EXPECT_EQ(list.Value("b19"), std::string(5000, 'x'));
  EXPECT_EQ(list.Value(std::string(5000, 'x')), "1");
}

TEST(NameValueList, ReadInt) {
  // ReadInt follows the integer rules in numbers_test: a leading space is accepted but a trailing
  // one is not, "$10" is hexadecimal 16, and 2147483648 does not fit. Every rejected text returns
  // the fallback.
  const NameValueList list =
      NameValueList::FromText("a=12\nb=-3\nc= 7\nd=7 \ne=x\nf=\ng=$10\nh=2147483648\n");
  EXPECT_EQ(list.ReadInt("a", -1), 12);
  EXPECT_EQ(list.ReadInt("b", -1), -3);
  EXPECT_EQ(list.ReadInt("c", -1), 7);
  EXPECT_EQ(list.ReadInt("d", -1), -1);
  EXPECT_EQ(list.ReadInt("e", -1), -1);
  EXPECT_EQ(list.ReadInt("f", -1), -1);
  EXPECT_EQ(list.ReadInt("g", -1), 16);
  EXPECT_EQ(list.ReadInt("h", -1), -1);
  EXPECT_EQ(list.ReadInt("missing", 2), 2);
}

// The indexed list behaves exactly like a plain scan of its lines under a long random sequence
// of changes, with repeated names, removals and enough garbage to compact it many times.
TEST(NameValueList, MatchesAPlainLineScan) {
  // The reference model scans lines from the top. Find returns the index of the first line that
  // has '=' and whose text before it matches name under SameText, or -1.
  struct Model {
    std::vector<std::string> lines;
    int Find(std::string_view name) const {
      for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::size_t eq = lines[k].find('=');
        if (eq != std::string::npos && SameText(std::string_view(lines[k]).substr(0, eq), name)) {
          return static_cast<int>(k);
        }
      }
      return -1;
    }
  };
  std::mt19937 random(7);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // The names include pairs that differ only in case, an empty name, and H.-style keys, so matches
  // ignoring case and repeated names happen often.
  const Items names =
      ItemsOf({"a", "A", "b", "key", "KEY", "Ключ"_cp, "ключ"_cp, "", "H.0", "H.1", "h.10", "x"});
  Model model;
  NameValueList list;
  for (int step = 0; step < 6000; ++step) {
    const std::string& name = names[static_cast<std::size_t>(pick(static_cast<int>(names.size())))];
    // About one value in four is empty, which turns a Set into a removal. Otherwise the value is 0
    // to 39 'v' bytes plus the step number, so values differ from step to step.
    const std::string value =
        pick(4) == 0 ? ""
                     : std::string(static_cast<std::size_t>(pick(40)), 'v') + std::to_string(step);
    // The match is looked up before the change, because each branch applies the change to the
    // model at that index.
    const int index = model.Find(name);
    // Out of every eight draws, one adds a line, one removes, one reloads the list from its text,
    // and five call Set.
    switch (pick(8)) {
      case 0:  // a repeated name or a line without one
        model.lines.push_back(pick(2) == 0 ? name + "=" + value : value);
        list.AddLine(model.lines.back());
        break;
      case 1:
        if (index >= 0) model.lines.erase(model.lines.begin() + index);
        list.Remove(name);
        break;
      case 2:  // a list read back from its text behaves the same
        // Reading the list back from its own text rebuilds whatever lookup state it keeps, and the
        // list must then behave exactly as before.
        list = NameValueList::FromText(list.ToText());
        break;
      default:
        // This mirrors Set: an empty value removes the first match, an existing name is replaced
        // in place, and a new name is appended.
        if (value.empty()) {
          if (index >= 0) model.lines.erase(model.lines.begin() + index);
        } else if (index >= 0) {
          model.lines[static_cast<std::size_t>(index)] = name + "=" + value;
        } else {
          model.lines.push_back(name + "=" + value);
        }
        list.Set(name, value);
        break;
    }
    // After every step, each name is probed, both for presence and for the value after the first
    // '='.
    for (const std::string& probe : names) {
      const int at = model.Find(probe);
      const auto got = list.Value(probe);
      ASSERT_EQ(got.has_value(), at >= 0) << step << " " << probe;
      if (at >= 0) {
        ASSERT_EQ(*got, std::string_view(model.lines[static_cast<std::size_t>(at)])
                            .substr(model.lines[static_cast<std::size_t>(at)].find('=') + 1))
            << step;
      }
    }
    // Comparing the full text costs more, so it runs every 97 steps, about 62 times over the 6000
    // steps.
    if (step % 97 == 0) {
      std::string text;
      for (const std::string& line : model.lines) text += line + "\r\n";
      ASSERT_EQ(list.ToText(), text) << step;
      ASSERT_EQ(list.Count(), model.lines.size());
    }
  }
}

}  // namespace
}  // namespace transit
