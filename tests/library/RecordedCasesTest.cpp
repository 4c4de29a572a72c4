// Recorded page cases: the stored exchange format, case folders, recording
// and replaying page runs, and the explained choice of the script for a page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "library/RecordedCases.h"
#include "library/ScriptHeader.h"
#include "library/ScriptLibrary.h"
#include "library/ScriptMatchExplain.h"
#include "platform/CodePage.h"

namespace {

using kovra::TExchangeSession;
using kovra::THttpResult;
using kovra::TRecordedCase;
using kovra::TRecordedExchange;
using kovra::TScriptLibrary;
using kovra_test::ReadBytes;
using kovra_test::Show;
using kovra_test::TTempDir;
using kovra_test::WriteBytes;

std::string HeaderFile(const std::string& name, const std::string& match_url,
                       const std::string& declarations, const std::string& body) {
  kovra::TScriptHeader h;
  h.Name = kovra::ToWide(name);
  h.MatchUrl = kovra::ToWide(match_url);
  h.DefineVariant = kovra::ToWide(declarations);
  h.ScriptContent = kovra::ToWide(body);
  return kovra::ToNarrow(kovra::ComposeScriptText(h));
}

// Builds one request with its answer and no headers. A failed answer needs both ok = false and an
// error text, as the 404 case passes.
TRecordedExchange Exchange(bool post, std::string url, std::vector<std::string> form,
                           std::u16string body, bool ok = true, std::string error = "") {
  TRecordedExchange e;
  e.post = post;
  e.url = std::move(url);
  e.form = std::move(form);
  e.response.ok = ok;
  e.response.body = std::move(body);
  e.response.error = std::move(error);
  return e;
}

// Compares field by field, so a failure names the field that differs instead of printing two whole
// exchanges. The UTF-16 bodies are compared after Show.
void ExpectSame(const TRecordedExchange& a, const TRecordedExchange& b) {
  EXPECT_EQ(a.post, b.post);
  EXPECT_EQ(a.url, b.url);
  EXPECT_EQ(a.form, b.form);
  EXPECT_EQ(a.headers, b.headers);
  EXPECT_EQ(a.response.ok, b.response.ok);
  EXPECT_EQ(Show(a.response.body), Show(b.response.body));
  EXPECT_EQ(a.response.error, b.response.error);
}

// Each exchange written by WriteExchange must read back equal through ReadExchange. The cases
// cover a header value with a line break, escapes and "&" in form lines, a failed answer, unpaired
// surrogates, an empty body, and a body that starts like the response header.
TEST(ExchangeFile, WrittenExchangesReadBackTheSame) {
  TRecordedExchange with_headers = Exchange(false, "http://h/p?a=1", {}, u"<p>\u4E2D</p>\r\n");
  // The second header value holds CR LF. It reads back as one header only if the writer keeps it
  // from ending the header line.
  with_headers.headers = {{"Accept", "text/html, */*"}, {"X-Two", "line1\r\nline2"}};
  const TRecordedExchange cases[] = {
      with_headers,
      // Backslashes, line ends and "&" in form lines and the address.
      Exchange(true, "http://h/a\\b c", {"q=a\\nb", "x=1\r\n2", "y=&"}, u"ok"),
      Exchange(false, "http://h/gone", {}, u"", false, "HTTP 404 Not Found"),
      // Bytes the page's code page did not know, and a lone surrogate that
      // UTF-8 cannot carry.
      Exchange(false, "http://h/raw", {},
               std::u16string(u"a\xDC81\xDCFE"
                              u"b")),
      Exchange(false, "http://h/odd", {}, std::u16string(u"x\xD800y")),
      Exchange(true, "http://h/empty", {}, u""),
      // A body that starts with what looks like a header line.
      Exchange(false, "http://h/b", {}, u"\r\nRESPONSE OK\r\n\r\n"),
  };
  for (const TRecordedExchange& e : cases) {
    SCOPED_TRACE(e.url);
    const std::string stored = kovra::WriteExchange(e);
    TRecordedExchange back;
    std::string error;
    // On a read failure the stored text is printed with the error, and this case stops before the
    // field comparison.
    ASSERT_TRUE(kovra::ReadExchange(stored, back, &error)) << error << "\n" << stored;
    ExpectSame(e, back);
  }
}

// Hand-written files may end lines with a bare LF. "Body-Charset: engine" marks the body as bytes
// in the engine's code page, decoded into the UTF-16 body when read.
TEST(ExchangeFile, HandWrittenFilesWithLfLinesAndAnEngineBody) {
  // "中" in code page 936.
  const std::string text =
      "POST http://h/search\nForm: q=mouse\n\nRESPONSE OK\nBody-Charset: engine\n\n\xD6\xD0";
  TRecordedExchange e;
  std::string error;
  ASSERT_TRUE(kovra::ReadExchange(text, e, &error)) << error;
  EXPECT_TRUE(e.post);
  EXPECT_EQ(e.form, std::vector<std::string>{"q=mouse"});
  EXPECT_EQ(e.response.body, u"\u4E2D");
  // This request text is also the form that Missing() lists for requests the replay cannot answer.
  EXPECT_EQ(kovra::DescribeRequest(e), "POST http://h/search with form q=mouse");
}

TEST(ExchangeFile, MalformedFilesSayWhereAndWhat) {
  struct Case {
    std::string text, error;
  };
  const Case cases[] = {
      {"", "line 1: empty file, expected GET or POST"},
      {"PUT http://h/\r\n\r\nRESPONSE OK\r\n\r\n",
       "line 1: expected \"GET address\" or \"POST address\""},
      {"GET \r\n\r\nRESPONSE OK\r\n\r\n", "line 1: bad address"},
      {"GET http://h/\\x\r\n\r\nRESPONSE OK\r\n\r\n", "line 1: bad address"},
      {"GET http://h/\r\nAccept text\r\n\r\nRESPONSE OK\r\n\r\n",
       "line 2: expected \"Name: value\""},
      {"GET http://h/\r\nForm: a=1\r\n\r\nRESPONSE OK\r\n\r\n",
       "line 2: form lines belong to a POST"},
      {"GET http://h/\r\nAccept: x\r\n", "line 3: the response is missing"},
      {"GET http://h/\r\n\r\n", "line 3: the response is missing"},
      {"GET http://h/\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
       "line 3: expected \"RESPONSE OK\" or \"RESPONSE FAILED\""},
      {"GET http://h/\r\n\r\nRESPONSE OK\r\nBody-Charset: latin1\r\n\r\n",
       "line 4: unknown body charset \"latin1\""},
      {"GET http://h/\r\n\r\nRESPONSE OK\r\nStatus: 200\r\n\r\n",
       "line 4: unknown response field \"Status\""},
      {"GET http://h/\r\n\r\nRESPONSE FAILED\r\n\r\n", "line 4: a failed response needs Error"},
      {"GET http://h/\r\n\r\nRESPONSE OK\r\nError: x\r\n\r\n",
       "line 5: Error belongs to a failed response"},
      {"GET http://h/\r\n\r\nRESPONSE OK\r\nBody-Charset: utf-16le\r\n\r\nabc",
       "line 6: a UTF-16 body has an odd length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRecordedExchange e;
    std::string error;
    // Failure is signalled by the false return. The error text comes back through the pointer.
    EXPECT_FALSE(kovra::ReadExchange(c.text, e, &error));
    EXPECT_EQ(error, c.error);
  }
}

// WriteRecordedCase puts the address in url.txt with CR LF added. expected.txt gets the expected
// text byte for byte, with nothing added. The exchanges folder gets one numbered file per
// exchange, starting at 001.
TEST(CaseFolder, WritesWholeCasesAndKeepsTextsByteExact) {
  TTempDir dir;
  const std::filesystem::path folder = dir / "tests/news/front";
  TRecordedCase recorded;
  recorded.url = "http://h/\xD6\xD0.html";
  // CR LF inside, no line end at the end, code page 936 bytes.
  recorded.expected = "title\t\xD6\xD0\r\nlast";
  recorded.exchanges = {Exchange(false, recorded.url, {}, u"page one"),
                        Exchange(true, "http://h/s", {"q=1"}, u"page two")};
  std::string error;
  // false: the case folder must not exist yet.
  ASSERT_TRUE(kovra::WriteRecordedCase(folder, recorded, false, &error)) << error;
  EXPECT_EQ(ReadBytes(folder / "url.txt"), recorded.url + "\r\n");
  EXPECT_EQ(ReadBytes(folder / "expected.txt"), recorded.expected);
  EXPECT_EQ(kovra_test::FolderNames(folder / "exchanges"),
            (std::vector<std::string>{"001.http", "002.http"}));

  TRecordedCase back;
  ASSERT_TRUE(kovra::ReadRecordedCase(folder, back, &error)) << error;
  EXPECT_EQ(back.url, recorded.url);
  EXPECT_EQ(back.expected, recorded.expected);
  ASSERT_EQ(back.exchanges.size(), 2u);
  EXPECT_EQ(back.exchanges[1].form, std::vector<std::string>{"q=1"});
  // Here the page text is "page one", the body of the first exchange, which fetched the case's own
  // address.
  EXPECT_EQ(Show(kovra::CasePageText(back)), "page one");

  // An existing case stays unless it is to be replaced; replacing leaves no
  // work folders behind.
  recorded.expected = "new";
  recorded.exchanges.pop_back();
  // Without the replace flag an existing case is refused, and its files keep their old bytes.
  EXPECT_FALSE(kovra::WriteRecordedCase(folder, recorded, false, &error));
  EXPECT_EQ(error, "the case " + folder.string() + " exists already");
  EXPECT_EQ(ReadBytes(folder / "expected.txt"), "title\t\xD6\xD0\r\nlast");
  // With replace set, the old second exchange file is gone. The parent holds only "front", so no
  // work folders are left beside it. ListCases gives that same single case name.
  ASSERT_TRUE(kovra::WriteRecordedCase(folder, recorded, true, &error)) << error;
  EXPECT_EQ(ReadBytes(folder / "expected.txt"), "new");
  EXPECT_EQ(kovra_test::FolderNames(folder / "exchanges"), std::vector<std::string>{"001.http"});
  EXPECT_EQ(kovra_test::FolderNames(dir / "tests/news"), std::vector<std::string>{"front"});
  EXPECT_EQ(kovra::ListCases(dir / "tests/news"), std::vector<std::string>{"front"});
}

// The error names the first file that fails: first url.txt, then its content, then an exchange
// file. In that last case ReadExchange's line message follows the path.
TEST(CaseFolder, ReadingNamesTheBrokenFile) {
  TTempDir dir;
  const std::filesystem::path folder = dir / "c";
  std::string error;
  TRecordedCase c;
  EXPECT_FALSE(kovra::ReadRecordedCase(folder, c, &error));
  EXPECT_EQ(error, "cannot read " + (folder / "url.txt").string());
  // A url.txt holding only a line end counts as having no address.
  WriteBytes(folder / "url.txt", "\r\n");
  EXPECT_FALSE(kovra::ReadRecordedCase(folder, c, &error));
  EXPECT_EQ(error, (folder / "url.txt").string() + " holds no address");
  WriteBytes(folder / "url.txt", "http://h/\r\n");
  WriteBytes(folder / "expected.txt", "");
  WriteBytes(folder / "exchanges/001.http", "junk");
  EXPECT_FALSE(kovra::ReadRecordedCase(folder, c, &error));
  EXPECT_EQ(error, (folder / "exchanges/001.http").string() +
                       ", line 1: expected \"GET address\" or \"POST address\"");
}

// A library of one script that fetches the page and posts a form.
class CaseRunTest : public testing::Test {
 protected:
  // The "shop" script GETs the page into a and sets the referer to the page address. It then POSTs
  // the form line "q=" + a to the search address into b, and returns a + "|" + b.
  CaseRunTest() {
    lib_.ImportScriptText(HeaderFile("shop", "'h/shop*'", "a:string;b:string;f:string;",
                                     "idHttp( 'Get' , url , a );\r\n"
                                     "idHttp( 'Set' , 'request.referer' , url );\r\n"
                                     "f := 'q=' + a;\r\n"
                                     "idHttp( 'Post' , 'http://h/search' , b , f );\r\n"
                                     "result := a + '|' + b;\r\n"));
  }
  TTempDir dir_;
  TScriptLibrary lib_{dir_.path()};
};

// The recording lists the POST before the GET, yet the first run still gives "mouse|2 found".
// Answers are found by request, not by their position in the recording. In the second run the GET
// answers "keyboard", so the POST carries q=keyboard. No recorded exchange has that form, so
// Missing() names it and the result text carries the same description.
TEST_F(CaseRunTest, ReplayAnswersFromTheRecordingAndNamesWhatItLacks) {
  const std::vector<TRecordedExchange> recording = {
      Exchange(true, "http://h/search", {"q=mouse"}, u"2 found"),
      Exchange(false, "http://h/shop", {}, u"mouse"),
  };
  {
    TExchangeSession session(recording);
    EXPECT_EQ(kovra::RunPageResult(lib_, "shop", "http://h/shop", session.Environment({})),
              "mouse|2 found");
    EXPECT_TRUE(session.Missing().empty());
  }
  {
    // The page now asks for another form value: that request fails the run.
    TExchangeSession session({Exchange(false, "http://h/shop", {}, u"keyboard"),
                              Exchange(true, "http://h/search", {"q=mouse"}, u"2 found")});
    const std::string result =
        kovra::RunPageResult(lib_, "shop", "http://h/shop", session.Environment({}));
    EXPECT_EQ(session.Missing(),
              std::vector<std::string>{"POST http://h/search with form q=keyboard"});
    EXPECT_NE(result.find("not in the recording: POST http://h/search with form q=keyboard"),
              std::string::npos)
        << Show(kovra::ToWide(result));
  }
}

// Three identical GETs meet two recorded answers. These are used in recording order, so the second
// request gets "2". The third has no answer, so it is named in Missing() yet still counted among
// the three Exchanges().
TEST_F(CaseRunTest, RepeatedRequestsTakeTheirRecordedAnswersInOrder) {
  lib_.ImportScriptText(HeaderFile("twice", "'h/twice'", "a:string;b:string;",
                                   "idHttp( 'Get' , url , a );\r\nidHttp( 'Get' , url , b );\r\n"
                                   "idHttp( 'Get' , url , result );\r\n"));
  TExchangeSession session(
      {Exchange(false, "http://h/twice", {}, u"1"), Exchange(false, "http://h/twice", {}, u"2")});
  const std::string result =
      kovra::RunPageResult(lib_, "twice", "http://h/twice", session.Environment({}));
  ASSERT_EQ(session.Exchanges().size(), 3u);
  EXPECT_EQ(Show(session.Exchanges()[1].response.body), "2");
  EXPECT_EQ(session.Missing(), std::vector<std::string>{"GET http://h/twice"});
}

// The live side of a recording: a client that answers every request with its
// address.
class TEchoClient : public kovra::THttpClient {
 public:
  // Always answers with success and an empty error. Get echoes the address. Post reports how many
  // form lines it got.
  THttpResult Get(const std::string& url, const kovra::THttpSettings&) override {
    return {true, kovra::ToWide("got " + url), ""};
  }
  THttpResult Post(const std::string& url, const std::vector<std::string>& lines,
                   const kovra::THttpSettings&) override {
    return {true, kovra::ToWide("posted " + std::to_string(lines.size()) + " to " + url), ""};
  }
};
// A client factory: a session built from it fetches live and records each request with its answer.
std::unique_ptr<kovra::THttpClient> MakeEcho() {
  return std::make_unique<TEchoClient>();
}

TEST_F(CaseRunTest, RecordingKeepsEveryRequestWithItsAnswerAndReplaysToTheSameResult) {
  std::vector<TRecordedExchange> recorded;
  std::string live_result;
  {
    TExchangeSession session(&MakeEcho);
    live_result = kovra::RunPageResult(lib_, "shop", "http://h/shop", session.Environment({}));
    recorded = session.Exchanges();
  }
  EXPECT_EQ(live_result, "got http://h/shop|posted 1 to http://h/search");
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1].form, std::vector<std::string>{"q=got http://h/shop"});
  // The settings the script made show as the headers sent.
  const auto& headers = recorded[1].headers;
  EXPECT_NE(std::find(headers.begin(), headers.end(),
                      std::pair<std::string, std::string>{"Referer", "http://h/shop"}),
            headers.end());

