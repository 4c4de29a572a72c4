/*
 * Implements the library verbs. Each one opens a script library from --scripts or ./Scripts,
 * converts its UTF-8 arguments into the engine code page, and converts the results back. RunPage
 * runs the serving script through TScriptParser with two callbacks that fill one TPageRun.
 * ExplainNavigation builds a parent page's filter record and gets a decision with its reason from
 * IsInFilters, which it turns into one line; TRecordStrings keeps that record's engine strings
 * alive until the line is made.
 */
#include "CommandLibrary.h"

#include <cstring>
#include <iostream>

#include "CliSupport.h"
#include "TerminalPrompt.h"
#if defined(KOVRA_WITH_HTTP)
#include "LazyHttpClient.h"
#endif
#include "library/HostString.h"
#include "library/NavigationFilter.h"
#include "library/PageRun.h"
#include "platform/CodePage.h"

namespace kovra::cli {
namespace {

// The command's texts are UTF-8; the library's are in the engine code page.
std::string ToEngine(const std::string& utf8) {
  return ToNarrow(DecodeUtf8(utf8));
}
std::string FromEngine(std::string_view bytes) {
  return EncodeUtf8(ToWide(bytes));
}

// Needs exactly count arguments and none starting with "--", so an option left over after
// OpenLibrary is reported as unknown rather than taken for an address.
void ExpectArguments(const std::vector<std::string>& args, size_t count, const char* usage) {
  if (args.size() != count) throw TUsageError(std::string("usage: ") + usage);
  for (const std::string& a : args) {
    if (a.starts_with("--")) throw TUsageError("unknown option " + a);
  }
}

// Passed to RunScript as the opaque data pointer; both callbacks cast it back to reach the
// TPageRun being filled.
struct TPageCallbacks {
  TPageRun* run;
};

// The report is copied up to its first NUL; the length argument is not used.
void OnReport(void* data, const char* report, uint32_t) {
  static_cast<TPageCallbacks*>(data)->run->report = report;
}

void OnOptions(void* data, TRunInfo* info) {
  TPageRun* run = static_cast<TPageCallbacks*>(data)->run;
  run->need_result = info->NeedResult != 0;
  run->result_to_new_page = info->ResultToNewPage != 0;
  // Installing the report callback here with the same data pointer is what routes the script's
  // report into the same TPageRun.
  info->ReportCode = &OnReport;
  info->ReportData = data;
}

// Host strings for a filter record, kept alive with it.
class TRecordStrings {
 public:
  // Takes ownership of an engine string, freed with KovraFreeHostString in the destructor; null is
  // passed through and not kept.
  const char* Keep(char* engine_string) {
    if (engine_string != nullptr) owned_.push_back(engine_string);
    return engine_string;
  }
  const char* const* List(char* const* items) {
    // Each list starts with one null slot that the returned pointer skips, and the item count is
    // written into the four bytes just before that pointer. Items end at the first null or after
    // 255; with three items the list holds the slot and three pointers, and those four bytes hold
    // 3.
    std::vector<const char*>& list = lists_.emplace_back(1);
    for (int i = 0; i < 255 && items[i] != nullptr; ++i) list.push_back(Keep(items[i]));
    const int32_t count = static_cast<int32_t>(list.size() - 1);
    std::memcpy(reinterpret_cast<char*>(list.data() + 1) - 4, &count, sizeof count);
    return list.data() + 1;
  }
  ~TRecordStrings() {
    for (char* s : owned_) KovraFreeHostString(s);
  }

