/*
 * Explains which script serves an address by scanning every entry's match patterns directly, then
 * turns that explanation into the address-test text of the script manager. ExplainScriptChoice
 * collects each matching pattern in entry order, then list order, and picks the longest.
 * DescribeAddressTest calls it with the edited script's unsaved text substituted, then reports
 * from the result and from the window's URL-match list.
 */
#include "library/ScriptMatchExplain.h"

#include <algorithm>

#include "library/ScriptEntry.h"
#include "library/ScriptHeader.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"
#include "textlib/UrlRoutines.h"

namespace kovra {

TScriptChoice ExplainScriptChoice(const TScriptLibrary& library, std::string_view url,
                                  uint32_t edited_id, std::u16string_view edited_script) {
  TScriptChoice choice;
  for (int32_t id = 1; id <= library.Count(); ++id) {
    const TScripts* entry = library.Entry(static_cast<uint32_t>(id));
    // The edited entry is read from the unsaved text, so the choice reflects edits before they are
    // saved; every other entry parses its stored script.
    const TScriptHeader header = static_cast<uint32_t>(id) == edited_id
                                     ? ParseScriptText(edited_script)
                                     : ParseScriptText(ToWide(entry->Script));
    // part counts every pattern of the list, matching or not, so it is the pattern's position in
    // the header's list.
    size_t part = 0;
    for (std::u16string_view pattern : MatchPatterns(header.MatchUrl)) {
      std::string narrow = ToNarrow(pattern);
      if (MatchUrlPattern(narrow, url)) {
        choice.matches.push_back(
            {static_cast<uint32_t>(id), ToNarrow(header.Name), std::move(narrow), part});
      }
      ++part;
    }
  }
  // As in the lookup: a pattern must be longer than the best so far, so an
  // empty one never wins.
  size_t best = 0;
  for (size_t i = 0; i < choice.matches.size(); ++i) {
    const size_t length = choice.matches[i].pattern.size();
    // Strict comparison keeps the earliest of equally long patterns: lengths 12 (entry 2), 15
    // (entry 3), 15 (entry 5) choose entry 3's, with ties ending at 2.
    if (length > best) {
      best = length;
      choice.chosen = static_cast<int>(i);
      choice.ties = 1;
    } else if (choice.chosen >= 0 && length == best) {
      ++choice.ties;
    }
  }
  return choice;
}

std::u16string DescribeAddressTest(const TScriptLibrary& library, uint32_t own_id,
                                   std::u16string_view script_text,
                                   const std::vector<std::u16string>& url_match,
                                   std::string_view url) {
  const TScriptChoice choice = ExplainScriptChoice(library, url, own_id, script_text);
  std::string text;
  std::string own;
  for (const TPatternMatch& m : choice.matches) {
    if (m.id != own_id) continue;
    own += (own.empty() ? "" : ", ") + m.pattern + " (" + std::to_string(m.pattern.size()) + ")";
  }
  text = own.empty() ? "No pattern of this script matches."
                     : "Patterns of this script that match: " + own + ".";
  if (choice.chosen < 0) {
    text += "\nNo script serves the page.";
  } else {
    const TPatternMatch& winner = choice.matches[static_cast<size_t>(choice.chosen)];
    if (winner.id == own_id) {
      text += "\nThis script serves the page.";
    } else {
      text += "\nServed by " + winner.name + " (script " + std::to_string(winner.id) +
              "), pattern " + winner.pattern + " (" + std::to_string(winner.pattern.size()) + ")";
      if (!own.empty()) {
        // The winner is as long as this script's best only when it comes
        // first in library order.
        size_t own_best = 0;
        for (const TPatternMatch& m : choice.matches) {
          if (m.id == own_id) own_best = std::max(own_best, m.pattern.size());
        }
        text += own_best == winner.pattern.size() ? ": as long, and earlier in library order"
                                                  : ": longer";
      }
      text += ".";
    }
  }
  std::string covering;
  // These are tested on their own, whatever script wins the page.
  for (const std::u16string& item : url_match) {
    const std::string entry = ToNarrow(item);
    if (MatchUrlPattern(EntryValue(entry), url))
      covering += (covering.empty() ? "" : ", ") + std::string(EntryValue(entry));
  }
  text += covering.empty() ? "\nNo URL-match entry covers it."
                           : "\nURL-match entries covering it: " + covering + ".";
  return ToWide(text);
}

}  // namespace kovra
