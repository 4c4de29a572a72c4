// Interpreter behaviour that script cases cannot show: stop requests, the
// nesting bound, the Prompt and HttpClient ports, and hostile input.
#include "interpreter/Interpreter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "interpreter/ScriptRun.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "textlib/TextPrimitives.h"

namespace kovra {
namespace {

// Runs a UTF-8 script over UTF-8 data and returns only the answer text, so the failed flag is
// lost. Cases that must tell a failure from an answer call RunScriptText directly.
std::string RunUtf8(std::string_view script, std::string_view data = {},
                    const TRunEnvironment& env = {}) {
  return EncodeUtf8(RunScriptText(DecodeUtf8(script), DecodeUtf8(data), env).text);
}

// Builds the text a failed run answers with: the message, a CRLF, a fixed label, then the position
// as decimal digits. For example, ErrorText("x", 3) ends in "：3".
std::string ErrorText(std::string_view message, int position) {
  return std::string(message) + "\r\n语句开始位置：" + std::to_string(position);
}

// The loop only increments, so the 1000-statement budget is the only thing that ends the run. The
// answer must start with the stop message, not with 'before'.
TEST(StopRequest, EndlessLoopStopsOnBudgetWithEffectsKept) {
  TRunEnvironment env;
  env.statement_budget = 1000;
  const TRunOutcome out = RunScriptText(
      u"var i:integer; endvar [script]result := 'before';\r\nwhile true do inc(i);\r\n[/script]",
      u"", env);
  EXPECT_TRUE(out.failed);
  EXPECT_TRUE(EncodeUtf8(out.text).starts_with("脚本已被中止\r\n语句开始位置："));
}

// Each body does no work per pass, yet every pass must still count against the 500-statement
// budget; a shape that did not count would never return.
TEST(StopRequest, EmptyLoopBodiesStopToo) {
  TRunEnvironment env;
  env.statement_budget = 500;
  for (const char* body : {"while true do ;", "repeat until false;", "while true do begin end;"}) {
    SCOPED_TRACE(body);
    const std::string script = std::string("[script]") + body + "[/script]";
    EXPECT_TRUE(RunScriptText(DecodeUtf8(script), u"", env).failed);
  }
}

// The flag is set 50 ms into the run, so the loop can end only by reading env.stop while it runs.
// The join comes before the checks so the thread has finished either way.
TEST(StopRequest, FlagFromAnotherThreadStopsTheRun) {
  std::atomic<bool> stop{false};
  TRunEnvironment env;
  env.stop = &stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
  });
  const TRunOutcome out =
      RunScriptText(u"[script]while true do result := result + 'x';[/script]", u"", env);
  stopper.join();
  EXPECT_TRUE(out.failed);
  EXPECT_TRUE(EncodeUtf8(out.text).starts_with("脚本已被中止"));
}

// Answers "stop" from its third call on. A script of one statement asks
// twice by itself (before the statement and when it looks for the next), so
// it sees the stop only if the work inside the statement asks too.
std::atomic<int> g_probe_calls{0};
int32_t StopOnThirdCall() {
  return ++g_probe_calls >= 3 ? 1 : 0;
}

