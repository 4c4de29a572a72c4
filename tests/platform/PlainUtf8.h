// A plain reading of the UTF-8 codec's rules, one character at a time, for
// the tests and the fuzzer to hold the codec's fast paths against.
#pragma once

#include <string>
#include <string_view>

namespace kovra::plain {

// Well-formed sequences decode to their character (a surrogate pair above
// U+FFFF); every byte of anything else decodes alone to U+DC00 + byte.
inline std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned char second_low = 0x80, second_high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) second_low = 0xA0;   // overlong below
      if (b == 0xED) second_high = 0x9F;  // surrogates above
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) second_low = 0x90;   // overlong below
      if (b == 0xF4) second_high = 0x8F;  // beyond U+10FFFF above
    }
    bool well_formed = length != 0 && i + length <= bytes.size();
    for (size_t j = 1; well_formed && j < length; ++j) {
      const unsigned char c = static_cast<unsigned char>(bytes[i + j]);
      well_formed = j == 1 ? c >= second_low && c <= second_high : c >= 0x80 && c <= 0xBF;
    }
    if (!well_formed) {
      out += static_cast<char16_t>(0xDC00 + b);
      ++i;
      continue;
    }
    char32_t cp = b & (0x7F >> length);
    for (size_t j = 1; j < length; ++j) cp = cp << 6 | (bytes[i + j] & 0x3F);
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    i += length;
  }
  return out;
}

// A surrogate pair encodes as its character, U+DC80..U+DCFF as the byte it
// stands for, any other lone surrogate as U+FFFD.
inline std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  const auto put = [&out](char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      put(0x10000 + ((u - 0xD800u) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      out += static_cast<char>(u - 0xDC00);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return out;
}

}  // namespace kovra::plain
