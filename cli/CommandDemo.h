// kovra demo: serves the example pages on 127.0.0.1, shows which example
// script serves each, runs it and prints its report, and decides a few
// navigations with the reason.
#pragma once

#include <string>
#include <vector>

namespace kovra::cli {

int CommandDemo(std::vector<std::string> args);

}  // namespace kovra::cli

namespace kovra::cli {

// kovra serve: the demo's pages on 127.0.0.1 until interrupted (or for a
// number of seconds), for recording cases and running them live.
int CommandServe(std::vector<std::string> args);

}  // namespace kovra::cli