// Each input is at least 4u << 20 = 4,194,304 units, so one statement does long work. In "block
// matching" the 4 MiB run of 'a' sits in the script itself and no end closes the begin, so the
// search for the block's end must also ask the probe.
TEST(StopRequest, LongWorkInsideOneStatementStops) {
  const std::string as(4u << 20, 'a');
  std::string tags;
  while (tags.size() < (4u << 20)) tags += "<b>x</b>";
  // Grows "'a'+'a'+…" to about 4 MiB, giving ischarin roughly a million joined arguments to read.
  std::string set = "'a'";
  while (set.size() < (4u << 20)) set += "+'a'";
  const struct {
    const char* what;
    std::string script;
    // A reference into as or tags, which live until the loop below ends.
    const std::string& data;
  } cases[] = {
      {"search", "var i:integer; endvar [script]i := poslongchar(result, 1, 'ab', 'true');", as},
      {"wildcard", "[script]if ismatch(result, '*ab') then result := 'x';", as},
      {"strip tags", "[script]result := trimhtm(result);", tags},
      {"removal", "[script]result := trimsub(result, 1, 'ab');", as},
      {"set argument", "[script]if ischarin('b', " + set + ") then result := 'x';", as},
      {"block matching", "[script]while true do begin x := " + as + ";", as},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter is global and the probe never resets it; without this line a later case would
    // see a stop from its first call, before any inner work asked.
    g_probe_calls = 0;
    TRunEnvironment env;
    env.stop_probe = &StopOnThirdCall;
    const TRunOutcome out =
        RunScriptText(DecodeUtf8(c.script + "[/script]"), DecodeUtf8(c.data), env);
    EXPECT_TRUE(out.failed);
    EXPECT_TRUE(EncodeUtf8(out.text).starts_with("脚本已被中止\r\n语句开始位置："))
        << EncodeUtf8(out.text).substr(0, 80);
  }
}

// Peak memory of this process in bytes; each test runs in its own process
// under ctest, so the growth measures what the test itself needed.
int64_t PeakMemory() {
  // Treats ru_maxrss as kilobytes, as Linux reports it. The value is a peak and never falls, so a
  // difference of two readings is growth of the peak.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return int64_t{usage.ru_maxrss} * 1024;
}

// Forty openers are never closed. The run must fail with the unfinished-nesting message naming the
// opening word, here "while", "if" or "for", at position 3.
TEST(Nesting, UnclosedBlocksEndAtOnce) {
  for (const char* line :
       {"while i > 0 do begin\r\n", "if i > 0 then begin\r\n", "for i := 1 to 2 do begin\r\n"}) {
    SCOPED_TRACE(line);
    std::string script = "var i:integer; endvar [script]\r\n";
    for (int k = 0; k < 40; ++k) script += line;
    script += "[/script]";
    // Takes the text before the first space: "while true do begin" gives "while".
    const std::string word = std::string(line).substr(0, std::string(line).find(' '));
    EXPECT_EQ(RunUtf8(script), ErrorText("未完成的语句嵌套：" + word, 3));
  }
}

// 100,000 chained headers with no begin, about 1.3 MB of script for the if shape. The run must
// stop at the 200-level bound. Its peak memory may grow by under 100 << 20 = 104,857,600 bytes.
TEST(Nesting, DeepChainsNeedMemoryInProportionToTheScript) {
  for (const char* shape : {"if true then ", "while true do "}) {
    SCOPED_TRACE(shape);
    std::string script = "[script]\r\n";
    for (int i = 0; i < 100000; ++i) script += shape;
    script += "result := 'x'\r\n[/script]";
    const int64_t before = PeakMemory();
    const TRunOutcome out = RunScriptText(DecodeUtf8(script), u"d");
    EXPECT_EQ(EncodeUtf8(out.text), ErrorText("语句嵌套层数超过上限：200", 1));
    // Copying each nested part would take hundreds of megabytes here.
    EXPECT_LT(PeakMemory() - before, int64_t{100} << 20);
  }
}

// 10,000 levels, with and without begin…end. Only containment of the bound message is checked, so
// text before or after it does not matter; the run must fail rather than exhaust the stack.
TEST(Nesting, DeepBlocksEndWithAnErrorInsteadOfACrash) {
  std::string deep_blocks = "[script]\r\n";
  std::string deep_ifs = "[script]\r\n";
  for (int i = 0; i < 10000; ++i) {
    deep_blocks += "if true then\r\nbegin\r\n";
    deep_ifs += "if true then ";
  }
  deep_blocks += "result := 'x';\r\n";
  deep_ifs += "result := 'x';\r\n";
  for (int i = 0; i < 10000; ++i) deep_blocks += "end;\r\n";
  for (const std::string& script : {deep_blocks + "[/script]", deep_ifs + "[/script]"}) {
    const TRunOutcome out = RunScriptText(DecodeUtf8(script), u"d");
    EXPECT_TRUE(out.failed);
    const std::string text = EncodeUtf8(out.text);
    EXPECT_NE(text.find("语句嵌套层数超过上限：200"), std::string::npos) << text.substr(0, 200);
  }
}

