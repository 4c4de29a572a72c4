/*
 * Explains which script serves an address. It opens the library, taking out --scripts, and asks
 * ExplainScriptChoice for every matching pattern and the index of the chosen one. It prints one
 * line per match with a star on the winner, says why that one won, and checks the choice against
 * the library's own lookup.
 */
#include "CommandExplain.h"

#include <iostream>

#include "CliSupport.h"
#include "CommandLibrary.h"
#include "library/RecordedCases.h"
#include "library/ScriptMatchExplain.h"

namespace kovra::cli {

int CommandWhichExplain(std::vector<std::string> args) {
  const auto library = OpenLibrary(args);
  std::erase(args, "--explain");
  if (args.size() != 1 || args[0].starts_with("--"))
    throw TUsageError("usage: kovra which URL --explain [--scripts DIR]");
  const std::string url = EngineText(args[0]);
  const TScriptChoice choice = ExplainScriptChoice(*library, url);
  if (choice.chosen < 0) {
    std::cout << "no script's pattern matches " << args[0] << "\n";
    return 1;
  }
  const auto files = ScriptFilesInLibraryOrder(library->ScriptsFolder());
  const TPatternMatch& winner = choice.matches[static_cast<size_t>(choice.chosen)];
  for (size_t i = 0; i < choice.matches.size(); ++i) {
    const TPatternMatch& m = choice.matches[i];
    std::cout << (static_cast<int>(i) == choice.chosen ? "* " : "  ") << ShownText(m.name)
              << "  script " << m.id;
    // Match ids are 1-based library positions, so a file name is shown only when the folder's file
    // list lines up one to one with the library's entries.
    if (files.size() == static_cast<size_t>(library->Count()))
      std::cout << " (" << files[m.id - 1].filename().string() << ")";
    std::cout << "  pattern " << ShownText(m.pattern) << "  " << m.pattern.size() << " bytes\n";
  }
  std::cout << "chosen: " << ShownText(winner.name) << ", the longest matching pattern ("
            << winner.pattern.size() << " bytes)";
  // ties counts the chosen pattern too: with 3 equally long patterns the line says 2 other
  // patterns are as long.
  if (choice.ties > 1) {
    std::cout << "; " << choice.ties - 1 << " other pattern" << (choice.ties > 2 ? "s are" : " is")
              << " as long, and this one comes first in library order";
  }
  std::cout << "\n";
  const std::string looked_up = library->GetAutoScriptName(url);
  if (looked_up != winner.name) {
    std::cout << "warning: the library's lookup chose " << ShownText(looked_up) << "\n";
  }
  return 0;
}

}  // namespace kovra::cli
