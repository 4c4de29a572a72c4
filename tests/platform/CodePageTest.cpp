#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PlainUtf8.h"
#include "platform/CodePagePaths.h"
#include "platform/CodePageTable.h"

namespace kovra {
namespace {

std::string Hex(std::string_view bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", c);
    out += buffer;
  }
  return out;
}

std::string HexUnits(std::u16string_view text) {
  std::string out;
  char buffer[8];
  for (char16_t u : text) {
    std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(u));
    out += buffer;
  }
  return out;
}

// The decoding table the built-in tables are generated from: bytes -> unit.
const std::map<std::string, char16_t>& Cp936Listing() {
  static const std::map<std::string, char16_t> listing = [] {
    std::map<std::string, char16_t> result;
    const std::filesystem::path path = KOVRA_CP936_TABLE;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string bytes_hex, unit_hex;
      if (!(fields >> bytes_hex >> unit_hex)) continue;
      std::string bytes;
      for (size_t i = 0; i + 1 < bytes_hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(bytes_hex.substr(i, 2), nullptr, 16));
      }
      result[bytes] = static_cast<char16_t>(std::stoi(unit_hex, nullptr, 16));
    }
    return result;
  }();
  return listing;
}

TEST(Cp936Test, EveryListedSequenceDecodesAndEncodesBack) {
  const auto& listing = Cp936Listing();
  ASSERT_EQ(listing.size(), 130u + 23940u);
  const TCodePage& cp = TCodePage::Cp936();
  for (const auto& [bytes, unit] : listing) {
    SCOPED_TRACE(Hex(bytes));
    EXPECT_EQ(cp.Decode(bytes), std::u16string(1, unit));
    EXPECT_EQ(cp.Encode(std::u16string(1, unit)), bytes);
  }
}

// Every one- and two-byte input: listed pairs are one character, all else
// decodes byte by byte, and the bytes always come back unchanged.
TEST(Cp936Test, EveryOneAndTwoByteInputRoundTrips) {
  const auto& listing = Cp936Listing();
  const TCodePage& cp = TCodePage::Cp936();
  for (unsigned first = 0; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    const std::u16string one_wide = cp.Decode(one);
    ASSERT_EQ(one_wide.size(), 1u) << Hex(one);
    if (!listing.count(one)) {
      EXPECT_EQ(one_wide[0], 0xDC00 + first) << Hex(one);
    }
    EXPECT_EQ(cp.Encode(one_wide), one) << Hex(one);
    for (unsigned second = 0; second < 256; ++second) {
      const std::string two = one + static_cast<char>(second);
      const std::u16string wide = cp.Decode(two);
      const bool is_pair = listing.count(two) != 0;
      if (is_pair) {
        ASSERT_EQ(wide.size(), 1u) << Hex(two);
      } else {
        ASSERT_EQ(wide, one_wide + cp.Decode(two.substr(1))) << Hex(two);
      }
      ASSERT_EQ(cp.Encode(wide), two) << Hex(two);
    }
  }
}

struct TCodecCase {
  std::string bytes;
  std::u16string wide;
};

// Both ways: bytes decode to wide, wide encodes to bytes.
TEST(Cp936Test, KnownTextsAndUndecodableBytes) {
  using namespace std::string_literals;
  const TCodecCase cases[] = {
      {"", u""},
      {"plain ASCII text", u"plain ASCII text"},
      {"\xD6\xD0\xCE\xC4", u"中文"},
      {"\x80", u"€"},
      {"\xFF", u"\xF8F5"},
      {"a\xA3\xA1z", u"a！z"},
      {"a\0b"s, u"a\0b"s},
      // Lone lead bytes, a lead at the end, a lead before a byte that is no
      // trail: each undecodable byte stands alone and the next is read afresh.
      {"\x81", u"\xDC81"},
      {"ab\xD6", u"ab\xDCD6"},
      {"\xD6\xD0\xD6", u"中\xDCD6"},
      {"\x81\x30", u"\xDC81\x0030"},
      {"\x81\x7F", u"\xDC81\x7F"},
      {"\xD6\0"s, u"\xDCD6\0"s},
      {"\xFE\xFF", u"\xDCFE\xF8F5"},
      {"\x81\x81\x40", u"\x4E96@"},
  };
  const TCodePage& cp = TCodePage::Cp936();
  for (const TCodecCase& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(HexUnits(cp.Decode(c.bytes)), HexUnits(c.wide));
    EXPECT_EQ(Hex(cp.Encode(c.wide)), Hex(c.bytes));
  }
}