// With the while shape, the innermost body sets x to 1, so every loop's next x < 1 is false and
// each exits after one pass. Exactly 200 levels must run and 201 must fail, for both shapes.
TEST(Nesting, TwoHundredLevelsRunAndOneMoreDoesNot) {
  for (const int levels : {200, 201}) {
    SCOPED_TRACE(levels);
    for (const char* shape : {"if true then ", "while x < 1 do "}) {
      std::string script = "var x:integer; endvar [script]\r\n";
      for (int i = 0; i < levels; ++i) script += shape;
      script += "inc(x);\r\nresult := fninttostr(x);\r\n[/script]";
      const TRunOutcome out = RunScriptText(DecodeUtf8(script), u"");
      EXPECT_EQ(out.failed, levels > 200) << EncodeUtf8(out.text).substr(0, 80);
    }
  }
}

// 150 begin…end levels, under the 200 bound, must still run to the end.
TEST(Nesting, ModerateNestingRuns) {
  std::string script = "[script]\r\n";
  for (int i = 0; i < 150; ++i) script += "if true then\r\nbegin\r\n";
  script += "result := 'deep';\r\n";
  for (int i = 0; i < 150; ++i) script += "end;\r\n";
  script += "[/script]";
  EXPECT_EQ(RunUtf8(script), "deep");
}

// 10,000 nested calls must answer with an empty text. A condition nested 10,000 parentheses deep
// must end the run as failed.
TEST(Nesting, DeepExpressionsGiveUpQuietly) {
  std::string expression;
  for (int i = 0; i < 10000; ++i) expression += "getstring(";
  expression += "'x'";
  expression += std::string(10000, ')');
  EXPECT_EQ(RunUtf8("[script]result := " + expression + ";[/script]", "d"), "");
  std::string condition(10000, '(');
  condition += "true" + std::string(10000, ')');
  EXPECT_TRUE(
      RunScriptText(DecodeUtf8("[script]if " + condition + " then result := 'y';[/script]"), u"")
          .failed);
}

// Runs of the same script text share its compiled form; nothing of one run
// may reach another: not variables, not a stop, not the run's answer.
TEST(CompiledScripts, RunsOfOneScriptStayIndependent) {
  // inc(n) makes n 1 and the for loop appends "123" to the data. A second run giving "123b" shows
  // n and s start empty each time.
  const std::string script =
      "var n:integer; s:string; endvar [script]inc(n); for n := n to 3 do "
      "s := s + fninttostr(n); result := s + result;[/script]";
  TRunEnvironment bounded;
  bounded.statement_budget = 1000;
  EXPECT_EQ(RunUtf8(script, "a", bounded), "123a");
  EXPECT_EQ(RunUtf8(script, "b", bounded), "123b");  // variables start empty again
  TRunEnvironment env;
  env.statement_budget = 3;
  // Three statements are too few to finish, so this run is stopped. The next run still answers
  // "123d", so nothing of the stop carries over.
  EXPECT_TRUE(RunUtf8(script, "c", env).starts_with("脚本已被中止"));
  EXPECT_EQ(RunUtf8(script, "d", bounded), "123d");
  // The same body with other declarations is another script.
  EXPECT_EQ(RunUtf8("var s:string; endvar [script]result := s + 'x';[/script]", "d"), "x");
  // The two scripts differ only in the declared name. Both must give the same answer, whatever it
  // is.
  EXPECT_EQ(RunUtf8("var s:integer; endvar [script]result := s + 'x';[/script]", "d"),
            RunUtf8("var t:integer; endvar [script]result := s + 'x';[/script]", "d"));
}

