// The engine as a browser meets it: libKovraEngine.so copied into a fresh
// folder with a Scripts folder of its own, loaded by kovra_host with dlopen.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder holding its own copy of the engine library and an empty Scripts
// folder, deleted again in TearDown.
class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and separate tests out of each other's
    // folders.
    dir_ =
        fs::temp_directory_path() / ("kovra_host_test_" + std::to_string(getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever a run that never reached TearDown left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Scripts");
    fs::copy_file(KOVRA_ENGINE_LIBRARY, dir_ / "libKovraEngine.so");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteScript(const std::string& file, const std::string& content) {
    // Binary mode keeps the \r\n line ends exactly as written.
    std::ofstream(dir_ / "Scripts" / file, std::ios::binary) << content;
  }

  // Runs kovra_host on the copied engine; returns its standard output.
  std::string Host(const std::string& args) {
    // 2>&1 adds error output to the returned text, so any diagnostic breaks the comparison with
    // the expected output.
    const kovra_test::TCommandResult r =
        kovra_test::RunCommand(std::string(KOVRA_HOST) + " " +
                               (dir_ / "libKovraEngine.so").string() + " " + args + " 2>&1");
    // Exit status of the last Host call.
    status_ = r.status;
    return r.out;
  }

  fs::path dir_;
  int status_ = 0;
};

// A script file as the script manager writes it.
std::string ScriptFile(const std::string& name, const std::string& url_match,
                       const std::string& rules, const std::string& header_name,
                       const std::string& match_url, const std::string& body) {
  // Builds the [Name], [Url Match], [Navigate2 Set] and [Script] sections with CRLF line ends;
  // header_name and match_url fill the Header Message block, and Define Variant declares s:string
  // for the body to use.
  std::string s =
      "[Name]\r\n\t" + name + "\r\n\r\n\r\n\r\n[Url Match]\r\n\r\n" + url_match +
      "\r\n[/Url Match]\r\n\r\n\r\n\r\n[Navigate2 Set]\r\n\r\n" + rules +
      "\r\n[/Navigate2 Set]\r\n\r\n\r\n\r\n\r\n\r\n\r\n[Script]\r\n\r\n  [Header Message]\r\n\r\n"
      "    Name = " +
      header_name + " ;\r\n    Match Url = " + match_url +
      " ;\r\n    Need Result = True ;\r\n\r\n  [/Header Message]\r\n\r\n\r\n\r\n"
      "  [Define Variant]\r\n\r\n    s:string;\r\n\r\n  [/Define Variant]\r\n\r\n\r\n\r\n"
      "  [Script Content]\r\n\r\n    " +
      body + "\r\n\r\n  [/Script Content]\r\n\r\n[/Script]\r\n";
  return s;
}

TEST_F(HostTest, FindsAndRunsTheScriptForAPage) {
  WriteScript("news.ks", ScriptFile("News", "\t[Match it]\tnews.example.com",
                                    "\t[ExUrl]\t\tAll Filter", "news", "'*.example.com/news/*'",
                                    "s := fnfulldomain(url); result := 'host ' + s;"));
  WriteScript("shop.ks", ScriptFile("Shop", "\t[Exact Match]\tshop.example.com", "", "shop",
                                    "'shop.example.com/item*.html'", "result := '';"));
  // which prints the header name of the script covering a URL, or an empty line when no script
  // covers it.
  EXPECT_EQ(Host("which http://news.example.com/news/1.html"), "news\n");
  EXPECT_EQ(Host("which http://shop.example.com/item7.html"), "shop\n");
  EXPECT_EQ(Host("which http://other.test/"), "\n");
  // page runs the named script: NeedResult follows the script's Need Result, and the report puts
  // the script's result before the engine's closing text.
  EXPECT_EQ(
      Host("page news http://news.example.com/news/1.html"),
      "options: NeedResult=1 ResultToNewPage=0 RequestId=4242\n"
      "report (1, id 4242): host news.example.com<Br><font color=White>Script Finished\xA3\xA1"
      "&nbsp&nbsp&nbsp This message is come from KovraEngine.ScriptParsers</font>\n");
  // An unknown script name gives NeedResult=0, an empty result, and a Red tag where a found script
  // gets White.
  EXPECT_EQ(Host("page nosuch http://x.test/"),
            "options: NeedResult=0 ResultToNewPage=0 RequestId=4242\n"
            "report (1, id 4242): <Br><font color=Red>Script Finished\xA3\xA1"
            "&nbsp&nbsp&nbsp This message is come from KovraEngine.ScriptParsers</font>\n");
}

TEST_F(HostTest, FiltersNavigationsWithTheCoveringScript) {
  WriteScript(
      "news.ks",
      ScriptFile(
          "News", "\t[Match it]\tnews.example.com",
          "\t[ExUrl]\t\tDefault\r\n\t[Allow]\t\t*.partner.test\r\n\t[Filter]\t*.tracker.test",
          "news", "'news.example.com'", "result := 'x';"));
  // filters prints the covering script's rules, with the ExUrl value lower-cased from Default to
  // default.
  EXPECT_EQ(Host("filters http://news.example.com/a"),
            "Found=-1 HasRawScript=0 ScriptId=1 "
            "ExUrl=default\nAllow[1]=*.partner.test\nFilter[1]=*.tracker.test\n");
  // check's last argument matters only for the undecided cross-site target: with 1 that target is
  // asked about and filtered, with 0 it passes.
  EXPECT_EQ(Host("check http://news.example.com/a http://www.partner.test/x 1"),
            "isInFilters=0 Asked=0 ScriptId=1\n");
  EXPECT_EQ(Host("check http://news.example.com/a http://ads.tracker.test/ 1"),
            "isInFilters=-1 Asked=0 ScriptId=1\n");
  // Undecided and cross-site: without a display the ask step filters.
  EXPECT_EQ(Host("check http://news.example.com/a http://elsewhere.test/ 1"),
            "isInFilters=-1 Asked=-1 ScriptId=1\n");
  EXPECT_EQ(Host("check http://news.example.com/a http://elsewhere.test/ 0"),
            "isInFilters=0 Asked=0 ScriptId=1\n");
  // The single quotes keep the shell away from the parentheses.
  EXPECT_EQ(Host("check http://news.example.com/a 'JAVASCRIPT:void(0)' 1"),
            "isInFilters=0 Asked=0 ScriptId=1\n");
}

TEST_F(HostTest, BlackListAndDomains) {
  // Entries may be exact hosts or wildcard patterns, with a blank line between them.
  std::ofstream(dir_ / "Scripts" / "BlackList.ini", std::ios::binary)
      << "ads.bad.test\r\n\r\n*.tracker.test\r\n";
  EXPECT_EQ(Host("blacklisted http://ads.bad.test/x"), "-1\n");
  EXPECT_EQ(Host("blacklisted http://a.tracker.test/"), "-1\n");
  EXPECT_EQ(Host("blacklisted http://good.test/"), "0\n");
  // domain cuts the full host down to its domain, here dropping www; an empty argument prints
  // error.
  EXPECT_EQ(Host("domain http://www.example.com.cn/x"), "example.com.cn\n");
  EXPECT_EQ(Host("domain ''"), "error\n");
}

TEST_F(HostTest, BadLibrariesLoadAndAnswer) {
  // The explicit length of 20 writes the embedded NUL bytes and everything after them into the
  // file.
  WriteScript("garbage.ks", std::string("\x00\xff\xfe garbage \r\r\n\n[Name", 20));
  // One MiB of a single letter with no sections at all.
  WriteScript("long.ks", std::string(1 << 20, 'x'));
  // A folder whose name ends like a script file must be skipped, not read.
  fs::create_directories(dir_ / "Scripts" / "folder.ks");
  WriteScript("ok.ks", ScriptFile("Ok", "\t[Match it]\tok.test", "", "ok", "'ok.test'",
                                  "result := 'fine';"));
  EXPECT_EQ(Host("which http://ok.test/"), "ok\n");
  // ok.ks still loads beside the broken entries, and its script id is 3.
  EXPECT_EQ(Host("filters http://ok.test/"), "Found=-1 HasRawScript=0 ScriptId=3 ExUrl=\n");
}

TEST_F(HostTest, NoScriptsFolder) {
  // Leaves the engine with no Scripts folder to read.
  fs::remove_all(dir_ / "Scripts");
  EXPECT_EQ(Host("which http://ok.test/"), "\n");
  EXPECT_EQ(Host("filters http://ok.test/"), "Found=0 HasRawScript=0 ScriptId=0 ExUrl=\n");
  EXPECT_EQ(Host("view http://ok.test/ 0"), "view done\n");
  // None of the commands may create the folder again.
  EXPECT_FALSE(fs::exists(dir_ / "Scripts"));
}

TEST_F(HostTest, CallbacksGetTheirArguments) {
  // conventions prints its own verdict, and only its success line is looked for.
  EXPECT_NE(Host("conventions").find("ok: callbacks called with their arguments"),
            std::string::npos);
}

}  // namespace
