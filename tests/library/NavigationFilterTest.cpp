// The navigation filter, the rules that cover a page, the black list, the
// safe main domain, and host strings at the boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "library/HostString.h"
#include "library/NavigationFilter.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"

namespace {

namespace fs = std::filesystem;
using kovra::TFilterReason;
using kovra::TScriptLibrary;
using kovra::TScripts;
using kovra_test::HostText;
using kovra_test::ReadBytes;
using kovra_test::THostList;
using kovra_test::THostString;
using kovra_test::TTempDir;
using kovra_test::WriteBytes;
using Kind = TFilterReason::Kind;

// ---- Host strings -------------------------------------------------------------

TEST(HostString, ViewsAndNewStrings) {
  // A null pointer is accepted and reads as empty text rather than being dereferenced.
  EXPECT_EQ(kovra::HostView(nullptr), "");
  const THostString text(std::string("a\0b", 3));
  // THostString is built from a std::string with an embedded NUL, so three bytes are expected back
  // even though a C string would stop at one.
  EXPECT_EQ(kovra::HostView(text.get()), std::string("a\0b", 3));  // the length counts, not the NUL
  // A negative length reads as the empty text.
  const char block[] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFE', '\xFF', '\xFF', '\xFF', 'x', '\0'};
  // block + 8 points at the 'x', which has its own NUL after it, yet the view is empty; HostView
  // therefore goes by the length stored ahead of the text, not by the terminator.
  EXPECT_EQ(kovra::HostView(block + 8), "");

  // An empty text allocates nothing and gives a null pointer, so callers that pass its result on
  // must accept null.
  EXPECT_EQ(kovra::NewHostString(""), nullptr);
  // The embedded NUL survives the copy, and the string must be released with KovraFreeHostString,
  // as done two lines below.
  char* s = kovra::NewHostString(std::string("x\0y", 3));
  EXPECT_EQ(HostText(s), std::string("x\0y", 3));
  KovraFreeHostString(s);
}

// ---- isInFilters --------------------------------------------------------------

// The ask step as a test sees it: every question recorded, a fixed answer.
class TRecordingAsker final : public kovra::TAskUser {
 public:
  // The answer is fixed per asker, so a test picks the outcome of the ask step in advance and
  // checks that IsInFilters passes it through unchanged.
  explicit TRecordingAsker(int32_t answer) : answer_(answer) {}
  // Besides recording the question, it writes Asked = -1 and ScriptId = 99 into the record; TCheck
  // presets these to 0 and 7, so a test can tell from the record alone whether the ask step ran.
  int32_t AskUser(std::string_view url, TFilterCheck& rec) override {
    asked.emplace_back(url);
    records.push_back(&rec);
    rec.Asked = -1;
    rec.ScriptId = 99;
    return answer_;
  }
  std::vector<std::string> asked;
  std::vector<TFilterCheck*> records;

 private:
  int32_t answer_;
};

// found defaults to -1, the value under which the record's rules are consulted; null_lists
// replaces both list pointers with null instead of pointing at empty lists.
struct TRules {
  int32_t found = -1;
  std::string ex_url;
  std::vector<std::string> allow, filter;
  bool null_lists = false;
};

// A check record built from host strings and counted lists.
class TCheck {
 public:
  // The record points into parent_, ex_url_, allow_ and filter_, so it is only valid while this
  // TCheck lives; empty parent or ExUrl texts become null pointers, not empty host strings.
  TCheck(const std::string& parent, const TRules& rules)
      : parent_(parent), ex_url_(rules.ex_url), allow_(rules.allow), filter_(rules.filter) {
    rec_.Found = rules.found;
    rec_.Asked = 0;
    // A fill value the engine has no reason to touch; only the fields named in the tests are
    // checked afterwards.
    rec_.Reserved2 = 0x5A5A;
    rec_.ParentUrl = parent.empty() ? nullptr : parent_.get();
    rec_.ExUrl = rules.ex_url.empty() ? nullptr : ex_url_.get();
    rec_.Allow = rules.null_lists ? nullptr : allow_.get();
    rec_.Filter = rules.null_lists ? nullptr : filter_.get();
    rec_.ScriptId = 7;
  }
  TFilterCheck& rec() { return rec_; }

