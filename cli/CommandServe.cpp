/*
 * Serves the demo pages until SIGINT or SIGTERM arrives or the --for limit runs out. It parses the
 * options, blocks both signals, starts a TDemoServer on its own thread, and waits in this thread.
 * Returning destroys the server, which stops and joins its thread.
 */
#include <csignal>
#include <iostream>

#include "CliSupport.h"
#include "CommandDemo.h"
#include "DemoServer.h"
#include "RunWatchdog.h"

namespace kovra::cli {

int CommandServe(std::vector<std::string> args) {
  std::filesystem::path pages = "examples/pages";
  int port = 0;
  double seconds = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a != "--pages" && a != "--port" && a != "--for") || i + 1 >= args.size())
      throw TUsageError("usage: kovra serve [--pages DIR] [--port N] [--for SECONDS]");
    const std::string& value = args[++i];
    if (a == "--pages") {
      pages = value;
    } else if (a == "--port") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      // Port 0 is accepted; the server then listens on a port the system picks, and the printed
      // address shows it.
      if (value.empty() || *end != '\0' || n < 0 || n > 65535)
        throw TUsageError("--port needs a port number, not '" + value + "'");
      port = static_cast<int>(n);
    } else {
      seconds = ParseSeconds(a, value);
    }
  }
  if (!std::filesystem::is_directory(pages))
    throw TUsageError("no folder " + pages.string() + " (run from the project folder)");

  // The server's thread inherits the blocked signals; this thread waits for
  // them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  const TDemoServer server(pages, port);
  std::cout << "serving " << pages.string() << " at " << server.Url("")
            << (seconds > 0 ? " for " + std::to_string(static_cast<long>(seconds)) + " s" : "")
            << " (Ctrl-C stops)" << std::endl;
  if (seconds > 0) {
    // Whole and fractional seconds are split into the timespec: 2.5 gives 2 s and 500000000 ns.
    const timespec limit{
        static_cast<time_t>(seconds),
        static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
    sigtimedwait(&signals, nullptr, &limit);
  } else {
    int received = 0;
    sigwait(&signals, &received);
  }
  return 0;
}

}  // namespace kovra::cli
