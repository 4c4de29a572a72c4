// The table-driven codec behind every 8-bit code page (the built-in 936 and
// those loaded through iconv): single bytes and lead + trail byte pairs
// decode through lookup tables, units encode through one 65536-entry table
// derived from them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace kovra::detail {

// In the decoding tables: the byte or pair is not a character.
inline constexpr char16_t kNoChar = 0xFFFF;

// A unit that more than one byte sequence decodes to, with the sequence it
// encodes to when that is not the first one in byte order.
struct TPreferredSequence {
  char16_t unit;
  uint16_t bytes;  // a byte, or lead << 8 | trail
};

// The decoding tables of one code page, read only while a codec's tables are
// built. Pairs form a lead_count x trail_count matrix, row by lead; a byte
// outside [lead_first, lead_first + lead_count) starts no pair. Lead bytes
// are at or above 0x80 and never decode alone.
struct TDecodeTables {
  const char16_t* single = nullptr;  // 256 entries
  const char16_t* pairs = nullptr;
  unsigned lead_first = 0x80;
  unsigned lead_count = 0;
  unsigned trail_first = 0;
  unsigned trail_count = 0;
};

// The tables a codec runs on, as it reads them. For code page 936 they are
// constants generated at build time, so that the codec costs nothing to make
// and its pages are read in only when touched.
struct TCodecTables {
  // What each byte decodes to when it starts no pair: a character or U+DC00 +
  // byte.
  const char16_t* single_or_escape = nullptr;  // 256 entries
  // Pairs in rows of 256 trails, so that a pair is two loads and no range
  // check: row_of[lead] + trail indexes rows; bytes that lead no pair point at
  // row 0, which holds no character.
  const uint16_t* row_of = nullptr;  // 256 entries
  const char16_t* rows = nullptr;
  // Per unit: the byte it encodes to (below 0x100) or lead << 8 | trail.
  const uint16_t* encoding = nullptr;  // 65536 entries
  // Bytes 0x00..0x7F decode to themselves and units below 0x80 encode to
  // themselves: ASCII runs may take the block copy.
  bool ascii_decodes_as_is = false;
  bool ascii_encodes_as_is = false;
};

// Storage for a codec's tables, built from decoding tables (at load for a
// code page read through iconv, by the generator for code page 936).
struct TBuiltCodecTables {
  std::array<char16_t, 256> single_or_escape{};
  std::array<uint16_t, 256> row_of{};
  std::vector<char16_t> rows;
  std::vector<uint16_t> encoding;
  bool ascii_decodes_as_is = false;
  bool ascii_encodes_as_is = false;

  TCodecTables View() const {
    return {single_or_escape.data(), row_of.data(),       rows.data(),
            encoding.data(),         ascii_decodes_as_is, ascii_encodes_as_is};
  }
};

// Where several sequences give one unit, the first in byte order is the one
// the unit encodes to unless `preferred` names another.
TBuiltCodecTables BuildCodecTables(const TDecodeTables& tables,
                                   std::span<const TPreferredSequence> preferred);

class TTableCodePage final : public TCodePage {
 public:
  // Runs on tables that outlive the codec (the generated constants).
  TTableCodePage(std::string name, const TCodecTables& tables);
  // Runs on tables of its own.
  TTableCodePage(std::string name, TBuiltCodecTables&& tables);

  std::string_view Name() const override { return name_; }
  size_t DecodeAppendSome(std::string_view bytes, bool last, std::u16string& out) const override;
  void EncodeAppend(std::u16string_view text, std::string& out) const override;

 private:
  // Decodes p[0, n) to o (room for n units) as DecodeAppendSome does; returns
  // the bytes used, with the units written in *written.
  size_t DecodeBlock(const unsigned char* p, size_t n, bool last, char16_t* o,
                     size_t* written) const;

  std::string name_;
  std::unique_ptr<const TBuiltCodecTables> owned_;
  TCodecTables tables_;
};

// Code page 936 from the built-in tables, as a codec of its own.
std::unique_ptr<TCodePage> MakeCp936();

// The engine's code page as chosen from the value of KOVRA_CODEPAGE (null
// when unset).
struct TEngineChoice {
  std::unique_ptr<TCodePage> loaded;  // null: code page 936
  std::string problem;                // why the named code page is not used
};
TEngineChoice ChooseEngineCodePage(const char* variable);

}  // namespace kovra::detail
