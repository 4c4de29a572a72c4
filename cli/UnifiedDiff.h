// Unified diffs of two texts, line by line, for the kovra command.
#pragma once

#include <string>
#include <string_view>

namespace kovra::cli {

// The hunks of a unified diff from `before` to `after` (with "---" and "+++"
// header lines naming them), three lines of context. Lines are compared
// with their CR, and shown without it; "\ No newline at end of file" marks
// a last line without a line end. Empty when the texts are equal. At most
// `max_lines` lines of hunks are shown (0: all), then a line saying how many
// were left out.
std::string UnifiedDiff(std::string_view before, std::string_view after,
                        std::string_view before_label, std::string_view after_label,
                        size_t max_lines = 0);

}  // namespace kovra::cli
