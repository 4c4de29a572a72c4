// Which script serves a page, which script bears a name, which entry covers a
// page: against hand-picked cases and against a plain scan of the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "library/PatternIndex.h"
#include "library/ScriptHeader.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"
#include "textlib/UrlRoutines.h"

namespace {

using kovra::TScriptLibrary;
using kovra::TScriptRunInfo;
using kovra::TScripts;
using kovra_test::TTempDir;

// A script file that is only a script section with a header.
std::string HeaderFile(const std::string& name, const std::string& match_url,
                       const std::string& body = "") {
  kovra::TScriptHeader h;
  h.Name = kovra::ToWide(name);
  h.MatchUrl = kovra::ToWide(match_url);
  h.ScriptContent = kovra::ToWide(body);
  return kovra::ToNarrow(kovra::ComposeScriptText(h));
}

struct TNamedScript {
  std::string name, match_url;
};

// A library without a Scripts folder, filled from texts.
class LookupTest : public testing::Test {
 protected:
  TScriptLibrary& Library(const std::vector<TNamedScript>& scripts) {
    for (const TNamedScript& s : scripts) lib_.ImportScriptText(HeaderFile(s.name, s.match_url));
    return lib_;
  }

  TTempDir dir_;
  TScriptLibrary lib_{dir_.path()};
};

TEST_F(LookupTest, AutoScriptNameLongestMatchingPatternWins) {
  TScriptLibrary& lib = Library({
      {"news", "'*.site123.com/news/*'"},
      {"site", "'site123.com'"},
      {"shop", "'shop.site45.net/item*.html'"},
      {"org", "'www.*.org'"},
      {"either", "'a.example.com'+'b.example.com/deep/path'"},
      {"short", "'b.example.com/deep'"},
      {"port", "'ports.com:8080'"},
      {"same1", "'tie.com/ab'"},
      {"same2", "'tie.com/ab'+'tie.com/a*'"},
      {"nobody", "''"},
  });
  struct Case {
    std::string url, name;
  };
  const Case cases[] = {
      {"http://www.site123.com/news/today.html", "news"},
      {"http://site123.com/news/", "news"},
      {"http://site123.com/news", "news"},   // "/*" after news also takes no path at all
      {"http://site123.com/newsx", "news"},  // nor is the slash before a final "*" compared
      {"http://site123.com/new", "site"},
      {"http://xsite123.com/news/1", "news"},  // the pattern host only has to end the address host
      {"http://www.site123.com/sport/", "site"},
      {"HTTP://WWW.SITE123.COM/NEWS/X", "news"},
      {"http://shop.site45.net/item12.html", "shop"},
      {"http://shop.site45.net/item.html", "shop"},
      {"http://shop.site45.net/item1.2.html", ""},
      {"http://shop.site45.net/item12.htm", ""},
      {"http://www.abc.org/", "org"},
      {"http://www.a.b.org/", ""},
      {"http://a.example.com/x", "either"},
      {"http://b.example.com/deep/path/1", "either"},  // its second pattern is the longest
      {"http://b.example.com/deep/other", "short"},
      {"http://ports.com:8080/x", "port"},
      {"http://ports.com/x", ""},
      {"ftp://ports.com:8080", "port"},
      {"http://tie.com/ab", "same1"},  // equal length: the earlier entry
      {"http://tie.com/ac", "same2"},
      {"http://unknown.com/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(lib.GetAutoScriptName(c.url), c.name);
  }
}

TEST_F(LookupTest, AutoScriptNameForEmptyAddress) {
  // An empty address, also as a view without storage (the null host string),
  // matches nothing.
  TScriptLibrary& lib = Library({{"a", "'a.com'"}, {"all", "'*'"}});
  EXPECT_EQ(lib.GetAutoScriptName(std::string_view()), "");
  EXPECT_EQ(lib.FirstEntryCovering(std::string_view()), nullptr);
}

TEST_F(LookupTest, ScriptsWithoutHeaderServeNowPage) {
  lib_.ImportScriptText("[Script]\r\nno header here\r\n[/Script]\r\n");
  lib_.ImportScriptText(HeaderFile("named", "'nowpage/x'"));
  EXPECT_EQ(lib_.GetAutoScriptName("http://NowPage/"), "de_nowage");
  EXPECT_EQ(lib_.GetAutoScriptName("http://www.nowpage/x/y"), "named");
  EXPECT_EQ(lib_.GetAutoScriptName("http://example.com/"), "");
}

TEST_F(LookupTest, EditsCountAtTheNextCall) {
  TScriptLibrary& lib = Library({{"old", "'a.com'"}});
  EXPECT_EQ(lib.GetAutoScriptName("http://a.com/x"), "old");

  TScripts fields = *lib.Entry(1);
  fields.Script = HeaderFile("renamed", "'b.com'");
  lib.UpdateEntry(1, fields);
  EXPECT_EQ(lib.GetAutoScriptName("http://a.com/x"), "");
  EXPECT_EQ(lib.GetAutoScriptName("http://b.com/x"), "renamed");

  const uint32_t id = lib.AddEntry();
  EXPECT_EQ(lib.GetAutoScriptName("http://b.com/x"),
            "renamed");  // an empty entry serves NowPage only
  EXPECT_EQ(lib.GetAutoScriptName("http://nowpage/"), "de_nowage");
  fields.Script = HeaderFile("longer", "'b.com/x'");
  fields.UrlMatch = {"[Match it]            b.com"};
  lib.UpdateEntry(id, fields);
  EXPECT_EQ(lib.GetAutoScriptName("http://b.com/x"), "longer");
  EXPECT_EQ(lib.FirstEntryCovering("http://b.com/"), lib.Entry(id));

  lib.ImportScriptText(HeaderFile("longest", "'b.com/x/'"));
  EXPECT_EQ(lib.GetAutoScriptName("http://b.com/x/1"), "longest");

  // What a run needs is read again after an edit too.
  TScriptRunInfo run;
  ASSERT_TRUE(lib.GetScriptByName("longer", run));
  EXPECT_EQ(kovra::ToNarrow(run.body), "\r\n\r\n\r\n  ");  // an empty body as framed
  fields.Script = HeaderFile("longer", "'b.com/x'", "result := 2;");
  lib.UpdateEntry(id, fields);
  ASSERT_TRUE(lib.GetScriptByName("longer", run));
  EXPECT_EQ(kovra::ToNarrow(run.body), "\r\n\r\n    result := 2;\r\n\r\n  ");
}

TEST_F(LookupTest, ScriptByName) {
  lib_.ImportScriptText("[Script]\r\nraw\r\n[/Script]");
  lib_.ImportScriptText(HeaderFile("shop", "'a.com'", "result := 1;"));
  lib_.ImportScriptText(HeaderFile("shop", "'b.com'", "result := 2;"));
  lib_.ImportScriptText(
      "[Script]\r\n[Header Message]Need Result = False; Result to New Page = True;[/Header Message]"
      "[Define Variant]t:string;[/Define Variant][Script Content]result := t;[/Script "
      "Content][/Script]");

  struct Case {
    std::string name;
    bool found;
    std::string declarations, body;
    bool need_result, new_page;
  };
  const Case cases[] = {
      {"shop", true, "\r\n\r\n\r\n  ", "\r\n\r\n    result := 1;\r\n\r\n  ", true, false},
      {"Shop", false, "", "", false, false},  // header names are held in lower case
      // The first entry without a header name answers to the default.
      {"de_nowage", true, "", "", true, false},
      {"", false, "", "", false, false},
      {"nobody", false, "", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptRunInfo out{u"stale", u"stale", true, true};
    EXPECT_EQ(lib_.GetScriptByName(c.name, out), c.found);
    EXPECT_EQ(kovra::ToNarrow(out.declarations), c.declarations);
    EXPECT_EQ(kovra::ToNarrow(out.body), c.body);
    EXPECT_EQ(out.need_result, c.need_result);
    EXPECT_EQ(out.result_to_new_page, c.new_page);
  }

  // Without the raw script before it, the header-less fourth entry answers.
  TScriptLibrary second(dir_.path());
  second.ImportScriptText(HeaderFile("shop", "'a.com'"));
  second.ImportScriptText(
      "[Script]\r\n[Header Message]Need Result = False; Result to New Page = True;[/Header Message]"
      "[Define Variant]t:string;[/Define Variant][Script Content]result := t;[/Script "
      "Content][/Script]");
  TScriptRunInfo out;
  ASSERT_TRUE(second.GetScriptByName("de_nowage", out));
  EXPECT_EQ(kovra::ToNarrow(out.declarations), "t:string;");
  EXPECT_EQ(kovra::ToNarrow(out.body), "result := t;");
  EXPECT_FALSE(out.need_result);
  EXPECT_TRUE(out.result_to_new_page);
}

TEST_F(LookupTest, FirstEntryCoveringFollowsLibraryAndListOrder) {
  const std::vector<std::vector<std::string>> lists = {
      {"[Exact Match]   other.com", "[Match it]            *.shop.com/*"},
      {"[Match it]            www.shop.com"},
      // The kind is not looked at, and an entry without "]" is taken whole.
      {"[Whatever]      WWW.Mixed.ORG", "   bare.net"},
      {"[Exact Match]   "},
  };
  for (const auto& list : lists) {
    TScripts e;
    e.UrlMatch = list;
    lib_.UpdateEntry(lib_.AddEntry(), e);
  }
  struct Case {
    std::string url;
    uint32_t id;
  };
  const Case cases[] = {
      {"http://www.shop.com/a", 1},
      {"http://shop.com/", 1},
      {"http://other.com", 1},
      {"http://www.mixed.org/x", 3},
      {"http://bare.net/", 3},
      {"http://none.com/", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const TScripts* e = lib_.FirstEntryCovering(c.url);
    EXPECT_EQ(e == nullptr ? 0u : e->ID, c.id);
  }
}

// Answers kept for a repeated address follow its bytes, not where they lie,
// and every change to the entries or the black list: one buffer is rewritten
// in place and asked about again between edits.
TEST_F(LookupTest, RepeatedAddressesFollowTheirBytesAndEveryChange) {
  auto add = [&](const std::string& match) {
    TScripts e;
    e.UrlMatch = {"[Match it]            " + match};
    const uint32_t id = lib_.AddEntry();
    lib_.UpdateEntry(id, e);
    return id;
  };
  const uint32_t a = add("a.test");
  const uint32_t b = add("b.test");
  std::string page = "http://a.test/" + std::string(5000, 'p');  // longer than any kept copy
  auto covering = [&] {
    const TScripts* e = lib_.FirstEntryCovering(page);
    return e == nullptr ? 0u : e->ID;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    char host;  // page becomes http://<host>.test/...
    uint32_t covering;
    bool listed;
  };
  const Step steps[] = {
      {"long address", [] {}, 'a', a, false},
      {"same buffer, other host", [&] { page.resize(20); }, 'b', b, false},
      {"back", [] {}, 'a', a, false},
      {"unknown host", [] {}, 'c', 0, false},
      {"b listed", [&] { ASSERT_TRUE(lib_.AddToBlackList("http://b.test/", nullptr)); }, 'b', b,
       true},
      {"a now covers b too",
       [&] {
         TScripts e = *lib_.Entry(a);
         e.UrlMatch.push_back("[Match it]            *.test");
         lib_.UpdateEntry(a, e);
       },
       'b', a, true},
      {"same answer asked twice", [] {}, 'b', a, true},
      {"a emptied",
       [&] {
         TScripts e = *lib_.Entry(a);
         e.UrlMatch.clear();
         lib_.UpdateEntry(a, e);
       },
       'b', b, true},
      {"c covered by a new entry", [&] { add("c.test"); }, 'c', 3, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    page[7] = step.host;
    EXPECT_EQ(covering(), step.covering);
    EXPECT_EQ(lib_.IsInBlackList(page), step.listed);
    EXPECT_EQ(covering(), step.covering);
  }
}

// ---- The lookups against a plain scan ---------------------------------------

// The header names and match patterns of every entry, read once.
struct TPlainHeaders {
  explicit TPlainHeaders(const TScriptLibrary& lib) {
    for (uint32_t id = 1; id <= static_cast<uint32_t>(lib.Count()); ++id) {
      const kovra::TScriptHeader h = kovra::ParseScriptText(kovra::ToWide(lib.Entry(id)->Script));
      names.push_back(kovra::ToNarrow(h.Name));
      patterns.emplace_back();
      for (std::u16string_view part : kovra::MatchPatterns(h.MatchUrl)) {
        patterns.back().push_back(kovra::ToNarrow(part));
      }
    }
  }
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> patterns;
};

std::string BruteAutoScriptName(const TPlainHeaders& headers, std::string_view url) {
  std::string result, best;
  for (size_t i = 0; i < headers.names.size(); ++i) {
    for (const std::string& pattern : headers.patterns[i]) {
      if (kovra::MatchUrlPattern(pattern, url) && pattern.size() > best.size()) {
        result = headers.names[i];
        best = pattern;
      }
    }
  }
  return result;
}

uint32_t BruteFirstCovering(const TScriptLibrary& lib, std::string_view url) {
  for (uint32_t id = 1; id <= static_cast<uint32_t>(lib.Count()); ++id) {
    for (const std::string& entry : lib.Entry(id)->UrlMatch) {
      if (kovra::MatchUrlPattern(kovra::EntryValue(entry), url)) return id;
    }
  }
  return 0;
}

// Asks the library and a plain ordered scan which script serves url and
// which entry covers it; they must agree. Gives the scan's answers.
struct TPlainAnswer {
  std::string name;
  uint32_t id = 0;
};
TPlainAnswer ExpectPlainScanAnswers(TScriptLibrary& lib, const TPlainHeaders& headers,
                                    const std::string& url) {
  SCOPED_TRACE(url);
  TPlainAnswer plain{BruteAutoScriptName(headers, url), BruteFirstCovering(lib, url)};
  EXPECT_EQ(lib.GetAutoScriptName(url), plain.name);
  const TScripts* e = lib.FirstEntryCovering(url);
  EXPECT_EQ(e == nullptr ? 0u : e->ID, plain.id);
  return plain;
}

class TGenerator {
 public:
  explicit TGenerator(uint32_t seed) : rng_(seed) {}

  std::string Pick(const std::vector<std::string>& options) {
    return options[rng_() % options.size()];
  }
  bool Chance(uint32_t percent) { return rng_() % 100 < percent; }

  std::string Host(bool pattern) {
    static const std::vector<std::string> labels = {"a",   "b",    "ab", "x1",
                                                    "www", "shop", "Ab", "WWW"};
    static const std::vector<std::string> tlds = {"com", "org", "net", "COM", "com.cn"};
    std::string host;
    const int count = static_cast<int>(rng_() % 3);
    for (int i = 0; i < count; ++i)
      host += (pattern && Chance(15) ? std::string("*") : Pick(labels)) + ".";
    // Addresses on a domain no pattern names keep some pages unserved.
    host += pattern && Chance(10)      ? std::string("*")
            : (!pattern && Chance(30)) ? "zz.io"
                                       : Pick(tlds);
    // Hosts that end in wildcard labels ("*.shop.*", "a.*.*"), and addresses
    // with an empty last label.
    if (pattern && host.find('*') == std::string::npos && Chance(8))
      host += Pick({".*", ".*.*", ".x*", ".*y"});
    if (!pattern && Chance(5)) host += ".";
    if (pattern && Chance(10)) host.insert(rng_() % (host.size() + 1), "*");
    if (pattern && Chance(15)) host = "*." + host;
    if (pattern && Chance(5)) host = "**" + host;
    if (Chance(10)) host += Pick({":8080", ":81"});
    return host;
  }

  std::string Path(bool pattern) {
    static const std::vector<std::string> parts = {
        "/", "/news", "/news/", "/item1.html", "/a.b.html", "\\x", "/NEWS/today", "/item"};
    std::string path;
    const int count = static_cast<int>(rng_() % 3);
    for (int i = 0; i < count; ++i) path += Pick(parts);
    if (pattern && Chance(30)) path += Pick({"*", "/*", "*.html", "**"});
    return path;
  }

  std::string Address() {
    const std::string scheme = Pick({"http://", "https://", "", "ftp://", "HTTP://"});
    if (Chance(3)) return Pick({"", "/", "://", "http://a", "*"});
    return scheme + Host(false) + Path(false);
  }

  // Patterns that match (nearly) every address are left to the test, which
  // places them where they cannot hide the others.
  std::string Pattern() {
    if (Chance(3)) return Pick({"", "/", "x1*", "http://", "a.*"});
    const std::string scheme = Chance(15) ? Pick({"http://", "ftp://"}) : "";
    return scheme + Host(true) + Path(true);
  }
  // A pattern that leaves some addresses unmatched: one that matches an
  // address on a domain no pattern names would hide the others.
  std::string SpecificPattern() {
    std::string p;
    do {
      p = Pattern();
    } while (kovra::MatchUrlPattern(p, "http://www.not.named.zz/"));
    return p;
  }

 private:
  std::mt19937 rng_;
};

TEST_F(LookupTest, LookupsAgreeWithAPlainScan) {
  TGenerator gen(1234567);
  for (int i = 0; i < 150; ++i) {
    // Header patterns, quoted or bare, one to three per script; the header
    // lower-cases them and drops their blanks.
    std::string match_url;
    const int parts = 1 + i % 3;
    for (int k = 0; k < parts; ++k) {
      if (k > 0) match_url += "+";
      const std::string p = gen.SpecificPattern();
      match_url += gen.Chance(70) ? "'" + p + "'" : p;
    }
    const uint32_t id = lib_.AddEntry();
    TScripts e;
    e.Script = HeaderFile("s" + std::to_string(id), match_url);
    // URL-match entries keep their case.
    const int entries = static_cast<int>(i % 4);
    for (int k = 0; k < entries; ++k)
      e.UrlMatch.push_back("[Match it]            " + gen.SpecificPattern());
    lib_.UpdateEntry(id, e);
  }
  // Catch-alls: the shortest header pattern and the last URL-match entry.
  TScripts last;
  last.Script = HeaderFile("fallback", "'*'+'**'+'*/*'");
  last.UrlMatch = {"[Match it]            *"};
  lib_.UpdateEntry(lib_.AddEntry(), last);

  const TPlainHeaders headers(lib_);
  int named = 0, covered = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string url = gen.Address();
    const auto [expected_name, expected_id] = ExpectPlainScanAnswers(lib_, headers, url);
    named += !expected_name.empty() && expected_name != "fallback";
    covered += expected_id != 0 && expected_id != static_cast<uint32_t>(lib_.Count());
    if (HasFailure()) break;
  }
  // The generated cases exercise both the specific scripts and the catch-alls.
  EXPECT_GT(named, 400);
  EXPECT_GT(covered, 400);
  EXPECT_GT(4000 - named, 100);
  EXPECT_GT(4000 - covered, 100);
}

// Hosts "head.*.tail" are found by their head: heads that are only the end
// of a label, tails of one and more labels, case, ports, empty labels.
TEST_F(LookupTest, OneWildcardLabelPatternsAgreeWithAPlainScan) {
  std::mt19937 rng(4242);
  auto pick = [&](const std::vector<std::string>& options) {
    return options[rng() % options.size()];
  };
  const std::vector<std::string> heads = {"a", "ab", "b.a", "WWW", "w", "x-1"};
  const std::vector<std::string> tails = {".com", ".com.cn", ".", ".COM:81", ".cn", ".a"};
  const std::vector<std::string> labels = {"a", "ab", "xab", "b", "www", "W", "", "x-1", "com"};
  for (int i = 0; i < 60; ++i) {
    const std::string p = pick(heads) + ".*" + pick(tails) + pick({"", "/", "/n*", "/x"});
    const uint32_t id = lib_.AddEntry();
    TScripts e;
    e.Script = HeaderFile("s" + std::to_string(id), "'" + p + "'");
    e.UrlMatch = {"[Match it]            " + pick(heads) + ".*" + pick(tails)};
    lib_.UpdateEntry(id, e);
  }
  const TPlainHeaders headers(lib_);
  int named = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string host;
    const int count = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < count; ++k) host += (k > 0 ? "." : "") + pick(labels);
    host += pick({"", ".com", ".com.cn", ".COM:81", ".cn", "."});
    const std::string url = pick({"http://", "", "HTTPS://"}) + host + pick({"", "/", "/n1", "/x"});
    named += !ExpectPlainScanAnswers(lib_, headers, url).name.empty();
    if (HasFailure()) break;
  }
  EXPECT_GT(named, 300);
  EXPECT_GT(3000 - named, 300);
}

// Patterns that any host can match are found by the first bytes of their
// path: case, backslashes, '*' and '/' right after the first slash, a
// scheme, and addresses with double-byte characters or without a path.
TEST_F(LookupTest, AnyHostPatternsAgreeWithAPlainScan) {
  std::mt19937 rng(8642);
  auto pick = [&](const std::vector<std::string>& options) {
    return options[rng() % options.size()];
  };
  // "\xC4" "A": a lead byte and a trail byte with the value of a letter.
  const std::vector<std::string> paths = {"/news",
                                          "/NEWS/*",
                                          "\\x",
                                          "//",
                                          "/",
                                          "/*x",
                                          "/n*",
                                          "/\xC4\xE3*",
                                          "/a/b",
                                          "/*",
                                          "\\",
                                          "/x",
                                          "/N*s",
                                          "/%41",
                                          "/\xC4"
                                          "A",
                                          "/**n",
                                          "/ne*s"};
  for (int i = 0; i < 80; ++i) {
    std::string p;
    // A pattern that matches every address would hide the others.
    do {
      p = pick({"*", "**", "http://*", "*.*", "/"}) + pick(paths) + pick({"", "*", "/*", "s"});
    } while (kovra::MatchUrlPattern(p, "http://zz.zz/qq"));
    const uint32_t id = lib_.AddEntry();
    TScripts e;
    e.Script = HeaderFile("s" + std::to_string(id), "'" + p + "'");
    e.UrlMatch = {"[Match it]            " + p};
    lib_.UpdateEntry(id, e);
  }
  const TPlainHeaders headers(lib_);
  int named = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string url = pick({"http://", "", "HTTPS://"}) +
                            pick({"a.com", "x", "\xC4\xE3.cn"}) +
                            pick({"", "/", "/news", "/NEWS/today", "\\x", "//n", "/\xC4\xE3",
                                  "/\xC4"
                                  "a",
                                  "/nes", "/a/b", "/A", "/x", "/qq"});
    named += !ExpectPlainScanAnswers(lib_, headers, url).name.empty();
    if (HasFailure()) break;
  }
  EXPECT_GT(named, 300);
  EXPECT_GT(3000 - named, 100);
}

TEST_F(LookupTest, HostsLongerThanUsualAreFound) {
  const std::string host = std::string(300, 'a') + ".example.com";
  TScriptLibrary& lib = Library({{"long", "'*." + host + "/x*'"}, {"short", "'example.com'"}});
  EXPECT_EQ(lib.GetAutoScriptName("http://www." + host + "/xy"), "long");
  EXPECT_EQ(lib.GetAutoScriptName("http://www." + host + "/y"), "short");
}

// Key lengths on either side of the 64-length words the index keeps them in.
TEST_F(LookupTest, KeysOfEveryLengthAroundAWordAreFound) {
  const size_t lengths[] = {6, 62, 63, 64, 65, 127, 128, 129};
  auto host = [](size_t n) { return std::string(n - 5, 'h') + ".test"; };
  std::vector<TNamedScript> scripts;
  for (size_t n : lengths) scripts.push_back({"n" + std::to_string(n), "'" + host(n) + "/'"});
  scripts.push_back({"one", "'*t/'"});  // a key of one byte
  TScriptLibrary& lib = Library(scripts);
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    EXPECT_EQ(lib.GetAutoScriptName("http://" + host(n) + "/"), "n" + std::to_string(n));
  }
  EXPECT_EQ(lib.GetAutoScriptName("http://" + std::string(200, 'x') + ".test/"), "one");
}

