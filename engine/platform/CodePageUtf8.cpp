// UTF-8 conversion with the same round-trip guarantee as the code pages:
// bytes that are not well-formed UTF-8 decode to U+DC00 + byte and encode
// back to that byte.
#include <algorithm>
#include <cstdint>

#include "platform/CodePage.h"
#include "platform/CodePageAscii.h"
#include "platform/CodePagePaths.h"

namespace kovra {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length of the well-formed sequence of two or more bytes at p[0, left),
// with its code point in *cp; 0 when there is none (overlong forms, encoded
// surrogates and code points above U+10FFFF are not well-formed).
int SequenceAt(const unsigned char* p, size_t left, char32_t* cp) {
  const unsigned char b = p[0];
  if (b >= 0xC2 && b <= 0xDF) {
    if (left < 2 || !IsContinuation(p[1])) return 0;
    *cp = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = b == 0xED ? 0x9F : 0xBF;
    if (p[1] < low || p[1] > high || !IsContinuation(p[2])) return 0;
    *cp = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char low = b == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < low || p[1] > high || !IsContinuation(p[2]) || !IsContinuation(p[3])) return 0;
    *cp = (b & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    return 4;
  }
  return 0;
}

// Decodes the run of three-byte forms at p[i] whose second byte may be any
// continuation byte (CJK text) without the general checks, leaving the last
// three bytes of the block to the general step.
inline void DecodeThreeByteRun(const char* p, size_t n, size_t& i, char16_t* o, size_t& k) {
  while (i + 4 <= n) {
    const unsigned char lead = static_cast<unsigned char>(p[i]);
    const unsigned char b1 = static_cast<unsigned char>(p[i + 1]);
    const unsigned char b2 = static_cast<unsigned char>(p[i + 2]);
    if (lead < 0xE1 || lead > 0xEF || lead == 0xED || !IsContinuation(b1) || !IsContinuation(b2)) {
      break;
    }
    o[k++] = static_cast<char16_t>((lead & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu));
    i += 3;
  }
}

// Decodes the form at p[i], a byte at or above 0x80: a well-formed sequence,
// or the byte alone as U+DC00 + byte.
inline void DecodeOne(const char* p, size_t n, size_t& i, char16_t* o, size_t& k) {
  const unsigned char b = static_cast<unsigned char>(p[i]);
  char32_t cp = 0;
  const int length = SequenceAt(reinterpret_cast<const unsigned char*>(p + i), n - i, &cp);
  if (length == 0) {
    o[k++] = static_cast<char16_t>(kEscapeBase + b);
    ++i;
  } else if (cp < 0x10000) {
    o[k++] = static_cast<char16_t>(cp);
    i += length;
  } else {
    o[k++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    o[k++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    i += length;
  }
}

// Decodes p[0, n) to o (room for n units: no sequence yields more units than
// it has bytes); returns the bytes used, with the units written in *written.
// Unless `last`, a non-ASCII byte among the last three is left for the next
// piece, which may complete its sequence.
size_t DecodeUtf8Block(const char* p, size_t n, bool last, char16_t* o, size_t* written) {
  size_t i = 0, k = 0;
  while (i < n) {
    if (static_cast<unsigned char>(p[i]) < 0x80) {
      const size_t run = detail::WidenAscii(p + i, n - i, o + k);
      i += run;
      k += run;
      continue;
    }
    DecodeThreeByteRun(p, n, i, o, k);
    if (i >= n || static_cast<unsigned char>(p[i]) < 0x80) continue;
    if (!last && n - i < 4) break;
    DecodeOne(p, n, i, o, k);
  }
  *written = k;
  return i;
}

// Encodes the run of units at s[i] that take three bytes and are no
// surrogates (CJK text).
inline void EncodeThreeByteRun(const char16_t* s, size_t n, size_t& i, char* o, size_t& k) {
  while (i < n && s[i] >= 0x800 && (s[i] < 0xD800 || s[i] > 0xDFFF)) {
    const char16_t w = s[i++];
    o[k] = static_cast<char>(0xE0 | w >> 12);
    o[k + 1] = static_cast<char>(0x80 | (w >> 6 & 0x3F));
    o[k + 2] = static_cast<char>(0x80 | (w & 0x3F));
    k += 3;
  }
}

// Encodes the character at s[i], a unit at or above 0x80: a surrogate pair
// whole, a unit standing for an undecodable byte as that byte, another lone
// surrogate as U+FFFD.
inline void EncodeOne(const char16_t* s, size_t n, size_t& i, char* o, size_t& k) {
  const char16_t u = s[i];
  char32_t cp = u;
  size_t consumed = 1;
  if ((u & 0xFC00) == 0xD800 && i + 1 < n && (s[i + 1] & 0xFC00) == 0xDC00) {
    cp = 0x10000 + ((u - 0xD800u) << 10) + (s[i + 1] - 0xDC00u);
    consumed = 2;
  } else if (u >= 0xDC80 && u <= 0xDCFF) {
    o[k++] = static_cast<char>(u - kEscapeBase);  // an undecodable byte
    ++i;
    return;
  } else if (u >= 0xD800 && u <= 0xDFFF) {
    cp = 0xFFFD;
  }
  if (cp < 0x800) {
    o[k] = static_cast<char>(0xC0 | cp >> 6);
    o[k + 1] = static_cast<char>(0x80 | (cp & 0x3F));
    k += 2;
  } else if (cp < 0x10000) {
    o[k] = static_cast<char>(0xE0 | cp >> 12);
    o[k + 1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    o[k + 2] = static_cast<char>(0x80 | (cp & 0x3F));
    k += 3;
  } else {
    o[k] = static_cast<char>(0xF0 | cp >> 18);
    o[k + 1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    o[k + 2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    o[k + 3] = static_cast<char>(0x80 | (cp & 0x3F));
    k += 4;
  }
  i += consumed;
}

// Encodes text[0, n) to o (room for 3 n bytes); a surrogate pair must not be
// cut at the end. Returns the bytes written.
size_t EncodeUtf8Block(const char16_t* s, size_t n, char* o) {
  size_t i = 0, k = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      const size_t run = detail::NarrowAscii(s + i, n - i, o + k);
      i += run;
      k += run;
      continue;
    }
    EncodeThreeByteRun(s, n, i, o, k);
    if (i >= n || s[i] < 0x80) continue;
    EncodeOne(s, n, i, o, k);
  }
  return k;
}

#if defined(KOVRA_CODEPAGE_AVX2)

// DecodeThreeByteRun, ten forms from each 30 bytes (five from each 15-byte
// half, read as 16 bytes: the second half from byte 15) while they are all
// such forms, the same forms the scalar run takes: a lead byte E1..EC or
// EE..EF and two continuation bytes. A step needs 31 bytes of the block, so
// the lead of every form it takes is at least four bytes from the block's
// end, as in the scalar run.
__attribute__((target("avx2"))) inline void DecodeThreeByteRunAvx2(const char* p, size_t n,
                                                                   size_t& i, char16_t* o,
                                                                   size_t& k) {
  // Per byte of a half, the range a form's byte there must be in (as signed
  // bytes): E1..EF at the leads (ED is refused apart), 80..BF elsewhere.
  const __m256i low = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      -31, -128, -128, -31, -128, -128, -31, -128, -128, -31, -128, -128, -31, -128, -128, -128));
  const __m256i high = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      -17, -65, -65, -17, -65, -65, -17, -65, -65, -17, -65, -65, -17, -65, -65, -65));
  const __m256i refused_lead = _mm256_set1_epi8(static_cast<char>(0xED));
  // Per 16-bit lane j: the lead byte of form j in the high byte, and its
  // second and third bytes as the high and low byte.
  const __m256i lead_high = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(-1, 0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1));
  const __m256i tail_pair = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, 14, 13, -1, -1, -1, -1, -1, -1));
  const __m256i middle_bits = _mm256_set1_epi16(0x0FC0);
  const __m256i low_bits = _mm256_set1_epi16(0x003F);
  while (i + 31 <= n) {
    const __m256i in = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + i + 15),
                                           reinterpret_cast<const __m128i*>(p + i));
    const __m256i bad =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi8(low, in), _mm256_cmpgt_epi8(in, high)),
                        _mm256_cmpeq_epi8(in, refused_lead));
    const unsigned bad_bits = static_cast<unsigned>(_mm256_movemask_epi8(bad));
    const __m256i lead = _mm256_slli_epi16(_mm256_shuffle_epi8(in, lead_high), 4);
    const __m256i tail = _mm256_shuffle_epi8(in, tail_pair);
    const __m256i units = _mm256_or_si256(
        lead, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(tail, 2), middle_bits),
                              _mm256_and_si256(tail, low_bits)));
    // Room: k <= i and i + 31 <= n, so the eight units of each half fit.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), _mm256_castsi256_si128(units));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k + 5), _mm256_extracti128_si256(units, 1));
    // Byte 15 of each half is no part of its forms.
    if ((bad_bits & 0x7FFF7FFF) == 0) {
      i += 30;
      k += 10;
      continue;
    }
    // Forms wholly among the leading bytes that are in place.
    const unsigned first = std::countr_zero(bad_bits | 0x8000u) / 3;
    const unsigned forms = first < 5 ? first : 5 + std::countr_zero(bad_bits >> 16 | 0x8000u) / 3;
    i += 3 * forms;
    k += forms;
    return;
  }
  DecodeThreeByteRun(p, n, i, o, k);
}

