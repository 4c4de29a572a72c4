// The engine as the extension sees it: each operation calls the exports of
// libKovraEngine.so exactly as a browser host does (host strings in the
// engine's code page, records, callbacks) and speaks UTF-8 to the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kovra::browser {

struct PageRun {
  std::optional<std::string> script;  // header name of the serving script
  bool need_result = false;
  bool new_page = false;
  std::optional<std::string> report;  // present when a report was delivered
};

// GetAutoScript_Name, then RunScript when a script serves the page. The
// report callback is installed only when the script wants its result.
// on_options, when given, hears the script's options before the script runs.
PageRun RunPage(const std::string& url, uint32_t request_id,
                const std::function<void(const PageRun&)>& on_options = {});

enum class Decision { kAllow, kFilter, kBlacklist };

struct NavigationCheck {
  Decision decision = Decision::kAllow;
  bool asked = false;  // the user (or an open script manager) was asked
  bool found = false;  // a script supplies rules for the parent
  uint32_t script_id = 0;
};

// isInBlacklist for the target, then the parent's rules
// (GetFiltersFromParentUrl, taken afresh so that rules saved a moment ago
// count) and isInFilters with the ask step when ask is set.
NavigationCheck CheckNavigation(const std::string& parent, const std::string& target, bool ask);

// The ID of the script whose URL-match entries cover the page, 0 for none.
uint32_t ScriptIdForPage(const std::string& url);

// ViewEditor for the page with the ID of the script that covers it.
void EditScripts(const std::string& url, uint32_t script_id);

// SafeDeDomain.
std::string MainDomainOf(const std::string& url);

// Whether the engine can show windows (the same test the engine makes).
bool DisplayAvailable();

}  // namespace kovra::browser
