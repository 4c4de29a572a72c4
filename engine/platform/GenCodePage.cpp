// kovra_gen_codepage: turns a code page's decoding table (text, one character
// a line) into the constant C++ tables the codec is built from.
//
//   kovra_gen_codepage INPUT.txt OUTPUT.inc
//
// Input lines: "XX UUUU" for a single byte, "XXYY UUUU" for a byte pair, hex,
// the unit being the UTF-16 code unit the bytes decode to; lines starting with
// '#' and blank lines are skipped. Where more than one byte sequence decodes
// to a unit, the sequence listed first is the one encoding produces. The
// output holds the codec's finished tables (BuildCodecTables, as for a code
// page loaded through iconv), so that the built-in code page costs nothing to
// make at run time. The output file is rewritten only when its text changes,
// so an unchanged table does not rebuild the library.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePageTable.h"

namespace {

constexpr uint32_t kNoChar = 0xFFFF;

struct TEntry {
  uint32_t bytes;  // one byte, or lead << 8 | trail
  bool pair;
  uint32_t unit;
  int line;
};

int Fail(const std::string& where, const std::string& message) {
  std::fprintf(stderr, "kovra_gen_codepage: %s: %s\n", where.c_str(), message.c_str());
  return 1;
}

// Parses a run of hex digits of exactly `digits` length.
bool ParseHex(std::string_view text, size_t digits, uint32_t* value) {
  if (text.size() != digits) return false;
  uint32_t v = 0;
  for (char c : text) {
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return false;
    }
    v = v * 16 + d;
  }
  *value = v;
  return true;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

void AppendHexList(std::string& out, const auto& values) {
  char buffer[16];
  for (size_t i = 0; i < values.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "0x%04X,", static_cast<unsigned>(values[i]));
    out += (i % 12 == 0) ? "\n    " : " ";
    out += buffer;
  }
  out += "\n";
}

