// The script author's loop through the kovra command: recording a page case,
// replaying the cases, running them live against a changed page, and the
// explained choice of the script for an address.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "TestSupport.h"

// environ is passed to posix_spawn so the served process inherits the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using kovra_test::TCommandResult;

// Standard output and standard error stay apart in r.out and r.err, so each can be compared on its
// own.
TCommandResult Kovra(const std::string& args) {
  return kovra_test::RunCommand(std::string(KOVRA_BINARY) + " " + args);
}

// Reads the whole file as bytes; a file that is absent or not yet written reads as empty, which
// Serve's polling tolerates.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Replaces the first occurrence only. The ASSERT aborts just this helper when from is absent, so
// callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
void Replace(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = ReadFile(path);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  WriteFile(path, text);
}

// A copy of the example library and pages that a test may change.
class RecordedCasesCommand : public testing::Test {
 protected:
  // The folder name joins the process id and the test's name, so parallel test processes and tests
  // do not share files. It is emptied first, then filled with a fresh copy of the examples that
  // the test may edit.
  RecordedCasesCommand() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("kovra_cases_" + std::to_string(getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(KOVRA_EXAMPLES, dir_, fs::copy_options::recursive);
    // The leading space lets scripts_ be appended directly to any argument string.
    scripts_ = " --scripts " + (dir_ / "Scripts").string();
  }
  // Stops and reaps a server that Serve started before the folder holding its pages is removed.
  ~RecordedCasesCommand() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  // Starts "kovra serve" over the copied pages; the address of its folder.
  std::string Serve() {
    const std::string out = (dir_ / "serve.out").string();
    const std::string pages = (dir_ / "pages").string();
    const char* argv[] = {KOVRA_BINARY, "serve", "--pages", pages.c_str(), "--for", "60", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output (descriptor 1) of the child goes to serve.out, so the announced address can
    // be read from that file.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = posix_spawn(&server_, KOVRA_BINARY, &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // On a failed spawn the empty address makes the caller's ASSERT_FALSE stop the test.
    if (spawned != 0) return "";
    const std::regex address("at (http://127\\.0\\.0\\.1:[0-9]+/)");
    for (int i = 0; i < 100; ++i) {
      std::smatch m;
      const std::string text = ReadFile(out);
      if (std::regex_search(text, m, address)) return m[1];
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }

  fs::path dir_;
  std::string scripts_;
  pid_t server_ = 0;
};

// The shipped recordings replay without a network; each case is reported as script/case, followed
// by a summary line.
TEST_F(RecordedCasesCommand, TheExampleCasesPassOnTheirRecordings) {
  const TCommandResult r = Kovra("test" + scripts_);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "PASS exchange_rates/table\nPASS news_article/article\nPASS news_front/news\n"
            "PASS shop_list/shop\nPASS shop_search/search\n5 passed, 0 failed\n");
}

TEST_F(RecordedCasesCommand, RecordBreakThePageLiveShowsItReplayStaysGreen) {
  const std::string site = Serve();
  ASSERT_FALSE(site.empty());
  const fs::path cases = dir_ / "Scripts/tests/shop_list";

  // Recording fetches the served page through the script that serves it. The new case's expected
  // text must equal the shipped shop case, since both come from the same page.
  TCommandResult r = Kovra("test record " + site + "shop.html --name mine" + scripts_);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.starts_with("recorded " + (cases / "mine").string() +
                                ": script shop_list (shop_list.ks), 1 request\n"))
      << r.out;
  EXPECT_EQ(ReadFile(cases / "mine/url.txt"), site + "shop.html\r\n");
  const std::string expected = ReadFile(cases / "mine/expected.txt");
  EXPECT_EQ(expected, ReadFile(cases / "shop/expected.txt"));
  // Recording again under the same name needs --replace.
  r = Kovra("test record " + site + "shop.html --name mine" + scripts_);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kovra: the case " + (cases / "mine").string() +
                       " exists already (--replace records it again)\n");

