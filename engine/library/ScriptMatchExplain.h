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

// The choice for the address; with an `edited_id`, that entry's header is
// read from `edited_script` (a script being edited, not yet saved) instead.
TScriptChoice ExplainScriptChoice(const TScriptLibrary& library, std::string_view url,
                                  uint32_t edited_id = 0, std::u16string_view edited_script = {});

// What the script manager window's address test shows for the script it
// edits (entry `own_id`, with its script text and URL-match list as they
// stand in the window): which of the script's patterns match, whether it
// or another script would serve the page, and which URL-match entries
// cover the page. A few lines of text.
std::u16string DescribeAddressTest(const TScriptLibrary& library, uint32_t own_id,
                                   std::u16string_view script_text,
                                   const std::vector<std::u16string>& url_match,
                                   std::string_view url);

}  // namespace kovra