// DecodeUtf8Block with the AVX2 steps; the same results.
__attribute__((target("avx2"))) size_t DecodeUtf8BlockAvx2(const char* p, size_t n, bool last,
                                                           char16_t* o, size_t* written) {
  size_t i = 0, k = 0;
  while (i < n) {
    if (static_cast<unsigned char>(p[i]) < 0x80) {
      const size_t run = detail::WidenAsciiAvx2(p + i, n - i, o + k);
      i += run;
      k += run;
      continue;
    }
    DecodeThreeByteRunAvx2(p, n, i, o, k);
    if (i >= n || static_cast<unsigned char>(p[i]) < 0x80) continue;
    DecodeThreeByteRun(p, n, i, o, k);
    if (i >= n || static_cast<unsigned char>(p[i]) < 0x80) continue;
    if (!last && n - i < 4) break;
    DecodeOne(p, n, i, o, k);
  }
  *written = k;
  return i;
}

// EncodeThreeByteRun, sixteen units at a time (then eight) while they all
// take three bytes.
__attribute__((target("avx2"))) inline void EncodeThreeByteRunAvx2(const char16_t* s, size_t n,
                                                                   size_t& i, char* o, size_t& k) {
  // Per eight units, from their packed lead and middle bytes (0..7, 8..15)
  // and their packed last bytes (0..7): the bytes of units 0..4 and the lead
  // of unit 5, then the rest of units 5..7.
  const __m128i first_from_lead_mid =
      _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m128i first_from_last =
      _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i rest_from_lead_mid =
      _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i rest_from_last =
      _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  // A unit takes three bytes unless it is below 0x800 or a surrogate: unless
  // its top five bits are 0 or those of D800.
  const __m256i top_bits = _mm256_set1_epi16(static_cast<short>(0xF800));
  const __m256i surrogate_top = _mm256_set1_epi16(static_cast<short>(0xD800));
  const __m256i lead_bits = _mm256_set1_epi16(0xE0);
  const __m256i continuation = _mm256_set1_epi16(0x80);
  const __m256i low_six = _mm256_set1_epi16(0x3F);
  // Both 128-bit halves of a 256-bit step are eight units as above: packus
  // and the shuffles work within each half.
  const __m256i first_from_lead_mid2 = _mm256_broadcastsi128_si256(first_from_lead_mid);
  const __m256i first_from_last2 = _mm256_broadcastsi128_si256(first_from_last);
  const __m256i rest_from_lead_mid2 = _mm256_broadcastsi128_si256(rest_from_lead_mid);
  const __m256i rest_from_last2 = _mm256_broadcastsi128_si256(rest_from_last);
  while (i + 16 <= n) {
    const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i top = _mm256_and_si256(units, top_bits);
    const __m256i other = _mm256_or_si256(_mm256_cmpeq_epi16(top, _mm256_setzero_si256()),
                                          _mm256_cmpeq_epi16(top, surrogate_top));
    const unsigned other_bits = static_cast<unsigned>(_mm256_movemask_epi8(other));
    const unsigned count = other_bits == 0 ? 16 : std::countr_zero(other_bits) / 2;
    const __m256i lead = _mm256_or_si256(_mm256_srli_epi16(units, 12), lead_bits);
    const __m256i mid =
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(units, 6), low_six), continuation);
    const __m256i last = _mm256_or_si256(_mm256_and_si256(units, low_six), continuation);
    const __m256i lead_mid = _mm256_packus_epi16(lead, mid);
    const __m256i last_bytes = _mm256_packus_epi16(last, last);
    const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(lead_mid, first_from_lead_mid2),
                                          _mm256_shuffle_epi8(last_bytes, first_from_last2));
    const __m256i rest = _mm256_or_si256(_mm256_shuffle_epi8(lead_mid, rest_from_lead_mid2),
                                         _mm256_shuffle_epi8(last_bytes, rest_from_last2));
    // Room: k <= 3 i and i + 16 <= n, so 48 bytes fit.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + k + 16), _mm256_castsi256_si128(rest));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k + 24), _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + k + 40), _mm256_extracti128_si256(rest, 1));
    i += count;
    k += 3 * count;
    if (count < 16) return;
  }
  while (i + 8 <= n) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i top = _mm_and_si128(units, _mm256_castsi256_si128(top_bits));
    const __m128i other = _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()),
                                       _mm_cmpeq_epi16(top, _mm256_castsi256_si128(surrogate_top)));
    const unsigned other_bits = static_cast<unsigned>(_mm_movemask_epi8(other));
    const unsigned count = other_bits == 0 ? 8 : std::countr_zero(other_bits) / 2;
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 12), _mm256_castsi256_si128(lead_bits));
    const __m128i mid =
        _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), _mm256_castsi256_si128(low_six)),
                     _mm256_castsi256_si128(continuation));
    const __m128i last = _mm_or_si128(_mm_and_si128(units, _mm256_castsi256_si128(low_six)),
                                      _mm256_castsi256_si128(continuation));
    const __m128i lead_mid = _mm_packus_epi16(lead, mid);
    const __m128i last_bytes = _mm_packus_epi16(last, last);
    const __m128i first = _mm_or_si128(_mm_shuffle_epi8(lead_mid, first_from_lead_mid),
                                       _mm_shuffle_epi8(last_bytes, first_from_last));
    const __m128i rest = _mm_or_si128(_mm_shuffle_epi8(lead_mid, rest_from_lead_mid),
                                      _mm_shuffle_epi8(last_bytes, rest_from_last));
    // Room: k <= 3 i and i + 8 <= n, so 24 bytes fit.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + k + 16), rest);
    i += count;
    k += 3 * count;
    if (count < 8) return;
  }
  EncodeThreeByteRun(s, n, i, o, k);
}