  // A changed price on the served page makes the live run disagree. The output shows the result
  // diff, then the changed request with a diff of recorded against live page, and the run exits 1.
  ASSERT_NO_FATAL_FAILURE(Replace(dir_ / "pages/shop.html", "￥129.00", "￥149.00"));
  r = Kovra("test shop_list/mine --live" + scripts_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "FAIL shop_list/mine (live)\n"
            "--- shop_list/mine/expected.txt\n"
            "+++ live result\n"
            "@@ -1,6 +1,6 @@\n"
            " shop\t优选数码商城 - 键盘鼠标 Keyboards & Mice\n"
            " 机械键盘 87键 Mechanical Keyboard\t399.00\t有货\n"
            "-无线鼠标 Wireless Mouse W2\t129.00\t有货\n"
            "+无线鼠标 Wireless Mouse W2\t149.00\t有货\n"
            " USB-C 扩展坞 七合一\t189.00\t仅剩 3 件\n"
            " 键盘手托 Keyboard Wrist Rest\t59.00\t有货\n"
            " 显示器支架 Monitor Stand\t249.00\t缺货\n"
            "  changed on the site: GET " +
                site +
                "shop.html\n"
                "--- recorded page\n"
                "+++ live page\n"
                "@@ -22,7 +22,7 @@\n"
                "   <li class=\"product\">\n"
                "     <img src=\"img/mouse-w2.jpg\" alt=\"\">\n"
                "     <span class=\"name\">无线鼠标 Wireless Mouse W2</span>\n"
                "-    <span class=\"price\">￥129.00</span>\n"
                "+    <span class=\"price\">￥149.00</span>\n"
                "     <span class=\"stock\">有货</span>\n"
                "   </li>\n"
                "   <li class=\"product\">\n"
                "0 passed, 1 failed\n");

  // Without --live the case replays its recorded page, so the same case still passes with exit 0.
  r = Kovra("test shop_list/mine" + scripts_);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "PASS shop_list/mine\n1 passed, 0 failed\n");
}

// Three different failures in one run: a changed expected text, a request the recording lacks, and
// an unreadable exchange file. Each is reported under its own case.
TEST_F(RecordedCasesCommand, FailuresShowTheirDiffOrTheirCause) {
  const fs::path cases = dir_ / "Scripts/tests";
  // The expected text: its second line changed.
  const fs::path rates = cases / "exchange_rates/table/expected.txt";
  std::string text = ReadFile(rates);
  // The X goes just before the first tab of the second line, so the diff shows that line removed
  // with X and the script's line added.
  const size_t second = text.find('\n') + 1;
  const size_t tab = text.find('\t', second);
  text.insert(tab, "X");
  WriteFile(rates, text);
  // The page asks for an address the recording does not hold.
  ASSERT_NO_FATAL_FAILURE(Replace(cases / "news_front/news/exchanges/001.http",
                                  "GET http://127.0.0.1:8731/news.html",
                                  "GET http://127.0.0.1:8731/old.html"));
  // An exchange file that cannot be read.
  WriteFile(cases / "shop_list/shop/exchanges/001.http", "junk");

  // Scripts are named both by bare name and by file name with .ks.
  const TCommandResult r = Kovra("test exchange_rates news_front shop_list.ks" + scripts_);
  EXPECT_EQ(r.status, 1);
  // The news_front block ends with (.*\n)* because its result diff depends on what the script
  // makes of the refused request. Only its first lines are pinned.
  const std::regex diff(
      "FAIL exchange_rates/table\n"
      "--- exchange_rates/table/expected.txt\n\\+\\+\\+ result\n"
      "@@ -1,5 \\+1,5 @@\n [^\n]*\n-[^\n]*X\t[^\n]*\n\\+[^\n]*\n [^\n]*\n [^\n]*\n [^\n]*\n"
      "FAIL news_front/news\n"
      "  the request GET http://127\\.0\\.0\\.1:8731/news\\.html is not in the recording\n"
      "--- news_front/news/expected.txt\n\\+\\+\\+ result\n(.*\n)*"
      "FAIL shop_list/shop: .*/shop_list/shop/exchanges/001\\.http, line 1: expected \"GET "
      "address\" or \"POST address\"\n"
      "0 passed, 3 failed\n");
  EXPECT_TRUE(std::regex_match(r.out, diff)) << r.out;
}

