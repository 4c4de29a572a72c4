// kovra test: a script author's recorded page cases. "kovra test record"
// runs the script that serves an address and keeps the run as a case;
// "kovra test" replays the cases (or runs them against the sites with
// --live) and compares each result with the expected one.
#pragma once

#include <string>
#include <vector>

namespace kovra::cli {

// Exit status: 0 when every case passed (or the case was recorded), 1 when
// one failed, none was found, or no script serves the address. Throws
// TUsageError for usage and file errors.
int CommandTest(std::vector<std::string> args);

}  // namespace kovra::cli