// EncodeUtf8Block with the AVX2 steps; the same results.
__attribute__((target("avx2"))) size_t EncodeUtf8BlockAvx2(const char16_t* s, size_t n, char* o) {
  size_t i = 0, k = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      const size_t run = detail::NarrowAsciiAvx2(s + i, n - i, o + k);
      i += run;
      k += run;
      continue;
    }
    EncodeThreeByteRunAvx2(s, n, i, o, k);
    if (i >= n || s[i] < 0x80) continue;
    EncodeOne(s, n, i, o, k);
  }
  return k;
}

#endif

using TDecodeBlock = size_t (*)(const char*, size_t, bool, char16_t*, size_t*);
using TEncodeBlock = size_t (*)(const char16_t*, size_t, char*);

TDecodeBlock DecodeBlockOn(detail::TVectorPath path) {
#if defined(KOVRA_CODEPAGE_AVX2)
  if (path == detail::TVectorPath::kAvx2) return DecodeUtf8BlockAvx2;
#endif
  (void)path;
  return DecodeUtf8Block;
}

TEncodeBlock EncodeBlockOn(detail::TVectorPath path) {
#if defined(KOVRA_CODEPAGE_AVX2)
  if (path == detail::TVectorPath::kAvx2) return EncodeUtf8BlockAvx2;
#endif
  (void)path;
  return EncodeUtf8Block;
}