// Loop bodies run again from their kept statements: the answers, the loop
// words and the step at which a budget stops the run stay those of the
// first pass and of a run that starts from nothing.
TEST(CompiledScripts, RepeatedBodiesAnswerAsTheFirstPass) {
  // i takes 1, 3 and 4 through the inner loop (i = 2 skips it, and i = 4 breaks). That is three
  // passes of two dec(j) each. So j = -2147483647 - 6 wraps to 2147483643, and s becomes
  // "1.,3.,4.".
  const std::string loops =
      "var i:integer; j:integer; k:integer; s:string; endvar [script]j := 0 - 2147483647; "
      "while i < 6 do begin inc(i); if i = 2 then continue; s := s + fninttostr(i); "
      "for k := 1 to 2 do begin dec(j); if k = 1 then continue; s := s + '.'; end; "
      "if i = 4 then break; s := s + ','; end; "
      "result := s + fninttostr(j) + ';' + result;[/script]";
  EXPECT_EQ(RunUtf8(loops, "a"), "1.,3.,4.2147483643;a");
  EXPECT_EQ(RunUtf8(loops, "b"), "1.,3.,4.2147483643;b");
  // For every budget from 1 to 45, a run with the cache off sets the expected answer. A run with
  // the cache on must match it both before and after a full run leaves the script cached.
  for (uint64_t budget = 1; budget <= 45; ++budget) {
    SCOPED_TRACE(budget);
    TRunEnvironment env;
    env.statement_budget = budget;
    // The cache switch is global, so it is turned back on at once; otherwise the later runs would
    // not use kept statements.
    SetCompiledScriptCache(false);
    const std::string fresh = RunUtf8(loops, "x", env);
    SetCompiledScriptCache(true);
    EXPECT_EQ(RunUtf8(loops, "x", env), fresh);
    EXPECT_EQ(RunUtf8(loops, "x"), "1.,3.,4.2147483643;x");  // leaves the script cached
    EXPECT_EQ(RunUtf8(loops, "x", env), fresh);
  }
}

// A script body and what the run gives.
struct TBodyCase {
  const char* body;
  const char* expected;
};

// Runs each body between `head` and `tail` over `data` twice (the second
// time from its kept statements), expecting the same answer both times.
void ExpectEachTwice(std::string_view head, std::string_view tail, std::string_view data,
                     std::span<const TBodyCase> cases) {
  for (const TBodyCase& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string script = std::string(head) + c.body + std::string(tail);
    EXPECT_EQ(RunUtf8(script, data), c.expected);
    EXPECT_EQ(RunUtf8(script, data), c.expected);
  }
}

// A last "result := v" hands v's value over instead of copying it; any
// other assignment to result copies.
TEST(CompiledScripts, LastAssignmentToResultGivesTheValue) {
  // In the while case, result takes out and then out grows. An answer of "abc" rather than "c"
  // shows the assignment inside the loop copied out. Trailing spaces and line breaks after the
  // last assignment still leave it last.
  const TBodyCase cases[] = {
      {"out := 'ab'; result := out;", "ab"},
      {"out := 'ab'; result := out;  \r\n\t ", "ab"},
      {"out := 'ab'; result := out; result := result + out;", "abab"},
      {"out := 'ab'; result := out; out := 'c'; result := result + out;", "abc"},
      {"out := 'ab'; if 1 = 1 then result := out;", "ab"},
      {"out := 'ab'; while n < 2 do begin inc(n); result := out; out := out + 'c'; end;", "abc"},
      {"result := tab; result := result + tab;", "\t\t"},
      {"result := result;", "page"},
      {"result := url;", ""},
  };
  // The data is "page", so "result := result" answers "page".
  ExpectEachTwice("var out:string; n:integer; endvar [script]", "[/script]", "page", cases);
}

