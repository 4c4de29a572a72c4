/*
 * Splits a line of script text into alternating runs of delimiter characters and word characters,
 * classing each word run as a keyword, a number or a plain word, and counts a line's leading
 * spaces. ColourRuns uses IsDelimiter to find where runs end, and calls IsKeyword and IsNumber
 * only on word runs.
 */
#include "windows/logic/HighlightMemoLogic.h"

#include <algorithm>

#include "textlib/TextPrimitives.h"

namespace kovra {

bool IsDelimiter(char16_t c) {
  constexpr std::u16string_view kDelimiters = u" !\"%'()*+,-./:;=?[\\]^`{}";
  // A linear search in the 24-character set; every code unit outside it, including surrogates,
  // counts as a word character.
  return kDelimiters.find(c) != std::u16string_view::npos;
}

bool IsNumber(std::u16string_view word) {
  // An empty word passes this test, but ColourRuns never builds one.
  return std::all_of(word.begin(), word.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool IsKeyword(std::u16string_view word, const std::vector<std::u16string>& keywords) {
  if (word.empty()) return false;
  const std::u16string lowered = LowerAscii(word);
  // Each keyword is lowered again on every call, so the cost grows with the keyword count times
  // the word count.
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](const std::u16string& k) { return LowerAscii(k) == lowered; });
}

std::vector<TColourRun> ColourRuns(std::u16string_view line,
                                   const std::vector<std::u16string>& keywords) {
  std::vector<TColourRun> runs;
  size_t i = 0;
  while (i < line.size()) {
    const size_t start = i;
    const bool delimiters = IsDelimiter(line[i]);
    while (i < line.size() && IsDelimiter(line[i]) == delimiters) ++i;
    TColourRun run{static_cast<int32_t>(start), static_cast<int32_t>(i - start),
                   TRunKind::kDelimiter};
    if (!delimiters) {
      const std::u16string_view word = line.substr(start, i - start);
      // The keyword test comes first, so a keyword made only of digits is coloured as a keyword.
      run.kind = IsKeyword(word, keywords) ? TRunKind::kKeyword
                 : IsNumber(word)          ? TRunKind::kNumber
                                           : TRunKind::kWord;
    }
    runs.push_back(run);
  }
  return runs;
}

int32_t LeadingSpaces(std::u16string_view line) {
  int32_t n = 0;
  while (static_cast<size_t>(n) < line.size() && line[static_cast<size_t>(n)] == u' ') ++n;
  return n;
}

}  // namespace kovra