// One taken-apart address asked of several indexes, in either order, gets
// each index's own answer: what one lookup leaves with the address (the
// hashes of its host's suffixes) serves the next.
TEST(PatternIndexAddress, AskedOfSeveralIndexesInEitherOrder) {
  using kovra::TPatternIndex;
  TGenerator gen(24681357);
  // Keys of every length, keys of a host's length and short keys only.
  TPatternIndex patterns(TPatternIndex::TRank::kLongest), hosts(TPatternIndex::TRank::kFirst);
  TPatternIndex tails(TPatternIndex::TRank::kLongest);
  for (uint32_t i = 0; i < 300; ++i) {
    patterns.Add(i, 0, gen.SpecificPattern());
    hosts.Add(i, 0, i % 50 == 0 ? "www.shop.ab.x1.com.cn" : kovra::HostOf(gen.Address()));
  }
  for (const char* tail : {"*.com/", "*.io/", "b.com/", "*.cn/news"}) tails.Add(0, 0, tail);
  patterns.Finish();
  hosts.Finish();
  tails.Finish();
  for (int i = 0; i < 3000; ++i) {
    const std::string url = gen.Address();
    SCOPED_TRACE(url);
    const TPatternIndex::TRef* in_patterns = patterns.Find(url);
    const TPatternIndex::TRef* in_hosts = hosts.Find(url);
    const TPatternIndex::TRef* in_tails = tails.Find(url);
    const kovra::TIndexAddress first(url), second(url);
    EXPECT_EQ(patterns.Find(first), in_patterns);
    EXPECT_EQ(tails.Find(first), in_tails);
    EXPECT_EQ(hosts.Find(first), in_hosts);
    EXPECT_EQ(tails.Find(second), in_tails);
    EXPECT_EQ(hosts.Find(second), in_hosts);
    EXPECT_EQ(patterns.Find(second), in_patterns);
    EXPECT_EQ(hosts.Any(second), in_hosts != nullptr);
    if (HasFailure()) break;
  }
}

