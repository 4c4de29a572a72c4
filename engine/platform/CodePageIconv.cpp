// Loading a code page through iconv: its decoding tables are built by asking
// iconv what every byte and every byte pair decodes to, once, at load.
#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/CodePageTable.h"

namespace kovra {
namespace {

using detail::kNoChar;

enum class TProbe {
  kChar,        // one unit that fits the tables
  kInvalid,     // not a character (or one the tables cannot hold)
  kIncomplete,  // the start of a longer sequence
  kShift,       // consumed without output: a state change
};

constexpr const char* kUtf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

class TIconv {
 public:
  TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~TIconv() {
    if (ok()) iconv_close(cd_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Decodes exactly `bytes` from the initial state, flushing what a
  // converter holds back (some compose a character with the next one).
  TProbe Probe(const unsigned char* bytes, size_t length, char16_t* unit) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char32_t decoded[4];
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
    size_t in_left = length;
    char* out = reinterpret_cast<char*>(decoded);
    size_t out_left = sizeof decoded;
    if (iconv(cd_, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
      if (errno == EINVAL) return TProbe::kIncomplete;
      return TProbe::kInvalid;
    }
    if (iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)) {
      return TProbe::kInvalid;
    }
    const size_t count = (sizeof decoded - out_left) / sizeof(char32_t);
    if (count == 0) return TProbe::kShift;
    // One unit per sequence: characters beyond the BMP, sequences that
    // decode to several characters, U+FFFD (a converter's "undefined") and
    // U+FFFF are left undecoded, so their bytes still survive a round trip.
    const char32_t c = decoded[0];
    if (count > 1 || c >= 0xFFFD || (c >= 0xD800 && c <= 0xDFFF)) return TProbe::kInvalid;
    *unit = static_cast<char16_t>(c);
    return TProbe::kChar;
  }

  // For a converter from UTF-32: the byte or lead << 8 | trail the unit
  // encodes to, or -1 when it does not encode to one or two bytes.
  int32_t EncodeUnit(char16_t unit) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char32_t wide = unit;
    char* in = reinterpret_cast<char*>(&wide);
    size_t in_left = sizeof wide;
    unsigned char bytes[8];
    char* out = reinterpret_cast<char*>(bytes);
    size_t out_left = sizeof bytes;
    if (iconv(cd_, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) ||
        iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)) {
      return -1;
    }
    const size_t length = sizeof bytes - out_left;
    if (length == 1) return bytes[0];
    if (length == 2) return bytes[0] << 8 | bytes[1];
    return -1;
  }

 private:
  iconv_t cd_;
};

std::string Quoted(std::string_view name) {
  std::string quoted(1, '"');
  quoted.append(name);
  quoted += '"';
  return quoted;
}

bool IsNumber(std::string_view name) {
  if (name.empty() || name.size() > 5) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return EqualsIgnoringAsciiCase(a, b);
}

// Where several sequences decode to one unit, the one iconv encodes the unit
// to is the unit's own (the first in byte order when iconv names none of
// them). With kKeepBytes the others become undecodable, so that their
// bytes, like any undecodable bytes, come back unchanged; with kReadAll they
// stay, and the units whose own sequence is not the first in byte order are
// returned for the encoder.
std::vector<detail::TPreferredSequence> SettleTwins(const std::string& iconv_name,
                                                    TCodePage::TTwins twins,
                                                    std::vector<char16_t>& single,
                                                    const detail::TDecodeTables& tables,
                                                    std::vector<char16_t>& pairs) {
  std::vector<detail::TPreferredSequence> preferred;
  std::vector<uint8_t> count(0x10000, 0);
  std::vector<uint16_t> first(0x10000, 0);
  auto slot = [&](unsigned sequence) -> char16_t& {
    if (sequence < 0x100) return single[sequence];
    return pairs[((sequence >> 8) - tables.lead_first) * 256 + (sequence & 0xFF)];
  };
  auto is_pair_lead = [&](unsigned lead) {
    return lead >= tables.lead_first && lead < tables.lead_first + tables.lead_count;
  };
  std::vector<unsigned> sequences;
  for (unsigned b = 0; b < 256; ++b) sequences.push_back(b);
  for (unsigned li = 0; li < tables.lead_count; ++li) {
    for (unsigned trail = 0; trail < 256; ++trail) {
      sequences.push_back((tables.lead_first + li) << 8 | trail);
    }
  }
  bool any_shared = false;
  for (const unsigned sequence : sequences) {
    const char16_t unit = slot(sequence);
    if (unit == kNoChar) continue;
    if (count[unit] == 0) first[unit] = static_cast<uint16_t>(sequence);
    if (count[unit] < 2) ++count[unit];
    any_shared = any_shared || count[unit] == 2;
  }
  if (!any_shared) return preferred;

  std::vector<uint16_t> kept(first);
  TIconv encoder(iconv_name.c_str(), kUtf32);
  for (unsigned unit = 0; unit < 0x10000 && encoder.ok(); ++unit) {
    if (count[unit] < 2) continue;
    const int32_t chosen = encoder.EncodeUnit(static_cast<char16_t>(unit));
    if (chosen < 0 || (chosen >= 0x100 && !is_pair_lead(static_cast<unsigned>(chosen) >> 8))) {
      continue;
    }
    if (slot(static_cast<unsigned>(chosen)) == unit) kept[unit] = static_cast<uint16_t>(chosen);
  }
  if (twins == TCodePage::TTwins::kReadAll) {
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
      if (count[unit] == 2 && kept[unit] != first[unit]) {
        preferred.push_back({static_cast<char16_t>(unit), kept[unit]});
      }
    }
    return preferred;
  }
  for (const unsigned sequence : sequences) {
    char16_t& unit = slot(sequence);
    if (unit != kNoChar && count[unit] == 2 && kept[unit] != sequence) unit = kNoChar;
  }
  return preferred;
}

}  // namespace