std::string Hex2(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(v));
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kovra_gen_codepage INPUT.txt OUTPUT.inc\n");
    return 2;
  }
  const std::string input_path = argv[1];
  const std::string output_path = argv[2];

  std::ifstream input(input_path, std::ios::binary);
  if (!input) return Fail(input_path, "cannot open");

  std::vector<TEntry> entries;
  std::map<uint32_t, int> seen_bytes[2];  // singles, pairs -> line
  std::string raw;
  int line_number = 0;
  while (std::getline(input, raw)) {
    ++line_number;
    const std::string where = input_path + ":" + std::to_string(line_number);
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '#') continue;
    const auto fields = SplitFields(line);
    if (fields.empty()) continue;
    if (fields.size() != 2) return Fail(where, "expected \"BYTES UNIT\"");
    TEntry entry{0, fields[0].size() == 4, 0, line_number};
    if (!ParseHex(fields[0], entry.pair ? 4 : 2, &entry.bytes)) {
      return Fail(where, "bytes must be 2 or 4 hex digits");
    }
    if (!ParseHex(fields[1], 4, &entry.unit)) return Fail(where, "unit must be 4 hex digits");
    // Surrogates stand for undecodable bytes and 0xFFFF marks "no character":
    // neither can be what a byte sequence decodes to.
    if ((entry.unit >= 0xD800 && entry.unit <= 0xDFFF) || entry.unit == kNoChar) {
      return Fail(where, "unit is a surrogate or U+FFFF");
    }
    if (entry.pair && (entry.bytes >> 8) < 0x80) {
      return Fail(where, "lead byte below 0x80");
    }
    auto [it, inserted] = seen_bytes[entry.pair].emplace(entry.bytes, line_number);
    if (!inserted) return Fail(where, "bytes already listed on line " + std::to_string(it->second));
    entries.push_back(entry);
  }
  if (input.bad()) return Fail(input_path, "read error");

  // Range of leads and trails in use.
  uint32_t lead_first = 0xFF, lead_last = 0, trail_first = 0xFF, trail_last = 0;
  bool any_pair = false;
  for (const TEntry& e : entries) {
    if (!e.pair) continue;
    any_pair = true;
    const uint32_t lead = e.bytes >> 8, trail = e.bytes & 0xFF;
    if (seen_bytes[0].count(lead)) {
      return Fail(input_path + ":" + std::to_string(e.line),
                  "lead byte " + Hex2(lead) + " is also listed as a character of its own");
    }
    lead_first = std::min(lead_first, lead);
    lead_last = std::max(lead_last, lead);
    trail_first = std::min(trail_first, trail);
    trail_last = std::max(trail_last, trail);
  }
  if (!any_pair) lead_first = 0x80, lead_last = 0x7F, trail_first = 0x40, trail_last = 0x3F;
  const uint32_t lead_count = lead_last + 1 - lead_first;
  const uint32_t trail_count = trail_last + 1 - trail_first;

  std::vector<uint32_t> single(256, kNoChar);
  std::vector<uint32_t> pairs(static_cast<size_t>(lead_count) * trail_count, kNoChar);
  // The sequence each unit encodes to: the first listed. The codec fills its
  // encoding table in byte order (a pair's key lead << 8 | trail is above every
  // single byte), keeping the lowest key, so only units whose first-listed
  // sequence is not their lowest key need recording.
  std::map<uint32_t, uint32_t> first_listed;  // unit -> key
  std::map<uint32_t, uint32_t> lowest_key;    // unit -> key
  for (const TEntry& e : entries) {
    if (e.pair) {
      pairs[((e.bytes >> 8) - lead_first) * trail_count + ((e.bytes & 0xFF) - trail_first)] =
          e.unit;
    } else {
      single[e.bytes] = e.unit;
    }
    first_listed.emplace(e.unit, e.bytes);
    auto [it, inserted] = lowest_key.emplace(e.unit, e.bytes);
    if (!inserted) it->second = std::min(it->second, e.bytes);
  }

  std::vector<kovra::detail::TPreferredSequence> preferred;
  for (const auto& [unit, sequence] : first_listed) {
    if (lowest_key[unit] != sequence) {
      preferred.push_back({static_cast<char16_t>(unit), static_cast<uint16_t>(sequence)});
    }
  }
  const std::vector<char16_t> single16(single.begin(), single.end());
  const std::vector<char16_t> pairs16(pairs.begin(), pairs.end());
  kovra::detail::TDecodeTables tables;
  tables.single = single16.data();
  tables.pairs = pairs16.data();
  tables.lead_first = lead_first;
  tables.lead_count = lead_count;
  tables.trail_first = trail_first;
  tables.trail_count = trail_count;
  const kovra::detail::TBuiltCodecTables built = kovra::detail::BuildCodecTables(tables, preferred);

  std::string out;
  out += "// Generated by kovra_gen_codepage from the decoding table; do not edit.\n";
  out += "// The tables of the code page 936 codec, in the form it reads them.\n\n";
  out += "inline constexpr char16_t kCp936SingleOrEscape[256] = {";
  AppendHexList(out, built.single_or_escape);
  out += "};\n\n";
  out += "inline constexpr uint16_t kCp936RowOf[256] = {";
  AppendHexList(out, built.row_of);
  out += "};\n\n";
  out += "inline constexpr char16_t kCp936Rows[" + std::to_string(built.rows.size()) + "] = {";
  AppendHexList(out, built.rows);
  out += "};\n\n";
  out += "inline constexpr uint16_t kCp936Encoding[65536] = {";
  AppendHexList(out, built.encoding);
  out += "};\n\n";
  out +=
      "inline constexpr TCodecTables kCp936Codec = {kCp936SingleOrEscape, kCp936RowOf, "
      "kCp936Rows,\n";
  out += std::string("                                           kCp936Encoding, ") +
         (built.ascii_decodes_as_is ? "true" : "false") + ", " +
         (built.ascii_encodes_as_is ? "true" : "false") + "};\n";

  {
    std::ifstream existing(output_path, std::ios::binary);
    if (existing) {
      const std::string old_text((std::istreambuf_iterator<char>(existing)),
                                 std::istreambuf_iterator<char>());
      if (old_text == out) return 0;
    }
  }
  std::ofstream output(output_path, std::ios::binary | std::ios::trunc);
  output << out;
  output.close();
  if (!output) {
    std::remove(output_path.c_str());
    return Fail(output_path, "cannot write");
  }
  return 0;
}