 private:
  std::vector<char*> owned_;
  // Inner vectors keep their buffers when the outer vector grows, so pointers returned by earlier
  // List calls stay valid.
  std::vector<std::vector<const char*>> lists_;
};

}  // namespace

// Only the first --scripts is taken; it and its folder are erased from args so the caller sees
// just the remaining arguments. Without it the folder is Scripts, relative to the working
// directory.
std::unique_ptr<TScriptLibrary> OpenLibrary(std::vector<std::string>& args) {
  std::string folder = "Scripts";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--scripts") continue;
    if (i + 1 >= args.size()) throw TUsageError("--scripts needs a folder");
    folder = args[i + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    break;
  }
  return TScriptLibrary::FromScriptsFolder(folder);
}

TRunEnvironment CommandEnvironment() {
  // Static, so the prompt pointer in every returned environment stays valid after the call, and
  // all runs share one prompt.
  static TTerminalPrompt prompt;
  TRunEnvironment env;
  env.prompt = &prompt;
#if defined(KOVRA_WITH_HTTP)
  env.http_factory = &MakeLazyHttpClient;
#endif
  return env;
}

TPageRun RunPage(const TScriptLibrary& library, const std::string& url,
                 const TRunEnvironment& env) {
  TPageRun run;
  run.name = library.GetAutoScriptName(url);
  if (run.name.empty()) return run;
  TPageCallbacks callbacks{&run};
  TRunRequest request{};
  request.RequestId = 1;
  request.PageUrl = url.c_str();
  TScriptParser(library, env).RunScript(run.name.c_str(), &request, &OnOptions, &callbacks);
  return run;
}

std::string ExplainNavigation(const TScriptLibrary& library, const std::string& parent,
                              const std::string& target) {
  // Declared first so it is destroyed last, after check, whose string fields point into it.
  TRecordStrings strings;
  TParentFilters filters{};
  const std::unique_ptr<char, void (*)(char*)> parent_string(NewHostString(parent),
                                                             KovraFreeHostString);
  filters.ParentUrl = parent_string.get();
  TNoPrompt prompt;
  GetFiltersFromParentUrl(library, prompt, filters);
  TFilterCheck check{};
  check.Found = filters.Found;
  check.ParentUrl = filters.ParentUrl;
  check.ExUrl = strings.Keep(filters.ExUrl);
  check.Allow = strings.List(filters.Allow);
  check.Filter = strings.List(filters.Filter);
  check.ScriptId = filters.ScriptId;
  TNoAskUser asker;
  TFilterReason why;
  const int32_t answer = IsInFilters(target, check, 1, asker, &why);

  std::string rules = "no script covers the page";
  if (check.Found != 0) {
    const TScripts* e = library.Entry(check.ScriptId);
    std::string_view name = e != nullptr ? std::string_view(e->Name) : std::string_view();
    while (!name.empty() && (name.front() == '\t' || name.front() == ' ')) name.remove_prefix(1);
    rules = "rules of script " + std::to_string(check.ScriptId) + " (" + FromEngine(name) + ")";
  }
  std::string line;
  switch (why.kind) {
    case TFilterReason::Kind::kNotANavigation:
      line = "allow: not a navigation to a page";
      break;
    case TFilterReason::Kind::kAllAllow:
      line = "allow: [ExUrl] All Allow, " + rules;
      break;
    case TFilterReason::Kind::kAllFilter:
      line = "filter: [ExUrl] All Filter, another site, " + rules;
      break;
    case TFilterReason::Kind::kSameSiteExUrl:
      line = "allow: [ExUrl] All Filter, same site, " + rules;
      break;
    case TFilterReason::Kind::kAllowPattern:
      line = "allow: [Allow] " + FromEngine(why.pattern) + ", " + rules;
      break;
    case TFilterReason::Kind::kFilterPattern:
      line = "filter: [Filter] " + FromEngine(why.pattern) + ", " + rules;
      break;
    case TFilterReason::Kind::kAsked:
      line = "would ask: no rule decides a jump to another site (" + rules + ")";
      break;
    case TFilterReason::Kind::kNoRule:
      line = "allow: no rule decides and the target is on the same site (" + rules + ")";
      break;
  }
  (void)answer;
  // The black list is checked on its own and only noted; it does not change the allow or filter
  // verdict in the line.
  if (library.IsInBlackList(target)) line += "; the target is on the black list";
  return line;
}

int CommandWhich(std::vector<std::string> args) {
  const auto library = OpenLibrary(args);
  ExpectArguments(args, 1, "kovra which URL [--scripts DIR]");
  const std::string name = library->GetAutoScriptName(ToEngine(args[0]));
  if (name.empty()) {
    std::cerr << "no script serves " << args[0] << "\n";
    return 1;
  }
  std::cout << FromEngine(name) << "\n";
  return 0;
}

int CommandPage(std::vector<std::string> args) {
  const auto library = OpenLibrary(args);
  ExpectArguments(args, 1, "kovra page URL [--scripts DIR]");
  const TPageRun run = RunPage(*library, ToEngine(args[0]), CommandEnvironment());
  if (run.name.empty()) {
    std::cerr << "no script serves " << args[0] << "\n";
    return 1;
  }
  // The two option flags print as 1 or 0, the way bool streams without boolalpha.
  std::cout << "script: " << FromEngine(run.name) << "\nNeedResult: " << run.need_result
            << "\nResultToNewPage: " << run.result_to_new_page << "\nreport:\n"
            << FromEngine(run.report) << "\n";
  return 0;
}

int CommandCheck(std::vector<std::string> args) {
  const auto library = OpenLibrary(args);
  ExpectArguments(args, 2, "kovra check PARENT TARGET [--scripts DIR]");
  std::cout << ExplainNavigation(*library, ToEngine(args[0]), ToEngine(args[1])) << "\n";
  return 0;
}

int CommandDomain(std::vector<std::string> args) {
  ExpectArguments(args, 1, "kovra domain URL");
  std::cout << FromEngine(SafeDeDomain(ToEngine(args[0]))) << "\n";
  return 0;
}

}  // namespace kovra::cli