std::unique_ptr<TCodePage> TCodePage::Load(std::string_view name, std::string* error,
                                           TTwins twins) {
  auto fail = [&](std::string reason) -> std::unique_ptr<TCodePage> {
    if (error) *error = std::move(reason);
    return nullptr;
  };
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    return fail("unknown code page " + Quoted(name));
  }
  const std::string iconv_name = IsNumber(name) ? "CP" + std::string(name) : std::string(name);
  if (SameNameIgnoringCase(iconv_name, "CP936")) return detail::MakeCp936();

  TIconv converter(kUtf32, iconv_name.c_str());
  if (!converter.ok()) return fail("unknown code page " + Quoted(name));
  const std::string not_dbcs = Quoted(name) + " is not a single-byte or double-byte code page";

  std::vector<char16_t> single(256, kNoChar);
  std::vector<unsigned> leads;
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    switch (converter.Probe(&byte, 1, &single[b])) {
      case TProbe::kChar:
        break;
      case TProbe::kInvalid:
        single[b] = kNoChar;
        break;
      case TProbe::kIncomplete:
        // ASCII bytes never start a sequence in the code pages we serve;
        // where they do, this is UTF-16 or the like.
        if (b < 0x80) return fail(not_dbcs);
        leads.push_back(b);
        break;
      case TProbe::kShift:
        return fail(not_dbcs);
    }
  }

  // Every trail is tried: code pages differ in their trail ranges (Johab's
  // start at 0x31), and a trail that leaves the sequence incomplete marks a
  // multi-byte encoding such as UTF-8 or GB18030.
  detail::TDecodeTables tables;
  std::vector<char16_t> pairs;
  if (!leads.empty()) {
    tables.lead_first = leads.front();
    tables.lead_count = leads.back() + 1 - leads.front();
    tables.trail_first = 0;
    tables.trail_count = 256;
    pairs.assign(tables.lead_count * 256, kNoChar);
  }
  for (const unsigned lead : leads) {
    char16_t* const row = pairs.data() + (lead - tables.lead_first) * 256;
    for (unsigned trail = 0; trail < 256; ++trail) {
      // Lead 0xFF with trail 0xFF would collide with the encoder's marker.
      if (lead == 0xFF && trail == 0xFF) continue;
      const unsigned char pair[2] = {static_cast<unsigned char>(lead),
                                     static_cast<unsigned char>(trail)};
      switch (converter.Probe(pair, 2, &row[trail])) {
        case TProbe::kChar:
          break;
        case TProbe::kInvalid:
          row[trail] = kNoChar;
          break;
        case TProbe::kIncomplete:
        case TProbe::kShift:
          return fail(not_dbcs);
      }
    }
  }
  const std::vector<detail::TPreferredSequence> preferred =
      SettleTwins(iconv_name, twins, single, tables, pairs);
  tables.single = single.data();
  tables.pairs = pairs.data();
  return std::make_unique<detail::TTableCodePage>(iconv_name,
                                                  detail::BuildCodecTables(tables, preferred));
}

}  // namespace kovra