TEST(Cp936Test, UnrepresentableCharactersEncodeToQuestionMark) {
  const TCodecCase cases[] = {
      {"?", u"☃"},
      {"a?b", u"a\U0001F600b"},  // a surrogate pair is one character
      {"?", u"\xD800"},
      {"?a", u"\xDBFF\x0061"},
      {"??", u"\xD800\xD800\xDC00"},
      {"?", u"\xDC41"},  // only U+DC80..U+DCFF stand for bytes
      {"\x80", u"\xDC80"},
      {"\xD6\xD0\xFF", u"\xDCD6\xDCD0\xDCFF"},
      {"?", u"\xFFFF"},
      {"\xA8\xA6?", u"é\x0100"},
  };
  const TCodePage& cp = TCodePage::Cp936();
  for (const TCodecCase& c : cases) {
    SCOPED_TRACE(HexUnits(c.wide));
    EXPECT_EQ(Hex(cp.Encode(c.wide)), Hex(c.bytes));
  }
}

// The block copies for ASCII must hand over exactly where the ASCII ends,
// wherever that falls in a block, and appending keeps what is there.
TEST(Cp936Test, NonAsciiAtEveryOffsetOfLongText) {
  const TCodePage& cp = TCodePage::Cp936();
  for (size_t length : {15u, 16u, 17u, 40u}) {
    for (size_t at = 0; at <= length; ++at) {
      SCOPED_TRACE(testing::Message() << "length " << length << " at " << at);
      const std::string bytes = std::string(at, 'x') + "\xD6\xD0" + std::string(length - at, 'x');
      const std::u16string wide =
          std::u16string(at, u'x') + u"中" + std::u16string(length - at, u'x');
      std::u16string decoded = u"<";
      cp.DecodeAppend(bytes, decoded);
      EXPECT_EQ(decoded, u"<" + wide);
      std::string encoded = ">";
      cp.EncodeAppend(wide, encoded);
      EXPECT_EQ(encoded, ">" + bytes);
    }
  }
}

// Deterministic pseudo-random bytes, biased towards lead bytes and ASCII.
std::string RandomBytes(uint32_t seed, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const unsigned r = seed >> 24;
    out += static_cast<char>(r < 96 ? r : r < 160 ? 'a' + r % 26 : 0x80 + r % 128);
  }
  return out;
}

TEST(CodePageTest, ArbitraryBytesRoundTrip) {
  const TCodePage& cp = TCodePage::Cp936();
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const std::string bytes = RandomBytes(seed, seed * 7);
    SCOPED_TRACE(Hex(bytes));
    ASSERT_EQ(cp.Encode(cp.Decode(bytes)), bytes);
    ASSERT_EQ(EncodeUtf8(DecodeUtf8(bytes)), bytes);
  }
}

// Decodes the bytes in pieces of `piece` bytes, carrying what each piece
// leaves over in front of the next, as a reader of a file does.
template <typename DecodeSome>
std::u16string DecodeInPieces(std::string_view bytes, size_t piece, size_t carry_most,
                              DecodeSome decode_some) {
  std::u16string out;
  std::string pending;
  while (!bytes.empty()) {
    const size_t n = std::min(piece, bytes.size());
    pending.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    const size_t used = decode_some(pending, bytes.empty(), out);
    EXPECT_LE(pending.size() - used, bytes.empty() ? 0 : carry_most);
    pending.erase(0, used);
  }
  return out;
}

