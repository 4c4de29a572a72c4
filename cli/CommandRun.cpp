/*
 * Runs one script file outside any page. It parses options, decodes the script and an optional
 * data file, and runs the text with RunScriptText under a watchdog that can raise the stop flag.
 * It writes the result in the chosen encoding, to standard error with exit status 1 when the run
 * failed.
 */
#include "CommandRun.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "CliSupport.h"
#include "CommandLibrary.h"
#include "RunWatchdog.h"
#include "TerminalPrompt.h"
#include "interpreter/ScriptRun.h"

namespace kovra::cli {

int CommandRun(const std::vector<std::string>& args) {
  std::string encoding_name = "utf-8";
  double timeout = 0;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--encoding" || a == "--timeout") {
      if (i + 1 >= args.size()) throw TUsageError(a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--encoding") {
        encoding_name = value;
      } else {
        timeout = ParseSeconds(a, value);
      }
    } else if (a.starts_with("--") && a.size() > 2) {
      throw TUsageError("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty() || files.size() > 2) throw TUsageError("usage: kovra run SCRIPT [DATA]");
  if (files.size() == 2 && files[0] == "-" && files[1] == "-") {
    throw TUsageError("only one of SCRIPT and DATA can be read from standard input");
  }

  const TTextEncoding encoding(encoding_name);
  const std::u16string script = DecodeScriptFile(ReadInput(files[0]));
  std::u16string data = files.size() == 2 ? encoding.ReadDecoded(files[1]) : u"";

  std::atomic<bool> stop{false};
  TRunEnvironment env = CommandEnvironment();
  env.stop = &stop;

  TRunOutcome outcome;
  {
    // The watchdog's scope ends with the run, so it stops watching before any output begins.
    TWatchdog watchdog(stop, timeout);
    outcome = RunScriptText(script, std::move(data), env);
  }
  // The result is encoded and written a piece at a time: a large result is
  // never held a second time in its encoded form.
  std::cout.flush();
  if (outcome.failed) {
    std::cerr.flush();
    encoding.WriteEncoded(outcome.text, stderr);
    std::fputs("\n", stderr);
    return 1;
  }
  if (!encoding.WriteEncoded(outcome.text, stdout)) {
    // errno is saved first, before building the message can change it.
    const int error = errno;
    throw TUsageError(std::string("cannot write the result: ") + std::strerror(error));
  }
  return 0;
}

}  // namespace kovra::cli
