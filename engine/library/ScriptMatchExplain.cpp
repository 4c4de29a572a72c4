#include "library/ScriptMatchExplain.h"

#include "library/ScriptHeader.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"
#include "textlib/UrlRoutines.h"

namespace kovra {

TScriptChoice ExplainScriptChoice(const TScriptLibrary& library, std::string_view url) {
  TScriptChoice choice;
  for (int32_t id = 1; id <= library.Count(); ++id) {
    const TScripts* entry = library.Entry(static_cast<uint32_t>(id));
    const TScriptHeader header = ParseScriptText(ToWide(entry->Script));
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

}  // namespace kovra
