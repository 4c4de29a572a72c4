// libFuzzer target: the script file reader, the header parser and the
// pattern index. The input is split at its first NUL pair: the first part is
// read as a script file, the lines of the second are URL patterns, each also
// tried as an address (bare and behind two schemes).
//
// Properties:
// - compose(read(x)) reads back to the same entry (the name with the
//   writer's leading TAB, or empty when blank; the script after the writer's
//   six empty lines and with one more line end);
// - the header read alone has the fields of the header read with the blocks;
// - a header composed from a parsed header parses back to the same fields,
//   when no value holds '=' or '[' (which the parser would read as another
//   key or marker);
// - the pattern index gives the answers of an ordered scan, for the longest
//   pattern, the first pattern and any pattern, and so does the library's
//   GetAutoScriptName, FirstEntryCovering and GetScriptByName.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "library/PatternIndex.h"
#include "library/ScriptHeader.h"
#include "library/ScriptLibrary.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "textlib/UrlRoutines.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      if (i > start) lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

void CheckFileRoundTrip(std::string_view bytes) {
  const kovra::TScripts e = kovra::ReadScriptFile(bytes);
  const kovra::TScripts back = kovra::ReadScriptFile(kovra::ComposeScriptFile(e));
  const bool blank = kovra::NormalizeLine(e.Name).empty();
  Check(back.Name == (blank ? std::string() : "\t" + e.Name));
  Check(back.UrlMatch == e.UrlMatch);
  Check(back.Navigate2Set == e.Navigate2Set);
  Check(back.Script == "\r\n\r\n\r\n\r\n\r\n\r\n" + e.Script + "\r\n");
}

bool Plain(std::u16string_view value) {
  return value.find(u'=') == std::u16string_view::npos &&
         value.find(u'[') == std::u16string_view::npos;
}

void CheckHeaderRoundTrip(std::string_view script) {
  const kovra::TScriptHeader h = kovra::ParseScriptText(kovra::ToWide(script));
  // The header alone, as the lookups read it, has the same fields.
  const kovra::TScriptHeader quick = kovra::ParseScriptHeader(kovra::ToWide(script));
  Check(quick.ParserVersion == h.ParserVersion && quick.Name == h.Name &&
        quick.MatchUrl == h.MatchUrl && quick.MatchMode == h.MatchMode &&
        quick.EntryPoint == h.EntryPoint && quick.NeedResult == h.NeedResult &&
        quick.ResultToNewPage == h.ResultToNewPage);
  if (!Plain(h.ParserVersion) || !Plain(h.Name) || !Plain(h.MatchUrl)) return;
  const kovra::TScriptHeader back = kovra::ParseScriptText(kovra::ComposeScriptText(h));
  // Values come back as the parser reads every header: lower case.
  Check(back.Name == kovra::FoldAsciiCopy<char16_t>(h.Name));
  Check(back.MatchUrl == kovra::FoldAsciiCopy<char16_t>(h.MatchUrl));
  Check(back.MatchMode == h.MatchMode);
  Check(back.EntryPoint == h.EntryPoint);
  Check(back.NeedResult == h.NeedResult);
  Check(back.ResultToNewPage == h.ResultToNewPage);
}

void CheckIndexes(const std::vector<std::string>& patterns, const std::vector<std::string>& urls) {
  kovra::TPatternIndex longest(kovra::TPatternIndex::TRank::kLongest);
  kovra::TPatternIndex first(kovra::TPatternIndex::TRank::kFirst);
  for (uint32_t i = 0; i < patterns.size(); ++i) {
    longest.Add(i, 0, patterns[i]);
    first.Add(i, 0, patterns[i]);
  }
  longest.Finish();
  first.Finish();
  for (const std::string& url : urls) {
    int64_t want_longest = -1, want_first = -1;
    for (size_t i = 0; i < patterns.size(); ++i) {
      if (!kovra::MatchUrlPattern(patterns[i], url)) continue;
      if (want_first < 0) want_first = static_cast<int64_t>(i);
      if (want_longest < 0 || patterns[i].size() > patterns[want_longest].size())
        want_longest = static_cast<int64_t>(i);
    }
    const kovra::TPatternIndex::TRef* got = longest.Find(url);
    Check((got == nullptr ? -1 : static_cast<int64_t>(got->entry)) == want_longest);
    got = first.Find(url);
    Check((got == nullptr ? -1 : static_cast<int64_t>(got->entry)) == want_first);
    Check(first.Any(url) == (want_first >= 0));
  }
}

// The library with one script a pattern: header pattern and URL-match entry.
void CheckLibrary(const std::vector<std::string>& patterns, const std::vector<std::string>& urls) {
  std::unique_ptr<kovra::TScriptLibrary> lib =
      kovra::TScriptLibrary::FromScriptsFolder("/nonexistent/kovra-fuzz/Scripts");
  // The plain reading: every entry's header parsed, its patterns in order.
  std::vector<std::string> names, covers;
  std::vector<std::vector<std::string>> header_patterns;
  for (size_t i = 0; i < patterns.size(); ++i) {
    kovra::TScripts e;
    e.UrlMatch = {"[Match it]            " + patterns[i]};
    kovra::TScriptHeader h;
    h.Name = u"s" + kovra::ToWide(std::to_string(i));
    h.MatchUrl = kovra::ToWide(patterns[i]);
    e.Script = kovra::ToNarrow(kovra::ComposeScriptText(h));
    covers.emplace_back(kovra::EntryValue(e.UrlMatch[0]));
    lib->UpdateEntry(lib->AddEntry(), e);
    const kovra::TScriptHeader parsed = kovra::ParseScriptText(kovra::ToWide(e.Script));
    names.push_back(kovra::ToNarrow(parsed.Name));
    header_patterns.emplace_back();
    for (std::u16string_view part : kovra::MatchPatterns(parsed.MatchUrl))
      header_patterns.back().push_back(kovra::ToNarrow(part));
  }
  for (const std::string& url : urls) {
    std::string want_name, best;
    uint32_t want_id = 0;
    for (size_t i = 0; i < patterns.size(); ++i) {
      for (const std::string& p : header_patterns[i]) {
        if (kovra::MatchUrlPattern(p, url) && p.size() > best.size()) {
          want_name = names[i];
          best = p;
        }
      }
      if (want_id == 0 && kovra::MatchUrlPattern(covers[i], url))
        want_id = static_cast<uint32_t>(i + 1);
    }
    Check(lib->GetAutoScriptName(url) == want_name);
    const kovra::TScripts* covering = lib->FirstEntryCovering(url);
    Check((covering == nullptr ? 0 : covering->ID) == want_id);
  }
  kovra::TScriptRunInfo info;
  for (const std::string& name : names) Check(lib->GetScriptByName(name, info));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const auto [file, rest] = SplitFuzzInput(bytes, size);

  CheckFileRoundTrip(file);
  CheckHeaderRoundTrip(kovra::ReadScriptFile(file).Script);
  CheckHeaderRoundTrip(file);

  std::vector<std::string> patterns, urls;
  for (std::string_view line : Lines(rest)) {
    if (patterns.size() == 24) break;
    patterns.emplace_back(line);
    urls.emplace_back(line);
    urls.push_back("http://" + std::string(line));
    urls.push_back("https://www." + std::string(line));
  }
  if (!patterns.empty()) {
    CheckIndexes(patterns, urls);
    CheckLibrary(patterns, urls);
  }
  return 0;
}
