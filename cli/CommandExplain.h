// kovra which URL --explain: every script whose patterns match the address,
// and why the one chosen wins.
#pragma once

#include <string>
#include <vector>

namespace kovra::cli {

// Exit status 0 when a script serves the address, 1 when none does.
int CommandWhichExplain(std::vector<std::string> args);

}  // namespace kovra::cli
