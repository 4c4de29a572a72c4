// Script files: the reader and the writer, the loading of a Scripts folder,
// and saving an entry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LibraryTestSupport.h"
#include "library/ScriptLibrary.h"

namespace {

namespace fs = std::filesystem;
using kovra::CheckScriptFileName;
using kovra::ComposeScriptFile;
using kovra::NormalizeLine;
using kovra::ReadScriptFile;
using kovra::TScriptLibrary;
using kovra::TScripts;
using kovra_test::FolderNames;
using kovra_test::ReadBytes;
using kovra_test::TTempDir;
using kovra_test::WriteBytes;

using Lines = std::vector<std::string>;

// Compares the four content fields one by one, so a failure names the field that differs; the ID
// is not compared here, and the tests that care about it check it on their own.
void ExpectEntry(const TScripts& e, const std::string& name, const Lines& url_match,
                 const Lines& nav, const std::string& script) {
  EXPECT_EQ(e.Name, name);
  EXPECT_EQ(e.UrlMatch, url_match);
  EXPECT_EQ(e.Navigate2Set, nav);
  EXPECT_EQ(e.Script, script);
}

// The cases show that spaces, tabs and NUL bytes are removed anywhere in the line and ASCII
// letters are lower-cased, while CR and bytes above 0x7F pass through unchanged. For example, " \t
// [URL  match ]\t " becomes "[urlmatch]".
TEST(NormalizeLine, DropsBlanksAndNulAndFoldsAsciiLetters) {
  struct Case {
    std::string line, normal;
  };
  // Cases with embedded NUL bytes give an explicit length, because a plain literal would end the
  // string at its first NUL.
  const Case cases[] = {
      {"[Url Match]", "[urlmatch]"},
      {" \t [URL  match ]\t ", "[urlmatch]"},
      {"[Navigate2 Set]", "[navigate2set]"},
      {std::string("[Na\0me]\0", 8), "[name]"},
      {"\t\t", ""},
      {"", ""},
      {"\r", "\r"},
      {"\xD6\xD0 \xCE\xC4", "\xD6\xD0\xCE\xC4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(NormalizeLine(c.line), c.normal);
  }
}

// The expected text shows that the name line and each entry line are indented with one tab. The
// run of spaces after a bracket kind becomes tabs: one tab after "[Exact Match]", "[Match it]" and
// "[Filter]", two after "[ExUrl]" and "[Allow]", and two before a value that has no kind. Trailing
// blanks on a value are kept. Fixed runs of blank lines separate the sections.
TEST(ComposeScriptFile, WritesTheExactLayout) {
  TScripts e;
  e.Name = "shop";
  e.UrlMatch = {"[Exact Match]   shop.com/a", "[Match it]            *.shop.com/*", "  bare value"};
  e.Navigate2Set = {"[ExUrl]   All Filter", "[Allow]   pay.com", "[Filter]    ads.com  "};
  // The script has no final line end, and the expected text ends in CR LF, so the writer adds one.
  e.Script = "[Script]\r\nx\r\n[/Script]";
  const std::string expected =
      "[Name]\r\n"
      "\tshop\r\n\r\n\r\n\r\n"
      "[Url Match]\r\n\r\n"
      "\t[Exact Match]\tshop.com/a\r\n"
      "\t[Match it]\t*.shop.com/*\r\n"
      "\t\tbare value\r\n"
      "\r\n"
      "[/Url Match]\r\n\r\n\r\n\r\n"
      "[Navigate2 Set]\r\n\r\n"
      "\t[ExUrl]\t\tAll Filter\r\n"
      "\t[Allow]\t\tpay.com\r\n"
      "\t[Filter]\tads.com  \r\n"
      "\r\n"
      "[/Navigate2 Set]\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
      "[Script]\r\nx\r\n[/Script]\r\n";
  EXPECT_EQ(ComposeScriptFile(e), expected);
}

// A write followed by a read gives each line back in the reader's fixed padded forms: "[Exact
// Match]" plus 3 spaces, "[Match it]" plus 12, "[ExUrl]" and "[Allow]" plus 3, and "[Filter]" plus
// 4.
TEST(ReadScriptFile, ReadsBackWhatTheWriterWrote) {
  TScripts e;
  e.Name = "My Site";
  // Kinds in any spelling come back in the reader's forms.
  e.UrlMatch = {"[Exact match] a.com/x", "[Match it]            *.b.org/*",
                "[EXACT MATCH]      c.net", "[Match it]   d.com/ trailing  "};
  e.Navigate2Set = {"[ExUrl]   Default", "[Allow]   ok.com", "[Filter]    ads.*.com",
                    "[Allow]   two.com"};
  e.Script = "[Script]\r\n\r\n\r\n\r\n[/Script]";
  // The name comes back as "\tMy Site" because the reader keeps the writer's tab indent. The
  // script comes back with the six blank lines the writer puts after "[/Navigate2 Set]", plus a
  // final CR LF.
  const TScripts back = ReadScriptFile(ComposeScriptFile(e));
  ExpectEntry(
      back, "\tMy Site",
      {"[Exact Match]   a.com/x", "[Match it]            *.b.org/*", "[Exact Match]   c.net",
       "[Match it]            d.com/ trailing  "},
      {"[ExUrl]   Default", "[Allow]   ok.com", "[Filter]    ads.*.com", "[Allow]   two.com"},
      "\r\n\r\n\r\n\r\n\r\n\r\n[Script]\r\n\r\n\r\n\r\n[/Script]\r\n");

  // A blank name gets no name section: a name line the reader passes over
  // would make it take the "[Url Match]" marker for the name and lose the
  // URL-match entries.
  for (const std::string& name :
       {std::string(), std::string(" "), std::string("\t \t"), std::string("\0 ", 2)}) {
    // PrintToString shows the NUL and tab bytes in the trace; streaming the raw string would hide
    // them.
    SCOPED_TRACE(testing::PrintToString(name));
    TScripts blank = e;
    blank.Name = name;
    // The "\0 " case counts as blank too, which matches NormalizeLine dropping NUL bytes.
    const std::string file = ComposeScriptFile(blank);
    EXPECT_EQ(file.find("[Name]"), std::string::npos);
    // The lists and script read back must equal those of the named round trip above, so leaving
    // out the name section must not move any other section.
    ExpectEntry(ReadScriptFile(file), "", back.UrlMatch, back.Navigate2Set, back.Script);
  }
}

// Each case gives a whole file and the exact entry the reader must return. The labels name the
// sections the reader must find or lose, and where stray lines end up.
TEST(ReadScriptFile, SectionsAndEntryLines) {
  struct Case {
    const char* label;
    std::string file;
    std::string name;
    Lines url_match, nav;
    std::string script;
  };
  // Across these cases, markers match after NormalizeLine, blank lines inside sections are
  // skipped, a key that belongs to the other section is dropped, and a value keeps its trailing
  // blanks and inner tabs ("d.com\tx"). The name is the first non-blank line after "[Name]", taken
  // as written, even when that line is a marker.
  const Case cases[] = {
      {"entry lines: keys in any spelling, spaces-only separators, unknown keys",
       "[Name]\r\nn\r\n[URL MATCH]\r\n"
       "\t[Exact match]\t\ta.com\r\n"
       "[EXACT MATCH]\t b.com\r\n"
       "  [ Exact Match ]\tc.com  \r\n"
       "[Exact Match]   spaces.com\r\n"
       "\r\n"
       "[Allow]\twrong.section\r\n"
       "[Match it]\t\t\td.com\tx\r\n"
       "[/Url Match]\r\n"
       "[Navigate2 Set]\r\n[exurl]\tAll Allow\r\n[ALLOW]\tx.com\r\n[filter]\ty.com\r\n[Match "
       "it]\tno\r\n"
       "[/Navigate2 Set]\r\n",
       "n",
       {"[Exact Match]   a.com", "[Exact Match]   b.com", "[Exact Match]   c.com  ",
        "[Match it]            d.com\tx"},
       {"[ExUrl]   All Allow", "[Allow]   x.com", "[Filter]    y.com"},
       ""},
      {"url section without closing marker: the navigation step still finds its section",
       "[Name]\r\nn\r\n[Url Match]\r\n[Exact Match]\ta.com\r\n[Navigate2 Set]\r\n[Allow]\tb.com\r\n"
       "[/Navigate2 Set]\r\nrest\r\n",
       "n",
       {},
       {"[Allow]   b.com"},
       "rest\r\n"},
      {"navigation before url match: the url section ends up in the script",
       "[Name]\r\nn\r\n[Navigate2 Set]\r\n[Allow]\tb.com\r\n[/Navigate2 Set]\r\n"
       "[Url Match]\r\n[Exact Match]\ta.com\r\n[/Url Match]\r\n",
       "n",
       {},
       {"[Allow]   b.com"},
       "[Url Match]\r\n[Exact Match]\ta.com\r\n[/Url Match]\r\n"},
      {"name followed by the url marker: the marker is the name",
       "[Name]\r\n\r\n \t\r\n[Url Match]\r\n[Exact Match]\ta.com\r\n[/Url "
       "Match]\r\n[Script]\r\nx\r\n",
       "[Url Match]",
       {},
       {},
       "[Script]\r\nx\r\n"},
      {"only a script section",
       "[Script]\r\n[Name]\r\nx\r\n[/Script]",
       "",
       {},
       {},
       "[Script]\r\n[Name]\r\nx\r\n[/Script]\r\n"},
      {"the name line is kept as written",
       "junk\r\n[name]\r\n\r\n\t My Name  \r\n",
       "\t My Name  ",
       {},
       {},
       ""},
      {"name marker at the end", "[Name]\r\n\r\n", "", {}, {}, ""},
      {"a section marker before the name ends the name step",
       "[Url Match]\r\n[Name]\r\nn\r\n[/Url Match]\r\n",
       "",
       {},
       {},
       ""},
      {"navigation section without closing marker: the lines after it are the script",
       "[Navigate2 Set]\r\n[Allow]\tb.com\r\n[Script]\r\nbody",
       "",
       {},
       {},
       "[Allow]\tb.com\r\n[Script]\r\nbody\r\n"},
      {"nothing recognisable", "hello\r\nworld", "", {}, {}, ""},
      {"empty file", "", "", {}, {}, ""},
  };
  // Each file is checked in full, so a case fails on a wrong name, list or script, not only on a
  // wrong section.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectEntry(ReadScriptFile(c.file), c.name, c.url_match, c.nav, c.script);
  }
}

// The same entry must come out of one file whatever its line ends are, and the script always gets
// CR LF line ends.
TEST(ReadScriptFile, AcceptsAnyLineEndAndOddBytes) {
  const std::string crlf =
      "[Name]\r\n\tn\r\n[Url Match]\r\n\t[Exact Match]\ta.com\r\n[/Url Match]\r\n"
      "[Navigate2 Set]\r\n\t[Allow]\tb.com\r\n[/Navigate2 Set]\r\n[Script]\r\nx";
  // Builds a copy of crlf with every CR LF pair swapped for end; the ++i skips the LF of the pair.
  // crlf holds no lone CR or LF, so the copy keeps exactly the same lines.
  auto replaced = [&](const std::string& end) {
    std::string out;
    for (size_t i = 0; i < crlf.size(); ++i) {
      if (crlf.compare(i, 2, "\r\n") == 0) {
        out += end;
        ++i;
      } else {
        out += crlf[i];
      }
    }
    return out;
  };
  struct Case {
    const char* label;
    std::string file;
  };
  const Case cases[] = {
      {"CR LF, no line end after the last line", crlf},
      {"CR LF, final line end", crlf + "\r\n"},
      {"LF only", replaced("\n")},
      {"CR only", replaced("\r")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectEntry(ReadScriptFile(c.file), "\tn", {"[Exact Match]   a.com"}, {"[Allow]   b.com"},
                "[Script]\r\nx\r\n");
  }

  // Mixed line ends within the script, blank lines among them: each line
  // ends in CR LF, a final line end opens no further line.
  const std::pair<std::string, std::string> script_cases[] = {
      {"[Script]\r\na\rb\nc\r\n\r\n\n\rd", "[Script]\r\na\r\nb\r\nc\r\n\r\n\r\n\r\nd\r\n"},
      {"[Script]\n\r\nx\r", "[Script]\r\n\r\nx\r\n"},
      {"[Script]\r\r\n", "[Script]\r\n\r\n"},
  };
  for (const auto& [file, script] : script_cases) {
    SCOPED_TRACE(testing::PrintToString(file));
    ExpectEntry(ReadScriptFile(file), "", {}, {}, script);
  }

  // NUL bytes: markers still read, values and names keep them.
  static const char kNulFile[] =
      "[Na\0me]\r\nn\0x\r\n[Url Match]\r\n[Exact\0Match]\ta\0.com\r\n[/Url Match]\r\n";
  // Subtracting 1 drops only the literal's terminating NUL and keeps the embedded ones. Building
  // the string from the char pointer alone would stop at the first NUL.
  const std::string nul_file(kNulFile, sizeof kNulFile - 1);
  // The markers "[Na\0me]" and "[Exact\0Match]" still match because normalising removes NUL. The
  // value keeps its NUL: the 16-byte padded kind plus the 6 bytes of "a\0.com" gives the length
  // 22.
  ExpectEntry(ReadScriptFile(nul_file), std::string("n\0x", 3),
              {std::string("[Exact Match]   a\0.com", 22)}, {}, "");

  // A 1 MB name line and a 1 MB script line.
  const std::string big(1 << 20, 'a');
  ExpectEntry(ReadScriptFile("[Name]\r\n" + big + "\r\n[Script]\r\n" + big), big, {}, {},
              "[Script]\r\n" + big + "\r\n");
}

// Marker pieces are mixed in so that section parsing is actually reached, which random bytes alone
// would seldom do.
TEST(ReadScriptFile, GarbageNeverBreaksTheReader) {
  // Random bytes mixed with pieces of markers; whatever comes out keeps the
  // reader's forms.
  const std::string pieces[] = {"[Name]",
                                "[Url Match]",
                                "[/Url Match]",
                                "[Navigate2 Set]",
                                "[/Navigate2 Set]",
                                "[Script]",
                                "[Exact Match]",
                                "[Match it]",
                                "[Allow]",
                                "[Filter]",
                                "[ExUrl]",
                                "\t",
                                "\r\n",
                                "\n",
                                "\r",
                                " ",
                                std::string(1, '\0'),
                                "x.com"};
  // A fixed seed makes every run build the same 2000 files, so a failure can be repeated.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 2000; ++round) {
    std::string file;
    // Each file has 0 to 39 parts, so the empty file is among those tried.
    const int parts = static_cast<int>(rng() % 40);
    for (int i = 0; i < parts; ++i) {
      if (rng() % 3 == 0) {
        file += static_cast<char>(rng() % 256);
      } else {
        file += pieces[rng() % std::size(pieces)];
      }
    }
    SCOPED_TRACE(testing::PrintToString(file));
    const TScripts e = ReadScriptFile(file);
    for (const std::string& u : e.UrlMatch) {
      EXPECT_TRUE(u.starts_with("[Exact Match]   ") || u.starts_with("[Match it]            "))
          << u;
    }
    for (const std::string& n : e.Navigate2Set) {
      EXPECT_TRUE(n.starts_with("[ExUrl]   ") || n.starts_with("[Allow]   ") ||
                  n.starts_with("[Filter]    "))
          << n;
    }
    EXPECT_TRUE(e.Script.empty() || e.Script.ends_with("\r\n"));
    // The bound allows each byte to double, as when every byte is a lone CR or LF that becomes CR
    // LF, plus one CR LF added after an unterminated last line.
    EXPECT_LE(e.Script.size(), file.size() * 2 + 2);
    // Stops at the first failing round, so the output holds one file's trace instead of up to
    // 2000.
    if (HasFailure()) break;
  }
}

// ---- Loading a Scripts folder -----------------------------------------------

std::string NamedFile(const std::string& name) {
  // Builds a minimal entry file whose name line has no indent, so the entry's Name reads back
  // exactly as name.
  return "[Name]\r\n" + name + "\r\n[Script]\r\nx\r\n";
}

// The five entries come from a.ks, b.ks, garbage.ks, empty.ks and dangling.ks. Skipped are other
// extensions, ".ks" (a dot-file, which std::filesystem treats as having no extension), folders and
// links to them, and files in subfolders.
TEST(TScriptLibraryLoad, EveryKsFileMakesOneEntry) {
  TTempDir dir;
  const fs::path scripts = dir / "Scripts";
  WriteBytes(scripts / "a.ks", NamedFile("alpha"));
  WriteBytes(scripts / "b.ks", NamedFile("beta"));
  WriteBytes(scripts / "garbage.ks", std::string("\x00\xFF\x81[\r\n\t]", 8));
  WriteBytes(scripts / "empty.ks", "");
  WriteBytes(scripts / "notes.txt", NamedFile("not a script"));
  WriteBytes(scripts / "c.ks.bak", NamedFile("backup"));
  WriteBytes(scripts / "sub" / "d.ks", NamedFile("in a subfolder"));
  fs::create_directories(scripts / "folder.ks");
  fs::create_directory_symlink(scripts / "sub", scripts / "linked-folder.ks");
  WriteBytes(scripts / ".ks", NamedFile("a name without extension"));
  // A link to nowhere cannot be read: it still takes an entry.
  fs::create_symlink(dir / "missing-target", scripts / "dangling.ks");

  const TScriptLibrary lib(dir.path());
  // ASSERT stops the test here, so the loop below never indexes past a shorter library.
  ASSERT_EQ(lib.Count(), 5);
  std::multiset<std::string> names;
  // IDs run densely from 1 to Count(). The names are compared as a multiset because this test does
  // not fix the order of the entries.
  for (uint32_t id = 1; id <= 5; ++id) {
    const TScripts* e = lib.Entry(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ID, id);
    names.insert(e->Name);
  }
  EXPECT_EQ(names, (std::multiset<std::string>{"", "", "", "alpha", "beta"}));
  // ID 0 and any ID above Count() give nullptr rather than an entry.
  EXPECT_EQ(lib.Entry(0), nullptr);
  EXPECT_EQ(lib.Entry(6), nullptr);
}

TEST(TScriptLibraryLoad, UnreadableFileStillMakesAnEntry) {
  TTempDir dir;
  // When the probe shows that permission bits are ignored, the locked file would read normally,
  // and the expected empty name could not appear.
  if (!kovra_test::PermissionsEnforced(dir / "probe"))
    GTEST_SKIP() << "permission bits are not enforced";
  WriteBytes(dir / "Scripts" / "locked.ks", NamedFile("locked"));
  WriteBytes(dir / "Scripts" / "open.ks", NamedFile("open"));
  fs::permissions(dir / "Scripts" / "locked.ks", fs::perms::none);
  const TScriptLibrary lib(dir.path());
  ASSERT_EQ(lib.Count(), 2);
  // The unreadable file keeps its place in the count with an empty entry, and the other file still
  // loads.
  std::multiset<std::string> names{lib.Entry(1)->Name, lib.Entry(2)->Name};
  EXPECT_EQ(names, (std::multiset<std::string>{"", "open"}));
}

TEST(TScriptLibraryLoad, ReadsFilesInNameOrderIgnoringCase) {
  // Letters compare in upper case, so "_" (0x5F) sorts after every letter;
  // names equal but for case keep byte order. The directory's own order
  // plays no part.
  TTempDir dir;
  const std::vector<std::string> files = {"b.ks",   "_z.ks", "A.ks", "a.ks",
                                          "a-b.ks", "C.ks",  "0.ks"};
  // Each file's name is also its entry name, so the list of names read back shows the load order
  // directly.
  for (const std::string& f : files) WriteBytes(dir / "Scripts" / f, NamedFile(f));
  const TScriptLibrary lib(dir.path());
  std::vector<std::string> names;
  // IDs are handed out in load order, so walking the IDs from 1 reads the entries in sorted order.
  for (uint32_t id = 1; id <= static_cast<uint32_t>(lib.Count()); ++id)
    names.push_back(lib.Entry(id)->Name);
  // Whole names compare, extension included: "-" (0x2D) before ".".
  EXPECT_EQ(names,
            (std::vector<std::string>{"0.ks", "a-b.ks", "A.ks", "a.ks", "b.ks", "C.ks", "_z.ks"}));
}

// Builds the library on another thread and waits at most 20 s for it. A
// reader stuck on a FIFO is released by opening the FIFO for writing, so a
// failing test still ends.
std::unique_ptr<TScriptLibrary> LoadWithin20s(const fs::path& base,
                                              const std::vector<fs::path>& fifos) {
  // The library is built inside a packaged_task on its own thread, so this thread can time the
  // load and stay free to unblock it.
  std::packaged_task<std::unique_ptr<TScriptLibrary>()> task(
      [base] { return std::make_unique<TScriptLibrary>(base); });
  std::future<std::unique_ptr<TScriptLibrary>> done = task.get_future();
  std::thread worker(std::move(task));
  // Whether the load finished in time is recorded before any FIFO is opened, so the help given
  // below cannot hide a load that blocked.
  const bool in_time = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    for (const fs::path& fifo : fifos) {
      // A non-blocking open for writing succeeds only while some reader has the FIFO open. That
      // open releases the reader's blocked open, and the close right after it gives the reader end
      // of file. The loop tries every 50 ms until the load returns.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  // The thread is joined before get(); destroying a std::thread that is still joinable calls
  // std::terminate.
  worker.join();
  EXPECT_TRUE(in_time) << "the load blocked";
  return done.get();
}

TEST(TScriptLibraryLoad, ReadsOnlyRegularFilesWithinTheBound) {
  TTempDir dir;
  const fs::path scripts = dir / "Scripts";
  WriteBytes(scripts / "a.ks", NamedFile("alpha"));
  WriteBytes(scripts / "e.ks", NamedFile("echo"));
  ASSERT_EQ(::mkfifo((scripts / "b-fifo.ks").c_str(), 0600), 0);
  // A link to /dev/zero is not a regular file, and reading it would never end.
  fs::create_symlink("/dev/zero", scripts / "c-zero.ks");
  // One byte over the bound; sparse, so it costs no disk.
  WriteBytes(scripts / "d-big.ks", NamedFile("too big"));
  // Extending the file leaves the small named content at its start, so only a size check made
  // before reading gives the expected empty entry.
  fs::resize_file(scripts / "d-big.ks", kovra::kMaxScriptFileBytes + 1);
  // A FIFO named BlackList.ini checks that the black list is not opened either; it counts as no
  // entry, since its extension is not .ks.
  ASSERT_EQ(::mkfifo((scripts / "BlackList.ini").c_str(), 0600), 0);

  testing::internal::CaptureStderr();
  const std::unique_ptr<TScriptLibrary> lib =
      LoadWithin20s(dir.path(), {scripts / "b-fifo.ks", scripts / "BlackList.ini"});
  const std::string report = testing::internal::GetCapturedStderr();

  // Each odd file keeps its place with an empty entry; the others load.
  ASSERT_EQ(lib->Count(), 5);
  // The four odd files keep their sorted places between a.ks and e.ks, each with an empty name.
  const std::vector<std::string> names = {"alpha", "", "", "", "echo"};
  for (uint32_t id = 1; id <= 5; ++id) EXPECT_EQ(lib->Entry(id)->Name, names[id - 1]);
  EXPECT_TRUE(lib->BlackList().empty());
  for (const std::string& line :
       {(scripts / "b-fifo.ks").string() + " skipped: not a regular file",
        (scripts / "c-zero.ks").string() + " skipped: not a regular file",
        (scripts / "d-big.ks").string() + " skipped: larger than 16777216 bytes",
        (scripts / "BlackList.ini").string() + " skipped: not a regular file"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\nin:\n" << report;
  }

  // Adding to a black list that is no regular file fails at once.
  std::string error;
  // The write is refused, yet the host "pop.net" taken from the URL is still added to the
  // in-memory list, as the next line checks.
  EXPECT_FALSE(lib->AddToBlackList("http://pop.net/", &error));
  EXPECT_EQ(error, "cannot write " + (scripts / "BlackList.ini").string() + ": not a regular file");
  EXPECT_EQ(lib->BlackList(), std::vector<std::string>{"pop.net"});
}

TEST(TScriptLibraryLoad, BlackListAboveTheBoundIsSkipped) {
  TTempDir dir;
  WriteBytes(dir / "Scripts" / "BlackList.ini", "ads.com\r\n");
  // Extending the file keeps "ads.com" at its start. An empty list therefore shows that the whole
  // file was skipped, and that its start was not read.
  fs::resize_file(dir / "Scripts" / "BlackList.ini", kovra::kMaxBlackListBytes + 1);
  WriteBytes(dir / "Scripts" / "a.ks", NamedFile("alpha"));
  testing::internal::CaptureStderr();
  const TScriptLibrary lib(dir.path());
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(lib.BlackList().empty());
  EXPECT_NE(report.find("BlackList.ini skipped: larger than 67108864 bytes"), std::string::npos)
      << report;
  // Skipping the black list does not stop the script files from loading.
  ASSERT_EQ(lib.Count(), 1);
  EXPECT_EQ(lib.Entry(1)->Name, "alpha");
}

TEST(TScriptLibraryLoad, MissingOrEmptyScriptsFolderGivesAnEmptyLibrary) {
  TTempDir dir;
  const TScriptLibrary missing(dir.path());
  EXPECT_EQ(missing.Count(), 0);
  EXPECT_TRUE(missing.BlackList().empty());
  // With no entries, no URL is matched, and the result is an empty name.
  EXPECT_EQ(missing.GetAutoScriptName("http://www.example.com/"), "");

  fs::create_directories(dir / "Scripts");
  const TScriptLibrary empty(dir.path());
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.Entry(1), nullptr);
}

TEST(TScriptLibraryLoad, EntriesAreAppendedAndUpdatedInPlace) {
  TTempDir dir;
  TScriptLibrary lib(dir.path());
  // The import creates entry 1, so AddEntry returns the next ID, 2, for a new empty entry.
  lib.ImportScriptText(NamedFile("first"));
  EXPECT_EQ(lib.AddEntry(), 2u);
  ExpectEntry(*lib.Entry(2), "", {}, {}, "");

  TScripts fields;
  // UpdateEntry copies the fields but keeps the stored ID, which the check below confirms.
  fields.ID = 77;  // the ID is not the caller's to change
  fields.Name = "second";
  fields.UrlMatch = {"[Match it]            b.com"};
  lib.UpdateEntry(2, fields);
  EXPECT_EQ(lib.Entry(2)->ID, 2u);
  EXPECT_EQ(lib.Entry(2)->Name, "second");
  // An unknown ID is ignored: UpdateEntry neither creates an entry nor touches entry 1.
  lib.UpdateEntry(3, fields);  // no such entry: nothing changes
  EXPECT_EQ(lib.Count(), 2);
  EXPECT_EQ(lib.Entry(1)->Name, "first");
}

// ---- Saving an entry ----------------------------------------------------------

TScriptLibrary& LibraryWithEntry(TScriptLibrary& lib) {
  // The library passed in starts empty in each test, so this entry always gets ID 1, the ID the
  // tests then save.
  const uint32_t id = lib.AddEntry();
  TScripts e;
  e.Name = "shop";
  e.UrlMatch = {"[Exact Match]   shop.com"};
  e.Navigate2Set = {"[Allow]   pay.com"};
  e.Script = "[Script]\r\n\r\n\r\n\r\n[/Script]";
  lib.UpdateEntry(id, e);
  return lib;
}

// The saved file is ComposeScriptFile's text for the entry, stored as Scripts/<name>.ks.
TEST(TScriptLibrarySave, WritesTheFileAndReplacesItWhole) {
  TTempDir dir;
  TScriptLibrary lib(dir.path());
  LibraryWithEntry(lib);
  std::string error = "untouched";
  // The Scripts folder is created when missing.
  ASSERT_TRUE(lib.SaveEntry(1, "shop", &error)) << error;
  // On success the error string is left as it was, not cleared.
  EXPECT_EQ(error, "untouched");
  const std::string written = ReadBytes(dir / "Scripts" / "shop.ks");
  EXPECT_EQ(written,
            "[Name]\r\n\tshop\r\n\r\n\r\n\r\n[Url Match]\r\n\r\n\t[Exact "
            "Match]\tshop.com\r\n\r\n[/Url Match]\r\n"
            "\r\n\r\n\r\n[Navigate2 Set]\r\n\r\n\t[Allow]\t\tpay.com\r\n\r\n[/Navigate2 Set]\r\n"
            "\r\n\r\n\r\n\r\n\r\n\r\n[Script]\r\n\r\n\r\n\r\n[/Script]\r\n");

  // A longer old file is replaced whole; no temporary file stays behind.
  WriteBytes(dir / "Scripts" / "shop.ks", std::string(10000, 'z'));
  ASSERT_TRUE(lib.SaveEntry(1, "shop", nullptr));
  // The 10000-byte old file leaves no tail after the shorter text, and no "shop.ks.saving"
  // remains, so the temporary file is renamed over the target.
  EXPECT_EQ(ReadBytes(dir / "Scripts" / "shop.ks"), written);
  EXPECT_EQ(FolderNames(dir / "Scripts"), Lines{"shop.ks"});

  // What was saved loads again with the same lists.
  const TScriptLibrary again(dir.path());
  ASSERT_EQ(again.Count(), 1);
  // The name reloads as "\tshop" because the reader keeps the tab indent, and the script gains the
  // six blank lines seen in the round-trip test.
  ExpectEntry(*again.Entry(1), "\tshop", {"[Exact Match]   shop.com"}, {"[Allow]   pay.com"},
              "\r\n\r\n\r\n\r\n\r\n\r\n[Script]\r\n\r\n\r\n\r\n[/Script]\r\n");
}

TEST(TScriptLibrarySave, RefusesNamesThatAreNoFileNames) {
  struct Case {
    std::string name, reason;
  };
  // A backslash counts as a path separator even though POSIX paths do not use it, and DEL (0x7F)
  // counts as a control character, as tab, CR, LF and NUL do.
  const Case cases[] = {
      {"", "the script has no name"},
      {".", "\".\" cannot be a file name"},
      {"..", "\"..\" cannot be a file name"},
      {"a/b", "the name \"a/b\" holds a path separator"},
      {"../x", "the name \"../x\" holds a path separator"},
      {"..\\x", "the name \"..\\x\" holds a path separator"},
      {"a\tb", "the name holds a control character"},
      {"a\r\nb", "the name holds a control character"},
      {std::string("a\0b", 3), "the name holds a control character"},
      {"a\x7F", "the name holds a control character"},
  };
  TTempDir dir;
  TScriptLibrary lib(dir.path());
  LibraryWithEntry(lib);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(CheckScriptFileName(c.name), c.reason);
    std::string error;
    // SaveEntry reports the same reason that CheckScriptFileName gives for the name.
    EXPECT_FALSE(lib.SaveEntry(1, c.name, &error));
    EXPECT_EQ(error, c.reason);
  }
  // Refused names create nothing at all, not even the Scripts folder, so names are checked before
  // anything is written.
  EXPECT_FALSE(fs::exists(dir / "Scripts"));
  EXPECT_EQ(FolderNames(dir.path()), Lines{});

  // Names that are fine, including ones that only look odd.
  for (const std::string name : {"shop", "...", ".hidden", "a b", "\xD6\xD0\xCE\xC4"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CheckScriptFileName(name), "");
  }

  std::string error;
  // An unknown ID fails with its own message, even for a name that is fine.
  EXPECT_FALSE(lib.SaveEntry(9, "shop", &error));
  EXPECT_EQ(error, "no script with ID 9");
}

TEST(TScriptLibrarySave, FailedWriteReportsAndKeepsTheOldFile) {
  TTempDir dir;
  TScriptLibrary lib(dir.path());
  LibraryWithEntry(lib);
  const fs::path target = dir / "Scripts" / "shop.ks";
  WriteBytes(target, "old content");

  // The temporary file cannot be created where a folder stands.
  fs::create_directories(dir / "Scripts" / "shop.ks.saving");
  std::string error;
  EXPECT_FALSE(lib.SaveEntry(1, "shop", &error));
  EXPECT_EQ(error, "cannot write " + target.string() + ".saving: Is a directory");
  EXPECT_EQ(ReadBytes(target), "old content");
  // The empty folder is removed so that the folder listing at the end shows only the two script
  // names.
  fs::remove(dir / "Scripts" / "shop.ks.saving");

  // The file cannot be replaced where a folder with content stands.
  const fs::path other = dir / "Scripts" / "other.ks";
  // Renaming a file over a folder that holds content fails, and the folder's content survives.
  WriteBytes(other / "inside", "keep");
  EXPECT_FALSE(lib.SaveEntry(1, "other", &error));
  EXPECT_EQ(error, "cannot replace " + other.string() + ": Is a directory");
  EXPECT_EQ(ReadBytes(other / "inside"), "keep");
  // No "other.ks.saving" is listed, so the temporary file is removed when the rename fails.
  EXPECT_EQ(FolderNames(dir / "Scripts"), (Lines{"other.ks", "shop.ks"}));
}

TEST(TScriptLibrarySave, ReadOnlyFolderReportsTheReason) {
  TTempDir dir;
  if (!kovra_test::PermissionsEnforced(dir / "probe"))
    GTEST_SKIP() << "permission bits are not enforced";
  TScriptLibrary lib(dir.path());
  LibraryWithEntry(lib);
  const fs::path target = dir / "Scripts" / "shop.ks";
  WriteBytes(target, "old content");
  // Read and search rights without write rights let the folder be read but block creating the
  // temporary file.
  fs::permissions(dir / "Scripts", fs::perms::owner_read | fs::perms::owner_exec);
  std::string error;
  EXPECT_FALSE(lib.SaveEntry(1, "shop", &error));
  EXPECT_EQ(error, "cannot write " + target.string() + ".saving: Permission denied");
  // Write rights are given back because files in a folder without them cannot be deleted, so the
  // folder could not be cleaned up.
  fs::permissions(dir / "Scripts", fs::perms::owner_all);
  EXPECT_EQ(ReadBytes(target), "old content");
}

}  // namespace