detail::TVectorPath ChosenPath() {
  return detail::HasAvx2Path() ? detail::TVectorPath::kAvx2 : detail::TVectorPath::kBaseline;
}

}  // namespace

namespace detail {

bool HasAvx2Path() {
#if defined(KOVRA_CODEPAGE_AVX2)
  return kHasAvx2;
#else
  return false;
#endif
}

size_t DecodeUtf8AppendSomeOn(TVectorPath path, std::string_view bytes, bool last,
                              std::u16string& out) {
  // A block at a time through a buffer of our own, so that out's storage is
  // written once and never zero-filled.
  char16_t block[kBlockUnits];
  const TDecodeBlock decode_block = DecodeBlockOn(path);
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const size_t length = std::min(n - i, kBlockUnits);
    const bool piece_end = i + length == n;
    size_t written = 0;
    i += decode_block(bytes.data() + i, length, last && piece_end, block, &written);
    out.append(block, written);
    if (piece_end) break;  // all used, or the start of a sequence left over
  }
  return i;
}

void EncodeUtf8AppendOn(TVectorPath path, std::u16string_view text, std::string& out) {
  char block[3 * kBlockUnits];
  const TEncodeBlock encode_block = EncodeBlockOn(path);
  out.reserve(out.size() + text.size());
  while (!text.empty()) {
    const size_t n = EncodePieceLength(text, kBlockUnits);
    out.append(block, encode_block(text.data(), n, block));
    text.remove_prefix(n);
  }
}

}  // namespace detail

size_t DecodeUtf8AppendSome(std::string_view bytes, bool last, std::u16string& out) {
  return detail::DecodeUtf8AppendSomeOn(ChosenPath(), bytes, last, out);
}

std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string out;
  // Room for the most units the bytes can give; for a large text the pages
  // that decoding does not reach are never touched.
  out.reserve(bytes.size());
  DecodeUtf8AppendSome(bytes, true, out);
  return out;
}

void EncodeUtf8Append(std::u16string_view text, std::string& out) {
  detail::EncodeUtf8AppendOn(ChosenPath(), text, out);
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  EncodeUtf8Append(text, out);
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  const unsigned char* const p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      i += detail::AsciiPrefix(bytes.data() + i, n - i);
      continue;
    }
    char32_t cp;
    const int length = SequenceAt(p + i, n - i, &cp);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace kovra
