/*
 * Turns a script entry's [ExUrl], [Allow] and [Filter] lines into rules, prepares them as a
 * pattern index plus ready-made host-string blocks, copies them into the host's record, and
 * decides single jumps. A decision goes in a fixed order: non-navigations are allowed, then an
 * [ExUrl] all-allow or all-filter value, then the allow patterns before the filter patterns, then
 * the ask step for a cross-site jump. The library overload looks patterns up in the prepared index
 * only while the record's lists still equal the prepared ones byte for byte; otherwise it scans
 * the lists. PrepareRules must run on a rule set before its index or blocks are read.
 */
#include "library/NavigationFilter.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "library/HostString.h"
#include "library/PatternIndex.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "textlib/UrlRoutines.h"

namespace kovra {
namespace {

bool IsBlank(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

std::string LowerBytes(std::string_view s) {
  return FoldAsciiCopy(s);
}

std::string RemoveBlanksAndNul(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (!IsBlank(c) && c != '\0') out += c;
  }
  return out;
}

// True when the text, without its blanks and NULs and ASCII lower-cased,
// equals `lower` (checked without building that text: this runs for every
// navigation).
bool CleanedEquals(std::string_view text, std::string_view lower) {
  // k counts the bytes of `lower` matched so far. For example, "All Allow" keeps "allallow" and
  // equals it.
  size_t k = 0;
  for (char c : text) {
    if (IsBlank(c) || c == '\0') continue;
    // A kept byte past the end of `lower` means the text is longer, so it cannot be equal.
    if (k == lower.size() || FoldAscii(c) != lower[k]) return false;
    ++k;
  }
  return k == lower.size();
}

// The elements of a counted list: pointer to the first, int32 count before it.
std::string_view ListItem(const char* const* list, int32_t i) {
  return HostView(list[i]);
}

int32_t ListCount(const char* const* list) {
  if (list == nullptr) return 0;
  int32_t count = 0;
  // The count sits in the 4 bytes before the first element pointer; a negative count reads as an
  // empty list.
  std::memcpy(&count, reinterpret_cast<const char*>(list) - 4, sizeof count);
  return count < 0 ? 0 : count;
}

// Entries 1 to 254 of a record's 255 are written.
constexpr size_t kRecordListSize = 254;

// True when the first n bytes of a and b agree; eight at a time, as a
// record's lists are compared on every jump.
bool SameBytes(const char* a, const char* b, size_t n) {
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  uint64_t wa, wb;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    std::memcpy(&wa, a + i, 8);
    std::memcpy(&wb, b + i, 8);
    if (wa != wb) return false;
  }
  // The last word overlaps the loop's words so that a tail shorter than 8 is covered. With n = 13,
  // the loop compares bytes 0 to 7 and this compares bytes 5 to 12.
  std::memcpy(&wa, a + n - 8, 8);
  std::memcpy(&wb, b + n - 8, 8);
  return wa == wb;
}

// True when the counted list holds exactly the first kRecordListSize of the
// patterns, byte for byte (an empty pattern is handed out as null).
bool ListCarries(const char* const* list, const std::vector<std::string>& patterns) {
  const size_t n = std::min(patterns.size(), kRecordListSize);
  // A different count means the host's lists do not hold the prepared patterns, and the caller
  // falls back to scanning.
  if (static_cast<size_t>(ListCount(list)) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    const std::string& p = patterns[i];
    // An empty pattern pairs with a null element: HostView gives size 0, and SameBytes over 0
    // bytes is true.
    if (HostView(list[i]).size() != p.size() || !SameBytes(list[i], p.data(), p.size()))
      return false;
  }
  return true;
}

}  // namespace

bool IsCrossSite(std::string_view a, std::string_view b) {
  // Main domains are compared ASCII case-insensitively, so "A.Example.com" and "b.example.COM"
  // count as the same site.
  return LowerBytes(MainDomain(a)) != LowerBytes(MainDomain(b));
}

bool HasRawScriptText(std::string_view t) {
  const size_t n = t.size();
  // Positions 1 .. n-1: the last character is never looked at.
  size_t i = 0;
  while (i + 1 < n && IsBlank(t[i])) ++i;
  // Only blanks may come before the opening bracket; anything else means the text does not start
  // with a marker.
  if (i + 1 >= n || t[i] != '[') return false;
  const size_t j = t.find(']');
  if (j == std::string_view::npos || j < i) return false;
  // The bracket's contents, with blanks and NULs removed and lower-cased, must read "script", so
  // "[ Script ]" counts.
  if (LowerBytes(RemoveBlanksAndNul(t.substr(i + 1, j - i - 1))) != "script") return false;
  size_t k = j + 1;
  while (k + 1 < n && IsBlank(t[k])) ++k;
  // Something other than a new bracket must follow before the last byte. "[Script] x=1;" gives
  // true, "[Script]\r\n[Header]" gives false, and "[Script]a" gives false because n = 9 and k = 8
  // leaves only the last byte.
  return k + 1 < n && t[k] != '[';
}

