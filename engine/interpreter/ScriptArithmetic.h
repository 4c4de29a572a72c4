// Integer arithmetic of scripts: 32-bit values that wrap around, combined
// left to right without precedence, and compared as their decimal texts.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace kovra {

inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// One step: v op w, op one of + - * /. Division truncates; dividing by 0
// (or 0 divided) leaves v as it is, and -2147483648 / -1 wraps.
inline int32_t CombineIntegers(int32_t v, int32_t w, char16_t op) {
  switch (op) {
    case u'+':
      return WrapAdd(v, w);
    case u'-':
      return WrapSub(v, w);
    case u'*':
      return WrapMul(v, w);
    default:
      if (v != 0 && w != 0) v = (w == -1) ? WrapSub(0, v) : v / w;
      return v;
  }
}

// Operator codes of conditions: > < = >= <= <> and or not.
enum TOperatorCode : int32_t {
  kOpGreater = 0,
  kOpLess = 1,
  kOpEqual = 2,
  kOpGreaterEqual = 3,
  kOpLessEqual = 4,
  kOpNotEqual = 5,
  kOpAnd = 6,
  kOpOr = 7,
  kOpNot = 8,
  kOpNone = 11,
};

// How the decimal digit strings of two magnitudes order as texts: digit
// strings of one length order as their numbers; scaling the shorter one to
// the other's length decides all but a common prefix, where the shorter
// text comes first.
inline int CompareDigitTexts(uint32_t a, uint32_t b) {
  static constexpr uint64_t kPowers[] = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000};
  auto count = [](uint32_t value) {
    const uint32_t v = value | 1u;
    const int guess = (std::bit_width(v) * 1233) >> 12;  // floor(log10) or one more
    return guess + (v >= kPowers[guess] ? 1 : 0);
  };
  const int a_digits = count(a);
  const int b_digits = count(b);
  const uint64_t x = a * kPowers[std::max(0, b_digits - a_digits)];
  const uint64_t y = b * kPowers[std::max(0, a_digits - b_digits)];
  if (x != y) return x < y ? -1 : 1;
  return (a_digits > b_digits) - (a_digits < b_digits);
}

// How the decimal texts of two integers order, as strcmp does.
inline int CompareIntegerTexts(int32_t left, int32_t right) {
  if (left == right) return 0;
  // Digits and '-' are the same bytes in every code page the engine offers,
  // and '-' orders before every digit; two negative numbers order as their
  // digit strings do.
  if ((left < 0) != (right < 0)) return left < 0 ? -1 : 1;
  const uint32_t a = left < 0 ? 0u - static_cast<uint32_t>(left) : static_cast<uint32_t>(left);
  const uint32_t b = right < 0 ? 0u - static_cast<uint32_t>(right) : static_cast<uint32_t>(right);
  if (b == 0 || a == 0) return b == 0 ? 1 : -1;  // "0" before every other digit string
  if (a < 10 && b < 10) return a < b ? -1 : 1;   // one digit each
  return CompareDigitTexts(a, b);
}

// CompareTexts of the decimal texts of two integers, as 1 (true), 0 (false)
// or -1 (no value). Two texts of integers are equal when the integers are.
inline int TestIntegers(int32_t left, int32_t right, int32_t code) {
  switch (code) {
    case kOpEqual:
      return left == right;
    case kOpNotEqual:
      return left != right;
    case kOpGreater:
      return CompareIntegerTexts(left, right) > 0;
    case kOpLess:
      return CompareIntegerTexts(left, right) < 0;
    case kOpGreaterEqual:
      return CompareIntegerTexts(left, right) >= 0;
    case kOpLessEqual:
      return CompareIntegerTexts(left, right) <= 0;
    case kOpAnd:
      return (left & right) != 0;
    case kOpOr:
      return (left | right) != 0;
    default:
      return -1;
  }
}

}  // namespace kovra
