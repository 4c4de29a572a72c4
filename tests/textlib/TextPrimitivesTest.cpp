/*
 * Tests for the 1-based text primitives: character sets and scans, text, list and wildcard
 * searches, copies, trims, removals, ASCII case, integer text, splitting and the conversion of
 * quoted arguments. Tables pin the edges: positions below 1, past the end and at the int32 limits,
 * and NUL units inside sv literals. FindText, FindTextSkipping and WildFind are also run against
 * step-by-step forms defined here, on seeded random inputs. They are also run on texts of 200000
 * units or more, where re-walking the text on every try would be too slow.
 */
#include "TestSupport.h"
#include "textlib/TextPrimitives.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace kovra {
namespace {

using namespace std::literals;

constexpr int32_t kMax = INT32_MAX;
constexpr int32_t kMin = INT32_MIN;

using kovra_test::Show;

std::string Show(WView text, int64_t a) {
  return Show(text) + " @" + std::to_string(a);
}

// ---- Step-by-step forms of the three scans whose fast versions skip work.
// Each mirrors its definition one step at a time; the fast scans must give
// the same answer for every input.

int32_t StepFindText(WView text, int32_t from, WView sub, bool at_start) {
  // Positions are 64-bit, so from + m − 1 cannot overflow when from is near INT32_MAX.
  const int64_t n = text.size();
  const int64_t m = sub.size();
  // No match may start below 1, past the end, or where m units no longer fit: "xyz" from 3 rules
  // out "yz".
  if (from < 1 || n < int64_t{from} + m - 1 || n < from) return 0;
  int64_t j = from;
  int64_t k = 1;
  while (j <= n) {
    // A mismatching unit is not retried as sub's first unit; the scan passes it with k reset. In
    // "aab", the second 'a' breaks the try begun at 1, so "ab" is never found. An empty sub never
    // satisfies k <= m and gives 0.
    if (k <= m && text[j - 1] == sub[k - 1]) {
      // j holds sub's last unit: "ab" in "xaby" ends at j = 3, which gives start 2 or end 4.
      if (k == m) return static_cast<int32_t>(at_start ? j - m + 1 : j + 1);
      ++j;
      ++k;
    } else {
      ++j;
      k = 1;
    }
  }
  return 0;
}

// Once a start equal to sub[0] is found, each later position p begins a fresh try from sub's
// second unit, skipping units listed as one-unit entries. A completed try returns, and a unit that
// neither matches nor is listed clears the start. A try that runs off the text leaves the start
// for the next p, so a text that ends mid-match returns the start with end 0.
TMatchSpan StepFindTextSkipping(WView text, int32_t from, WView sub, const TTextList& list) {
  TMatchSpan r;
  const int64_t n = text.size();
  const int64_t m = sub.size();
  if (n == 0 || m == 0) return r;
  for (int64_t p = std::max<int64_t>(from, 1); p <= n; ++p) {
    if (r.start == 0) {
      if (text[p - 1] == sub[0]) r.start = static_cast<int32_t>(p);
      continue;
    }
    int64_t k = 2;
    int64_t o = 0;
    while (k <= m && p + o <= n) {
      if (text[p + o - 1] == sub[k - 1]) {
        if (k == m) {
          r.end = static_cast<int32_t>(p + o);
          return r;
        }
        ++k;
        ++o;
      } else if (TextInList(WStr(1, text[p + o - 1]), list)) {
        ++o;
      } else {
        r.start = 0;
        break;
      }
    }
  }
  return r;
}

// Gives the first position at or after max(from, 1) that holds ch, or 0.
int64_t StepFindChar(WView text, int64_t from, char16_t ch) {
  for (int64_t i = std::max<int64_t>(from, 1); i <= static_cast<int64_t>(text.size()); ++i) {
    if (text[i - 1] == ch) return i;
  }
  return 0;
}

// '*' jumps to the next occurrence of the unit after it, and an attempt never steps back into a
// '*'. A literal must be the next unit. A mismatch restarts the whole pattern one past the
// attempt's start. Running out of text, or a jump that finds nothing, returns the start with end
// 0. A '*' after a '*' is sought as a literal, so "**" needs a real '*' in the text.
TMatchSpan StepWildFind(WView text, WView pattern, int32_t from) {
  TMatchSpan r;
  const int64_t n = text.size();
  const int64_t m = pattern.size();
  if (m == 0 || n == 0) return r;
  auto p = [&](int64_t k) { return pattern[k - 1]; };
  int64_t pos = from;
  for (;;) {
    int64_t k = 1;
    while (k <= m && p(k) == u'*') ++k;
    // Stars alone match nothing: "***" on "abc" gives {0, 0}.
    if (k > m) return r;
    r.start = static_cast<int32_t>(StepFindChar(text, pos, p(k)));
    if (r.start == 0) return r;
    pos = r.start;
    // A single literal after any leading stars is the whole match, so start = end.
    if (++k > m) {
      r.end = r.start;
      return r;
    }
    bool again = false;
    while (!again) {
      if (p(k) == u'*') {
        // A trailing '*' ends the match at the last unit matched: "a*" on "axb" gives {1, 1}.
        if (++k > m) {
          r.end = static_cast<int32_t>(pos);
          return r;
        }
        // The unit after the star is sought strictly after pos. So "a*bc" on "abxbc" takes the 'b'
        // at 2 and fails on 'x', and the restart from 2 finds no 'a'.
        pos = StepFindChar(text, pos + 1, p(k));
        if (pos == 0) return r;
      } else {
        if (++pos > n) return r;
        if (text[pos - 1] != p(k)) {
          pos = r.start + 1;
          again = true;
          continue;
        }
      }
      if (++k > m) {
        r.end = static_cast<int32_t>(pos);
        return r;
      }
    }
  }
}

// ---- Character sets -------------------------------------------------------

TEST(TCharSetTest, FreeSlotsMakeU0001AMember) {
  // A default set has every slot free, and a free slot reads as kNoChar. So kNoChar is a member
  // and NUL is not.
  const TCharSet empty;
  EXPECT_TRUE(empty.Contains(kNoChar));
  EXPECT_FALSE(empty.Contains(u'a'));
  EXPECT_FALSE(empty.Contains(kNul));

  // Filling every slot drops kNoChar. 0x4E00 + 254 is found and 0x4E00 + 255 is not, so exactly
  // 255 slots were set.
  TCharSet full;
  for (int i = 0; i < TCharSet::kSlots; ++i) full.SetSlot(i, static_cast<char16_t>(0x4E00 + i));
  EXPECT_FALSE(full.Contains(kNoChar));
  EXPECT_TRUE(full.Contains(u'\u4E00'));
  EXPECT_TRUE(full.Contains(static_cast<char16_t>(0x4E00 + 254)));
  EXPECT_FALSE(full.Contains(static_cast<char16_t>(0x4E00 + 255)));
  // Freeing a slot brings kNoChar back and drops the unit that slot held.
  full.SetSlot(7, kNoChar);
  EXPECT_TRUE(full.Contains(kNoChar));
  EXPECT_FALSE(full.Contains(u'\u4E07'));
}

TEST(TCharSetTest, ReplacedSlotsKeepMembersHeldElsewhere) {
  TCharSet set{u'a', u'a', u'\u00E9', u'\u00E9', u'\uFFFF', kNul};
  EXPECT_TRUE(set.Contains(kNul));
  EXPECT_TRUE(set.Contains(u'\uFFFF'));
  // Membership follows every slot, so a duplicate stays a member until its last copy is
  // overwritten.
  set.SetSlot(0, u'b');
  EXPECT_TRUE(set.Contains(u'a'));  // slot 1 still holds it
  set.SetSlot(1, u'c');
  EXPECT_FALSE(set.Contains(u'a'));
  set.SetSlot(2, u'x');
  EXPECT_TRUE(set.Contains(u'\u00E9'));
  set.SetSlot(3, u'y');
  EXPECT_FALSE(set.Contains(u'\u00E9'));
  EXPECT_EQ(set.Slot(3), u'y');
  set.SetSlot(-1, u'z');  // outside the table: ignored
  set.SetSlot(TCharSet::kSlots, u'z');
  EXPECT_FALSE(set.Contains(u'z'));
}

// ---- Character searches -----------------------------------------------------

TEST(CharSearchTest, ForwardAndBackwardStayInsideTheText) {
  // FindChar treats a from below 1 as 1 and gives 0 past the end. FindCharBackward gives 0 below 1
  // and starts from the last unit when from is past the end, so from 6 still finds the 'a' at 4.
  const WView text = u"ab\0ab"sv;
  struct Case {
    int32_t from;
    int32_t find_a, find_nul, backward_a;
  } cases[] = {
      {kMin, 1, 3, 0}, {-1, 1, 3, 0}, {0, 1, 3, 0}, {1, 1, 3, 1},    {2, 4, 3, 1},
      {4, 4, 0, 4},    {5, 0, 0, 4},  {6, 0, 0, 4}, {kMax, 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(FindChar(text, c.from, u'a'), c.find_a);
    EXPECT_EQ(FindChar(text, c.from, kNul), c.find_nul);
    EXPECT_EQ(FindCharBackward(text, c.from, u'a'), c.backward_a);
  }
  EXPECT_EQ(FindChar(u"", 1, u'a'), 0);
  EXPECT_EQ(FindCharBackward(u"", kMax, u'a'), 0);
  EXPECT_EQ(FindCharBackward(text, 3, kNul), 3);
}

// FindCharNotInSet from 3 passes the digits at 3 and 4 and stops at the CJK unit at 5.
TEST(CharSearchTest, SetScans) {
  const TCharSet digits{u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9'};
  const WView text = u"ab12\u4E2Dc"sv;
  struct Case {
    int32_t from;
    int32_t in_set, not_in_set;
  } cases[] = {
      {kMin, 3, 1}, {0, 3, 1}, {3, 3, 5}, {4, 4, 5}, {5, 0, 5}, {6, 0, 6}, {7, 0, 0}, {kMax, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(FindCharInSet(text, c.from, digits), c.in_set);
    EXPECT_EQ(FindCharNotInSet(text, c.from, digits), c.not_in_set);
  }
  // U+0001 is a member of a set with free slots.
  EXPECT_EQ(FindCharInSet(u"ab\x01", 1, digits), 3);
  // Every unit of "12\x01" is then a member, so nothing is found.
  EXPECT_EQ(FindCharNotInSet(u"12\x01", 1, digits), 0);
}

// Forward gives the first position that does not hold the unit, or length + 1. Backward gives the
// last such position, or 0. NUL is not a space, so " \0 " stops at 2 both ways.
TEST(CharSearchTest, SkipChar) {
  struct Case {
    std::u16string_view text;
    int32_t forward, backward;
  } cases[] = {
      {u"ab  ", 1, 2}, {u"    ", 5, 0}, {u"", 1, 0}, {u"  a b ", 3, 5}, {u" \0 "sv, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text));
    EXPECT_EQ(SkipCharForward(c.text, kSpace), c.forward);
    EXPECT_EQ(SkipCharBackward(c.text, kSpace), c.backward);
  }
}

// ---- Text searches ------------------------------------------------------------

TEST(FindTextTest, NeverStepsBackAfterAPartialMatch) {
  // FindTextStart reports the first unit and FindTextEnd one past the last. In "abcabd", the try
  // at 1 fails on 'c' and the 'c' is passed over, so "abd" is found at 4 with end 7.
  struct Case {
    std::u16string_view text;
    int32_t from;
    std::u16string_view sub;
    int32_t start, end;
  } cases[] = {
      {u"aab", 1, u"ab", 0, 0},          {u"aaab", 1, u"aab", 0, 0},
      {u"xaby", 1, u"ab", 2, 4},         {u"xaby", 2, u"ab", 2, 4},
      {u"xaby", 3, u"ab", 0, 0},         {u"abab", 2, u"ab", 3, 5},
      {u"abcabd", 1, u"abd", 4, 7},      {u"xyz", 3, u"z", 3, 4},
      {u"xyz", 3, u"yz", 0, 0},  // not room enough after from
      {u"a\0b\0c"sv, 1, u"\0c"sv, 4, 6}, {u"xaby", 0, u"ab", 0, 0},
      {u"xaby", -5, u"ab", 0, 0},        {u"xaby", kMin, u"ab", 0, 0},
      {u"xaby", 5, u"ab", 0, 0},         {u"xaby", kMax, u"y", 0, 0},
      {u"xaby", 1, u"", 0, 0},           {u"", 1, u"a", 0, 0},
      {u"ab", 1, u"abc", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text, c.from) + " " + Show(c.sub));
    EXPECT_EQ(FindTextStart(c.text, c.from, c.sub), c.start);
    EXPECT_EQ(FindTextEnd(c.text, c.from, c.sub), c.end);
    EXPECT_EQ(FindText(c.text, c.from, c.sub, true), c.start);
  }
}

TEST(FindTextTest, AgreesWithTheStepByStepScan) {
  std::mt19937 rng(7);
  const std::u16string_view alphabet = u"aab";
  auto random_text = [&](int max_len) {
    WStr s(rng() % (max_len + 1), u'a');
    for (char16_t& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  // Short texts reach every corner of the scan; long ones take the vector
  // paths, with runs of the first unit straddling their blocks.
  for (int round = 0; round < 24000; ++round) {
    const WStr text = random_text(round % 6 == 0 ? 120 : 12);
    const WStr sub = random_text(4);
    // from spans −1 to size + 2, which covers both sides outside the text.
    const int32_t from = static_cast<int32_t>(rng() % (text.size() + 4)) - 1;
    SCOPED_TRACE(Show(text, from) + " " + Show(sub));
    // ASSERT stops the loop at the first disagreement, leaving a single trace.
    ASSERT_EQ(FindText(text, from, sub, true), StepFindText(text, from, sub, true));
    ASSERT_EQ(FindText(text, from, sub, false), StepFindText(text, from, sub, false));
  }
}

TTextList Blanks() {
  return {u" ", u"\t", u"\n", u"\r"};
}

// end is the position of sub's last unit; end 0 with a start means a match began but never
// completed. Listed units may stand between sub's units but not before its first, so " [script]"
// starts at 2. Completion is checked only from the second unit on, so a one-unit sub never
// completes.
TEST(FindTextSkippingTest, ListedCharactersMayStandInsideTheMatch) {
  struct Case {
    std::u16string_view text;
    int32_t from;
    std::u16string_view sub;
    TMatchSpan expected;
  } cases[] = {
      {u"x[ script\r\n]y", 1, u"[script]", {2, 12}},
      {u"[script]", 1, u"[script]", {1, 8}},
      {u" [script]", 1, u"[script]", {2, 9}},
      {u"x[s", 1, u"[script]", {2, 0}},  // the text ends inside it
      {u"a  ", 1, u"ab", {1, 0}},
      {u"[scr ipt", 1, u"[script]", {0, 0}},   // ... but a later try fails
      {u"[scrXipt]", 1, u"[script]", {0, 0}},  // a stray character drops it
      {u"ab", 1, u"a", {1, 0}},                // one character never completes
      {u"b", 1, u"a", {0, 0}},
      {u"aab", 1, u"ab", {0, 0}},  // the failing 'a' is no new start
      {u"aaab", 1, u"ab", {3, 4}},
      {u"a b", 1, u"ab", {1, 3}},
      {u"abab", 2, u"ab", {3, 4}},
      {u"ab", 0, u"ab", {1, 2}},
      {u"ab", kMin, u"ab", {1, 2}},
      {u"ab", 3, u"ab", {0, 0}},
      {u"ab", kMax, u"ab", {0, 0}},
      {u"", 1, u"ab", {0, 0}},
      {u"ab", 1, u"", {0, 0}},
      {u"a\0b"sv, 1, u"ab", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text, c.from) + " " + Show(c.sub));
    EXPECT_EQ(FindTextSkipping(c.text, c.from, c.sub, Blanks()), c.expected);
  }
  // Only one-character entries before the first empty entry count.
  EXPECT_EQ(FindTextSkipping(u"a\0b"sv, 1, u"ab", {WStr(1, kNul)}), (TMatchSpan{1, 3}));
  // An empty first entry leaves nothing skippable.
  EXPECT_EQ(FindTextSkipping(u"a-b", 1, u"ab", {u"", u"-"}), (TMatchSpan{0, 0}));
  // A two-unit entry does not make '-' skippable.
  EXPECT_EQ(FindTextSkipping(u"a-b", 1, u"ab", {u"-x"}), (TMatchSpan{0, 0}));
}

// Texts built from runs of one character each; runs of `filler` may be long.
WStr RandomRuns(std::mt19937& rng, std::u16string_view alphabet, int runs, char16_t filler,
                int max_filler) {
  // Makes up to runs runs. Filler runs are 1..max_filler long and the others are 1..3.
  WStr s;
  const int count = static_cast<int>(rng() % (runs + 1));
  for (int i = 0; i < count; ++i) {
    const char16_t c = alphabet[rng() % alphabet.size()];
    s.append(1 + rng() % (c == filler ? max_filler : 3), c);
  }
  return s;
}

TEST(FindTextSkippingTest, AgreesWithTheStepByStepScan) {
  std::mt19937 rng(11);
  const std::u16string_view alphabet = u"abcx";
  for (int round = 0; round < 8000; ++round) {
    // 'x' is always skippable; its runs are long in every fourth round.
    const WStr text = RandomRuns(rng, alphabet, 10, u'x', round % 4 == 0 ? 150 : 3);
    const WStr sub = RandomRuns(rng, alphabet, 4, u'x', 2);
    // Units of sub may be listed too, so the order of match before skip gets compared.
    TTextList list = {u"x"};
    for (char16_t c : alphabet.substr(0, 3)) {
      if (rng() % 2) list.emplace_back(1, c);
    }
    const int32_t from = static_cast<int32_t>(rng() % (text.size() + 3)) - 1;
    SCOPED_TRACE(Show(text, from) + " " + Show(sub) + " list " + std::to_string(list.size()));
    ASSERT_EQ(FindTextSkipping(text, from, sub, list), StepFindTextSkipping(text, from, sub, list));
  }
}

// The step-by-step form walks the same long stretch again from every later position, so these
// texts need a scan that does not repeat that walk for each try.
TEST(FindTextSkippingTest, LongStretchesAreNotWalkedOnceForEveryTry) {
  constexpr size_t kN = 200000;
  // Every start fails only at the 'z', after the same long stretch.
  const WStr starts = WStr(kN, u'a') + WStr(kN, u'x') + u"zb";
  // Every try after the start skips 'a's and 'x's up to the 'z', which clears the start, and the
  // final 'b' is not an 'a'.
  EXPECT_EQ(FindTextSkipping(starts, 1, u"ab", {u"a", u"x"}), (TMatchSpan{0, 0}));
  // Every try from the second character on runs to the end of the text.
  const WStr runs_out = u"a" + WStr(40, u'b') + WStr(kN, u'x');
  const WStr sub = u"a" + WStr(50, u'b') + u"c";
  // Each try matches at most 40 of the 50 'b's and then skips 'x's to the end, so start 1 stays
  // with end 0.
  EXPECT_EQ(FindTextSkipping(runs_out, 1, sub, {u"x"}), (TMatchSpan{1, 0}));
  const WStr waits = u"a" + WStr(kN, u'b');
  // Each try takes one 'b' and skips the rest while waiting for 'c', and every try runs out.
  EXPECT_EQ(FindTextSkipping(waits, 1, u"abc", {u"b"}), (TMatchSpan{1, 0}));
}

// The entry is counted from 1, with {-1, 0} for none. The leftmost position wins: from 1, "downto"
// at 6 beats "own" at 7 and "to" at 10. An entry must fit inside the text, and a from below 1 acts
// as 1.
TEST(FindAnyTextAtTest, LeftmostEntryWinsThenTheEarlierOne) {
  const TTextList list = {u"downto", u"to", u"own"};
  struct Case {
    std::u16string_view text;
    int32_t from;
    TListHit expected;
  } cases[] = {
      {u"i:=1 downto 0", 1, {1, 6}},
      {u"i:=1 downto 0", 7, {3, 7}},
      {u"i:=1 downto 0", 8, {2, 10}},
      {u"i:=1 to 9", 1, {2, 6}},
      {u"tototo", 6, {-1, 0}},  // the entry must fit inside the text
      {u"tototo", 5, {2, 5}},
      {u"tototo", 0, {2, 1}},
      {u"tototo", kMin, {2, 1}},
      {u"tototo", 7, {-1, 0}},
      {u"tototo", kMax, {-1, 0}},
      {u"\0to"sv, 1, {2, 2}},
      {u"", 1, {-1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text, c.from));
    EXPECT_EQ(FindAnyTextAt(c.text, c.from, list), c.expected);
  }
  // At one position the earlier entry wins, even when it is shorter.
  EXPECT_EQ(FindAnyTextAt(u"xdownto", 1, {u"do", u"downto"}), (TListHit{1, 2}));
  // An empty entry ends the list.
  EXPECT_EQ(FindAnyTextAt(u"to", 1, {u"xx", u"", u"to"}), (TListHit{-1, 0}));
  EXPECT_EQ(FindAnyTextAt(u"to", 1, {}), (TListHit{-1, 0}));
}

// end is the last matched unit. Matching is case-sensitive, NUL is an ordinary unit, and a from
// below 1 acts as 1.
TEST(WildFindTest, JumpsWithoutBacktracking) {
  struct Case {
    std::u16string_view text;
    std::u16string_view pattern;
    int32_t from;
    TMatchSpan expected;
  } cases[] = {
      {u"ab<i>cd", u"<*>", 1, {3, 5}},
      {u"xay", u"a", 1, {2, 2}},
      {u"ac", u"*ab", 1, {0, 0}},
      {u"abc", u"***", 1, {0, 0}},
      {u"<a><b>", u"<*>", 2, {4, 6}},
      {u"<ab", u"<*>", 1, {1, 0}},     // the jump finds nothing: start stays
      {u"ab", u"abc", 1, {1, 0}},      // the text ends inside the attempt
      {u"axb", u"a*", 1, {1, 1}},      // a trailing '*' adds nothing
      {u"abxbc", u"a*bc", 1, {0, 0}},  // no step back into the '*'
      {u"abxab", u"ab*ab", 1, {1, 5}},
      {u"aXbYc", u"a*b*c", 1, {1, 5}},
      {u"a*b", u"a**b", 1, {1, 3}},  // "**" needs a real '*'
      {u"axxb", u"a**b", 1, {1, 0}},
      {u"aab", u"ab", 1, {2, 3}},
      {u"a\0b"sv, u"a*b", 1, {1, 3}},
      {u"a\0b"sv, u"\0"sv, 1, {2, 2}},
      {u"ab<i>cd", u"<*>", 0, {3, 5}},
      {u"ab<i>cd", u"<*>", kMin, {3, 5}},
      {u"ab<i>cd", u"<*>", 4, {0, 0}},
      {u"ab<i>cd", u"<*>", 8, {0, 0}},
      {u"ab<i>cd", u"<*>", kMax, {0, 0}},
      {u"", u"a", 1, {0, 0}},
      {u"a", u"", 1, {0, 0}},
      {u"Ab", u"ab", 1, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text, c.from) + " " + Show(c.pattern));
    EXPECT_EQ(WildFind(c.text, c.pattern, c.from), c.expected);
  }
  // False when the match never completes, as with the missing '>', or when the pattern is stars
  // alone.
  EXPECT_TRUE(IsWildMatch(u"<td class=x>", u"<td*>"));
  EXPECT_FALSE(IsWildMatch(u"<td class=x", u"<td*>"));
  EXPECT_FALSE(IsWildMatch(u"abc", u"*"));
}

// Texts drawn from "aab*" hold literal stars, and patterns from "ab**" often hold "**", so a star
// sought as a literal gets compared too.
TEST(WildFindTest, AgreesWithTheStepByStepScan) {
  std::mt19937 rng(3);
  auto random = [&](std::u16string_view alphabet, int max_len) {
    WStr s(rng() % (max_len + 1), u'a');
    for (char16_t& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const WStr text = random(u"aab*", 14);
    const WStr pattern = random(u"ab**", 6);
    const int32_t from = static_cast<int32_t>(rng() % (text.size() + 3)) - 1;
    SCOPED_TRACE(Show(text, from) + " " + Show(pattern));
    ASSERT_EQ(WildFind(text, pattern, from), StepWildFind(text, pattern, from));
  }
  // Patterns longer than the attempt memory kept inline.
  for (int round = 0; round < 300; ++round) {
    const WStr text = random(u"ab", 300);
    const WStr pattern = random(u"ab*", 80) + u"*b";
    SCOPED_TRACE(Show(text) + " " + Show(pattern));
    ASSERT_EQ(WildFind(text, pattern, 1), StepWildFind(text, pattern, 1));
  }
}

// The step-by-step form restarts after each failure and jumps again to the far 'b', once for every
// 'a'.
TEST(WildFindTest, FailedAttemptsDoNotRescanTheText) {
  constexpr size_t kN = 200000;
  // Every attempt jumps to the last 'b' and fails on the next character.
  const WStr text = WStr(kN, u'a') + u"bx";
  EXPECT_EQ(WildFind(text, u"a*bc", 1), (TMatchSpan{0, 0}));
  // Only the attempt from the 'a' at kN + 3 completes, and it ends on the 'c' at kN + 5.
  EXPECT_EQ(WildFind(text + u"abc", u"a*bc", 1),
            (TMatchSpan{static_cast<int32_t>(kN + 3), static_cast<int32_t>(kN + 5)}));
  // The first attempt succeeds: the 'b' at kN + 1, then 'c', then a jump to the 'd' at kN + 3.
  EXPECT_EQ(WildFind(WStr(kN, u'a') + u"bcd", u"a*bc*d", 1),
            (TMatchSpan{1, static_cast<int32_t>(kN + 3)}));
}

// A non-empty sub must start at 1..4 and fit. An empty sub is found at 1..5, one past the end
// included.
TEST(IsTextAtTest, PositionsAndEmptySub) {
  const WView text = u"ab\0c"sv;
  struct Case {
    int32_t pos;
    std::u16string_view sub;
    bool expected;
  } cases[] = {
      {1, u"ab", true},    {2, u"b\0"sv, true}, {3, u"\0c"sv, true}, {4, u"c", true},
      {4, u"cd", false},   {2, u"ab", false},   {0, u"ab", false},   {kMin, u"a", false},
      {kMax, u"a", false}, {1, u"", true},      {5, u"", true},      {6, u"", false},
      {0, u"", false},     {kMax, u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.sub) + " @" + std::to_string(c.pos));
    EXPECT_EQ(IsTextAt(text, c.pos, c.sub), c.expected);
  }
}

// Entries are compared whole, so a NUL inside an entry counts.
TEST(TextInListTest, FirstEmptyEntryEndsTheSearch) {
  const TTextList list = {u"ab", u"", u"cd"};
  EXPECT_TRUE(TextInList(u"ab", list));
  EXPECT_FALSE(TextInList(u"cd", list));
  EXPECT_FALSE(TextInList(u"", list));
  EXPECT_FALSE(TextInList(u"ab", {}));
  EXPECT_TRUE(TextInList(u"a\0"sv, {u"x", WStr(u"a\0"sv)}));
}

// ---- Copies -----------------------------------------------------------------

TEST(CopyTest, RangesPastTheEndGiveEmptyTexts) {
  // CopyCount takes count units from a start, and CopyRange takes the units from first to last
  // inclusive. A piece not wholly inside the text gives an empty text, not a shortened one: 3
  // units from 5 of the six-unit text would need 5..7, so the result is empty.
  const WView text = u"abcdef";
  struct Case {
    int32_t a, b;
    std::u16string_view count, range;
  } cases[] = {
      {5, 3, u"", u""},
      {5, 2, u"ef", u""},
      {2, 1, u"b", u""},
      {2, 3, u"bcd", u"bc"},
      {1, 6, u"abcdef", u"abcdef"},
      {6, 1, u"f", u""},
      {6, 6, u"", u"f"},
      {7, 1, u"", u""},
      {0, 2, u"", u""},
      {-1, 3, u"", u""},
      {1, 0, u"", u""},
      {1, -1, u"", u""},
      {kMax, kMax, u"", u""},
      {kMin, kMax, u"", u""},
      {1, kMax, u"", u""},
      {2, kMin, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
    EXPECT_EQ(CopyCount(text, c.a, c.b), c.count);
    EXPECT_EQ(CopyRange(text, c.a, c.b), c.range);
  }
  const WView piece = CopyCount(text, 2, 3);
  EXPECT_EQ(piece.data(), text.data() + 1);  // a view into the input
  EXPECT_EQ(CopyRange(u"a\0b"sv, 1, 3), u"a\0b"sv);
}

// mark2 is sought after mark1. A missing mark, a from outside the text, or nothing after mark1
// gives an empty text. From 2, the first "<b>" is passed over.
TEST(CopyTest, Between) {
  struct Case {
    std::u16string_view text;
    int32_t from;
    std::u16string_view mark1, mark2, expected;
  } cases[] = {
      {u"<b>x</b>", 1, u"<b>", u"</b>", u"x"},
      {u"<b>x</b>", 1, u"<b>", u"</i>", u""},
      {u"<b>x</b>", 1, u"<i>", u"</b>", u""},
      {u"<b></b>", 1, u"<b>", u"</b>", u""},
      {u"<b>x</b><b>y</b>", 2, u"<b>", u"</b>", u"y"},
      {u"<b>x</b>", 0, u"<b>", u"</b>", u""},
      {u"<b>x</b>", kMax, u"<b>", u"</b>", u""},
      {u"ab", 1, u"ab", u"x", u""},  // mark1 ends the text
      {u"[\0]"sv, 1, u"[", u"]", u"\0"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text, c.from));
    EXPECT_EQ(CopyBetween(c.text, c.from, c.mark1, c.mark2), c.expected);
  }
}

// ---- Trims and removals ---------------------------------------------------------

TEST(TrimTest, EachTrimTakesOnlyItsCharacters) {
  // TrimSpaces removes only ' ', and TrimLineBreaks only CR and LF. TrimBlanks removes spaces,
  // tabs, CR, LF and NUL. The Left and Right forms remove ' ' from one end. Each trim stops at the
  // first unit outside its set.
  struct Case {
    std::u16string_view text;
    std::u16string_view spaces, line_breaks, blanks, left, right;
  } cases[] = {
      {u" \tab\r\n", u"\tab\r\n", u" \tab", u"ab", u"\tab\r\n", u" \tab\r\n"},
      {u" \tab ", u"\tab", u" \tab ", u"ab", u"\tab ", u" \tab"},
      {u"\r\n ab\n", u"\r\n ab\n", u" ab", u"ab", u"\r\n ab\n", u"\r\n ab\n"},
      {u"\0 x \0"sv, u"\0 x \0"sv, u" x ", u"x", u"\0 x \0"sv, u"\0 x \0"sv},
      {u"   ", u"", u"   ", u"", u"", u""},
      {u"", u"", u"", u"", u"", u""},
      {u"a b", u"a b", u"a b", u"a b", u"a b", u"a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text));
    EXPECT_EQ(TrimSpaces(c.text), c.spaces);
    EXPECT_EQ(TrimLineBreaks(c.text), c.line_breaks);
    EXPECT_EQ(TrimBlanks(c.text), c.blanks);
    EXPECT_EQ(TrimLeftSpaces(c.text), c.left);
    EXPECT_EQ(TrimRightSpaces(c.text), c.right);
  }
}

// At most one pair is removed, and only when both ends hold it and the text has two units or more.
TEST(TrimTest, StripOnePair) {
  struct Case {
    std::u16string_view text, quotes, parens;
  } cases[] = {
      {u"'ab'", u"ab", u"'ab'"}, {u"''ab''", u"'ab'", u"''ab''"}, {u"''", u"", u"''"},
      {u"'", u"'", u"'"},        {u"(a)", u"(a)", u"a"},          {u"()", u"()", u""},
      {u")(", u")(", u")("},     {u"'a", u"'a", u"'a"},           {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text));
    EXPECT_EQ(StripQuotes(c.text), c.quotes);
    EXPECT_EQ(StripParens(c.text), c.parens);
  }
  EXPECT_EQ(StripPair(u"[x]", u'[', u']'), u"x");
}

// RemoveLineBreaks drops CR and LF but keeps the spaces beside them. NormalizeWord trims blanks,
// NUL included, and lower-cases ASCII letters.
TEST(RemoveTest, RemovesEveryMember) {
  const WView text = u" a\tb\r\n c\0 "sv;
  EXPECT_EQ(RemoveSpaces(text), u"a\tb\r\nc\0"sv);
  EXPECT_EQ(RemoveTabs(text), u" ab\r\n c\0 "sv);
  EXPECT_EQ(RemoveLineBreaks(text), u" a\tb c\0 "sv);
  EXPECT_EQ(RemoveChars(text, {kNul, kSpace, kTab, kCr, kLf}), u"abc");
  EXPECT_EQ(RemoveChars(u"", {kSpace}), u"");
  // A character set with free slots also removes U+0001.
  EXPECT_EQ(RemoveChars(u"a\x01"
                        u"b\u4E2D",
                        TCharSet{u'b', u'\u4E2D'}),
            u"a");
  EXPECT_EQ(NormalizeWord(u" \r\nIf X\0 "sv), u"if x");
  EXPECT_EQ(NormalizeWord(u"\r\n  \n"), u"");
}

// ---- Case, numbers, tests -------------------------------------------------------------

TEST(CaseTest, OnlyAsciiLettersChange) {
  // Only A–Z and a–z change. Their ASCII neighbours, Latin-1 letters and full-width letters stay
  // as they are.
  const WView text = u"AZaz@[`{\u00C4\u00E4\uFF21\u4E2D\0"sv;
  EXPECT_EQ(LowerAscii(text), u"azaz@[`{\u00C4\u00E4\uFF21\u4E2D\0"sv);
  EXPECT_EQ(UpperAscii(text), u"AZAZ@[`{\u00C4\u00E4\uFF21\u4E2D\0"sv);
  WStr in_place(text);
  LowerAsciiInPlace(in_place);
  EXPECT_EQ(in_place, LowerAscii(text));
  EXPECT_EQ(LowerAscii(u""), u"");
}

TEST(NumberTest, IntToText) {
  struct Case {
    int32_t value;
    std::u16string_view text;
  } cases[] = {
      {0, u"0"},
      {7, u"7"},
      {-7, u"-7"},
      {100, u"100"},
      {kMax, u"2147483647"},
      {kMin, u"-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IntToText(c.value), c.text);
    WStr appended = u"x=";
    AppendInt(appended, c.value);
    EXPECT_EQ(appended, u"x=" + WStr(c.text));
  }
}

// Accepts leading spaces (not tabs), an optional sign, then decimal digits, or hexadecimal digits
// after "$", "0x", "0X", "x" or "X". Up to eight hexadecimal digits form a 32-bit pattern before
// the sign applies: "$FFFFFFFF" is −1 and "-$FFFFFFFF" is 1. Every failure gives 0, the same value
// as "0".
TEST(NumberTest, ParseInteger) {
  struct Case {
    std::u16string_view text;
    int32_t value;
  } cases[] = {
      {u"12", 12},
      {u" -7", -7},
      {u"+7", 7},
      {u"  007", 7},
      {u"$ff", 255},
      {u"0x10", 16},
      {u"0X1f", 31},
      {u"x10", 16},
      {u"X10", 16},
      {u"$7FFFFFFF", kMax},
      {u"$80000000", kMin},
      {u"$FFFFFFFF", -1},
      {u"$000000001", 0},  // more than eight hexadecimal digits
      {u"-$10", -16},      // the sign applies to the hexadecimal number
      {u"+0x10", 16},
      {u"-$80000000", kMin},
      {u"-$FFFFFFFF", 1},
      {u"2147483647", kMax},
      {u"-2147483648", kMin},
      {u"2147483648", 0},
      {u"-2147483649", 0},
      {u"99999999999999999999", 0},
      {u"00000000000000000012", 12},
      {u"12a", 0},
      {u"12 ", 0},
      {u"1 2", 0},
      {u"- 1", 0},
      {u"--1", 0},
      {u"\t1", 0},
      {u"1\0"sv, 0},
      {u"", 0},
      {u"   ", 0},
      {u"-", 0},
      {u"$", 0},
      {u"0x", 0},
      {u"-0x", 0},
      {u"$g", 0},
      {u"0", 0},
      {u"-0", 0},
      {u"\uFF11", 0},  // a full-width digit is no digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text));
    EXPECT_EQ(ParseInteger(c.text), c.value);
  }
}

// Accepts an optional '-' and one or more ASCII digits of any length, and nothing else, not even a
// '+' or a space.
TEST(NumberTest, IsIntegerTextAndIsQuotedLiteral) {
  struct IntCase {
    std::u16string_view text;
    bool expected;
  } int_cases[] = {
      {u"-12", true},  {u"0", true},   {u"007", true},    {u"99999999999", true},
      {u"-", false},   {u"+1", false}, {u"", false},      {u"1-", false},
      {u"--1", false}, {u" 1", false}, {u"1\0"sv, false},
  };
  for (const IntCase& c : int_cases) {
    SCOPED_TRACE(Show(c.text));
    EXPECT_EQ(IsIntegerText(c.text), c.expected);
  }
  struct QuoteCase {
    std::u16string_view text;
    bool expected;
  } quote_cases[] = {
      {u"'it''s'", true}, {u"'a'b'", true}, {u"''", true},   {u"'a'", true},
      {u"''''", true},    {u"'a''", false}, {u"'", false},   {u"", false},
      {u"a'", false},     {u"'ab", false},  {u"'''", false}, {u" 'a'", false},
  };
  for (const QuoteCase& c : quote_cases) {
    SCOPED_TRACE(Show(c.text));
    EXPECT_EQ(IsQuotedLiteral(c.text), c.expected);
  }
}

// ---- SplitText -------------------------------------------------------------------

struct SplitCase {
  std::u16string_view text;
  std::vector<WView> separators;
  std::vector<WView> brackets;  // empty: no bracket counting
  std::u16string_view quote_open, quote_close, quote_escape;
  std::vector<std::u16string_view> expected;  // "part|separator"
};

// Renders each part as "part|separator", or "(false)" alone when SplitText fails. Brackets are
// passed only when the row gives exactly two.
std::vector<WStr> RunSplit(const SplitCase& c) {
  TBrackets pair;
  if (c.brackets.size() == 2) pair = {c.brackets[0], c.brackets[1]};
  TSplitResult out;
  std::vector<WStr> got;
  if (!SplitText(c.text, c.separators, c.brackets.size() == 2 ? &pair : nullptr, c.quote_open,
                 c.quote_close, c.quote_escape, out)) {
    return {u"(false)"};
  }
  EXPECT_EQ(out.parts.size(), out.separators.size());
  for (size_t i = 0; i < out.parts.size(); ++i) {
    // Parts are cut from the input itself.
    if (!out.parts[i].empty()) {
      EXPECT_GE(out.parts[i].data(), c.text.data());
      EXPECT_LE(out.parts[i].data() + out.parts[i].size(), c.text.data() + c.text.size());
    }
    got.push_back(WStr(out.parts[i]) + u"|" + WStr(out.separators[i]));
  }
  return got;
}

// A trailing separator adds no empty last part, but a leading or doubled one does. The whole text
// is trimmed, while parts keep their inner spaces. Separators inside brackets or quotes do not
// split, an unclosed bracket or quote runs to the end, and the reported separator is the entry as
// given.
TEST(SplitTextTest, SeparatorsBracketsAndQuotes) {
  const std::vector<WView> comma = {u","};
  const std::vector<WView> parens = {u"(", u")"};
  const SplitCase cases[] = {
      {u"a,b,", comma, {}, u"", u"", u"", {u"a|,", u"b|,"}},
      {u",a", comma, {}, u"", u"", u"", {u"|,", u"a|"}},
      {u"a,,b", comma, {}, u"", u"", u"", {u"a|,", u"|,", u"b|"}},
      {u"   ", comma, {}, u"", u"", u"", {u"(false)"}},
      {u"", comma, {}, u"", u"", u"", {u"(false)"}},
      {u"  Ab , Cd  ", comma, {}, u"", u"", u"", {u"Ab |,", u" Cd|"}},
      {u"f(a,b),c", comma, parens, u"", u"", u"", {u"f(a,b)|,", u"c|"}},
      {u"f((a),b),c", comma, parens, u"", u"", u"", {u"f((a),b)|,", u"c|"}},
      {u"a),b", comma, parens, u"", u"", u"", {u"a)|,", u"b|"}},  // a close at depth 0
      {u"f(a,b", comma, parens, u"", u"", u"", {u"f(a,b|"}},
      {u"'x,y',z", comma, {}, u"'", u"'", u"''", {u"'x,y'|,", u"z|"}},
      {u"'it''s',b", comma, {}, u"'", u"'", u"''", {u"'it''s'|,", u"b|"}},
      {u"'it''s',b", comma, {}, u"'", u"'", u"'", {u"'it''s'|,", u"b|"}},
      {u"'(',x", comma, parens, u"'", u"'", u"''", {u"'('|,", u"x|"}},
      {u"(a,')',b),c", comma, parens, u"'", u"'", u"''", {u"(a,')',b)|,", u"c|"}},
      {u"'a,b", comma, {}, u"'", u"'", u"''", {u"'a,b|"}},
      // Empty quote texts: no quoting / a quote that ends at once / one that
      // stays open to the end.
      {u"'a,b", comma, {}, u"", u"'", u"''", {u"'a|,", u"b|"}},
      {u"'a,b", comma, {}, u"'", u"", u"''", {u"'a|,", u"b|"}},
      {u"'a',b,c", comma, {}, u"'", u"'", u"", {u"'a',b,c|"}},
      {u"'a,b", comma, {}, u"'", u"", u"", {u"'a,b|"}},
      // Compared with the text lower-cased: capitals in a separator never match.
      {u"x AND y", {u"AND"}, {}, u"", u"", u"", {u"x AND y|"}},
      {u"x AND y", {u" and "}, {}, u"", u"", u"", {u"x| and ", u"y|"}},
      {u"IF x THEN y", {u"then"}, {u"(", u")"}, u"'", u"'", u"''", {u"IF x |then", u" y|"}},
      {u"\u00C4b\u00E4c", {u"\u00E4"}, {}, u"", u"", u"", {u"\u00C4b|\u00E4", u"c|"}},
      // Separators are tried in the order given.
      {u"a;b,c", {u",", u";"}, {}, u"", u"", u"", {u"a|;", u"b|,", u"c|"}},
      {u"xaby", {u"ab", u"a"}, {}, u"", u"", u"", {u"x|ab", u"y|"}},
      {u"xaby", {u"a", u"ab"}, {}, u"", u"", u"", {u"x|a", u"by|"}},
      {u"a\0b,c"sv, comma, {}, u"", u"", u"", {u"a\0b|,"sv, u"c|"}},
      // Empty separators and an empty open bracket are passed over.
      {u"a,b", {u"", u","}, {}, u"", u"", u"", {u"a|,", u"b|"}},
      {u"(a,b)", comma, {u"", u")"}, u"", u"", u"", {u"(a|,", u"b)|"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(Show(c.text));
    const std::vector<WStr> expected(c.expected.begin(), c.expected.end());
    EXPECT_EQ(RunSplit(c), expected);
  }
}

// A failed split leaves out untouched; a successful one replaces its contents.
TEST(SplitTextTest, BlankTextLeavesTheResultAsItWas) {
  TSplitResult out;
  out.parts = {u"keep"};
  out.separators = {u","};
  const WView comma[] = {u","};
  EXPECT_FALSE(SplitText(u"   ", comma, nullptr, u"'", u"'", u"''", out));
  ASSERT_EQ(out.parts.size(), 1u);
  EXPECT_EQ(out.parts[0], u"keep");
  EXPECT_TRUE(SplitText(u"a", comma, nullptr, u"'", u"'", u"''", out));
  ASSERT_EQ(out.parts.size(), 1u);
  EXPECT_EQ(out.parts[0], u"a");
  EXPECT_EQ(out.separators[0], u"");
}

// ---- Argument conversions ------------------------------------------------------------

TEST(ArgTest, NormArgIntBoolChar) {
  // NormArg trims blanks, NUL included, then strips one pair of quotes, so inner spaces stay and
  // "' 12 '" parses to 0. ArgToChar gives the single unit left, or kNoChar when there is not
  // exactly one.
  struct Case {
    std::u16string_view argument;
    std::u16string_view norm;
    int32_t number;
    bool flag;
    char16_t ch;
  } cases[] = {
      {u"'a'", u"a", 0, false, u'a'},
      {u"a", u"a", 0, false, u'a'},
      {u"'ab'", u"ab", 0, false, kNoChar},
      {u"''", u"", 0, false, kNoChar},
      {u"'''", u"'", 0, false, u'\''},
      {u"' '", u" ", 0, false, u' '},
      {u"'TRUE'", u"TRUE", 0, true, kNoChar},
      {u"true ", u"true", 0, true, kNoChar},
      {u"\r\n True \r\n", u"True", 0, true, kNoChar},
      {u"' true'", u" true", 0, false, kNoChar},
      {u"1", u"1", 1, false, u'1'},
      {u"yes", u"yes", 0, false, kNoChar},
      {u"truex", u"truex", 0, false, kNoChar},
      {u"'12'", u"12", 12, false, kNoChar},
      {u"\r\n 12 \n", u"12", 12, false, kNoChar},
      {u"' 12 '", u" 12 ", 0, false, kNoChar},  // the spaces inside the quotes stay
      {u"'$ff'", u"$ff", 255, false, kNoChar},
      {u"\0-7\0"sv, u"-7", -7, false, kNoChar},
      {u"", u"", 0, false, kNoChar},
      {u"\u4E2D", u"\u4E2D", 0, false, u'\u4E2D'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.argument));
    EXPECT_EQ(NormArg(c.argument), c.norm);
    EXPECT_EQ(ArgToInt(c.argument), c.number);
    EXPECT_EQ(ArgToBool(c.argument), c.flag);
    EXPECT_EQ(ArgToChar(c.argument), c.ch);
  }
}

TEST(ArgTest, CharSet) {
  // A piece that is not one quoted unit still takes its slot but leaves it free, so slot 1 reads
  // kNoChar and 'b' is not a member.
  const TCharSet set = ArgToCharSet(u"'a'+'bc'+'d'");
  EXPECT_EQ(set.Slot(0), u'a');
  EXPECT_EQ(set.Slot(1), kNoChar);
  EXPECT_EQ(set.Slot(2), u'd');
  EXPECT_TRUE(CharInSet(kNoChar, set));
  EXPECT_FALSE(CharInSet(u'b', set));

  // Spaces around '+' are ignored, while ' ' and '+' inside quotes are members.
  const TCharSet spaced = ArgToCharSet(u" 'a' + 'b'+' '+'+'+'\u4E2D' ");
  for (char16_t c : {u'a', u'b', u' ', u'+', u'\u4E2D'}) EXPECT_TRUE(spaced.Contains(c)) << int(c);
  EXPECT_FALSE(spaced.Contains(u'\''));

  const TCharSet none = ArgToCharSet(u"");
  EXPECT_TRUE(none.Contains(kNoChar));
  EXPECT_FALSE(none.Contains(u'+'));

  // 255 members fill the table (U+0001 is then no member); more are ignored.
  WStr many;
  for (int i = 0; i < 256; ++i) {
    if (i > 0) many += u"+";
    many += u"'" + WStr(1, static_cast<char16_t>(0x4E00 + i)) + u"'";
  }
  // The 256th piece finds no slot and is dropped.
  const TCharSet full = ArgToCharSet(many);
  EXPECT_TRUE(full.Contains(static_cast<char16_t>(0x4E00 + 254)));
  EXPECT_FALSE(full.Contains(static_cast<char16_t>(0x4E00 + 255)));
  EXPECT_FALSE(full.Contains(kNoChar));
}

// Outer quotes are removed and doubled quotes stay doubled. An empty entry ends the list, and a
// trailing '+' adds nothing.
TEST(ArgTest, TextList) {
  struct Case {
    std::u16string_view argument;
    std::vector<std::u16string_view> expected;
  } cases[] = {
      {u"'ab'+''+'cd'", {u"ab"}},
      {u"'ab'+'cd'", {u"ab", u"cd"}},
      {u"'a+b'+ 'c' ", {u"a+b", u"c"}},
      {u"'it''s'", {u"it''s"}},
      {u"ab", {u"ab"}},
      {u"", {}},
      {u"''+'x'", {}},
      {u"'ab'+", {u"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.argument));
    const TTextList expected(c.expected.begin(), c.expected.end());
    EXPECT_EQ(ArgToTextList(c.argument), expected);
  }
  const TTextList list = ArgToTextList(u"'ab'+''+'cd'");
  EXPECT_FALSE(TextInList(u"cd", list));

  WStr many;
  for (int i = 0; i < 300; ++i) many += u"'x'+";
  // 300 entries are cut to 255.
  EXPECT_EQ(ArgToTextList(many).size(), 255u);
}

// Parses are kept per thread: asking again, between other arguments, past the
// number kept and for long arguments gives what a fresh parse gives; a parse
// cut short by a stop request is not kept.
TEST(ArgTest, KeptParsesAnswerAsFreshOnes) {
  WStr long_list;
  for (int i = 0; i < 200; ++i)
    long_list += u"'" + WStr(1, static_cast<char16_t>(u'a' + i % 26)) + u"'+";
  std::vector<WStr> arguments = {u"'a'+'b'", u"'x'", u"'a'+'b' ", u"", long_list};
  for (int i = 0; i < 12; ++i)
    arguments.push_back(u"'" + WStr(1, static_cast<char16_t>(0x4E00 + i)) + u"'");
  // Reads every slot, free ones too, so sets compare slot for slot.
  auto members = [](const TCharSet& set) {
    WStr out;
    for (int i = 0; i < TCharSet::kSlots; ++i) out += set.Slot(i);
    return out;
  };
  std::vector<WStr> first;
  for (const WStr& a : arguments) first.push_back(members(ArgToCharSet(a)));
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < arguments.size(); ++i) {
      EXPECT_EQ(members(ArgToCharSet(arguments[i])), first[i]) << i;
      // Expected counts are 2, 1 and 2, then 0 for the empty argument, 200 for the long one and 1
      // for the rest.
      EXPECT_EQ(ArgToTextList(arguments[i]).size(), i == 3   ? 0u
                                                    : i == 4 ? 200u
                                                    : i < 3  ? 2u - (i == 1)
                                                             : 1u);
    }
  }

  // A stop already requested cuts the split short: that answer is the
  // thread's own for the moment, and the next parse without the stop is whole.
  const WStr fresh = u"'p'+'q'+'r'";
  {
    // The callback always answers true, and Check runs before the scope starts, so the stop stands
    // throughout the parse.
    TStopPoll poll([](void*) { return true; }, nullptr);
    poll.Check();
    const TStopScope scope(&poll);
    (void)ArgToTextList(fresh);
  }
  // The same argument now parses whole, so the cut answer was not reused.
  EXPECT_EQ(ArgToTextList(fresh), (TTextList{u"p", u"q", u"r"}));
}

}  // namespace
}  // namespace kovra

namespace kovra {
namespace {

// The eight- and sixteen-at-a-time scans against the plain one: every length
// around the block sizes, every place of the unit, every start, and units
// that differ only in their high byte.
TEST(FindUnit, AgreesWithAPlainScan) {
  // The filler's high byte, 0x3C, is the low byte of '<', so comparing bytes instead of whole
  // units would give false hits. from reaches n + 1, where find returns npos, and FindUnit must
  // return npos there as well.
  for (size_t n = 0; n <= 72; ++n) {
    for (size_t at = 0; at <= n; ++at) {
      std::u16string text(n, u'\x3c3e');
      if (at < n) text[at] = u'<';
      for (size_t from = 0; from <= n + 1; ++from) {
        SCOPED_TRACE(testing::Message() << n << " " << at << " " << from);
        EXPECT_EQ(FindUnit(text, u'<', from), std::u16string_view(text).find(u'<', from));
      }
    }
  }
}

}  // namespace
}  // namespace kovra
