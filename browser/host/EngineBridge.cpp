/*
 * Connects UTF-8 callers to the engine's exports. Each public function converts its text into the
 * engine's code page and wraps it as a host string in a local HostStrings, which owns every block
 * until the function returns. It then calls the export and converts engine strings back to UTF-8.
 * Strings the engine hands out are read with KovraHostStringLength and released with
 * KovraFreeHostString, either at once (TakeEngineString) or when a ParentRules is destroyed.
 * RunPage passes a RunContext through RunScript, so that OnOptions and OnReport can fill the
 * PageRun on its stack.
 */
#include "EngineBridge.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "KovraEngine.h"
#include "platform/CodePage.h"

namespace kovra::browser {
namespace {

// UTF-8 is decoded to UTF-16 and then narrowed to the engine's code page; FromEngine takes the
// reverse path.
std::string ToEngine(const std::string& utf8) {
  return ToNarrow(DecodeUtf8(utf8));
}

std::string FromEngine(std::string_view bytes) {
  return EncodeUtf8(ToWide(bytes));
}

// Host strings owned by the host: reference count -1 (a constant), length,
// bytes, NUL. They live as long as this object.
class HostStrings {
 public:
  // Empty text yields nullptr rather than a block. The returned pointer sits 8 bytes into the
  // block, so the refcount and length lie just before the text. The deque never moves existing
  // strings, so earlier pointers stay valid.
  const char* Make(const std::string& text) {
    if (text.empty()) return nullptr;
    std::string& block = blocks_.emplace_back();
    const int32_t refcount = -1;
    const auto length = static_cast<int32_t>(text.size());
    block.append(reinterpret_cast<const char*>(&refcount), 4);
    block.append(reinterpret_cast<const char*>(&length), 4);
    block.append(text);
    block.push_back('\0');
    return block.data() + 8;
  }

  // A counted list: the count in the 4 bytes just before the first element.
  const char* const* List(const std::vector<std::string>& items) {
    if (items.empty()) return nullptr;
    // Slot 0 is spare so the 4-byte count fits directly before element 1; for 3 items the vector
    // holds 4 pointers, the count 3 fills the 4 bytes before list[1], and &list[1] is returned.
    std::vector<const char*>& list = lists_.emplace_back(items.size() + 1);
    for (size_t i = 0; i < items.size(); ++i) list[i + 1] = Make(items[i]);
    const auto count = static_cast<int32_t>(items.size());
    std::memcpy(reinterpret_cast<char*>(list.data() + 1) - 4, &count, sizeof count);
    return list.data() + 1;
  }

 private:
  std::deque<std::string> blocks_;
  std::deque<std::vector<const char*>> lists_;
};

// Takes over a host string the engine handed out.
std::string TakeEngineString(char*& s) {
  // A null s gives an empty string; s is set to null after the free so the caller keeps no
  // dangling pointer.
  std::string text = s ? std::string(s, static_cast<size_t>(KovraHostStringLength(s))) : "";
  KovraFreeHostString(s);
  s = nullptr;
  return text;
}

struct RunContext {
  PageRun* run;
  const std::function<void(const PageRun&)>* on_options;
};

void KOVRA_REGCALL OnReport(void* data, const char* report, uint32_t /*request_id*/) {
  auto* context = static_cast<RunContext*>(data);
  // A null report still sets run.report, as an empty string, so "present" means only that the
  // callback fired.
  context->run->report = FromEngine(report ? std::string_view(report) : std::string_view());
}

void KOVRA_REGCALL OnOptions(void* data, TRunInfo* info) {
  auto* context = static_cast<RunContext*>(data);
  context->run->need_result = info->NeedResult != 0;
  context->run->new_page = info->ResultToNewPage != 0;
  // The report callback is installed only when the script wants its result, so run.report
  // otherwise stays empty.
  if (info->NeedResult) {
    info->ReportCode = &OnReport;
    info->ReportData = context;
  }
  // The callback sees the script name and both flags already filled in.
  if (*context->on_options) (*context->on_options)(*context->run);
}

// The page's rules as the engine fills them; the strings are released with
// the object.
struct ParentRules {
  explicit ParentRules(const char* parent_url) {
    // Zeroing leaves every unset pointer null, which the destructor and Texts rely on.
    std::memset(&rec, 0, sizeof rec);
    rec.ParentUrl = parent_url;
    GetFiltersFromParentUrl(&rec);
  }
  ~ParentRules() {
    KovraFreeHostString(rec.ExUrl);
    for (char*& s : rec.Allow) KovraFreeHostString(s);
    for (char*& s : rec.Filter) KovraFreeHostString(s);
  }
  ParentRules(const ParentRules&) = delete;
  ParentRules& operator=(const ParentRules&) = delete;