// "v := v + ..." appends to v as it goes only where nothing after the
// first part reads v: a call that reads it sees it as it was.
TEST(CompiledScripts, AppendingToAVariableReadsItAsItWas) {
  // fnupcase(s) sees "ab", not "abx", giving "abxAB". In the loop, each pass appends copyc(s, 1,
  // 1) = "a" and t = " cd ". Two passes turn "ab" into "aba cd a cd ".
  const TBodyCase cases[] = {
      {"s := 'ab'; s := s + 'x' + fnupcase(s);", "abxAB"},
      {"s := 'ab'; s := s + fnupcase(t) + s;", "abCDab"},
      {"s := 'ab'; s := s + 'x' + getstring(s + '!');", "abxab!"},
      {"s := 'ab'; s := s + trimlrspace(t) + return + fninttostr(n);", "abcd\n0"},
      {"s := 'ab'; n := 2; while n > 0 do begin dec(n); s := s + copyc(s, 1, 1) + t; end;",
       "aba cd a cd "},
  };
  // t is ' cd ' and n starts at 0, which is why the fourth case ends in "cd\n0".
  ExpectEachTwice("var s:string; t:string; n:integer; endvar [script]t := ' cd '; ",
                  " result := s;[/script]", "", cases);
}

// posa, pose and copyqi read a variable the way every built-in reads its
// arguments (NormArg), whatever stands at the ends of its text.
TEST(DirectCalls, ReadVariablesAsArgumentListsDo) {
  // The texts mix quotes, CR/LF, 40-unit runs of spaces or breaks at either end, and embedded
  // NULs. The expected answer is built from the library's own functions, so what matters is
  // agreement with them.
  const std::u16string long_spaces(40, u' ');
  const std::u16string long_breaks(40, u'\n');
  const std::u16string texts[] = {u"",
                                  u"\n",
                                  u"abcb",
                                  u"  'abcb' \r\n",
                                  u"'",
                                  u"''",
                                  u"\r\n\r\n xbb'",
                                  long_spaces + u"abb",
                                  u"abb" + long_breaks,
                                  long_breaks + u" 'b' " + long_breaks,
                                  std::u16string(u"\0b\0", 3),
                                  u"abb \r\n",
                                  u"abb\n \n",
                                  u"ab'b'",
                                  u"b",
                                  u"abb" + long_spaces,
                                  u"abb" + long_spaces + u"\r\n"};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(EncodeUtf8(text));
    const TRunOutcome out = RunScriptText(
        u"var n:integer; m:integer; s:string; endvar [script]n := posa(result, 1, 'b'); "
        u"m := pose(result, 2, 'b'); s := copyqi(result, 2, 3); "
        u"result := fninttostr(n) + '|' + fninttostr(m) + '|' + s;[/script]",
        text);
    // A view into text, which outlives it within this pass.
    const std::u16string_view norm = NormArg(text);
    const std::u16string expected = IntToText(FindText(norm, 1, u"b", true)) + u"|" +
                                    IntToText(FindText(norm, 2, u"b", false)) + u"|" +
                                    std::u16string(CopyRange(norm, 2, 3));
    EXPECT_EQ(EncodeUtf8(out.text), EncodeUtf8(expected));
  }
}

TEST(DirectCalls, IncAndDecWrapAroundAndWriteBack) {
  // 2147483647 + 1 wraps to -2147483648. j starts at -2147483648, and dec wraps it to 2147483647;
  // the two incs wrap it to -2147483648 and then -2147483647. inc on the string '41' gives "42",
  // and "inc( j )" checks the spaced form.
  EXPECT_EQ(RunUtf8("var i:integer; j:integer; s:string; endvar [script]i := 2147483647; inc(i); "
                    "j := 0 - 2147483647 - 1; dec(j); s := '41'; inc(s); inc(j); inc( j ); "
                    "result := fninttostr(i) + ',' + fninttostr(j) + ',' + s;[/script]"),
            "-2147483648,-2147483647,42");
}

