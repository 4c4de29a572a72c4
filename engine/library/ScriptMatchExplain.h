// Why a page is served by the script it is: every match pattern of the
// library that covers the address, and which one wins. A plain scan over
// the entries, kept apart from the library's lookup index so that each can
// be checked against the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

class TScriptLibrary;

struct TPatternMatch {
  uint32_t id = 0;      // the entry's ID
  std::string name;     // the script's header name
  std::string pattern;  // the matching pattern, quotes removed
  size_t part = 0;      // its place in the header's match list, from 0
};

struct TScriptChoice {
  std::vector<TPatternMatch> matches;  // in library order, then list order
  // Index into matches of the winner: the longest pattern in bytes; among
  // equally long ones the first in library order (and within a script, in
  // its match list). -1 when nothing matches.
  int chosen = -1;
  // The matches as long as the winner, the winner among them.
  size_t ties = 0;
};

TScriptChoice ExplainScriptChoice(const TScriptLibrary& library, std::string_view url);

}  // namespace kovra
