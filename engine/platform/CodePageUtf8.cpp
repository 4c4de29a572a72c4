// UTF-8 conversion with the same round-trip guarantee as the code pages:
// bytes that are not well-formed UTF-8 decode to U+DC00 + byte and encode
// back to that byte.
#include <algorithm>
#include <cstdint>

#include "platform/CodePage.h"
#include "platform/CodePageAscii.h"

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
    // A run of three-byte forms whose second byte may be any continuation
    // byte (CJK text): decoded without the general checks.
    while (i + 4 <= n) {
      const unsigned char lead = static_cast<unsigned char>(p[i]);
      const unsigned char b1 = static_cast<unsigned char>(p[i + 1]);
      const unsigned char b2 = static_cast<unsigned char>(p[i + 2]);
      if (lead < 0xE1 || lead > 0xEF || lead == 0xED || !IsContinuation(b1) ||
          !IsContinuation(b2)) {
        break;
      }
      o[k++] = static_cast<char16_t>((lead & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu));
      i += 3;
    }
    if (i >= n || static_cast<unsigned char>(p[i]) < 0x80) continue;
    if (!last && n - i < 4) break;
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
  *written = k;
  return i;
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
    // A run of units that take three bytes and are no surrogates (CJK text).
    while (i < n && s[i] >= 0x800 && (s[i] < 0xD800 || s[i] > 0xDFFF)) {
      const char16_t w = s[i++];
      o[k] = static_cast<char>(0xE0 | w >> 12);
      o[k + 1] = static_cast<char>(0x80 | (w >> 6 & 0x3F));
      o[k + 2] = static_cast<char>(0x80 | (w & 0x3F));
      k += 3;
    }
    if (i >= n || s[i] < 0x80) continue;
    const char16_t u = s[i];
    char32_t cp = u;
    size_t consumed = 1;
    if ((u & 0xFC00) == 0xD800 && i + 1 < n && (s[i + 1] & 0xFC00) == 0xDC00) {
      cp = 0x10000 + ((u - 0xD800u) << 10) + (s[i + 1] - 0xDC00u);
      consumed = 2;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      o[k++] = static_cast<char>(u - kEscapeBase);  // an undecodable byte
      ++i;
      continue;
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
  return k;
}

}  // namespace

size_t DecodeUtf8AppendSome(std::string_view bytes, bool last, std::u16string& out) {
  // A block at a time through a buffer of our own, so that out's storage is
  // written once and never zero-filled.
  char16_t block[detail::kBlockUnits];
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const size_t length = std::min(n - i, detail::kBlockUnits);
    const bool piece_end = i + length == n;
    size_t written = 0;
    i += DecodeUtf8Block(bytes.data() + i, length, last && piece_end, block, &written);
    out.append(block, written);
    if (piece_end) break;  // all used, or the start of a sequence left over
  }
  return i;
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
  char block[3 * detail::kBlockUnits];
  out.reserve(out.size() + text.size());
  while (!text.empty()) {
    const size_t n = EncodePieceLength(text, detail::kBlockUnits);
    out.append(block, EncodeUtf8Block(text.data(), n, block));
    text.remove_prefix(n);
  }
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