// Answers are first recorded one after another. Then four threads each make 200 runs, with k = (t
// + i) % 4, so different pages run at the same time. A fresh copy of the script text is passed on
// each call.
TEST(CompiledScripts, ThreadsRunTheSameScriptAtOnce) {
  const std::u16string script =
      u"var p:integer; out:string; endvar [script]p := posa(result, 1, '<a ');\r\n"
      u"while p > 0 do begin out := out + fninttostr(p) + ';'; "
      u"p := p + 1; p := posa(result, p, '<a '); end; result := out;[/script]";
  std::vector<std::u16string> pages;
  std::vector<std::u16string> expected;
  for (int k = 0; k < 4; ++k) {
    std::u16string page;
    // i never exceeds 9, so u'0' + i is one digit. For k = 1 the page is four 6-unit "x<a N>"
    // pieces, so '<a ' starts at 2, 8, 14 and 20.
    for (int i = 0; i <= k * 3; ++i) page += u"x<a " + std::u16string(1, u'0' + i) + u">";
    pages.push_back(page);
    expected.push_back(RunScriptText(script, page).text);
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const int k = (t + i) % 4;
        if (RunScriptText(std::u16string(script), pages[k]).text != expected[k]) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(EncodeUtf8(expected[1]), "2;8;14;20;");
}

// Records each question as "caption|message" and returns the answer fixed at construction. Notices
// are dropped.
class TFakePrompt final : public TPrompt {
 public:
  explicit TFakePrompt(int32_t answer) : answer_(answer) {}
  int32_t AskYesNoCancel(std::u16string_view caption, std::u16string_view message) override {
    asked.push_back(EncodeUtf8(caption) + "|" + EncodeUtf8(message));
    return answer_;
  }
  void ShowNotice(std::u16string_view, std::u16string_view) override {}
  std::vector<std::string> asked;

 private:
  int32_t answer_;
};

TEST(Msg, AsksThePromptAndReturnsItsAnswer) {
  // kNotShown is included, so msg must pass through even the no-dialog answer as an integer,
  // having asked exactly once.
  for (int32_t answer : {TPrompt::kYes, TPrompt::kNo, TPrompt::kCancel, TPrompt::kNotShown}) {
    TFakePrompt prompt(answer);
    TRunEnvironment env;
    env.prompt = &prompt;
    EXPECT_EQ(RunUtf8("var i:integer; endvar [script]i := msg('Title', 'Go on?');"
                      "result := fninttostr(i);[/script]",
                      "", env),
              std::to_string(answer));
    EXPECT_EQ(prompt.asked, std::vector<std::string>{"Title|Go on?"});
  }
}

// A client that answers from a table and records what it was asked.
class TFakeHttp final : public THttpClient {
 public:
  // Static, so the test can read what was asked after the run. FakeHttpEnvironment clears requests
  // but not last_settings.
  static inline std::vector<std::string> requests;
  static inline THttpSettings last_settings;
  THttpResult Get(const std::string& url, const THttpSettings& settings) override {
    requests.push_back("GET " + url);
    last_settings = settings;
    // Any URL containing "fail" is refused with a message the run's error text must carry.
    if (url.find("fail") != std::string::npos) return {false, {}, "connection refused"};
    return {true, u"body of " + DecodeUtf8(url), {}};
  }
  THttpResult Post(const std::string& url, const std::vector<std::string>& lines,
                   const THttpSettings& settings) override {
    std::string joined;
    // The brackets show how the fourth argument was split into lines: 'a=1' + 'b=2' gives
    // "[a=1][b=2]".
    for (const std::string& l : lines) joined += "[" + l + "]";
    requests.push_back("POST " + url + " " + joined);
    last_settings = settings;
    return {true, u"posted", {}};
  }
};

// Clears the shared log and supplies a factory that creates a new fake client each time it is
// called.
TRunEnvironment FakeHttpEnvironment() {
  TFakeHttp::requests.clear();
  TRunEnvironment env;
  env.http_factory = [] { return std::unique_ptr<THttpClient>(new TFakeHttp); };
  return env;
}

TEST(IdHttp, GetAndPostFillTheThirdArgument) {
  const TRunEnvironment env = FakeHttpEnvironment();
  EXPECT_EQ(RunUtf8("var u:string; endvar [script]u := 'http://a.test/x';"
                    "idHttp( 'Get' , u , result );[/script]",
                    "", env),
            "body of http://a.test/x");
  EXPECT_EQ(
      RunUtf8("[script]idHttp( 'Post' , 'http://a.test/p' , result , 'a=1' + 'b=2' );[/script]", "",
              env),
      "posted");
  EXPECT_EQ(TFakeHttp::requests,
            (std::vector<std::string>{"GET http://a.test/x", "POST http://a.test/p [a=1][b=2]"}));
}

// Each case is a new run over the data "unchanged". The default httpoptions read after an earlier
// set shows that settings do not outlast a run. Names and verbs match regardless of case. "no"
// still reads back "true", "x" gives pv1_1 and "abc" gives port 0. An unknown property or a
// missing third argument leaves result as it was.
TEST(IdHttp, ReadAndSetProperties) {
  const TRunEnvironment env = FakeHttpEnvironment();
  const struct {
    const char* statements;
    const char* expect;
  } cases[] = {
      {"idHttp( 'READ' , 'AllowCookies' , result );", "true"},
      {"idHttp( 'set' , 'allowcookies' , 'FALSE' ); idHttp( 'read' , 'allowcookies' , result );",
       "false"},
      {"idHttp( 'set' , 'allowcookies' , 'no' ); idHttp( 'read' , 'allowcookies' , result );",
       "true"},
      {"idHttp( 'set' , 'httpoptions' , 'hoForceEncodeParams' ); idHttp( 'read' , 'httpoptions' , "
       "result );",
       "hoForceEncodeParams"},
      {"idHttp( 'read' , 'httpoptions' , result );", "hoKeepOrigProtocol+hoForceEncodeParams"},
      {"idHttp( 'set' , 'protocolversion' , 'PV1_0' ); idHttp( 'read' , 'protocolversion' , result "
       ");",
       "pv1_0"},
      {"idHttp( 'set' , 'protocolversion' , 'x' ); idHttp( 'read' , 'protocolversion' , result );",
       "pv1_1"},
      {"idHttp( 'set' , 'port' , 'abc' ); idHttp( 'read' , 'port' , result );", "0"},
      {"idHttp( 'set' , 'request.useragent' , 'Bot/1' ); idHttp( 'read' , 'Request.UserAgent' , "
       "result );",
       "Bot/1"},
      {"idHttp( 'read' , 'nosuchproperty' , result );", "unchanged"},
      {"idHttp( 'read' , 'port' );", "unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    EXPECT_EQ(RunUtf8(std::string("[script]") + c.statements + "[/script]", "unchanged", env),
              c.expect);
  }
}

TEST(IdHttp, SettingsReachTheClient) {
  const TRunEnvironment env = FakeHttpEnvironment();
  RunUtf8(
      "[script]idHttp( 'set' , 'handleredirects' , 'false' ); idHttp( 'get' , 'http://a.test/' , "
      "result );[/script]",
      "", env);
  // Only the settings of the last request are kept, here those of the get that followed the set.
  EXPECT_FALSE(TFakeHttp::last_settings.handle_redirects);
}

// The loop is endless, so the first failed request must end it: exactly one request is made and
// 'after' is never assigned.
TEST(IdHttp, AFailedRequestEndsTheRunAndKeepsEarlierEffects) {
  const TRunEnvironment env = FakeHttpEnvironment();
  const TRunOutcome out = RunScriptText(
      u"var i:integer; endvar [script]\r\nwhile true do\r\nbegin\r\n"
      u"idHttp( 'get' , 'http://fail.test/' , result );\r\nend;\r\nresult := 'after';[/script]",
      u"", env);
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(EncodeUtf8(out.text),
            ErrorText("idHttp 请求失败：http://fail.test/：connection refused", 3));
  EXPECT_EQ(TFakeHttp::requests.size(), 1u);
}

// No http_factory is given, so the failure text must at least name the URL.
TEST(IdHttp, NoClientIsAClearError) {
  const TRunOutcome out =
      RunScriptText(u"[script]idHttp( 'get' , 'http://a.test/' , result );[/script]", u"");
  EXPECT_TRUE(out.failed);
  EXPECT_NE(EncodeUtf8(out.text).find("http://a.test/"), std::string::npos);
}

TEST(HostileInput, NulAndUnpairedUnitsInScriptAndData) {
  using namespace std::string_view_literals;
  // A NUL inside a quoted text and between statements; lone surrogates.
  const std::u16string script(u"[script]result := result + '\0\xDC81';\0\0[/script]"sv);
  // The sv literals keep the embedded NULs; building from a plain pointer would stop at the first
  // one.
  const std::u16string data(u"a\0b\xD800"sv);
  const TRunOutcome out = RunScriptText(script, data);
  EXPECT_FALSE(out.failed);
  // The answer is the data plus the NUL and the lone surrogate from the quoted text; the NULs
  // between statements add nothing.
  std::u16string expected = data;
  expected += u'\0';
  expected += u'\xDC81';
  EXPECT_EQ(out.text, expected);
}

TEST(HostileInput, LargeDataIsLeftUntouched) {
  // 16u << 20 = 16,777,216 units, with one NUL at 12345. The poschar search leaves result as it
  // was.
  std::u16string data(16u << 20, u'x');
  data[12345] = u'\0';
  const TRunOutcome out =
      RunScriptText(u"var i:integer; endvar [script]i := poschar(result, 1, 'y');[/script]", data);
  EXPECT_EQ(out.text.size(), data.size());
  // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print sixteen million units.
  EXPECT_TRUE(out.text == data);
}

}  // namespace
}  // namespace kovra