// Decoding a text piece by piece gives what decoding it whole gives, wherever
// the pieces end: inside a double-byte or UTF-8 character, on a lead byte
// before an invalid trail, and across the codecs' own inner blocks (long
// texts); the long texts come back whole from encoding too.
TEST(CodePageTest, DecodingInPiecesMatchesWholeDecoding) {
  std::string error;
  const auto cp932 = TCodePage::Load("932", &error);
  const auto cp950 = TCodePage::Load("950", &error);
  const auto gbk = TCodePage::Load("GBK", &error);
  ASSERT_TRUE(cp932 && cp950 && gbk) << error;
  const auto repeat = [](std::string_view unit, size_t count, size_t head) {
    std::string out(head, 'x');
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
  };
  const struct {
    const char* name;
    const TCodePage* page;  // null: UTF-8
    std::string character;  // a multi-byte character of the encoding
  } codecs[] = {
      {"936", &TCodePage::Cp936(), "\xD6\xD0"}, {"GBK", gbk.get(), "\xCE\xC4"},
      {"932", cp932.get(), "\x93\xFA"},         {"950", cp950.get(), "\xA4\xA4"},
      {"UTF-8", nullptr, "\xE4\xB8\xAD"},       {"UTF-8 4-byte", nullptr, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : codecs) {
    const auto decode_some = [&](std::string_view b, bool last, std::u16string& out) {
      return c.page ? c.page->DecodeAppendSome(b, last, out) : DecodeUtf8AppendSome(b, last, out);
    };
    const size_t carry_most = c.page ? 1 : 3;
    std::vector<std::string> texts = {
        RandomBytes(7, 3000) + "\x81",  // invalid bytes, a lone lead byte at the end
        "ab" + c.character + "\x81\x20" + c.character + "\xE4\xB8" + c.character,
    };
    for (size_t head = 0; head < c.character.size(); ++head) {
      texts.push_back(repeat(c.character, 3 * 4096 / c.character.size(), head));
    }
    for (const std::string& bytes : texts) {
      const std::u16string whole = c.page ? c.page->Decode(bytes) : DecodeUtf8(bytes);
      for (size_t piece : {1u, 2u, 3u, 5u, 4095u, 4096u, 65536u}) {
        SCOPED_TRACE(testing::Message()
                     << c.name << ", " << bytes.size() << " bytes in pieces of " << piece);
        ASSERT_EQ(HexUnits(DecodeInPieces(bytes, piece, carry_most, decode_some)), HexUnits(whole));
      }
      SCOPED_TRACE(c.name);
      ASSERT_EQ(Hex(c.page ? c.page->Encode(whole) : EncodeUtf8(whole)), Hex(bytes));
    }
  }
}

struct TUtf8Case {
  std::string bytes;
  std::u16string wide;
  bool valid;
};

TEST(Utf8Test, DecodesAndEncodesBack) {
  using namespace std::string_literals;
  const TUtf8Case cases[] = {
      {"", u"", true},
      {"abc\0"s, u"abc\0"s, true},
      {"\xC3\xA9", u"é", true},
      {"\xE4\xB8\xAD\xE6\x96\x87", u"中文", true},
      {"\xEF\xBF\xBF", u"\xFFFF", true},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", true},
      // Not well-formed: every byte of the bad sequence stands alone.
      {"\x80", u"\xDC80", false},
      {"a\xFF", u"a\xDCFF", false},
      {"\xC0\x80", u"\xDCC0\xDC80", false},            // overlong NUL
      {"\xC1\xBF", u"\xDCC1\xDCBF", false},            // overlong
      {"\xE0\x9F\xBF", u"\xDCE0\xDC9F\xDCBF", false},  // overlong
      {"\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF", false},
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", false},            // encoded surrogate
      {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80", false},            // would be U+DC80 itself
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80", false},  // above U+10FFFF
      {"\xE4\xB8", u"\xDCE4\xDCB8", false},                      // cut short at the end
      {"\xE4\xB8\x61", u"\xDCE4\xDCB8\x0061", false},            // cut short by an "a"
      {"\xC3\xC3\xA9", u"\xDCC3é", false},
      // Runs of three-byte forms broken by a bad or a bounded form.
      {"\xE4\xB8\xAD\xE4\xB8\x61\xE4\xB8\xAD.", u"中\xDCE4\xDCB8\x0061中.", false},
      {"\xE4\xB8\xAD\xED\xA0\x80\xEF\xBC\x8C..", u"中\xDCED\xDCA0\xDC80，..", false},
      {"\xE4\xB8\xAD\xE0\xA0\x80\xED\x9F\xBF..", u"中\x0800\xD7FF..", true},
  };
  for (const TUtf8Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(HexUnits(DecodeUtf8(c.bytes)), HexUnits(c.wide));
    EXPECT_EQ(Hex(EncodeUtf8(c.wide)), Hex(c.bytes));
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
  }
}

TEST(Utf8Test, LoneSurrogatesEncode) {
  const TCodecCase cases[] = {
      {"\xEF\xBF\xBD", u"\xD800"},   {"\xEF\xBF\xBD\x61", u"\xDBFF\x0061"},
      {"\xEF\xBF\xBD", u"\xDC7F"},   {"\xEF\xBF\xBD\xF0\x90\x80\x80", u"\xD800\xD800\xDC00"},
      {"\x80\xFF", u"\xDC80\xDCFF"},
  };
  for (const TCodecCase& c : cases) {
    SCOPED_TRACE(HexUnits(c.wide));
    EXPECT_EQ(Hex(EncodeUtf8(c.wide)), Hex(c.bytes));
  }
}

TEST(Utf8Test, LongMixedTextAtEveryOffset) {
  for (size_t at = 0; at <= 33; ++at) {
    SCOPED_TRACE(at);
    std::string bytes =
        std::string(at, 'x') + "\xE4\xB8\xAD\xF0\x9F\x98\x80" + std::string(33 - at, 'x');
    const std::u16string wide =
        std::u16string(at, u'x') + u"中\U0001F600" + std::u16string(33 - at, u'x');
    EXPECT_EQ(DecodeUtf8(bytes), wide);
    EXPECT_EQ(EncodeUtf8(wide), bytes);
    EXPECT_TRUE(IsValidUtf8(bytes));
    bytes[at] = '\xFF';
    EXPECT_FALSE(IsValidUtf8(bytes));
  }
}

// The UTF-8 codec's vector paths that this processor can run.
std::vector<detail::TVectorPath> Utf8Paths() {
  std::vector<detail::TVectorPath> paths = {detail::TVectorPath::kBaseline};
  if (detail::HasAvx2Path()) paths.push_back(detail::TVectorPath::kAvx2);
  return paths;
}

const char* PathName(detail::TVectorPath path) {
  return path == detail::TVectorPath::kAvx2 ? "AVX2" : "baseline";
}

// Bytes as pages and broken pages hold them: runs of ASCII and of CJK, the
// three-byte forms whose lead is checked further (E0, ED), two- and four-byte
// forms, stray and bad bytes, overlongs, encoded surrogates and forms cut
// short (also by the cut at `length`).
std::string RandomUtf8Mix(std::mt19937& rng, size_t length) {
  static const char* const kOthers[] = {
      "\xEF\xBC\x8C", "\xE3\x80\x82", "\xE1\x80\x80",     "\xEC\xBF\xBF",
      "\xEE\x80\x80", "\xEF\xBF\xBF", "\xE0\xA0\x80",     "\xED\x9F\xBF",
      "\xC3\xA9",     "\xDF\xBF",     "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
      "\x80",         "\xBF",         "\xC0\x80",         "\xC1\xBF",
      "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5",
      "\xFF",         "\xE4\xB8",     "\xF0\x9F\x98",     "\xE4",
      "\xE4\xB8\x41", "\xE4\xC0\x80",
  };
  std::string out;
  while (out.size() < length) {
    const unsigned kind = rng() % 8;
    if (kind < 3) {
      for (unsigned n = 1 + rng() % 40; n > 0; --n) out += static_cast<char>(0x20 + rng() % 95);
    } else if (kind < 6) {
      for (unsigned n = 1 + rng() % 12; n > 0; --n) {
        const unsigned cp = 0x4E00 + rng() % 0x5200;
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    } else {
      out += kOthers[rng() % std::size(kOthers)];
    }
  }
  out.resize(length);
  return out;
}

// Wide text of every kind of unit: ASCII, two- and three-byte units, CJK,
// surrogate pairs, lone surrogates, units standing for undecodable bytes.
std::u16string RandomWideMix(std::mt19937& rng, size_t length) {
  std::u16string out;
  while (out.size() < length) {
    switch (rng() % 8) {
      case 0:
      case 1:
        for (unsigned n = 1 + rng() % 40; n > 0; --n) out += static_cast<char16_t>(rng() % 0x80);
        break;
      case 2:
      case 3:
        for (unsigned n = 1 + rng() % 12; n > 0; --n) {
          out += static_cast<char16_t>(0x4E00 + rng() % 0x5200);
        }
        break;
      case 4:
        out += static_cast<char16_t>(0x80 + rng() % 0x780);
        break;
      case 5:
        out += static_cast<char16_t>(0xD800 + rng() % 0x800);  // lone or by chance paired
        break;
      case 6:
        out += u"\xD83D\xDE00";
        break;
      default:
        out += static_cast<char16_t>(0x800 + rng() % 0xF800);
    }
  }
  out.resize(length);
  return out;
}

// Every path decodes and encodes as the plain reading does, at every
// alignment and at the lengths around the vector widths, and the bytes come
// back from encoding.
TEST(Utf8PathsTest, MatchThePlainReadingAtEveryAlignmentAndShortLength) {
  std::mt19937 rng(20240601);
  for (const detail::TVectorPath path : Utf8Paths()) {
    for (size_t length = 0; length <= 70; ++length) {
      for (size_t align = 0; align < 32; ++align) {
        for (int round = 0; round < 3; ++round) {
          const std::string buffer = std::string(align, '#') + RandomUtf8Mix(rng, length);
          const std::string_view bytes = std::string_view(buffer).substr(align);
          SCOPED_TRACE(testing::Message()
                       << PathName(path) << " at " << align << ": " << Hex(bytes));
          const std::u16string expected = plain::DecodeUtf8(bytes);
          std::u16string decoded = u"before";
          ASSERT_EQ(detail::DecodeUtf8AppendSomeOn(path, bytes, true, decoded), bytes.size());
          ASSERT_EQ(HexUnits(decoded), HexUnits(u"before" + expected));

          std::u16string wide_buffer = std::u16string(align % 16, u'#') + expected;
          std::string encoded = "before";
          detail::EncodeUtf8AppendOn(path, std::u16string_view(wide_buffer).substr(align % 16),
                                     encoded);
          ASSERT_EQ(Hex(encoded), Hex("before" + std::string(bytes)));

          wide_buffer = std::u16string(align % 16, u'#') + RandomWideMix(rng, length);
          const std::u16string_view wide = std::u16string_view(wide_buffer).substr(align % 16);
          encoded.clear();
          detail::EncodeUtf8AppendOn(path, wide, encoded);
          ASSERT_EQ(Hex(encoded), Hex(plain::EncodeUtf8(wide))) << HexUnits(wide);
        }
      }
    }
  }
}

// Pages of mixed text, long enough to cross the codec's inner blocks many
// times, decoded whole and in pieces of every small size (where the carried
// bytes meet the vector steps) and as a reader of a file takes them.
TEST(Utf8PathsTest, PagesDecodeWholeAndInPiecesAndComeBack) {
  std::mt19937 rng(7);
  for (const detail::TVectorPath path : Utf8Paths()) {
    for (const size_t size : {5000u, 70000u, 200000u}) {
      const std::string page = RandomUtf8Mix(rng, size);
      const std::u16string expected = plain::DecodeUtf8(page);
      const auto decode_some = [path](std::string_view b, bool last, std::u16string& out) {
        return detail::DecodeUtf8AppendSomeOn(path, b, last, out);
      };
      for (size_t piece : {1u, 2u, 3u, 4u, 7u, 16u, 31u, 33u, 4099u, 65536u, 1u << 20}) {
        if (piece < 64 && size > 5000) continue;  // the small pieces once, on the short page
        SCOPED_TRACE(testing::Message()
                     << PathName(path) << ", " << size << " bytes in pieces of " << piece);
        ASSERT_TRUE(DecodeInPieces(page, piece, 3, decode_some) == expected);
      }
      std::string encoded;
      detail::EncodeUtf8AppendOn(path, expected, encoded);
      ASSERT_TRUE(encoded == page) << PathName(path) << ", " << size << " bytes";
    }
  }
}

TEST(LoadTest, NumberGoesToIconvAsCodePage) {
  std::string error;
  const auto cp = TCodePage::Load("1252", &error);
  ASSERT_NE(cp, nullptr) << error;
  EXPECT_EQ(cp->Name(), "CP1252");
  const TCodecCase cases[] = {
      {"\x80", u"€"}, {"caf\xE9", u"café"}, {"\x81\x8D", u"\xDC81\xDC8D"},  // unused in 1252
  };
  for (const TCodecCase& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(HexUnits(cp->Decode(c.bytes)), HexUnits(c.wide));
    EXPECT_EQ(Hex(cp->Encode(c.wide)), Hex(c.bytes));
  }
  EXPECT_EQ(cp->Encode(u"中\U0001F600"), "??");
  for (unsigned b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(cp->Encode(cp->Decode(byte)), byte) << b;
  }
}

// EBCDIC keeps no ASCII byte in place: the ASCII block copies must stay off.
TEST(LoadTest, CodePageWithoutAsciiInPlace) {
  const auto cp = TCodePage::Load("037", nullptr);
  ASSERT_NE(cp, nullptr);
  const std::string bytes = "\xC1\x81\x40\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xF0\xF1\xF2\xF3\xF4";
  const std::u16string wide = u"Aa 12345678901234";
  EXPECT_EQ(cp->Decode(bytes), wide);
  EXPECT_EQ(cp->Encode(wide), bytes);
}

// Double-byte code pages through iconv, each with its own trail range.
TEST(LoadTest, DoubleByteCodePagesThroughIconv) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string wide;
    bool one_sequence_per_character;  // then all bytes survive a round trip
  } cases[] = {
      {"949", "\xB0\xA1\x81\x41", u"가갂", true},        // trail 0x41
      {"950", "\xA4\xA4\xA4\xE5", u"中文", false},       // Big5
      {"JOHAB", "\x88\x61\xD9\x31", u"가\x3000", true},  // trail 0x31
      {"GBK", "\xD6\xD0\xCE\xC4", u"中文", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto cp = TCodePage::Load(c.name, &error);
    ASSERT_NE(cp, nullptr) << error;
    EXPECT_EQ(HexUnits(cp->Decode(c.bytes)), HexUnits(c.wide));
    EXPECT_EQ(Hex(cp->Encode(c.wide)), Hex(c.bytes));
    if (!c.one_sequence_per_character) continue;
    for (unsigned lead = 0x80; lead < 256; ++lead) {
      for (unsigned trail = 0; trail < 256; ++trail) {
        const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail), 'a'};
        ASSERT_EQ(cp->Encode(cp->Decode(bytes)), bytes) << Hex(bytes);
      }
    }
  }
}

