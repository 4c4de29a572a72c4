// The header editor's line displays, loaded values and composed text.
#include "windows/logic/HeaderEditorLogic.h"

#include <gtest/gtest.h>

#include "library/ScriptHeader.h"
#include "windows/logic/ScriptManagerLogic.h"

namespace kovra {
namespace {

// The seven rows the header editor shows for v.
std::array<std::u16string, kHeaderRows> LinesOf(const THeaderEditorValues& v) {
  // Rows 3 to 6 hold indexes, so their text comes from the item tables. The row order is version,
  // name, match url, match mode, entry point, then the two flags.
  return {HeaderLine(0, v.version),
          HeaderLine(1, v.name),
          HeaderLine(2, v.match_url),
          HeaderLine(3, kMatchModeItems[static_cast<size_t>(v.match_mode)]),
          HeaderLine(4, kEntryPointItems[static_cast<size_t>(v.entry_point)]),
          HeaderLine(5, kBooleanItems[static_cast<size_t>(v.need_result)]),
          HeaderLine(6, kBooleanItems[static_cast<size_t>(v.result_to_new_page)])};
}

// A default-constructed value set gives the rows a new header shows; it is the baseline for the
// tests below.
std::array<std::u16string, kHeaderRows> DefaultLines() {
  return LinesOf(THeaderEditorValues{});
}

TEST(HeaderLinesTest, LabelsAndValues) {
  const std::array<std::u16string, kHeaderRows> expected = {
      u"Parsers Version = v 1 ;",     u"Name = de_nowage ;",   u"Match Url = 'NowPage' ;",
      u"Match Mode = xMatchLong ;",   u"Entry Point = Auto ;", u"Need Result = True ;",
      u"Result to New Page = False ;"};
  EXPECT_EQ(DefaultLines(), expected);
  // HeaderLine puts the value in verbatim, without checking it against the item tables; only row 0
  // adds "v " before it.
  EXPECT_EQ(HeaderLine(4, u"NowDocunent"), u"Entry Point = NowDocunent ;");
  EXPECT_EQ(HeaderLine(0, u"2.0"), u"Parsers Version = v 2.0 ;");
  // IsVersionText accepts the empty text and "2.0" but rejects a letter or a leading space.
  EXPECT_TRUE(IsVersionText(u"2.0"));
  EXPECT_TRUE(IsVersionText(u""));
  EXPECT_FALSE(IsVersionText(u"1.2a"));
  EXPECT_FALSE(IsVersionText(u" 1"));
}

TEST(HeaderValuesTest, LoadedFromAText) {
  // With no header block the name falls back to de_nowage and match_url_given stays false.
  const THeaderEditorValues empty = HeaderEditorValues(u"");
  EXPECT_EQ(empty.name, u"de_nowage");
  EXPECT_FALSE(empty.match_url_given);
  EXPECT_TRUE(empty.define_variant.empty());

  const THeaderEditorValues v = HeaderEditorValues(
      u"[Header Message]\r\n Name = My Site ;\r\n Match Url = 'a.test'+'b.test' ;\r\n Match Mode = "
      u"xMatchShort ;\r\n"
      u" Entry Point = manual ;\r\n Need Result = False ;\r\n Result to New Page = True "
      u";\r\n[/Header Message]\r\n"
      u"[Define Variant]  s:string;[/Define Variant][Script Content]  result := s;[/Script "
      u"Content]");
  // Spaces inside the name are dropped, while the match url keeps its quotes and the + between
  // them. Mode xMatchShort reads as 2, and "manual", in lower case, reads as entry point 1.
  EXPECT_EQ(v.name, u"MySite");
  EXPECT_EQ(v.match_url, u"'a.test'+'b.test'");
  EXPECT_TRUE(v.match_url_given);
  EXPECT_EQ(v.match_mode, 2);
  EXPECT_EQ(v.entry_point, 1);
  EXPECT_EQ(v.need_result, 0);
  EXPECT_EQ(v.result_to_new_page, 1);
  EXPECT_EQ(v.define_variant, std::vector<std::u16string>{u"s:string;"});
  EXPECT_EQ(v.script_content, std::vector<std::u16string>{u"result := s;"});
  // match_url_given records that the line was present, even when it holds the default 'NowPage'.
  EXPECT_TRUE(HeaderEditorValues(u"[Header Message] Match Url = 'NowPage' ;[/Header Message]")
                  .match_url_given);
}

TEST(ComposeTest, LinesAsTheyReadReplaceTheHeader) {
  TScriptHeader defaults;
  defaults.DefineVariant = u"s:string;";
  defaults.ScriptContent = u"result := s;\r\nresult := result;";
  // Composing from the default rows must give the same text as ComposeScriptText on a header with
  // the same memos, so the two ways of composing cannot drift apart.
  EXPECT_EQ(ComposeFromHeaderLines(DefaultLines(), defaults.DefineVariant, defaults.ScriptContent),
            ComposeScriptText(defaults));

  std::array<std::u16string, kHeaderRows> lines = DefaultLines();
  lines[0] = u"Parsers Version = v 2.0 ;";
  // Rows are written as they read, without parsing; each follows a line end and four spaces of
  // indentation.
  lines[1] = u"anything at all";
  const std::u16string text = ComposeFromHeaderLines(lines, u"", u"");
  EXPECT_NE(text.find(u"\r\n    Parsers Version = v 2.0 ;\r\n    anything at all\r\n    Match Url"),
            std::u16string::npos);
  EXPECT_TRUE(text.ends_with(u"[/Script]"));
}

TEST(ComposeTest, LoadingWhatWasComposedGivesBackTheSameText) {
  using Lines = std::vector<std::u16string>;
  // Empty memos, blank lines at either end, tabs and space-only lines must all survive compose,
  // load and compose again.
  const Lines cases[] = {
      {},
      {u"s:string;"},
      {u"", u"a", u""},
      {u"a", u"", u""},
      {u"  if x then", u"\tresult := 'a b';", u"    ", u"end;"},
  };
  std::array<std::u16string, kHeaderRows> lines = DefaultLines();
  lines[0] = HeaderLine(0, u"2.0");
  lines[1] = HeaderLine(1, u"News_Article");
  lines[2] = HeaderLine(2, u"'http://Example.com/Path*'");
  lines[4] = HeaderLine(4, u"NowDocunent");
  for (const Lines& memo : cases) {
    SCOPED_TRACE(testing::PrintToString(memo.size()) + " lines");
    // The same memo fills both blocks, and LinesText ends each line with CRLF so the loaded lines
    // can be compared one for one.
    const std::u16string text = ComposeFromHeaderLines(lines, LinesText(memo), LinesText(memo));
    const THeaderEditorValues v = HeaderEditorValues(text);
    EXPECT_EQ(v.define_variant, memo);
    EXPECT_EQ(v.script_content, memo);
    EXPECT_EQ(v.version, u"2.0");
    EXPECT_EQ(v.name, u"News_Article");
    EXPECT_EQ(v.match_url, u"'http://Example.com/Path*'");
    EXPECT_EQ(v.entry_point, 1);
    const std::array<std::u16string, kHeaderRows> shown = LinesOf(v);
    // Rebuilding the rows from what was loaded and composing again must reproduce the text
    // exactly.
    EXPECT_EQ(
        ComposeFromHeaderLines(shown, LinesText(v.define_variant), LinesText(v.script_content)),
        text);
  }
}

// Without any block the whole text is the body: a [Script] frame and the blank lines around the
// body are dropped, and indentation inside it is kept.
TEST(HeaderValuesTest, TextWithoutBlocksBecomesTheBody) {
  using Lines = std::vector<std::u16string>;
  struct Case {
    std::u16string_view text;
    Lines body;
  } const cases[] = {
      {u"[Script]\r\n\r\n\r\n\r\n[/Script]\r\n", {}},  // a new script's frame
      {u"[Script]\r\n\r\nresult := 'x';\r\n  if a then b;\r\n\r\n[/Script]\r\n",
       {u"result := 'x';", u"  if a then b;"}},
      {u"result := 'x';", {u"result := 'x';"}},
      // With any block present the blocks alone count.
      {u"[Script]\r\nstray\r\n  [Define Variant]\r\n  s:string;\r\n  [/Define "
       u"Variant]\r\n[/Script]",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    EXPECT_EQ(HeaderEditorValues(c.text).script_content, c.body);
  }
}

// As the cases show, a composed block has two line ends before it, four spaces before each line,
// and a line end plus two spaces after. UnframeBlock removes only the layers that are present. The
// indentation it removes is at most four spaces and common to all lines: "\r\n  a\r\n    b" loses
// two spaces from each line.
TEST(ComposeTest, UnframeTakesOffOnlyFramingThatIsThere) {
  struct Case {
    std::u16string_view content;
    std::vector<std::u16string> lines;
  } const cases[] = {
      {u"", {}},
      {u"\r\n\r\n\r\n  ", {}},  // an empty memo as composed
      {u"s:string;", {u"s:string;"}},
      {u"\n\n    a\n\n  ", {u"a"}},
      // Written by hand: one line end after the marker, two spaces of indentation.
      {u"\r\n  a\r\n    b\r\n", {u"a", u"  b"}},
      // Lines indented less than four spaces keep what is not common.
      {u"\r\n\r\n  a\r\n b\r\n\r\n  ", {u" a", u"b"}},
      // A text that earlier rounds framed twice loses one layer and then stays.
      {u"\r\n\r\n    \r\n    \r\n        a\r\n    \r\n      \r\n\r\n  ",
       {u"", u"", u"    a", u"", u"  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.content)));
    EXPECT_EQ(UnframeBlock(c.content), c.lines);
  }
}

}  // namespace
}  // namespace kovra