TNavigationRules ReadNavigationRules(const TScripts& e) {
  TNavigationRules rules;
  for (const std::string& entry : e.Navigate2Set) {
    const size_t p = entry.find(']');
    if (p == std::string::npos) break;  // rules after an entry without "]" are not read
    // The kind runs through the first ']' and is compared exactly: "[exurl]" or " [Allow]" matches
    // no branch and is skipped, without ending the reading.
    const std::string_view kind = std::string_view(entry).substr(0, p + 1);
    std::string value = RemoveBlanksAndNul(std::string_view(entry).substr(p + 1));
    if (kind == "[ExUrl]") {
      rules.has_ex_url = true;
      rules.ex_url = LowerBytes(value);
    } else if (kind == "[Allow]") {
      rules.allow.push_back(std::move(value));
    } else if (kind == "[Filter]") {
      rules.filter.push_back(std::move(value));
    }
  }
  rules.has_raw_script = HasRawScriptText(e.Script);
  return rules;
}

void PrepareRules(TNavigationRules& rules) {
  // With kFirst, rank is the order of Add, so every allow pattern (entry 0) outranks every filter
  // pattern (entry 1). The first hit is then what the ordered scan would return, and allow wins.
  auto index = std::make_shared<TPatternIndex>(TPatternIndex::TRank::kFirst);
  const size_t allow = std::min(rules.allow.size(), kRecordListSize);
  // Add drops an empty pattern and a repeat of an earlier one. The earlier copy already ranks
  // first, so the answer is unchanged.
  for (size_t i = 0; i < allow; ++i) index->Add(0, static_cast<uint32_t>(i), rules.allow[i]);
  const size_t filter = std::min(rules.filter.size(), kRecordListSize);
  for (size_t i = 0; i < filter; ++i) index->Add(1, static_cast<uint32_t>(i), rules.filter[i]);
  // Finish must follow the last Add; an Add after it throws std::logic_error.
  index->Finish();
  rules.decisions = std::move(index);

  rules.host_blocks.clear();
  // The leading 0 makes block k span block_at[k] to block_at[k + 1]. With 2 allow patterns and 1
  // filter pattern, block_at holds 4 offsets.
  rules.block_at.assign(1, 0);
  auto add_block = [&](const std::string& pattern) {
    AppendHostStringBlock(rules.host_blocks, pattern);
    // Offsets are stored as uint32, so a buffer past that range is reported as out of memory.
    if (rules.host_blocks.size() > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    rules.block_at.push_back(static_cast<uint32_t>(rules.host_blocks.size()));
  };
  // Allow blocks come first, which is why the filter blocks are found at allow + i when handed
  // out.
  for (size_t i = 0; i < allow; ++i) add_block(rules.allow[i]);
  for (size_t i = 0; i < filter; ++i) add_block(rules.filter[i]);
}

void GetFiltersFromParentUrl(const TScriptLibrary& library, TPrompt& prompt, TParentFilters& rec) {
  const std::string_view parent = HostView(rec.ParentUrl);
  // Blank parent pages leave the record untouched.
  if (IsBlankPageUrl(parent)) return;
  try {
    const TNavigationRules* rules = nullptr;
    const TScripts* e = library.FirstEntryCovering(parent, &rules);
    if (e == nullptr) return;
    rec.ScriptId = e->ID;
    // Found becomes nonzero only once a covering entry exists; Decide reads the pattern lists and
    // ExUrl only when Found is nonzero.
    rec.Found = -1;
    if (rules->has_ex_url) rec.ExUrl = NewHostString(rules->ex_url);
    const size_t allow = std::min(rules->allow.size(), kRecordListSize);
    const size_t filter = std::min(rules->filter.size(), kRecordListSize);
    // One copy of each prepared block (the library prepares every rule set
    // it hands out).
    const std::string_view blocks = rules->host_blocks;
    const uint32_t* at = rules->block_at.data();
    auto hand_out = [&](size_t k) {
      // Block k as PrepareRules laid it out. With 2 allow patterns, Filter[0] comes from block 2,
      // host_blocks[block_at[2], block_at[3]).
      return NewHostStringFromBlock(blocks.substr(at[k], at[k + 1] - at[k]));
    };
    for (size_t i = 0; i < allow; ++i) rec.Allow[i] = hand_out(i);
    for (size_t i = 0; i < filter; ++i) rec.Filter[i] = hand_out(allow + i);
    if (rules->has_raw_script) rec.HasRawScript = -1;
  } catch (...) {
    std::u16string text = u"_Error_: func GetFiltersFromParentUrl. Error ParentUrl:\r";
    text += ToWide(parent);
    prompt.ShowNotice(u"debug", text);
  }
}

namespace {

// IsInFilters; `library`, when given, may answer the pattern lists from its
// prepared index of script rec.ScriptId.
int32_t Decide(const TScriptLibrary* library, std::string_view url, TFilterCheck& rec, int32_t ask,
               TAskUser& asker, TFilterReason* reason) {
  TFilterReason local;
  // The caller's reason when given, else a local one, so the code below writes to `why` either
  // way.
  TFilterReason& why = reason != nullptr ? *reason : local;
  // Reset first, so a reused reason carries no pattern from an earlier call.
  why = TFilterReason();
  auto decide = [&](TFilterReason::Kind kind, int32_t answer) {
    why.kind = kind;
    return answer;
  };
  const std::string_view parent = HostView(rec.ParentUrl);
  if (IsBlankPageUrl(parent) || IsBlankPageUrl(url) || parent.empty()) {
    return decide(TFilterReason::Kind::kNotANavigation, 0);
  }
  constexpr std::string_view kScript = "javascript:";
  // "javascript:" is matched as a case-insensitive prefix and "about:blank" as a whole address.
  // Both are allowed without looking at any rule.
  if (url.empty() || EqualsIgnoringAsciiCase(url, std::string_view("about:blank")) ||
      (url.size() >= kScript.size() &&
       EqualsIgnoringAsciiCase(url.substr(0, kScript.size()), kScript))) {
    return decide(TFilterReason::Kind::kNotANavigation, 0);
  }
  if (rec.Found != 0) {
    const std::string_view ex_url = HostView(rec.ExUrl);
    if (!ex_url.empty()) {
      if (CleanedEquals(ex_url, "allallow")) return decide(TFilterReason::Kind::kAllAllow, 0);
      if (CleanedEquals(ex_url, "allfilter")) {
        // "allfilter" filters only jumps to another site; same-site jumps are allowed.
        return IsCrossSite(parent, url) ? decide(TFilterReason::Kind::kAllFilter, -1)
                                        : decide(TFilterReason::Kind::kSameSiteExUrl, 0);
      }
    }
    // An address both allowed and filtered is allowed.
    const TNavigationRules* prepared = nullptr;
    if (library != nullptr) {
      // Without the prepared rules (out of memory while reading them) the
      // record's patterns are tried one by one.
      try {
        // A library that throws while reading the rules is treated like one without prepared
        // rules.
        prepared = library->NavigationRules(rec.ScriptId);
      } catch (const std::exception&) {
        prepared = nullptr;
      }
    }
    if (prepared != nullptr && prepared->decisions != nullptr &&
        ListCarries(rec.Allow, prepared->allow) && ListCarries(rec.Filter, prepared->filter)) {
      // Recent reuses this thread's parse of the same address across calls. A miss falls through
      // to the ask step: the lists equal the indexed patterns, so scanning them would find nothing
      // either.
      if (const TPatternIndex::TRef* hit = prepared->decisions->Find(TIndexAddress::Recent(url))) {
        why.pattern = prepared->decisions->Text(*hit);
        return hit->entry == 0 ? decide(TFilterReason::Kind::kAllowPattern, 0)
                               : decide(TFilterReason::Kind::kFilterPattern, -1);
      }
    } else {
      const TUrlPatternMatcher target(url);
      // The whole allow list is scanned before the filter list, matching the prepared index's
      // ranking.
      for (int32_t i = 0, n = ListCount(rec.Allow); i < n; ++i) {
        if (target.Matches(ListItem(rec.Allow, i))) {
          why.pattern = ListItem(rec.Allow, i);
          return decide(TFilterReason::Kind::kAllowPattern, 0);
        }
      }
      for (int32_t i = 0, n = ListCount(rec.Filter); i < n; ++i) {
        if (target.Matches(ListItem(rec.Filter, i))) {
          why.pattern = ListItem(rec.Filter, i);
          return decide(TFilterReason::Kind::kFilterPattern, -1);
        }
      }
    }
  }
  // Only an undecided cross-site jump is asked about. A same-site one, or any jump when ask is 0,
  // is allowed as kNoRule.
  if (ask != 0 && IsCrossSite(parent, url)) {
    return decide(TFilterReason::Kind::kAsked, asker.AskUser(url, rec));
  }
  return decide(TFilterReason::Kind::kNoRule, 0);
}

}  // namespace

int32_t IsInFilters(std::string_view url, TFilterCheck& rec, int32_t ask, TAskUser& asker,
                    TFilterReason* reason) {
  return Decide(nullptr, url, rec, ask, asker, reason);
}

int32_t IsInFilters(const TScriptLibrary& library, std::string_view url, TFilterCheck& rec,
                    int32_t ask, TAskUser& asker, TFilterReason* reason) {
  return Decide(&library, url, rec, ask, asker, reason);
}

const char* SafeDeDomain(std::string_view url) {
  static std::mutex mutex;
  // The set is never freed, and unordered_set elements keep their address across rehashing, so
  // each returned pointer stays valid. Equal domains return the same pointer.
  static std::unordered_set<std::string>* domains = new std::unordered_set<std::string>();
  const std::string d = MainDomain(url);
  if (d.empty()) return "error";
  // The lock serialises insertion only; lookups of an empty domain return the literal "error"
  // without it.
  std::lock_guard lock(mutex);
  return domains->insert(d).first->c_str();
}

}  // namespace kovra