// The index against a plain scan of MatchUrlPattern, on the hosts whose keys
// are read at an offset (wildcard labels at the end, "head.*.tail") or fold
// case: double-byte characters, upper case, ports, trailing dots, and hosts
// on either side of the length whose hashes the address keeps in place.
TEST(PatternIndexAddress, HostKeysAgreeWithAPlainScan) {
  using kovra::TPatternIndex;
  std::mt19937 rng(97531);
  auto pick = [&](const std::vector<std::string>& options) {
    return options[rng() % options.size()];
  };
  const std::vector<std::string> labels = {"\xC4\xE3",
                                           "a\xB0",
                                           "Shop",
                                           "shop",
                                           "WWW",
                                           "x",
                                           "\xB0"
                                           "A"};
  const std::vector<std::string> ends = {".com", ".CN", ".com.cn", ".", "", ".com:8080"};
  auto host = [&](bool pattern) {
    std::string h;
    const int count = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < count; ++k) {
      if (k > 0) h += ".";
      h += pattern && rng() % 5 == 0 ? "*" : pick(labels);
    }
    // Addresses on a domain no pattern names keep some unmatched.
    return h + (!pattern && rng() % 2 == 0 ? std::string(".zz") : pick(ends));
  };
  std::vector<std::string> patterns;
  TPatternIndex index(TPatternIndex::TRank::kLongest);
  for (uint32_t i = 0; i < 200; ++i) {
    // A pattern that matches every address would hide the others.
    std::string p;
    do {
      p = host(true);
      if (rng() % 6 == 0) p += pick({".*", ".*.*"});
      if (rng() % 6 == 0) p = pick({"*.", "*"}) + p;
      p += pick({"", "/", "/x*"});
    } while (kovra::MatchUrlPattern(p, "http://zz.zz/qq") ||
             kovra::MatchUrlPattern(p, "http://x.a\xB0.zz/"));
    patterns.push_back(p);
    index.Add(i, 0, p);
  }
  index.Finish();
  int matched = 0;
  for (int i = 0; i < 3000; ++i) {
    // Long first labels put the host around 256 bytes and beyond.
    const size_t filler = std::vector<size_t>{0, 0, 0, 240, 250, 252, 260, 2000}[rng() % 8];
    const std::string url = pick({"http://", "", "HTTPS://"}) +
                            (filler > 0 ? std::string(filler, 'q') + "." : "") + host(false) +
                            pick({"", "/", "/xy", "/\xC4"});
    SCOPED_TRACE(url.substr(0, 120));
    const std::string* expected = nullptr;
    for (const std::string& p : patterns) {
      if (kovra::MatchUrlPattern(p, url) && (expected == nullptr || p.size() > expected->size()))
        expected = &p;
    }
    const TPatternIndex::TRef* found = index.Find(url);
    ASSERT_EQ(found == nullptr, expected == nullptr);
    if (found != nullptr) {
      EXPECT_EQ(index.Text(*found), *expected);
    }
    matched += expected != nullptr;
  }
  EXPECT_GT(matched, 300);
  EXPECT_GT(3000 - matched, 300);
}