  // Through the files and back, the replay gives the same result.
  for (TRecordedExchange& e : recorded) {
    std::string error;
    // Each exchange is replaced by what its stored file would read back as, so the replay runs on
    // file content, not on the live objects.
    ASSERT_TRUE(kovra::ReadExchange(kovra::WriteExchange(e), e, &error)) << error;
  }
  TExchangeSession replay(recorded);
  EXPECT_EQ(kovra::RunPageResult(lib_, "shop", "http://h/shop", replay.Environment({})),
            live_result);
}

// RunPageResult gives the script's result without the finish line. An empty result gives "", and
// so does a script name the library lacks. "<Br>" inside the result is kept.
TEST_F(CaseRunTest, ResultLeavesOutTheFinishLine) {
  lib_.ImportScriptText(HeaderFile("plain", "'h/plain'", "", "result := 'x<Br>y';\r\n"));
  lib_.ImportScriptText(HeaderFile("empty", "'h/empty'", "", "result := '';\r\n"));
  EXPECT_EQ(kovra::RunPageResult(lib_, "plain", "http://h/plain", {}), "x<Br>y");
  EXPECT_EQ(kovra::RunPageResult(lib_, "empty", "http://h/empty", {}), "");
  EXPECT_EQ(kovra::RunPageResult(lib_, "nobody", "http://h/plain", {}), "");
}