namespace kovra {
namespace {

// Integer conditions are decided without making the decimal texts; they
// must agree with comparing those texts in every case, signs, different
// lengths and the 32-bit ends included.
TEST(Conditions, IntegerComparisonsAgreeWithTextOrder) {
  // 18 values give 18 × 18 × 8 = 2592 conditions, each appending T or F. "2147483647 + 1" wraps to
  // INT32_MIN when the script runs.
  const char* values[] = {
      "0",   "1",         "9",          "10",         "12",          "99",
      "100", "-1",        "-9",         "-10",        "-100",        "7",
      "123", "999999999", "1000000000", "2147483647", "-2147483647", "2147483647 + 1"};
  const char* ops[] = {">", "<", "=", ">=", "<=", "<>", "and", "or"};
  // Paired with ops by index.
  const int32_t codes[] = {kOpGreater,   kOpLess,     kOpEqual, kOpGreaterEqual,
                           kOpLessEqual, kOpNotEqual, kOpAnd,   kOpOr};
  std::string script = "var a:integer; b:integer; endvar [script]\r\n";
  std::string expected;
  for (const char* x : values) {
    for (const char* y : values) {
      script += std::string("a := ") + x + ";\r\nb := " + y + ";\r\n";
      for (size_t k = 0; k < std::size(ops); ++k) {
        script += std::string("if a ") + ops[k] +
                  " b then result := result + 'T' else result := result + 'F';\r\n";
        // The values as the run computes them, compared as texts.
        const int32_t xv = std::string(x) == "2147483647 + 1" ? INT32_MIN : std::stoi(x);
        const int32_t yv = std::string(y) == "2147483647 + 1" ? INT32_MIN : std::stoi(y);
        const std::u16string l = IntToText(xv);
        const std::u16string r = IntToText(yv);
        expected += CompareTexts(l, r, codes[k]) == u"true" ? 'T' : 'F';
      }
    }
  }
  script += "[/script]";
  // All the conditions run in one script, and its answer must match the whole T/F string.
  EXPECT_EQ(EncodeUtf8(RunScriptText(DecodeUtf8(script), u"").text), expected);
}

}  // namespace
}  // namespace kovra
