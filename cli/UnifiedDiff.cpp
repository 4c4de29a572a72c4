/*
 * Builds a unified diff. SplitLines cuts both texts into views of their lines, and Edits turns the
 * two line lists into one ordered run of keep, remove and add steps. UnifiedDiff then groups the
 * non-keep steps into hunks, with kContext lines of context around each. Edits trims the common
 * head and tail first and matches only the middle: by a longest-common-subsequence table, unless
 * that table would exceed kMaxCells. No line is copied until the output is built.
 */
#include "UnifiedDiff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kovra::cli {
namespace {

// Also sets when two changes share a hunk: they join when at most 2 * kContext unchanged lines lie
// between them.
constexpr size_t kContext = 3;
// Beyond this many cells the changed middle is shown as replaced whole
// rather than matched line by line.
constexpr size_t kMaxCells = size_t{1} << 22;

// Lines keep their line end, so that a last line without one differs from
// the same line with one.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    const size_t length = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

enum class TOp : uint8_t { kKeep, kRemove, kAdd };

struct TEdit {
  TOp op;
  size_t a;  // line of before (kKeep, kRemove)
  size_t b;  // line of after (kKeep, kAdd)
};

// Indices in each edit are absolute. A kRemove still carries the after-text position at that
// point, and a kAdd carries the before-text position, so Range can place a hunk that starts with
// either.
std::vector<TEdit> Edits(const std::vector<std::string_view>& a,
                         const std::vector<std::string_view>& b) {
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  // tail never reaches into the lines counted by head. Example: a = {x,y} and b = {x,y,y} give
  // head = 2 and tail = 0, so n = 0, m = 1 and there is a single add.
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const size_t n = a.size() - head - tail;
  const size_t m = b.size() - head - tail;
  std::vector<TEdit> edits;
  for (size_t i = 0; i < head; ++i) edits.push_back({TOp::kKeep, i, i});
  if ((n + 1) * (m + 1) <= kMaxCells) {
    // Longest common subsequence of the middle, from the end.
    std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        // at(i, j) is the length of the common subsequence of the middle suffixes starting at i
        // and j; row n and column m stay 0 as the empty-suffix base.
        at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                              : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        edits.push_back({TOp::kKeep, head + i++, head + j++});
      } else if (j < m && (i == n || at(i, j + 1) > at(i + 1, j))) {
        edits.push_back({TOp::kAdd, head + i, head + j++});
      } else {
        edits.push_back({TOp::kRemove, head + i++, head + j});
      }
    }
  } else {
    // The table would hold more than kMaxCells uint32_t cells (16 MiB), so the whole middle is
    // shown as removed, then added.
    for (size_t i = 0; i < n; ++i) edits.push_back({TOp::kRemove, head + i, head});
    for (size_t j = 0; j < m; ++j) edits.push_back({TOp::kAdd, head + n, head + j});
  }
  for (size_t k = 0; k < tail; ++k) edits.push_back({TOp::kKeep, head + n + k, head + m + k});
  return edits;
}

std::string Shown(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

std::string Range(size_t start, size_t count) {
  // A range of no lines names the line before it.
  const size_t first = count == 0 ? start : start + 1;
  return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

}  // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after,
                        std::string_view before_label, std::string_view after_label,
                        size_t max_lines) {
  if (before == after) return {};
  const std::vector<std::string_view> a = SplitLines(before);
  const std::vector<std::string_view> b = SplitLines(after);
  const std::vector<TEdit> edits = Edits(a, b);

  std::vector<std::string> body;
  size_t k = 0;
  while (k < edits.size()) {
    if (edits[k].op == TOp::kKeep) {
      ++k;
      continue;
    }
    // A hunk: context before, changes, and context after, joining changes
    // that are at most two contexts apart.
    const size_t start = k >= kContext ? k - kContext : 0;
    size_t end = k;
    for (;;) {
      while (end < edits.size() && edits[end].op != TOp::kKeep) ++end;
      size_t keep = end;
      while (keep < edits.size() && edits[keep].op == TOp::kKeep) ++keep;
      // Example: changes with six keeps between them form one hunk; with seven keeps they form two
      // hunks, and each takes three of those keeps as context.
      if (keep < edits.size() && keep - end <= 2 * kContext) {
        end = keep;
        continue;
      }
      end = std::min(edits.size(), end + kContext);
      break;
    }
    size_t a_count = 0, b_count = 0;
    for (size_t i = start; i < end; ++i) {
      if (edits[i].op != TOp::kAdd) ++a_count;
      if (edits[i].op != TOp::kRemove) ++b_count;
    }
    body.push_back("@@ -" + Range(edits[start].a, a_count) + " +" + Range(edits[start].b, b_count) +
                   " @@");
    for (size_t i = start; i < end; ++i) {
      const TEdit& e = edits[i];
      const std::string_view line = e.op == TOp::kAdd ? b[e.b] : a[e.a];
      const char mark = e.op == TOp::kKeep ? ' ' : e.op == TOp::kRemove ? '-' : '+';
      body.push_back(mark + Shown(line));
      // Only the last line of a text can lack a line end, so this marker appears at most once per
      // side.
      if (!line.ends_with('\n')) body.push_back("\\ No newline at end of file");
    }
    k = end;
  }

  std::string out = "--- " + std::string(before_label) + "\n+++ " + std::string(after_label) + "\n";
  // The "---" and "+++" header lines are not counted against max_lines.
  const size_t shown = max_lines == 0 ? body.size() : std::min(body.size(), max_lines);
  for (size_t i = 0; i < shown; ++i) out += body[i] + "\n";
  if (shown < body.size())
    out += "(" + std::to_string(body.size() - shown) + " more lines of the diff left out)\n";
  // The texts differ, yet every line is equal once its CR is dropped and its line end is kept, so
  // the diff alone would look empty of change; a note says so.
  bool looks_same = a.size() == b.size();
  for (size_t i = 0; looks_same && i < a.size(); ++i) {
    looks_same = Shown(a[i]) == Shown(b[i]) && a[i].ends_with('\n') == b[i].ends_with('\n');
  }
  if (looks_same) out += "(the texts differ only in line ends: CR LF against LF)\n";
  return out;
}

}  // namespace kovra::cli