TEST(ScriptChoice, ListsEveryMatchAndAgreesWithTheLookup) {
  TTempDir dir;
  TScriptLibrary lib(dir.path());
  lib.ImportScriptText(HeaderFile("site", "'site.com'+'site.com/news/*'", "", ""));
  lib.ImportScriptText(HeaderFile("news", "'*.site.com/news/*'", "", ""));
  lib.ImportScriptText(HeaderFile("also", "'site.com/news/*'", "", ""));
  lib.ImportScriptText(HeaderFile("blank", "''", "", ""));
  struct Case {
    std::string url;
    std::vector<std::string> matches;  // "name pattern"
    std::string chosen;
    // How many matches share the chosen pattern's length, the chosen one included.
    size_t ties;
  };
  const Case cases[] = {
      {"http://www.site.com/news/1",
       {"site site.com", "site site.com/news/*", "news *.site.com/news/*", "also site.com/news/*"},
       "news",
       1},
      {"http://site.com/news/1",
       {"site site.com", "site site.com/news/*", "news *.site.com/news/*", "also site.com/news/*"},
       "news",
       1},
      {"http://site.com/about", {"site site.com"}, "site", 1},
      {"http://other.org/", {}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const kovra::TScriptChoice choice = kovra::ExplainScriptChoice(lib, c.url);
    std::vector<std::string> got;
    for (const auto& m : choice.matches) got.push_back(m.name + " " + m.pattern);
    EXPECT_EQ(got, c.matches);
    const std::string chosen =
        choice.chosen < 0 ? "" : choice.matches[static_cast<size_t>(choice.chosen)].name;
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(chosen, lib.GetAutoScriptName(c.url));
    EXPECT_EQ(choice.ties, c.ties);
  }
}

// All three patterns are 8 characters long, so ties is 3 and the first match, first's 'h.com/a*',
// is chosen. part is the index of the pattern within its script: 'h.com/ab' is part 0 of second.
TEST(ScriptChoice, AmongEquallyLongPatternsTheFirstInLibraryOrderWins) {
  TTempDir dir;
  TScriptLibrary lib(dir.path());
  lib.ImportScriptText(HeaderFile("first", "'h.com/a*'", "", ""));
  lib.ImportScriptText(HeaderFile("second", "'h.com/ab'+'h.com/a*'", "", ""));
  const kovra::TScriptChoice choice = kovra::ExplainScriptChoice(lib, "http://h.com/ab");
  ASSERT_EQ(choice.matches.size(), 3u);
  EXPECT_EQ(choice.chosen, 0);
  EXPECT_EQ(choice.ties, 3u);
  EXPECT_EQ(choice.matches[1].part, 0u);
  EXPECT_EQ(lib.GetAutoScriptName("http://h.com/ab"), "first");
}

// DescribeAddressTest judges the address against the edited header text of script 3, "mine", in
// place of its stored entry. It writes three sentences: this script's matching patterns with their
// lengths, which script serves the page and why, and which list entries cover the address.
TEST(ScriptChoice, AddressTestOfTheScriptBeingEdited) {
  TTempDir dir;
  TScriptLibrary lib(dir.path());
  lib.ImportScriptText(HeaderFile("site", "'site.com'", "", ""));
  lib.ImportScriptText(HeaderFile("news", "'*.site.com/news/*'", "", ""));
  // The stored text of the edited entry matches nothing: the window's text
  // counts.
  lib.ImportScriptText(HeaderFile("mine", "'nothing.test'", "", ""));
  // A "[Match it]" entry for site.com covers both site.com pages below. The "[Exact Match]" entry
  // other.org/x does not cover other.org/y.
  const std::vector<std::u16string> list = {u"[Match it]            site.com",
                                            u"[Exact Match]   other.org/x"};
  struct Case {
    std::string match_url, url, shown;
  };
  // Case 1 loses to the 17-character pattern of news. Case 2 ties at 17, and news comes earlier in
  // library order. In case 3, 19 characters beat 17, so mine serves the page.
  const Case cases[] = {
      {"'site.com/news/*'", "http://www.site.com/news/1",
       "Patterns of this script that match: site.com/news/* (15).\n"
       "Served by news (script 2), pattern *.site.com/news/* (17): longer.\n"
       "URL-match entries covering it: site.com."},
      {"'*.site.com/news/*'", "http://www.site.com/news/1",
       "Patterns of this script that match: *.site.com/news/* (17).\n"
       "Served by news (script 2), pattern *.site.com/news/* (17): as long, and earlier in "
       "library order.\n"
       "URL-match entries covering it: site.com."},
      {"'x.test'+'www.site.com/news/*'", "http://www.site.com/news/1",
       "Patterns of this script that match: www.site.com/news/* (19).\n"
       "This script serves the page.\n"
       "URL-match entries covering it: site.com."},
      {"'x.test'", "http://site.com/",
       "No pattern of this script matches.\n"
       "Served by site (script 1), pattern site.com (8).\n"
       "URL-match entries covering it: site.com."},
      {"'x.test'", "http://other.org/y",
       "No pattern of this script matches.\nNo script serves the page.\n"
       "No URL-match entry covers it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.match_url + " " + c.url);
    const std::u16string text = kovra::ToWide(HeaderFile("mine", c.match_url, "", ""));
    // 3 is mine's number in the numbering the report uses, where site is script 1 and news script
    // 2.
    EXPECT_EQ(kovra::ToNarrow(kovra::DescribeAddressTest(lib, 3, text, list, c.url)), c.shown);
  }
}

}  // namespace
