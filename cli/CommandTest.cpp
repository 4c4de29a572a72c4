/*
 * Records and replays page cases for scripts. Record finds the script serving an address and the
 * file bearing its name, then runs it through a TExchangeSession that keeps every HTTP exchange.
 * It writes the URL, the exchanges and the result as a case. Replay runs each file's own script
 * alone, answers requests from the recorded exchanges (or from the sites with --live), and
 * compares the result with the expected one. Every run is under a watchdog that sets the stop flag
 * after the timeout, and a tally of passes and failures decides the exit status.
 */
#include "CommandTest.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "CliSupport.h"
#include "CommandLibrary.h"
#include "RunWatchdog.h"
#include "UnifiedDiff.h"
#include "library/RecordedCases.h"
#include "library/ScriptHeader.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"

namespace kovra::cli {
namespace {

namespace fs = std::filesystem;

// Seconds a recording or a replayed case may run unless --timeout says otherwise.
constexpr double kDefaultTimeout = 60;
// Lines of a changed page's diff shown by --live.
constexpr size_t kPageDiffLines = 40;

struct TTestOptions {
  bool live = false;
  bool replace = false;
  double timeout = kDefaultTimeout;
  std::string case_name;
  std::vector<std::string> positional;
};

// record selects which options are known: --name and --replace only when recording, --live only
// when replaying. Any other "--" word is unknown, and the rest are positional.
TTestOptions ParseOptions(const std::vector<std::string>& args, bool record) {
  TTestOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--timeout" || (record && a == "--name")) {
      if (i + 1 >= args.size()) throw TUsageError(a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--timeout")
        o.timeout = ParseSeconds(a, value);
      else
        o.case_name = value;
    } else if (!record && a == "--live") {
      o.live = true;
    } else if (record && a == "--replace") {
      o.replace = true;
    } else if (a.starts_with("--")) {
      throw TUsageError("unknown option " + a);
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

// A run of the command's page runs: no questions (a recorded case must not
// depend on an answer typed once), a time limit, requests through the
// session.
TRunEnvironment RunEnvironment(const TExchangeSession& session, const std::atomic<bool>& stop) {
  TRunEnvironment base = CommandEnvironment();
  base.prompt = nullptr;
  base.stop = &stop;
  return session.Environment(base);
}

std::string HeaderName(const TScripts& entry) {
  // The name declared in the script text's header, narrowed to the engine code page so it compares
  // with names from GetAutoScriptName.
  return ToNarrow(ParseScriptText(ToWide(entry.Script)).Name);
}

// A case name made from the page's last path segment: "news" for
// http://host/news.html?id=1.
std::string CaseNameFromUrl(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  const size_t slash = url.rfind('/');
  std::string_view last =
      slash == std::string_view::npos ? std::string_view() : url.substr(slash + 1);
  last = last.substr(0, last.find('.'));
  std::string name;
  for (char c : last) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    name += plain ? c : '_';
  }
  return name.empty() ? "page" : name;
}

void CheckCaseName(const std::string& name) {
  std::string why = CheckScriptFileName(name);
  // Besides the script file name rules, a leading dot is refused, which also keeps a case apart
  // from the .script folder.
  if (why.empty() && name.starts_with(".")) why = "a case name cannot start with a dot";
  if (!why.empty()) throw TUsageError("bad case name '" + name + "': " + why);
}

int Record(std::vector<std::string> args) {
  const auto library = OpenLibrary(args);
  const TTestOptions options = ParseOptions(args, true);
  if (options.positional.size() != 1) {
    throw TUsageError(
        "usage: kovra test record URL [--scripts DIR] [--name CASE] [--replace] [--timeout S]");
  }
  if (!options.case_name.empty()) CheckCaseName(options.case_name);
  const std::string url = EngineText(options.positional[0]);
  const std::string name = library->GetAutoScriptName(url);
  if (name.empty()) {
    std::cerr << "no script serves " << options.positional[0] << "\n";
    return 1;
  }
  // The script runs by its name, so the case belongs to the first file in
  // library order that bears it.
  const std::vector<fs::path> files = ScriptFilesInLibraryOrder(library->ScriptsFolder());
  fs::path file;
  // Entries are numbered from 1 in the same library order as files, so file i belongs to entry i +
  // 1; the loop stops at the shorter of the two.
  for (size_t i = 0; i < files.size() && i < static_cast<size_t>(library->Count()); ++i) {
    if (HeaderName(*library->Entry(static_cast<uint32_t>(i + 1))) == name) {
      file = files[i];
      break;
    }
  }
  if (file.empty()) throw TUsageError("the script file of " + ShownText(name) + " is not found");

  const fs::path cases = CasesFolder(library->ScriptsFolder(), file);
  std::string case_name = options.case_name;
  if (case_name.empty()) {
    const std::string base = CaseNameFromUrl(url);
    case_name = base;
    // Automatic names never reuse an existing case: news, then news-2, news-3 and so on until one
    // is free.
    for (int n = 2; fs::exists(cases / case_name); ++n) case_name = base + "-" + std::to_string(n);
  } else if (fs::exists(cases / case_name) && !options.replace) {
    // Said before the run, which may take a while.
    throw TUsageError("the case " + (cases / case_name).string() +
                      " exists already (--replace records it again)");
  }

  TRecordedCase recorded;
  recorded.url = url;
  std::atomic<bool> stop{false};
  TExchangeSession session(CommandEnvironment().http_factory);
  {
    // The watchdog sets stop after options.timeout; the run sees it through the environment built
    // by RunEnvironment.
    TWatchdog watchdog(stop, options.timeout);
    recorded.expected = RunPageResult(*library, name, url, RunEnvironment(session, stop));
  }
  recorded.exchanges = session.Exchanges();
  std::string error;
  if (!WriteRecordedCase(cases / case_name, recorded, options.replace, &error)) {
    throw TUsageError(error);
  }
  std::cout << "recorded " << (cases / case_name).string() << ": script " << ShownText(name) << " ("
            << file.filename().string() << "), " << recorded.exchanges.size()
            << (recorded.exchanges.size() == 1 ? " request" : " requests") << "\n";
  for (const TRecordedExchange& e : recorded.exchanges) {
    // A failed request stays in the recording and is only noted here.
    if (!e.response.ok) {
      std::cout << "note: " << ShownText(DescribeRequest(e))
                << " failed: " << ShownText(e.response.error) << "\n";
    }
  }
  std::cout << "expected.txt (check it, and correct it where the result is wrong):\n"
            << ShownText(recorded.expected) << "\n";
  return 0;
}

// What the live run's requests got that the recording did not.
void ReportSiteChanges(const std::vector<TRecordedExchange>& recorded,
                       const std::vector<TRecordedExchange>& live) {
  // Each recorded exchange can be matched once. A live request pairs with the first unused
  // recorded one with the same post flag, URL and form, so repeated identical requests pair in
  // order.
  std::vector<bool> used(recorded.size(), false);
  for (const TRecordedExchange& now : live) {
    size_t found = recorded.size();
    for (size_t i = 0; i < recorded.size(); ++i) {
      if (!used[i] && recorded[i].post == now.post && recorded[i].url == now.url &&
          recorded[i].form == now.form) {
        found = i;
        break;
      }
    }
    const std::string request = ShownText(DescribeRequest(now));
    if (found == recorded.size()) {
      std::cout << "  new request, not in the recording: " << request << "\n";
      continue;
    }
    used[found] = true;
    const THttpResult& then = recorded[found].response;
    // A change in success or error text is reported on its own; the bodies are compared, with a
    // diff cut at kPageDiffLines lines, only when both agree.
    if (then.ok != now.response.ok || then.error != now.response.error) {
      std::cout << "  changed on the site: " << request << ": "
                << (then.ok ? "answered" : "failed (" + ShownText(then.error) + ")")
                << " when recorded, "
                << (now.response.ok ? "answers" : "fails (" + ShownText(now.response.error) + ")")
                << " now\n";
    } else if (then.body != now.response.body) {
      std::cout << "  changed on the site: " << request << "\n"
                << UnifiedDiff(EncodeUtf8(then.body), EncodeUtf8(now.response.body),
                               "recorded page", "live page", kPageDiffLines);
    }
  }
  // Recorded exchanges left unmatched are requests the script no longer makes.
  for (size_t i = 0; i < recorded.size(); ++i) {
    if (!used[i])
      std::cout << "  no longer requested: " << ShownText(DescribeRequest(recorded[i])) << "\n";
  }
}

struct TTally {
  int passed = 0;
  int failed = 0;
};

// Runs the cases of one script file: all of them, or the one named.
void RunCases(const TScriptLibrary& library, const fs::path& file, const std::string& only,
              const TTestOptions& options, TTally& tally) {
  // only names one case; an unknown one is a usage error, not a failed case.
  const fs::path cases_folder = CasesFolder(library.ScriptsFolder(), file);
  std::vector<std::string> cases = ListCases(cases_folder);
  if (!only.empty()) {
    if (std::find(cases.begin(), cases.end(), only) == cases.end())
      throw TUsageError("no case " + (cases_folder / only).string());
    cases = {only};
  }
  const std::string stem = file.stem().string();
  if (cases.empty()) {
    std::cout << "(" << stem << ": no recorded cases)\n";
    return;
  }
  // The file's own script, alone in a library, so that it runs even where an
  // earlier file bears the same name.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A library in the case folder's .script subfolder, filled with this file's text alone, so its
  // entry 1 is this script.
  const auto own = TScriptLibrary::FromScriptsFolder(cases_folder / ".script");
  own->ImportScriptText(bytes);
  const std::string name = HeaderName(*own->Entry(1));

  for (const std::string& case_name : cases) {
    const std::string label = stem + "/" + case_name;
    TRecordedCase recorded;
    std::string error;
    // If the script file could not be read, every case of it fails with that message instead of
    // running.
    if (!in || !ReadRecordedCase(cases_folder / case_name, recorded, &error)) {
      ++tally.failed;
      std::cout << "FAIL " << label << ": " << (in ? error : "cannot read " + file.string())
                << "\n";
      continue;
    }
    std::atomic<bool> stop{false};
    std::string result;
    std::vector<std::string> missing;
    std::vector<TRecordedExchange> live_exchanges;
    {
      // With --live the session fetches through the HTTP client; otherwise it answers from the
      // recorded exchanges and lists any request it cannot answer as missing.
      TExchangeSession session = options.live ? TExchangeSession(CommandEnvironment().http_factory)
                                              : TExchangeSession(recorded.exchanges);
      TWatchdog watchdog(stop, options.timeout);
      result = RunPageResult(*own, name, recorded.url, RunEnvironment(session, stop));
      missing = session.Missing();
      live_exchanges = session.Exchanges();
    }
    // A case passes only when no request was missing and the result equals expected.txt exactly.
    const bool pass = missing.empty() && result == recorded.expected;
    ++(pass ? tally.passed : tally.failed);
    std::cout << (pass ? "PASS " : "FAIL ") << label << (options.live ? " (live)" : "") << "\n";
    for (const std::string& request : missing) {
      std::cout << "  the request " << ShownText(request) << " is not in the recording\n";
    }
    if (result != recorded.expected) {
      std::cout << UnifiedDiff(ShownText(recorded.expected), ShownText(result),
                               label + "/expected.txt", options.live ? "live result" : "result");
    }
    if (options.live) ReportSiteChanges(recorded.exchanges, live_exchanges);
    // Checks the whole library again: the case still replays with its own script, but a note says
    // when another script, or none, now serves the URL.
    const std::string served_by = library.GetAutoScriptName(recorded.url);
    if (served_by != name) {
      std::cout << "  note: the page is now served by "
                << (served_by.empty() ? "no script" : "the script " + ShownText(served_by))
                << ", not by " << ShownText(name) << "\n";
    }
  }
}

}  // namespace

int CommandTest(std::vector<std::string> args) {
  // "record" as the first word selects recording, and everything after it goes to Record.
  if (!args.empty() && args[0] == "record") {
    args.erase(args.begin());
    return Record(std::move(args));
  }
  const auto library = OpenLibrary(args);
  const TTestOptions options = ParseOptions(args, false);
  const fs::path& scripts = library->ScriptsFolder();
  std::vector<fs::path> files = ScriptFilesInLibraryOrder(scripts);
  // Sorted by path, so replay order and the stem lookup below follow file names, not library
  // order.
  std::sort(files.begin(), files.end());

  // SCRIPT is a script file's name (with or without .ks, or its path);
  // SCRIPT/CASE names one case.
  std::vector<std::pair<fs::path, std::string>> chosen;
  for (const std::string& wanted : options.positional) {
    fs::path given(wanted);
    std::string only;
    // Traced: news and news.ks both name news.ks, and news/home names case home of it. dir/news.ks
    // has the .ks extension, so it is not split and also names news.ks.
    if (given.extension() != ".ks" && given.has_parent_path()) {
      only = given.filename().string();
      given = given.parent_path();
    }
    const std::string stem =
        given.extension() == ".ks" ? given.stem().string() : given.filename().string();
    auto it = std::find_if(files.begin(), files.end(),
                           [&](const fs::path& f) { return f.stem().string() == stem; });
    if (it == files.end()) {
      throw TUsageError("no script file " + stem + ".ks in " + scripts.string());
    }
    chosen.emplace_back(*it, only);
  }
  // With no SCRIPT given, every script file runs with all its cases.
  if (options.positional.empty()) {
    for (const fs::path& file : files) chosen.emplace_back(file, "");
  }

  TTally tally;
  for (const auto& [file, only] : chosen) RunCases(*library, file, only, options, tally);
  // When no case ran anywhere, that is reported and the exit status is 1, as for a failure.
  if (tally.passed + tally.failed == 0) {
    std::cout << "no recorded cases in " << (scripts / "tests").string() << "\n";
    return 1;
  }
  std::cout << tally.passed << " passed, " << tally.failed << " failed\n";
  return tally.failed == 0 ? 0 : 1;
}

}  // namespace kovra::cli