// Where a code page gives a character two or three byte pairs, the pair
// iconv encodes it to reads as the character; the others read as
// undecodable bytes, so every pair comes back as it was. Loaded for reading
// only, every pair reads as its character, which encodes as iconv does.
TEST(LoadTest, CharacterWithSeveralPairsReadsFromTheOneIconvWrites) {
  using TTwins = TCodePage::TTwins;
  const struct {
    const char* name;
    TTwins twins;
    std::string bytes;
    std::u16string wide;
    std::string written;  // empty: the bytes
  } cases[] = {
      {"932", TTwins::kKeepBytes, "\x82\xA0\x81\x40", u"あ　", ""},  // one pair each
      {"932", TTwins::kKeepBytes, "\x81\xE0\x87\x90", u"≒\xDC87\xDC90", ""},
      {"932", TTwins::kKeepBytes, "\xFA\x40\xEE\xEF", u"ⅰ\xDCEE\xDCEF", ""},
      {"932", TTwins::kKeepBytes, "\x81\xE6\x87\x9A", u"∵\xDC87\xDC9A", ""},
      {"932", TTwins::kKeepBytes, "\xFA\x5B", u"\xDCFA[", ""},
      {"932", TTwins::kKeepBytes, "\xED\x40", u"\xDCED@", ""},
      {"950", TTwins::kKeepBytes, "\xA4\x51\xA2\xCC", u"十\xDCA2\xDCCC", ""},
      {"950", TTwins::kKeepBytes, "\xA2\xA4\xF9\xF9", u"═\xDCF9\xDCF9", ""},
      {"BIG5-HKSCS", TTwins::kKeepBytes, "\xF9\xF9\xA2\xA4", u"═\xDCA2\xDCA4", ""},
      {"932", TTwins::kReadAll, "\x81\xE0\x87\x90", u"≒≒", "\x81\xE0\x81\xE0"},
      {"932", TTwins::kReadAll, "\xEE\xEF\xFA\x40", u"ⅰⅰ", "\xFA\x40\xFA\x40"},
      {"932", TTwins::kReadAll, "\x81\xE6\x87\x9A\xFA\x5B", u"∵∵∵", "\x81\xE6\x81\xE6\x81\xE6"},
      {"950", TTwins::kReadAll, "\xA2\xCC\xA4\x51", u"十十", "\xA4\x51\xA4\x51"},
      {"950", TTwins::kReadAll, "\xA2\xA4\xF9\xF9", u"══", "\xA2\xA4\xA2\xA4"},
      {"BIG5-HKSCS", TTwins::kReadAll, "\xA2\xA4\xF9\xF9", u"══", "\xF9\xF9\xF9\xF9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + Hex(c.bytes));
    const auto cp = TCodePage::Load(c.name, nullptr, c.twins);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(HexUnits(cp->Decode(c.bytes)), HexUnits(c.wide));
    EXPECT_EQ(Hex(cp->Encode(c.wide)), Hex(c.written.empty() ? c.bytes : c.written));
  }
}

// iconv as the reference: what it decodes the bytes to when that is one
// unit (-1 otherwise), and the byte or pair it encodes a unit to (-1 when
// none).
class TIconvReference {
 public:
  explicit TIconvReference(const std::string& name)
      : decoder_(iconv_open("UTF-32LE", name.c_str())),
        encoder_(iconv_open(name.c_str(), "UTF-32LE")) {}
  ~TIconvReference() {
    iconv_close(decoder_);
    iconv_close(encoder_);
  }
  bool ok() const { return decoder_ != kFailed && encoder_ != kFailed; }

  int32_t Decode(std::string_view bytes) {
    char32_t units[4];
    const size_t n = Convert(decoder_, bytes.data(), bytes.size(), units, sizeof units);
    return n == sizeof(char32_t) && units[0] < 0xFFFD ? static_cast<int32_t>(units[0]) : -1;
  }
  int32_t Encode(char16_t unit) {
    const char32_t wide = unit;
    unsigned char bytes[8];
    const size_t n = Convert(encoder_, &wide, sizeof wide, bytes, sizeof bytes);
    return n == 1 ? bytes[0] : n == 2 ? (bytes[0] << 8 | bytes[1]) : -1;
  }

 private:
  static inline const iconv_t kFailed = reinterpret_cast<iconv_t>(-1);
  // Bytes written, or 0 when the input does not convert whole.
  static size_t Convert(iconv_t cd, const void* input, size_t length, void* output, size_t room) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = static_cast<char*>(const_cast<void*>(input));
    char* out = static_cast<char*>(output);
    size_t out_left = room;
    if (iconv(cd, &in, &length, &out, &out_left) == static_cast<size_t>(-1) ||
        iconv(cd, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)) {
      return 0;
    }
    return room - out_left;
  }
  iconv_t decoder_;
  iconv_t encoder_;
};