// Bad names, options and case names exit 2 with text only on standard error. An address no script
// serves, or a library without cases, exits 1.
TEST_F(RecordedCasesCommand, UsageErrorsAndEmptyFolders) {
  struct Case {
    std::string args;
    int status;
    std::string out, err;
  };
  const std::string folder = (dir_ / "Scripts").string();
  fs::create_directories(dir_ / "empty");
  const Case cases[] = {
      {"test nosuch" + scripts_, 2, "", "kovra: no script file nosuch.ks in " + folder + "\n"},
      {"test shop_list/none" + scripts_, 2, "",
       "kovra: no case " + folder + "/tests/shop_list/none\n"},
      {"test --fast" + scripts_, 2, "", "kovra: unknown option --fast\n"},
      {"test record http://127.0.0.1:1/shop.html --name ../x" + scripts_, 2, "",
       "kovra: bad case name '../x': the name \"../x\" holds a path separator\n"},
      {"test record http://nowhere.test/" + scripts_, 1, "",
       "no script serves http://nowhere.test/\n"},
      {"test --scripts " + (dir_ / "empty").string(), 1,
       "no recorded cases in " + (dir_ / "empty/tests").string() + "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const TCommandResult r = Kovra(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(RecordedCasesCommand, WhichExplainListsEveryMatchingPatternAndTheChoice) {
  // A second script with news_front's patterns: the first in library order
  // wins.
  const std::string ks = ReadFile(dir_ / "Scripts/news_front.ks");
  // Renaming every occurrence gives a second script under a new name whose URL patterns are
  // unchanged, so both match the same address.
  std::string copy = std::regex_replace(ks, std::regex("news_front"), "news_copy");
  WriteFile(dir_ / "Scripts/news_copy.ks", copy);
  const TCommandResult r = Kovra("which http://127.0.0.1:8000/news.html --explain" + scripts_);
  EXPECT_EQ(r.status, 0) << r.err;
  const TCommandResult order = Kovra("which http://127.0.0.1:8000/news.html" + scripts_);
  // Library order follows the folder listing, which the file system decides. The plain which
  // answer tells which copy won, and the explained output must agree with it.
  const bool copy_first = order.out == "news_copy\n";
  const std::regex explained(
      "(\\* |  )news_(front|copy)  script [0-9] \\(news_(front|copy)\\.ks\\)  pattern "
      "127\\.0\\.0\\.1:\\*/news\\.html  21 bytes\n"
      "(\\* |  )news_(front|copy)  script [0-9] \\(news_(front|copy)\\.ks\\)  pattern "
      "127\\.0\\.0\\.1:\\*/news\\.html  21 bytes\n"
      "chosen: news_(front|copy), the longest matching pattern \\(21 bytes\\); 1 other "
      "pattern is as long, and this one comes first in library order\n");
  EXPECT_TRUE(std::regex_match(r.out, explained)) << r.out;
  EXPECT_TRUE(r.out.starts_with(copy_first ? "* news_copy" : "* news_front")) << r.out;
  EXPECT_NE(r.out.find(copy_first ? "chosen: news_copy" : "chosen: news_front"), std::string::npos);

  // An address that no pattern matches exits 1 with a one-line message.
  const TCommandResult none = Kovra("which http://127.0.0.1:8000/none.html --explain" + scripts_);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "no script's pattern matches http://127.0.0.1:8000/none.html\n");
}

}  // namespace
