// Integer arithmetic of scripts: 32-bit values that wrap around, combined
// left to right without precedence.
#pragma once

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

}  // namespace kovra
