// How fuzz targets that take two texts read them from one input: the first
// runs up to two NUL bytes, the second is everything after them (empty when
// the input has no such pair).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

inline std::pair<std::string_view, std::string_view> SplitFuzzInput(const uint8_t* bytes,
                                                                    size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const size_t cut = input.find(std::string_view("\0\0", 2));
  if (cut == std::string_view::npos) return {input, {}};
  return {input.substr(0, cut), input.substr(cut + 2)};
}