// Every single byte and every byte pair (followed by an ASCII letter, so a
// lead byte is never cut off by the end), loaded as KOVRA_CODEPAGE loads
// it: the bytes always come back unchanged, and a pair reads as one
// character exactly when iconv reads it as that character and writes the
// character back as that pair. The pairs iconv reads but writes otherwise
// are counted.
TEST(LoadTest, EveryByteAndPairRoundTripsInEveryCodePageOffered) {
  const struct {
    const char* name;
    int twins;  // -1: a single-byte code page (1255 and 1258 compose pairs of characters)
  } cases[] = {
      {"932", 398}, {"936", 0},   {"949", 0},   {"950", 10},  {"BIG5-HKSCS", 8},
      {"JOHAB", 0}, {"874", -1},  {"1250", -1}, {"1251", -1}, {"1252", -1},
      {"1253", -1}, {"1254", -1}, {"1255", -1}, {"1256", -1}, {"1257", -1},
      {"1258", -1}, {"437", -1},  {"850", -1},  {"866", -1},  {"KOI8-R", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const detail::TEngineChoice choice = detail::ChooseEngineCodePage(c.name);
    ASSERT_NE(choice.loaded, nullptr) << choice.problem;
    const TCodePage& cp = *choice.loaded;
    TIconvReference iconv_cp{std::string(cp.Name())};
    ASSERT_TRUE(iconv_cp.ok());
    int twins = 0;
    for (unsigned first = 0; first < 256; ++first) {
      const std::string one = {static_cast<char>(first), 'a'};
      ASSERT_EQ(cp.Encode(cp.Decode(one)), one) << Hex(one);
      for (unsigned second = 0; second < 256; ++second) {
        const std::string bytes = {static_cast<char>(first), static_cast<char>(second), 'a'};
        const std::u16string text = cp.Decode(bytes);
        ASSERT_EQ(cp.Encode(text), bytes) << Hex(bytes);
        // 936 has tables of its own, not iconv's.
        if (first < 0x80 || c.twins < 0 || cp.Name() == "CP936") continue;
        const int32_t reference = iconv_cp.Decode(bytes.substr(0, 2));
        const bool iconv_pair =
            (reference >= 0 && reference < 0xD800) || (reference > 0xDFFF && reference < 0xFFFD);
        const bool written_back = iconv_pair && iconv_cp.Encode(static_cast<char16_t>(reference)) ==
                                                    static_cast<int32_t>(first << 8 | second);
        const std::u16string pair_text = cp.Decode(bytes.substr(0, 2));
        const bool one_character = pair_text.size() == 1;
        ASSERT_EQ(one_character, written_back) << Hex(bytes);
        if (one_character) {
          ASSERT_EQ(pair_text[0], reference) << Hex(bytes);
        }
        twins += iconv_pair && !written_back ? 1 : 0;
      }
    }
    EXPECT_EQ(twins, std::max(c.twins, 0));
  }
}

TEST(LoadTest, NamesThatDoNotLoad) {
  using namespace std::string_literals;
  const struct {
    std::string name;
    std::string error;
  } cases[] = {
      {"no-such-code-page", "unknown code page \"no-such-code-page\""},
      {"", "unknown code page \"\""},
      {"99999", "unknown code page \"99999\""},
      {"UTF-8", "\"UTF-8\" is not a single-byte or double-byte code page"},
      {"GB18030", "\"GB18030\" is not a single-byte or double-byte code page"},
      {"UTF-16LE", "\"UTF-16LE\" is not a single-byte or double-byte code page"},
      {"ISO-2022-JP", "\"ISO-2022-JP\" is not a single-byte or double-byte code page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(TCodePage::Load(c.name, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(TCodePage::Load("nope", nullptr), nullptr);
}

TEST(LoadTest, Cp936NamesUseTheBuiltInTables) {
  for (const char* name : {"936", "cp936", "CP936"}) {
    SCOPED_TRACE(name);
    const auto cp = TCodePage::Load(name, nullptr);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->Name(), "CP936");
    EXPECT_EQ(cp->Decode("\x80\xFF\xD6\xD0"), u"€\xF8F5中");
  }
}

TEST(EngineCodePageTest, ChosenFromTheVariable) {
  const struct {
    const char* variable;
    std::string name;  // empty: code page 936
    std::string problem;
  } cases[] = {
      {nullptr, "", ""},
      {"", "", ""},
      {"1252", "CP1252", ""},
      {"bogus", "", "KOVRA_CODEPAGE: unknown code page \"bogus\"; using code page 936"},
      {"UTF-8", "",
       "KOVRA_CODEPAGE: \"UTF-8\" is not a single-byte or double-byte code page; using code page "
       "936"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "(unset)");
    const detail::TEngineChoice choice = detail::ChooseEngineCodePage(c.variable);
    EXPECT_EQ(choice.loaded ? std::string(choice.loaded->Name()) : "", c.name);
    EXPECT_EQ(choice.problem, c.problem);
  }
  // Built once: the same codec every time.
  EXPECT_EQ(&TCodePage::Engine(), &TCodePage::Engine());
}

}  // namespace
}  // namespace kovra