TEST(BlackListLookup, AgreesWithAPlainScan) {
  // Hosts as the intercept dialog adds them and hand-written patterns of
  // every shape, with empty lines among them.
  TGenerator gen(7654321);
  std::string file;
  std::vector<std::string> entries;
  for (int i = 0; i < 400; ++i) {
    std::string e;
    do {
      e = i % 17 == 0  ? std::string()
          : i % 8 == 0 ? gen.SpecificPattern()
                       : kovra::HostOf(gen.Address());
    } while (kovra::MatchUrlPattern(e, "http://www.not.named.zz/"));
    e.erase(std::remove_if(e.begin(), e.end(), [](char c) { return c == '\r' || c == '\n'; }),
            e.end());
    entries.push_back(e);
    file += e + "\r\n";
  }
  TTempDir dir;
  kovra_test::WriteBytes(dir / "Scripts" / "BlackList.ini", file);
  TScriptLibrary lib(dir.path());
  ASSERT_EQ(lib.BlackList(), entries);

  auto plain = [&](std::string_view url) {
    return std::any_of(lib.BlackList().begin(), lib.BlackList().end(),
                       [&](const std::string& e) { return kovra::MatchUrlPattern(e, url); });
  };
  int listed = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string url = gen.Address();
    SCOPED_TRACE(url);
    const bool expected = plain(url);
    EXPECT_EQ(lib.IsInBlackList(url), expected);
    listed += expected;
    if (HasFailure()) break;
  }
  EXPECT_GT(listed, 200);
  EXPECT_GT(4000 - listed, 200);

  // An added host counts at the next call.
  EXPECT_FALSE(lib.IsInBlackList("http://fresh.example.zz/"));
  ASSERT_TRUE(lib.AddToBlackList("http://fresh.example.zz/page", nullptr));
  EXPECT_TRUE(lib.IsInBlackList("http://www.fresh.example.zz/other"));
}

}  // namespace

// A pattern that starts with a slash carries it in its host, which can then
// match on into the "//" before an address's host.
TEST_F(LookupTest, PatternsStartingWithASlashAreFound) {
  TScriptLibrary& lib = Library({{"slash", "'/x/'"}, {"any", "'*'"}});
  ASSERT_TRUE(kovra::MatchUrlPattern("/x/", "http://x/page"));
  EXPECT_EQ(lib.GetAutoScriptName("http://x/page"), "slash");
  EXPECT_EQ(lib.GetAutoScriptName("http://y/page"), "any");
}

// A slash and then only '*' in a pattern's path takes any path at all.
TEST_F(LookupTest, PathOfASlashAndStarsTakesAnyPath) {
  TScriptLibrary& lib = Library({{"slashes", "'*//'"}, {"stars", "'*//**'"}});
  for (const std::string url : {"http://a.com/x", "b.org/", "http://c.net//y"}) {
    SCOPED_TRACE(url);
    ASSERT_TRUE(kovra::MatchUrlPattern("*//", url));
    EXPECT_EQ(lib.GetAutoScriptName(url), "stars");
    EXPECT_EQ(lib.FirstEntryCovering(url), nullptr);
  }
}
