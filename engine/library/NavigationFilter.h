// The navigation filter and the black list as the host sees them: the rules
// that apply below a page, the allow/filter decision for one jump, and the
// safe main domain of an address.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KovraEngine.h"

namespace kovra {

class TScriptLibrary;
class TPatternIndex;
class TPrompt;
struct TScripts;

// An entry's navigation rules as GetFiltersFromParentUrl hands them to the
// host: values with every space, tab, CR, LF and NUL removed, in rule order;
// reading stops at an entry without "]".
struct TNavigationRules {
  bool has_ex_url = false;
  std::string ex_url;  // the last [ExUrl] value, ASCII lower-cased
  std::vector<std::string> allow;
  std::vector<std::string> filter;
  bool has_raw_script = false;  // HasRawScriptText of the entry's script
  // The patterns a record receives (the first 254 of each list), [Allow]
  // before [Filter], indexed so that the first one matching an address is
  // found without trying them all: the ordered scan's answer. Null until
  // PrepareRules.
  std::shared_ptr<const TPatternIndex> decisions;
  // The same patterns as host-string blocks [refcount 1][length][bytes][NUL]
  // back to back (none for an empty pattern, handed out as null): block k
  // is host_blocks[block_at[k], block_at[k + 1]). Empty until PrepareRules.
  std::string host_blocks;
  std::vector<uint32_t> block_at;
};
TNavigationRules ReadNavigationRules(const TScripts& entry);
// Builds rules.decisions, host_blocks and block_at.
void PrepareRules(TNavigationRules& rules);

// The ask step: puts an undecided cross-site jump to the user. Answers 0
// (allow) or -1 (filter); sets rec.Asked to -1 and may overwrite
// rec.ScriptId.
class TAskUser {
 public:
  virtual ~TAskUser() = default;
  virtual int32_t AskUser(std::string_view url, TFilterCheck& rec) = 0;
};

// The ask step when no dialog can be shown: filter, as if the dialog had
// been closed.
class TNoAskUser final : public TAskUser {
 public:
  int32_t AskUser(std::string_view, TFilterCheck& rec) override {
    rec.Asked = -1;
    return -1;
  }
};

// True when the two addresses have different main domains.
bool IsCrossSite(std::string_view a, std::string_view b);

// True when the script text holds something other than a bracketed block
// right after its "[Script]" marker (a script not in header form).
bool HasRawScriptText(std::string_view script);

// Fills the record from the first script covering rec.ParentUrl. A failure
// on the way shows the "debug" notice and leaves the record as far as it was
// filled.
void GetFiltersFromParentUrl(const TScriptLibrary& library, TPrompt& prompt, TParentFilters& rec);

// What decided a navigation.
struct TFilterReason {
  enum class Kind : uint8_t {
    kNotANavigation,  // blank parent or target, javascript:, about:blank
    kAllAllow,        // [ExUrl] All Allow
    kAllFilter,       // [ExUrl] All Filter, target on another site
    kSameSiteExUrl,   // [ExUrl] All Filter, target on the same site
    kAllowPattern,    // an [Allow] pattern matched
    kFilterPattern,   // a [Filter] pattern matched
    kAsked,           // no rule decided a cross-site jump: the ask step answered
    kNoRule,          // no rule decided and nobody was asked
  };
  Kind kind = Kind::kNoRule;
  std::string pattern;  // for kAllowPattern / kFilterPattern
};

// 0 allow, -1 filter; `reason`, when given, receives what decided.
int32_t IsInFilters(std::string_view url, TFilterCheck& rec, int32_t ask, TAskUser& asker,
                    TFilterReason* reason = nullptr);
// The same answer; when the record's lists hold exactly the patterns that
// GetFiltersFromParentUrl hands out for script rec.ScriptId as the library
// now stands, they are looked up in that script's prepared index instead of
// being tried one by one.
int32_t IsInFilters(const TScriptLibrary& library, std::string_view url, TFilterCheck& rec,
                    int32_t ask, TAskUser& asker, TFilterReason* reason = nullptr);

// The address's main domain as a text kept for the life of the process
// (equal domains share one), or "error".
const char* SafeDeDomain(std::string_view url);

}  // namespace kovra