 private:
  THostString parent_, ex_url_;
  THostList allow_, filter_;
  TFilterCheck rec_{};
};

// The table walks the order in which IsInFilters decides: a parent or target that is not a real
// navigation gives 0 first, then the ExUrl keyword, then allow patterns before filter patterns,
// and only when nothing decides and the sites differ is the user asked.
TEST(IsInFilters, DecidesByRulesThenAsks) {
  const std::string parent = "http://www.site.com/page.html";
  // Lists are given allow first, then filter, so all_allow has an empty allow list and a filter
  // list of "*"; the ExUrl keyword still wins over that filter entry.
  const TRules all_allow{-1, "All Allow", {}, {"*"}};
  const TRules all_filter{-1, "All Filter", {"*"}, {}};
  const TRules lists{
      -1, "Default", {"*.good.com", "both.com"}, {"*.bad.com", "both.com", "site.com/ads*"}};
  const TRules none{0, "All Filter", {}, {"*"}};
  // Case, surrounding spaces and the tab inside are ignored when the keyword is compared, so this
  // still reads as All Allow.
  const TRules spelled{-1, " ALL\tallow ", {}, {"*"}};
  const TRules no_ex_url{-1, "", {}, {"*.bad.com"}};
  // A Found of 1 is handled like -1: with an allfilter ExUrl and no patterns the "Found non-zero
  // other than -1" case filters an other-site target.
  const TRules found_one{1, "allfilter", {}, {}};
  struct Case {
    const char* label;
    std::string parent, url;
    TRules rules;
    int32_t ask;
    int32_t expected;
    Kind kind;
    bool asked;
  };
  const Case cases[] = {
      {"blank parent", "", "http://x.com/", all_filter, 1, 0, Kind::kNotANavigation, false},
      {"parent about:blank", "About:Blank", "http://x.com/", all_filter, 1, 0,
       Kind::kNotANavigation, false},
      {"parent begins with a space", " http://a.com", "http://x.com/", all_filter, 1, 0,
       Kind::kNotANavigation, false},
      {"empty target", parent, "", all_filter, 1, 0, Kind::kNotANavigation, false},
      {"target about:blank", parent, "ABOUT:BLANK", all_filter, 1, 0, Kind::kNotANavigation, false},
      {"javascript: in capitals", parent, "JavaScript:window.open('http://x.com')", all_filter, 1,
       0, Kind::kNotANavigation, false},
      {"All Allow", parent, "http://x.com/", all_allow, 1, 0, Kind::kAllAllow, false},
      {"all allow, other spelling", parent, "http://x.com/", spelled, 1, 0, Kind::kAllAllow, false},
      {"All Filter, other site", parent, "http://x.com/", all_filter, 1, -1, Kind::kAllFilter,
       false},
      {"All Filter, same site", parent, "http://img.site.com/a.png", all_filter, 1, 0,
       Kind::kSameSiteExUrl, false},
      {"allow pattern", parent, "http://www.good.com/", lists, 1, 0, Kind::kAllowPattern, false},
      {"filter pattern", parent, "http://ads.bad.com/", lists, 1, -1, Kind::kFilterPattern, false},
      {"filter pattern on the same site", parent, "http://site.com/ads/1", lists, 1, -1,
       Kind::kFilterPattern, false},
      {"allow beats filter", parent, "http://both.com/", lists, 1, 0, Kind::kAllowPattern, false},
      {"Default, no pattern, other site: asked", parent, "http://x.com/", lists, 1, -1,
       Kind::kAsked, true},
      {"Default, no pattern, ask 0", parent, "http://x.com/", lists, 0, 0, Kind::kNoRule, false},
      {"Default, no pattern, same site", parent, "http://m.site.com/", lists, 1, 0, Kind::kNoRule,
       false},
      {"empty ExUrl goes to the lists", parent, "http://ads.bad.com/", no_ex_url, 0, -1,
       Kind::kFilterPattern, false},
      {"null lists", parent, "http://x.com/", {-1, "", {}, {}, true}, 0, 0, Kind::kNoRule, false},
      {"Found 0 ignores the rules, ask 0", parent, "http://x.com/", none, 0, 0, Kind::kNoRule,
       false},
      {"Found 0, same site", parent, "http://other.site.com/", none, 1, 0, Kind::kNoRule, false},
      {"Found 0, other site: asked", parent, "http://x.com/", none, 1, -1, Kind::kAsked, true},
      {"Found non-zero other than -1", parent, "http://x.com/", found_one, 0, -1, Kind::kAllFilter,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TCheck check(c.parent, c.rules);
    // Every asker answers -1, so each case marked as asked expects -1 as its result.
    TRecordingAsker asker(-1);
    TFilterReason reason;
    EXPECT_EQ(kovra::IsInFilters(c.url, check.rec(), c.ask, asker, &reason), c.expected);
    EXPECT_EQ(reason.kind, c.kind);
    // When the ask step runs, it is asked exactly once, with the target URL and the very record
    // passed in, not a copy.
    if (c.asked) {
      EXPECT_EQ(asker.asked, std::vector<std::string>{c.url});
      ASSERT_EQ(asker.records.size(), 1u);
      EXPECT_EQ(asker.records[0], &check.rec());
    } else {
      EXPECT_TRUE(asker.asked.empty());
      // Without a question the record keeps the values TCheck put there, proving IsInFilters
      // itself writes neither field on these paths.
      EXPECT_EQ(check.rec().Asked, 0);
      EXPECT_EQ(check.rec().ScriptId, 7u);
    }
  }
}

TEST(IsInFilters, TheAskStepAnswers) {
  for (const int32_t answer : {0, -1}) {
    SCOPED_TRACE(answer);
    // Found 0 with no ExUrl and no lists, between a.com and b.com, leaves the ask step as the only
    // way to decide.
    TCheck check("http://a.com/", TRules{0, "", {}, {}});
    TRecordingAsker asker(answer);
    // An ask flag of 5 behaves like 1: any non-zero value allows the question.
    EXPECT_EQ(kovra::IsInFilters("http://b.com/", check.rec(), 5, asker), answer);
    EXPECT_EQ(check.rec().Asked, -1);
    EXPECT_EQ(check.rec().ScriptId, 99u);
  }
  // Without a dialog the ask step filters.
  TCheck check("http://a.com/", TRules{0, "", {}, {}});
  kovra::TNoAskUser no_dialog;
  // TNoAskUser filters the navigation, and the record still ends with Asked set to -1 as after a
  // real question.
  EXPECT_EQ(kovra::IsInFilters("http://b.com/", check.rec(), 1, no_dialog), -1);
  EXPECT_EQ(check.rec().Asked, -1);
}

// ---- GetFiltersFromParentUrl ----------------------------------------------------

// A prompt that records notices.
class TRecordingPrompt final : public kovra::TPrompt {
 public:
  // No yes/no/cancel dialog is expected from GetFiltersFromParentUrl; only notices are recorded,
  // as caption|message, so a test can assert that none appeared.
  int32_t AskYesNoCancel(std::u16string_view, std::u16string_view) override { return kNotShown; }
  void ShowNotice(std::u16string_view caption, std::u16string_view message) override {
    notices.push_back(kovra::ToNarrow(caption) + "|" + kovra::ToNarrow(message));
  }
  std::vector<std::string> notices;
};

// Its address, not its text, marks a slot the engine left alone; it is a non-const array because
// the record's fields are char*.
char kUntouched[] = "untouched";

// A record whose every field shows whether the engine wrote it; the strings
// the engine writes are released with it.
class TParentRecord {
 public:
  explicit TParentRecord(const std::string& parent) : parent_(parent) {
    // Every byte starts as 0x5A so that any scalar field the engine writes shows up in the byte
    // comparison of Untouched.
    std::memset(&rec_, 0x5A, sizeof rec_);
    rec_.ParentUrl = parent.empty() ? nullptr : parent_.get();
    rec_.ExUrl = kUntouched;
    for (char*& s : rec_.Allow) s = kUntouched;
    for (char*& s : rec_.Filter) s = kUntouched;
    // The snapshot is taken after the pointer fields are set, so Untouched compares against the
    // prepared state, not the raw fill.
    std::memcpy(&before_, &rec_, sizeof rec_);
  }
  // The engine hands over newly allocated host strings; only fields it replaced are freed, and the
  // kUntouched sentinel is skipped by Release.
  ~TParentRecord() {
    Release(rec_.ExUrl);
    for (char* s : rec_.Allow) Release(s);
    for (char* s : rec_.Filter) Release(s);
  }
  // Copies are deleted because two records would free the same strings, and rec_ points into this
  // object's parent_.
  TParentRecord(const TParentRecord&) = delete;
  TParentRecord& operator=(const TParentRecord&) = delete;

  TParentFilters& rec() { return rec_; }
  bool Untouched() const { return std::memcmp(&before_, &rec_, sizeof rec_) == 0; }
  // The entries written, up to the first untouched one.
  static std::vector<std::string> Written(char* const* list) {
    std::vector<std::string> out;
    // Reads at most 255 slots and stops at the first one still holding kUntouched, so the result
    // is the engine's entries in the order written.
    for (int i = 0; i < 255 && list[i] != kUntouched; ++i) out.push_back(HostText(list[i]));
    return out;
  }

 private:
  static void Release(char* s) {
    if (s != kUntouched) KovraFreeHostString(s);
  }
  THostString parent_;
  TParentFilters rec_;
  TParentFilters before_;
};

class ParentFiltersTest : public testing::Test {
 protected:
  uint32_t Add(const std::vector<std::string>& url_match, const std::vector<std::string>& nav,
               const std::string& script = "[Script]\r\n\r\n  [Header Message]\r\n") {
    const uint32_t id = lib_.AddEntry();
    TScripts e;
    e.UrlMatch = url_match;
    e.Navigate2Set = nav;
    e.Script = script;
    lib_.UpdateEntry(id, e);
    return id;
  }
  // dir_ is declared before lib_, so the temporary folder exists before the library is built on
  // its path.
  void Fill(TParentRecord& record) { kovra::GetFiltersFromParentUrl(lib_, prompt_, record.rec()); }

  TTempDir dir_;
  TScriptLibrary lib_{dir_.path()};
  TRecordingPrompt prompt_;
};

TEST_F(ParentFiltersTest, CopiesTheRulesOfTheFirstCoveringScript) {
  // Does not match the parent, so its rules must not leak into the record.
  Add({"[Exact Match]   other.com"}, {"[Allow]   never.com"});
  const uint32_t id =
      Add({"[Exact Match]   nothing.org", "[Match it]            *.shop.com/*"},
          {"[ExUrl]   All Filter", "[Allow]   pay .com\t", "[Filter]    ads.*.com",
           "[allow]   wrong.case", "[Exact Match]   not.a.rule",
           std::string("[Filter]    tr\0ack.net", 22), "no bracket", "[Allow]   after.com"});
  Add({"[Match it]            www.shop.com"}, {"[Allow]   second.com"});

  TParentRecord record("http://www.shop.com/cart");
  Fill(record);
  const TParentFilters& r = record.rec();
  EXPECT_EQ(r.Found, -1);
  EXPECT_EQ(r.ScriptId, id);
  // The keyword is stored lowered and without spaces: "All Filter" becomes "allfilter".
  EXPECT_EQ(HostText(r.ExUrl), "allfilter");
  // Spaces and tabs inside a value are dropped ("pay .com\t" gives "pay.com"); the lower-case
  // [allow] tag and the [Exact Match] line are skipped, and nothing after the line without a
  // bracket is copied, so after.com is missing.
  EXPECT_EQ(TParentRecord::Written(r.Allow), std::vector<std::string>{"pay.com"});
  // The embedded NUL is dropped from the filter value, giving track.net.
  EXPECT_EQ(TParentRecord::Written(r.Filter), (std::vector<std::string>{"ads.*.com", "track.net"}));
  EXPECT_EQ(r.Reserved1, 0x5A5A5A5A);
  // These fields keep the 0x5A fill, so the engine writes neither of them for a header-form
  // script.
  EXPECT_EQ(r.HasRawScript, 0x5A5A5A5A);  // header form
  EXPECT_TRUE(prompt_.notices.empty());
}

TEST_F(ParentFiltersTest, LaterExUrlReplacesTheEarlier) {
  // The host receives only the last value; the replaced one must not be lost
  // memory (the sanitizer build checks).
  Add({"[Match it]            shop.com"},
      {"[ExUrl]   Default", "[ExUrl]   All Allow", "[ExUrl]   All  Filter"});
  TParentRecord record("http://shop.com/");
  Fill(record);
  // The third ExUrl line wins, and the double space inside "All  Filter" is dropped as well.
  EXPECT_EQ(HostText(record.rec().ExUrl), "allfilter");
}

TEST_F(ParentFiltersTest, FillsAtMost254EntriesPerList) {
  std::vector<std::string> nav;
  // Allow and filter lines alternate, so each list is filled and capped on its own count.
  for (int i = 1; i <= 300; ++i) {
    nav.push_back("[Allow]   a" + std::to_string(i) + ".com");
    nav.push_back("[Filter]    f" + std::to_string(i) + ".com");
  }
  Add({"[Match it]            big.com"}, nav);
  TParentRecord record("http://big.com/");
  Fill(record);
  const std::vector<std::string> allow = TParentRecord::Written(record.rec().Allow);
  const std::vector<std::string> filter = TParentRecord::Written(record.rec().Filter);
  // From 300 entries per kind only the first 254 are copied, in order, and slot 254 of each list
  // stays untouched.
  ASSERT_EQ(allow.size(), 254u);
  ASSERT_EQ(filter.size(), 254u);
  EXPECT_EQ(allow.front(), "a1.com");
  EXPECT_EQ(allow.back(), "a254.com");
  EXPECT_EQ(filter.back(), "f254.com");
  EXPECT_EQ(record.rec().Allow[254], kUntouched);
  EXPECT_EQ(record.rec().Filter[254], kUntouched);
}

TEST_F(ParentFiltersTest, LeavesTheRecordWhenNothingCovers) {
  Add({"[Match it]            shop.com"}, {"[ExUrl]   All Filter"});
  for (const std::string parent :
       {"http://other.com/", "", "about:blank", "javascript:void(0)", " http://shop.com/"}) {
    SCOPED_TRACE(parent);
    TParentRecord record(parent);
    Fill(record);
    EXPECT_TRUE(record.Untouched());
  }
  // A covering script without rules still marks the record.
  TParentRecord record("http://shop.com/");
  // The record is built before this update, but only the entry at fill time matters; this entry
  // has match patterns and a raw script but no navigation rules.
  lib_.UpdateEntry(
      1, TScripts{0, "", {"[Match it]            shop.com"}, {}, "[Script]\r\nresult := 1;"});
  Fill(record);
  EXPECT_EQ(record.rec().Found, -1);
  EXPECT_EQ(record.rec().ScriptId, 1u);
  // Found and ScriptId are written, while ExUrl is untouched because no ExUrl line exists;
  // HasRawScript becomes -1 because the script has code after its marker.
  EXPECT_EQ(record.rec().ExUrl, kUntouched);
  EXPECT_EQ(record.rec().HasRawScript, -1);
}

TEST_F(ParentFiltersTest, AnEditCountsAtTheNextCall) {
  // The rules are read once per change of the entry: an edit in the manager
  // window must show in the next record.
  const uint32_t id = Add({"[Match it]            shop.com"}, {"[Allow]   old.com"});
  TParentRecord first("http://shop.com/");
  Fill(first);
  EXPECT_EQ(TParentRecord::Written(first.rec().Allow), std::vector<std::string>{"old.com"});

  // The edit replaces the allow rule with an ExUrl and a filter rule, so the second record must
  // show the new lists and nothing of old.com.
  lib_.UpdateEntry(id, TScripts{0,
                                "",
                                {"[Match it]            shop.com"},
                                {"[ExUrl]   All Allow", "[Filter]    new.com"},
                                "[Script]\r\nresult := 1;"});
  TParentRecord second("http://shop.com/");
  Fill(second);
  EXPECT_EQ(HostText(second.rec().ExUrl), "allallow");
  EXPECT_EQ(second.rec().Allow[0], kUntouched);
  EXPECT_EQ(TParentRecord::Written(second.rec().Filter), std::vector<std::string>{"new.com"});
  EXPECT_EQ(second.rec().HasRawScript, -1);
}

// isInFilters through the library's prepared rule index gives the answer and
// the reason of the record's patterns tried in order: for records as handed
// out, records a host changed, records of another script, and records kept
// across an edit of their script.
TEST_F(ParentFiltersTest, PreparedRulesAnswerAsTheRecordsPatternsInOrder) {
  // A fixed seed makes the random rules and targets the same on every run, so a failure can be
  // repeated.
  std::mt19937 rng(97531);
  // The patterns mix wildcards, case, backslashes, double slashes and non-ASCII bytes, so the
  // prepared index is compared with plain pattern order on awkward input too.
  const std::vector<std::string> pool = {
      "*.a.com", "a.com",    "*.b.*",       "www.*.com",  "*",        "*/ads*",
      "*/Ads/*", "x*.b.org", "b.org/x*",    "*.c.net/p*", "/x",       "*\\x",
      "*//*",    "*/*",      "http://*",    "A.COM/ADS",  "*.ab.com", "b.com",
      "c*.net",  "*.com.cn", "\xC4\xE3.cn", "*/\xC4*",    "*/a*",     "*/b*"};
  const std::vector<std::string> hosts = {"a.com",    "www.a.com",   "ab.com",    "x.b.org",
                                          "b.org",    "B.COM",       "c.net",     "cc.net",
                                          "s.com.cn", "\xC4\xE3.cn", "www.zz.com"};
  const std::vector<std::string> paths = {"",    "/",  "/ads/1", "/Ads/",     "/p/q",
                                          "\\x", "//", "/x",     "/\xC4\xE3", "/b"};
  auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  // Targets come with a lower-case, an upper-case or no scheme.
  auto target = [&] { return pick({"http://", "HTTPS://", ""}) + pick(hosts) + pick(paths); };
  auto rules = [&](const std::string& ex_url) {
    std::vector<std::string> nav = {"[ExUrl]   " + ex_url};
    // Each script gets 0 to 13 random rules after a Default ExUrl, so some scripts may have empty
    // lists; the count check after the loop guards against that.
    for (int k = static_cast<int>(rng() % 14); k > 0; --k)
      nav.push_back(rng() % 2 ? "[Allow]   " + pick(pool) : "[Filter]    " + pick(pool));
    return nav;
  };
  constexpr int kScripts = 12;
  for (int i = 1; i <= kScripts; ++i)
    Add({"[Match it]            s" + std::to_string(i) + ".test"}, rules("Default"));

  // A record as the host holds it, from lists of texts.
  auto check_all = [&](const std::string& parent, uint32_t script_id,
                       const std::vector<std::string>& allow,
                       const std::vector<std::string>& filter) {
    TCheck prepared(parent, TRules{-1, "", allow, filter});
    // Two identical records are used because the ask step writes into the record it is given; the
    // copy feeds the reference call without the library, the other the call that may use the
    // prepared index.
    TCheck copy(parent, TRules{-1, "", allow, filter});
    prepared.rec().ScriptId = script_id;
    kovra::TNoAskUser asker;
    for (int t = 0; t < 60; ++t) {
      const std::string url = target();
      SCOPED_TRACE(url);
      TFilterReason want, got;
      // With TNoAskUser, any target of another site that no pattern decides is asked and filtered,
      // so both calls return -1 there and the comparison still covers the reason.
      const int32_t expected = kovra::IsInFilters(url, copy.rec(), 1, asker, &want);
      EXPECT_EQ(kovra::IsInFilters(lib_, url, prepared.rec(), 1, asker, &got), expected);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.pattern, want.pattern);
      // Stops at the first mismatch so one bad record does not flood the output with sixty traces.
      if (HasFailure()) return;
    }
  };
  int decided = 0;
  for (uint32_t id = 1; id <= kScripts; ++id) {
    const std::string parent = "http://s" + std::to_string(id) + ".test/";
    TParentRecord record(parent);
    Fill(record);
    ASSERT_EQ(record.rec().ScriptId, id);
    // After a fill the library must hold a prepared rule set with decisions for that script ID.
    const kovra::TNavigationRules* prepared = lib_.NavigationRules(id);
    ASSERT_NE(prepared, nullptr);
    ASSERT_NE(prepared->decisions, nullptr);
    std::vector<std::string> allow = TParentRecord::Written(record.rec().Allow);
    std::vector<std::string> filter = TParentRecord::Written(record.rec().Filter);
    decided += !allow.empty() || !filter.empty();
    SCOPED_TRACE(id);
    check_all(parent, id, allow, filter);                 // as handed out
    // Another script's ID, swapped lists, reordered entries, a changed last character of the same
    // length and a dropped entry all make the record differ from what was prepared; each must
    // still answer by the record's own patterns.
    check_all(parent, id % kScripts + 1, allow, filter);  // another script's ID
    check_all(parent, id, filter, allow);                 // lists swapped
    if (allow.size() >= 2) {
      std::swap(allow.front(), allow.back());  // same texts, other order
      check_all(parent, id, allow, filter);
    }
    if (!filter.empty()) {
      filter.back().back() = filter.back().back() == 'm' ? 'x' : 'm';  // same length
      check_all(parent, id, allow, filter);
      filter.pop_back();
      check_all(parent, id, allow, filter);
    }
  }
  // More than half of the twelve scripts must have drawn a pattern, or most comparisons would only
  // exercise the fallback to asking.
  EXPECT_GT(decided, kScripts / 2);

  // A record kept across an edit of its script answers by its own patterns.
  TParentRecord old_record("http://s1.test/");
  Fill(old_record);
  const std::vector<std::string> old_allow = TParentRecord::Written(old_record.rec().Allow);
  const std::vector<std::string> old_filter = TParentRecord::Written(old_record.rec().Filter);
  // The edit changes script 1's rules after old_record was filled; the old record must keep its
  // old answers, and a record holding the new lists must give the new ones.
  lib_.UpdateEntry(
      1, TScripts{
             0, "", {"[Match it]            s1.test"}, {"[Filter]    *", "[Allow]   *.a.com"}, ""});
  check_all("http://s1.test/", 1, old_allow, old_filter);
  check_all("http://s1.test/", 1, {"*.a.com"}, {"*"});
}

TEST(HasRawScriptText, LooksRightAfterTheScriptMarker) {
  struct Case {
    std::string text;
    bool raw;
  };
  // Raw means real code follows the marker; the marker may be any case, with spaces inside and
  // whitespace or line ends before it, but any other text before it, a broken marker, nothing
  // after it, or a header section after it gives false.
  const Case cases[] = {
      {"[Script]\r\n\r\n  [Header Message]\r\n", false},
      {"[Script]\r\nresult := url;\r\n[/Script]\r\n", true},
      {" \t\r\n[ S c r i p t ]\r\n x\r\n", true},
      {"[SCRIPT]xy", true},
      {"[Script]x", false},  // the last character is never looked at
      {"[Script]\r\n", false},
      {"[Script]", false},
      {"", false},
      {"x[Script]\r\nabc", false},
      {"[Name]\r\n[Script]\r\nabc", false},
      {"[Script\r\nabc", false},
      {"[Scr]ipt]\r\nabc", false},
      {"\r\n\r\n\r\n\r\n\r\n\r\n[Script]\r\nabc\r\n",
       true},  // as a saved file's script section begins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kovra::HasRawScriptText(c.text), c.raw);
  }
}

// ---- The black list -------------------------------------------------------------

TEST(BlackList, LoadsTheFileAndMatchesPatterns) {
  TTempDir dir;
  // Lines end in CRLF or LF, an empty line is kept as an empty entry, and a last line without a
  // line end is still read.
  WriteBytes(dir / "Scripts" / "BlackList.ini",
             "ads.com\r\n\r\n*.track.org\nhttp://pop.net/x\r\nlast.io");
  const TScriptLibrary lib(dir.path());
  EXPECT_EQ(lib.BlackList(), (std::vector<std::string>{"ads.com", "", "*.track.org",
                                                       "http://pop.net/x", "last.io"}));
  struct Case {
    std::string url;
    bool listed;
  };
  // Matching ignores case, an entry matches its subdomains ("*.track.org" also covers track.org
  // itself), and an entry with a path matches as a prefix: pop.net/x covers /x/1 but not /y.
  const Case cases[] = {
      {"http://www.ADS.com/banner", true}, {"http://track.org/", true},
      {"http://a.b.track.org/p", true},    {"http://pop.net/x/1", true},
      {"http://pop.net/y", false},         {"http://last.io", true},
      {"http://ads.com:8080/", false},  // a port is part of the host
      {"http://example.com/", false},      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(lib.IsInBlackList(c.url), c.listed);
  }

  // An empty list, and a list of one empty line, match nothing.
  TTempDir empty_dir;
  // A missing list file loads as an empty list without error.
  EXPECT_FALSE(TScriptLibrary(empty_dir.path()).IsInBlackList("http://ads.com/"));
  WriteBytes(empty_dir / "Scripts" / "BlackList.ini", "\r\n");
  const TScriptLibrary blank(empty_dir.path());
  EXPECT_EQ(blank.BlackList(), std::vector<std::string>{""});
  EXPECT_FALSE(blank.IsInBlackList("http://ads.com/"));
}

TEST(BlackList, AddAppendsTheHostToMemoryAndFile) {
  TTempDir dir;
  TScriptLibrary lib(dir.path());  // no Scripts folder yet
  std::string error = "untouched";
  // The host is cut from the URL, keeping its case but dropping scheme, port, path and query; on
  // success the error text is left as it was, and a null error pointer is accepted.
  EXPECT_TRUE(lib.AddToBlackList("http://Pop.Example.com:8080/x?y", &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_TRUE(lib.AddToBlackList("http://Pop.Example.com/other", nullptr));  // no duplicate check
  // A backslash ends the host just as a slash does.
  EXPECT_TRUE(lib.AddToBlackList("www.plain.net\\path", nullptr));
  EXPECT_EQ(lib.BlackList(),
            (std::vector<std::string>{"Pop.Example.com", "Pop.Example.com", "www.plain.net"}));
  // The Scripts folder and the file are created on the first add, and each entry is written with
  // CRLF.
  EXPECT_EQ(ReadBytes(dir / "Scripts" / "BlackList.ini"),
            "Pop.Example.com\r\nPop.Example.com\r\nwww.plain.net\r\n");
  EXPECT_TRUE(lib.IsInBlackList("http://pop.example.com/any"));
  EXPECT_FALSE(lib.IsInBlackList("http://example.com/"));

  // The next load sees them.
  EXPECT_EQ(TScriptLibrary(dir.path()).BlackList(), lib.BlackList());
}

TEST(BlackList, AddKeepsHandWrittenLastLine) {
  // A hand-written file whose last line has no line end: the new host must
  // not run into that line.
  TTempDir dir;
  // The last line has no line end, so the add must begin with one or the two hosts would join into
  // one line.
  WriteBytes(dir / "Scripts" / "BlackList.ini", "ads.com\r\ntrack.org");
  TScriptLibrary lib(dir.path());
  EXPECT_TRUE(lib.AddToBlackList("http://pop.net/", nullptr));
  EXPECT_EQ(TScriptLibrary(dir.path()).BlackList(),
            (std::vector<std::string>{"ads.com", "track.org", "pop.net"}));
}

TEST(BlackList, AddKeepsTheEntryInMemoryWhenTheFileCannotBeWritten) {
  TTempDir dir;
  // A file named Scripts stands where the folder should be, so the list file cannot be created.
  WriteBytes(dir / "Scripts", "a file where the folder should be");
  TScriptLibrary lib(dir.path());
  std::string error;
  EXPECT_FALSE(lib.AddToBlackList("http://pop.net/", &error));
  // The message names the full path of the list file and the system's reason for the failure.
  EXPECT_EQ(error,
            "cannot write " + (dir / "Scripts" / "BlackList.ini").string() + ": Not a directory");
  // The failed write still leaves the host in memory, so matching uses it for the rest of the
  // session.
  EXPECT_EQ(lib.BlackList(), std::vector<std::string>{"pop.net"});
  EXPECT_TRUE(lib.IsInBlackList("http://pop.net/x"));
}

TEST(BlackList, UnreadableListDoesNotStopTheLoad) {
  TTempDir dir;
  // A folder at the list file's path makes the list unreadable; the constructor must not throw and
  // must still load the scripts beside it.
  fs::create_directories(dir / "Scripts" / "BlackList.ini");  // a folder where the file should be
  WriteBytes(dir / "Scripts" / "a.ks", "[Name]\r\nalpha\r\n");
  std::unique_ptr<TScriptLibrary> lib;
  ASSERT_NO_THROW(lib = std::make_unique<TScriptLibrary>(dir.path()));
  EXPECT_TRUE(lib->BlackList().empty());
  ASSERT_EQ(lib->Count(), 1);
  EXPECT_EQ(lib->Entry(1)->Name, "alpha");
}

// ---- SafeDeDomain -----------------------------------------------------------------

TEST(SafeDeDomain, MainDomainOrError) {
  struct Case {
    std::string url, domain;
  };
  // Blank input gives "error"; otherwise the host is trimmed and lowered, its port and subdomains
  // are dropped, a two-part ending such as com.cn keeps one more label, and a single-label host
  // comes back as is.
  const Case cases[] = {
      {"", "error"},
      {"   ", "error"},
      {"http://www.example.com/x", "example.com"},
      {" HTTP://WWW.EXAMPLE.COM/ ", "example.com"},
      {"http://news.shop.com.cn:8080/", "shop.com.cn"},
      {"http://localhost/", "localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_STREQ(kovra::SafeDeDomain(c.url), c.domain.c_str());
  }
  // Equal domains share one text; the text stays valid.
  const char* a = kovra::SafeDeDomain("http://a.example.org/1");
  const char* b = kovra::SafeDeDomain("http://b.example.org/2");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, kovra::SafeDeDomain("http://example.net/"));
  EXPECT_STREQ(a, "example.org");
}

}  // namespace
