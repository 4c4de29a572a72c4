// Building a table codec's tables from a code page's decoding tables; shared
// by the library (code pages loaded through iconv) and the generator of the
// built-in code page 936.
#include <algorithm>

#include "platform/CodePageTable.h"

namespace kovra::detail {

TBuiltCodecTables BuildCodecTables(const TDecodeTables& tables,
                                   std::span<const TPreferredSequence> preferred) {
  constexpr char16_t kEscapeBase = 0xDC00;  // a byte that is no character: U+DC00 + byte
  constexpr uint16_t kReplacement = '?';

  TBuiltCodecTables built;
  for (unsigned b = 0; b < 256; ++b) {
    const char16_t unit = tables.single[b];
    built.single_or_escape[b] = unit != kNoChar ? unit : static_cast<char16_t>(kEscapeBase + b);
  }
  built.rows.assign((tables.lead_count + 1) * 256, kNoChar);
  for (unsigned li = 0; li < tables.lead_count; ++li) {
    const unsigned row = (li + 1) * 256;
    built.row_of[tables.lead_first + li] = static_cast<uint16_t>(row);
    for (unsigned ti = 0; ti < tables.trail_count; ++ti) {
      built.rows[row + tables.trail_first + ti] = tables.pairs[li * tables.trail_count + ti];
    }
  }

  constexpr uint16_t kUnset = 0xFFFF;  // lead 0xFF + trail 0xFF, never a pair here
  built.encoding.assign(0x10000, kUnset);
  uint16_t* const enc = built.encoding.data();
  // In byte order, the first sequence wins; the generator lists the units for
  // which the table names another.
  for (unsigned b = 0; b < 256; ++b) {
    const char16_t unit = tables.single[b];
    if (unit != kNoChar && enc[unit] == kUnset) enc[unit] = static_cast<uint16_t>(b);
  }
  for (unsigned lead = 0x80; lead < 256; ++lead) {
    const char16_t* const row = built.rows.data() + built.row_of[lead];
    for (unsigned trail = 0; trail < 256; ++trail) {
      const char16_t unit = row[trail];
      if (unit != kNoChar && enc[unit] == kUnset)
        enc[unit] = static_cast<uint16_t>(lead << 8 | trail);
    }
  }
  for (const TPreferredSequence& p : preferred) enc[p.unit] = p.bytes;
  std::replace(enc, enc + 0x10000, kUnset, kReplacement);
  // Units standing for undecodable bytes go back to their byte. The units of
  // bytes 0x80..0xFF always do (UTF-8 uses them too); those of lower bytes
  // only where the byte really is undecodable, which no ASCII-based code page
  // has, so that elsewhere such a unit is text to replace like any other.
  for (unsigned b = 0; b < 256; ++b) {
    if (b >= 0x80 || tables.single[b] == kNoChar) enc[kEscapeBase + b] = static_cast<uint16_t>(b);
  }

  built.ascii_decodes_as_is = true;
  built.ascii_encodes_as_is = true;
  for (unsigned b = 0; b < 0x80; ++b) {
    built.ascii_decodes_as_is = built.ascii_decodes_as_is && built.single_or_escape[b] == b;
    built.ascii_encodes_as_is = built.ascii_encodes_as_is && enc[b] == b;
  }
  return built;
}

}  // namespace kovra::detail
