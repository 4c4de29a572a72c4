// kovra: the engine's command line.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "CommandDemo.h"
#include "CommandExplain.h"
#include "CommandLibrary.h"
#include "CommandRun.h"
#include "CommandTest.h"

namespace {

// Printed on standard output for "help", "--help" or "-h" as the first argument, with no arguments
// at all, and for --help or -h after a known verb.
constexpr const char* kHelp = R"(Usage: kovra VERB [OPTIONS] ARGUMENTS

Verbs:
  run SCRIPT [DATA]     Run a script over a data text and print the result.
                        SCRIPT and DATA are file names, or - for standard
                        input (one of them at most). Without DATA the script
                        starts with an empty "result".
  which URL             Print the name of the library script that serves the
                        page (exit status 1 when none does).
  which URL --explain   List every script whose match patterns cover the
                        page, with the pattern and its length in bytes, and
                        say which one is chosen and why (the longest
                        pattern; among equals, the first in library order).
  page URL              Run that script for the page as a browser's RunScript
                        does (the script gets the address in "url") and
                        print its options and its report.
  check PARENT TARGET   Say whether a jump from the page PARENT to TARGET is
                        allowed or filtered, and which rule decided: the
                        [ExUrl] rule, an [Allow] or [Filter] pattern, or
                        "would ask" (a browser would ask the user); also
                        whether TARGET is on the black list.
  domain URL            Print the main domain of the address, or "error".
  demo [--examples DIR] Serve DIR/pages (default examples/pages) on
                        127.0.0.1, run the scripts of DIR/Scripts over them
                        and decide the navigations of DIR/navigations.txt.
  test record URL       Run the script that serves URL as a browser would,
                        recording its HTTP requests, and keep the run as a
                        case in Scripts/tests/<script file>/<case>/ (url.txt,
                        exchanges/NNN.http, expected.txt). --name CASE names
                        it (default: from the page's name); --replace
                        records an existing case again.
  test [SCRIPT...]      Replay the recorded cases of the script files
                        (default: all; SCRIPT/CASE names one case) without
                        network, print a unified diff for each result that
                        differs from expected.txt, then "N passed, M
                        failed"; exit status 0 only when all pass. --live
                        runs them against the sites instead and shows what
                        changed there. --timeout SECONDS limits each run
                        (default 60).
  serve                 Serve a folder of pages on 127.0.0.1 until
                        interrupted: --pages DIR (default examples/pages),
                        --port N (default: any free port), --for SECONDS.
  help, --help          Show this text (also after any verb).

Options of which, page, check and test:
  --scripts DIR         The library's Scripts folder (default ./Scripts),
                        with its *.ks files and BlackList.ini.

Options of run:
  --encoding NAME       Encoding of DATA and of the printed result: utf-8
                        (the default), or a code page such as 936, gbk, 1252.
  --timeout SECONDS     Stop the run after SECONDS; it then ends with an
                        error text.

Script files are read in the engine code page (936, or the one named by the
environment variable KOVRA_CODEPAGE) unless they are valid UTF-8 holding
non-ASCII text. When a script asks a question (msg) and standard input is a
terminal, the question is asked there; otherwise it answers 0.

Exit status: 0 the run ended normally (the result is printed on standard
output); 1 the run ended with an error text (printed on standard error);
2 a usage or file error (one line on standard error).
)";

// Whether the arguments after a verb ask for help. A "--help" that is the
// value of an option taking one ("--encoding --help") is that value.
bool AsksForHelp(const std::vector<std::string>& args) {
  // An option that takes a value skips the next argument, so in "--name -h" the -h names a case
  // instead of asking for help; an option at the very end has nothing to skip.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") return true;
    if (a == "--encoding" || a == "--timeout" || a == "--scripts" || a == "--examples" ||
        a == "--name" || a == "--pages" || a == "--port" || a == "--for") {
      ++i;
    }
  }
  return false;
}

bool IsVerb(const std::string& verb) {
  // "help" is not listed because it is handled before this check. An unknown verb followed by
  // --help reaches the unknown-verb error rather than the help text.
  for (const char* known : {"run", "which", "page", "check", "domain", "demo", "test", "serve"}) {
    if (verb == known) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    std::cout << kHelp;
    // A bare "kovra" still shows the help but exits 2, like a usage error; an explicit request for
    // help exits 0.
    return args.empty() ? 2 : 0;
  }
  const std::string verb = args[0];
  // The verb is dropped, so each command receives only its own options and arguments.
  args.erase(args.begin());
  if (IsVerb(verb) && AsksForHelp(args)) {
    std::cout << kHelp;
    return 0;
  }
  try {
    if (verb == "run") return kovra::cli::CommandRun(args);
    // "--explain" anywhere among the arguments picks the explaining form of which, whatever its
    // position.
    if (verb == "which" && std::find(args.begin(), args.end(), "--explain") != args.end())
      return kovra::cli::CommandWhichExplain(args);
    if (verb == "which") return kovra::cli::CommandWhich(args);
    if (verb == "test") return kovra::cli::CommandTest(args);
    if (verb == "serve") return kovra::cli::CommandServe(args);
    if (verb == "page") return kovra::cli::CommandPage(args);
    if (verb == "check") return kovra::cli::CommandCheck(args);
    if (verb == "domain") return kovra::cli::CommandDomain(args);
    if (verb == "demo") return kovra::cli::CommandDemo(args);
    // Thrown so that an unknown verb gets the same one-line "kovra: " message and status 2 as any
    // other usage error.
    throw kovra::cli::TUsageError("unknown verb '" + verb + "' (see kovra --help)");
  } catch (const kovra::cli::TUsageError& e) {
    std::cerr << "kovra: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "kovra: " << e.what() << "\n";
    return 2;
  }
}
