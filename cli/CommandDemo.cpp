/*
 * Runs the demo command. It serves the pages folder through a TDemoServer, loads the scripts
 * folder into a TScriptLibrary, runs each .html page through RunPage and prints which script
 * served it and its result. It then explains each navigation listed in navigations.txt. Page names
 * are sorted first, so the output order does not depend on directory iteration; engine texts are
 * converted to UTF-8 before printing, and navigation URLs are converted the other way.
 */
#include "CommandDemo.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "CliSupport.h"
#include "CommandLibrary.h"
#include "DemoServer.h"
#include "platform/CodePage.h"

namespace kovra::cli {
namespace {

std::string FromEngine(std::string_view bytes) {
  return EncodeUtf8(ToWide(bytes));
}

// The script's result: the report without the HTML finish line.
std::string ResultOf(const std::string& report) {
  // rfind takes the last occurrence, so only the trailing finish line is cut; a report without one
  // is returned whole.
  const size_t finish = report.rfind("<Br><font color=");
  return finish == std::string::npos ? report : report.substr(0, finish);
}

std::string ExpandPort(std::string text, const TDemoServer& server) {
  const std::string key = "{port}";
  // The search resumes at the replacement, which holds only digits and so cannot match again.
  // Example: port 8080 turns "a{port}b{port}" into "a8080b8080".
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), std::to_string(server.Port()));
  }
  return text;
}

}  // namespace

int CommandDemo(std::vector<std::string> args) {
  std::filesystem::path examples = "examples";
  // Only --examples DIR is accepted; any other argument, or --examples without a value, throws the
  // usage error.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--examples" && i + 1 < args.size()) {
      examples = args[i + 1];
      ++i;
    } else {
      throw TUsageError("usage: kovra demo [--examples DIR]");
    }
  }
  const std::filesystem::path pages_folder = examples / "pages";
  const std::filesystem::path scripts_folder = examples / "Scripts";
  if (!std::filesystem::is_directory(pages_folder) ||
      !std::filesystem::is_directory(scripts_folder)) {
    throw TUsageError("no example pages and scripts in " + examples.string() +
                      " (run from the project folder)");
  }

  const TDemoServer server(pages_folder);
  const auto library = TScriptLibrary::FromScriptsFolder(scripts_folder);
  std::cout << "Kovra demo: " << library->Count() << " scripts from " << scripts_folder.string()
            << ", pages served at " << server.Url("") << "\n";

  std::vector<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(pages_folder)) {
    if (entry.path().extension() == ".html") pages.push_back(entry.path().filename().string());
  }
  std::sort(pages.begin(), pages.end());

  const TRunEnvironment env = CommandEnvironment();
  int served = 0;
  for (const std::string& page : pages) {
    const std::string url = server.Url(page);
    std::cout << "\n== " << url << "\n";
    const TPageRun run = RunPage(*library, url, env);
    // An empty script name means no script matched the URL; such pages are not counted in served.
    if (run.name.empty()) {
      std::cout << "no script serves this page\n";
      continue;
    }
    ++served;
    std::cout << "script: " << FromEngine(run.name) << " (NeedResult " << run.need_result
              << ", ResultToNewPage " << run.result_to_new_page << ")\n"
              << FromEngine(ResultOf(run.report)) << "\n";
  }

  // A missing file gives a stream that reads no lines, so the navigations section is skipped.
  std::ifstream navigations(examples / "navigations.txt");
  std::string line;
  bool header = false;
  while (std::getline(navigations, line)) {
    // Blank lines, lines starting with '#' and lines with no space are skipped. Each remaining
    // line is split at its first space into parent and target, and the heading is printed once
    // before the first of them.
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    if (!header) {
      std::cout << "\n== Navigations\n";
      header = true;
    }
    const std::string parent = ExpandPort(line.substr(0, space), server);
    const std::string target = ExpandPort(line.substr(space + 1), server);
    std::cout << parent << " -> " << target << "\n  "
              << ExplainNavigation(*library, ToNarrow(DecodeUtf8(parent)),
                                   ToNarrow(DecodeUtf8(target)))
              << "\n";
  }
  std::cout << "\n" << served << " of " << pages.size() << " pages served by a script.\n";
  return 0;
}

}  // namespace kovra::cli