  static std::vector<std::string> Texts(char* const (&list)[255]) {
    std::vector<std::string> out;
    // Null slots of the fixed 255-entry array are skipped; the text is copied before the
    // destructor frees it.
    for (char* s : list)
      if (s) out.emplace_back(s, static_cast<size_t>(KovraHostStringLength(s)));
    return out;
  }

  TParentFilters rec;
};

}  // namespace

PageRun RunPage(const std::string& url, uint32_t request_id,
                const std::function<void(const PageRun&)>& on_options) {
  PageRun run;
  HostStrings strings;
  const std::string engine_url = ToEngine(url);
  char* name = nullptr;
  GetAutoScript_Name(&name, strings.Make(engine_url));
  std::string engine_name = TakeEngineString(name);
  // Without a script name, RunScript is never called and run.script stays empty.
  if (engine_name.empty()) return run;
  run.script = FromEngine(engine_name);

  TRunRequest request{};
  request.RequestId = request_id;
  request.PageUrl = engine_url.c_str();
  RunContext context{&run, &on_options};
  RunScript(engine_name.c_str(), &request, &OnOptions, &context);
  return run;
}

NavigationCheck CheckNavigation(const std::string& parent, const std::string& target, bool ask) {
  NavigationCheck check;
  HostStrings strings;
  const char* target_text = strings.Make(ToEngine(target));
  const char* parent_text = strings.Make(ToEngine(parent));
  // The blacklist is checked first, and the parent's rules are not loaded when it matches.
  if (isInBlacklist(target_text) != 0) {
    check.decision = Decision::kBlacklist;
    return check;
  }
  ParentRules rules(parent_text);
  TFilterCheck rec{};
  rec.Found = rules.rec.Found;
  rec.ParentUrl = parent_text;
  if (rules.rec.ExUrl)
    rec.ExUrl = strings.Make(
        std::string(rules.rec.ExUrl, static_cast<size_t>(KovraHostStringLength(rules.rec.ExUrl))));
  rec.Allow = strings.List(ParentRules::Texts(rules.rec.Allow));
  rec.Filter = strings.List(ParentRules::Texts(rules.rec.Filter));
  rec.ScriptId = rules.rec.ScriptId;
  check.found = rules.rec.Found != 0;
  int32_t answer = isInFilters(target_text, &rec, ask ? 1 : 0);
  // Any nonzero answer counts as a filter.
  check.decision = answer == 0 ? Decision::kAllow : Decision::kFilter;
  check.asked = rec.Asked != 0;
  check.script_id = rec.ScriptId;
  // The dialog may have added the target to the black list meanwhile.
  if (check.decision == Decision::kFilter && isInBlacklist(target_text) != 0)
    check.decision = Decision::kBlacklist;
  return check;
}

uint32_t ScriptIdForPage(const std::string& url) {
  HostStrings strings;
  ParentRules rules(strings.Make(ToEngine(url)));
  // Without rules for the page the ID is 0.
  return rules.rec.Found ? rules.rec.ScriptId : 0;
}

void EditScripts(const std::string& url, uint32_t script_id) {
  HostStrings strings;
  ViewEditor(strings.Make(ToEngine(url)), static_cast<int32_t>(script_id));
}

std::string MainDomainOf(const std::string& url) {
  HostStrings strings;
  const char* domain = nullptr;
  SafeDeDomain(&domain, strings.Make(ToEngine(url)));
  // A null domain is reported as "error".
  return domain ? FromEngine(domain) : "error";
}

bool DisplayAvailable() {
  // Any one non-empty variable is enough.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace kovra::browser
