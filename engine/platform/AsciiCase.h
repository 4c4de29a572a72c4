// ASCII letter case for 8-bit and wide text: only A-Z and a-z change, so the
// trail byte of a double-byte character and every non-ASCII unit stay as
// they are. The one home of case folding for every layer above.
#pragma once

#include <string>
#include <string_view>

namespace kovra {

template <typename Char>
constexpr bool IsAsciiUpper(Char c) {
  return c >= Char('A') && c <= Char('Z');
}
template <typename Char>
constexpr bool IsAsciiLower(Char c) {
  return c >= Char('a') && c <= Char('z');
}
template <typename Char>
constexpr Char FoldAscii(Char c) {
  return IsAsciiUpper(c) ? static_cast<Char>(c + 32) : c;
}
template <typename Char>
constexpr Char UpAscii(Char c) {
  return IsAsciiLower(c) ? static_cast<Char>(c - 32) : c;
}

template <typename Char>
void FoldAsciiInPlace(std::basic_string<Char>& text) {
  for (Char& c : text) c = FoldAscii(c);
}
template <typename Char>
std::basic_string<Char> FoldAsciiCopy(std::basic_string_view<Char> text) {
  std::basic_string<Char> out(text);
  FoldAsciiInPlace(out);
  return out;
}
inline std::string FoldAsciiCopy(std::string_view text) {
  return FoldAsciiCopy<char>(text);
}

template <typename Char>
constexpr bool EqualsIgnoringAsciiCase(std::basic_string_view<Char> a,
                                       std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return EqualsIgnoringAsciiCase<char>(a, b);
}

}  // namespace kovra
