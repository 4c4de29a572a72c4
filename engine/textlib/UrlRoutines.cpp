#include "textlib/UrlRoutines.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/CodePage.h"

namespace kovra {

namespace {

constexpr size_t kNpos = std::string_view::npos;

// Flags the zero bytes of a word; the lowest flag is always a true one.
uint64_t ZeroBytes(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  return (word - kOnes) & ~word & 0x8080808080808080ull;
}

// The first position at or after `from` holding '/' or '\\' (and ':' when
// `kColon`), or the text's size; eight bytes at a time, as every rule of a
// navigation is taken apart on each jump.
template <bool kColon>
size_t FirstStop(std::string_view text, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  size_t at = from;
  // The first flagged byte is the first in memory on a little-endian machine
  // only; elsewhere, and for short texts, the plain loop below does it all.
  auto stops_in = [](uint64_t word) {
    uint64_t stops = ZeroBytes(word ^ (kOnes * '/')) | ZeroBytes(word ^ (kOnes * '\\'));
    if constexpr (kColon) stops |= ZeroBytes(word ^ (kOnes * ':'));
    return stops;
  };
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= text.size(); at += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + at, sizeof word);
      if (const uint64_t stops = stops_in(word)) {
        return at + static_cast<size_t>(std::countr_zero(stops) / 8);
      }
    }
    // The rest: the text's last eight bytes, less those already looked at
    // (shifted out; the zero bytes shifted in are no stops).
    if (at < text.size() && text.size() >= 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
      word >>= 8 * (8 - (text.size() - at));
      const uint64_t stops = stops_in(word);
      return stops != 0 ? at + static_cast<size_t>(std::countr_zero(stops) / 8) : text.size();
    }
  }
  while (at < text.size() && text[at] != '/' && text[at] != '\\' && !(kColon && text[at] == ':'))
    ++at;
  return at;
}

// The first ':', '/' or '\\' of the text, or its size.
size_t FirstHostStop(std::string_view text) {
  return FirstStop<true>(text, 0);
}

// The first '/' or '\\' at or after `from`, or npos. Not the library's
// find_first_of, which costs a memchr per character.
size_t FindSlash(std::string_view text, size_t from) {
  const size_t at = FirstStop<false>(text, from);
  return at < text.size() ? at : kNpos;
}

bool IsSlash(char c) {
  return c == '/' || c == '\\';
}
char LowerByte(char c) {
  return FoldAscii(c);
}

bool EqualIgnoringCase(std::string_view text, std::string_view lower_ascii) {
  if (text.size() != lower_ascii.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (LowerByte(text[i]) != lower_ascii[i]) return false;
  }
  return true;
}

// 1-based inclusive range; empty when it is not wholly inside the text.
std::string_view Range(std::string_view text, int64_t from, int64_t to) {
  const int64_t n = static_cast<int64_t>(text.size());
  if (from < 1 || from > n || to < from || to > n) return text.substr(0, 0);
  return text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

// Last 1-based position <= from holding ch; 0 when none.
int64_t FindByteBackward(std::string_view text, int64_t from, char ch) {
  if (from < 1 || text.empty()) return 0;
  const size_t last =
      static_cast<size_t>(std::min<int64_t>(from, static_cast<int64_t>(text.size())));
  const size_t hit = text.rfind(ch, last - 1);
  return hit == kNpos ? 0 : static_cast<int64_t>(hit) + 1;
}

// Last 1-based position of the host stretch that begins at host_start: the
// position before the first slash after the host's first character, or the
// end of the text. 0 for an empty text.
int64_t HostEnd(std::string_view text, int64_t host_start) {
  if (text.empty()) return 0;
  const size_t slash = FindSlash(text, static_cast<size_t>(host_start));
  return slash == kNpos ? static_cast<int64_t>(text.size()) : static_cast<int64_t>(slash);
}

// Folds A-Z to a-z in an 8-bit text of the engine code page. The trail byte
// of a double-byte character belongs to that character and is kept, even
// when it has the value of a letter.
void LowerAsciiBytes(std::string& text) {
  const TCodePage* code_page = nullptr;
  std::u16string probe;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      if (i + 1 == text.size()) break;
      if (code_page == nullptr) code_page = &TCodePage::Engine();
      probe.clear();
      code_page->DecodeAppend(std::string_view(text).substr(i, 2), probe);
      if (probe.size() == 1) ++i;  // the two bytes are one character
    } else {
      text[i] = FoldAscii(text[i]);
    }
  }
}

// Eight bytes at a time: every pattern of a navigation's rules is checked
// on each jump.
bool IsAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t seen = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    seen |= word;
  }
  for (; n > 0; ++p, --n) seen |= static_cast<unsigned char>(*p);
  return (seen & 0x8080808080808080ull) == 0;
}

bool IsTwoPartSuffixLabel(std::string_view label) {
  return label == "com" || label == "org" || label == "net" || label == "edu" || label == "gov";
}

}  // namespace

int32_t HostStart(std::string_view address) {
  size_t at = FirstHostStop(address);
  if (at == address.size()) at = kNpos;
  if (at == kNpos || address[at] != ':') return 1;
  // Only a colon before the first slash counts, and "://" must leave at
  // least two characters after it.
  const int64_t colon = static_cast<int64_t>(at) + 1;
  const int64_t n = static_cast<int64_t>(address.size());
  if (colon < n - 3 && address[at + 1] == '/' && address[at + 2] == '/') {
    return static_cast<int32_t>(colon + 3);
  }
  return 1;
}

std::string_view CutPort(std::string_view text) {
  const size_t colon = text.rfind(':');
  return colon == kNpos ? text : text.substr(0, colon);
}

std::string HostOf(std::string_view address) {
  const int64_t start = HostStart(address);
  const int64_t end = HostEnd(address, start);
  return std::string(CutPort(Range(address, start, end)));
}

std::string MainDomain(std::string_view address) {
  std::string t;
  t.reserve(address.size());
  for (char c : address) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0') t.push_back(c);
  }
  LowerAsciiBytes(t);
  const int64_t n = static_cast<int64_t>(t.size());

  // Only "http://" is taken for a scheme; any other is read as host text.
  int64_t start = t.starts_with("http://") ? 8 : 1;
  int64_t end = n;
  if (start <= n) {
    const size_t slash = FindSlash(t, static_cast<size_t>(start - 1));
    if (slash != kNpos) end = static_cast<int64_t>(slash) + 1;
  }
  if (end >= 1 && IsSlash(t[static_cast<size_t>(end - 1)])) --end;

  const int64_t last_dot = FindByteBackward(t, end - 1, '.');
  if (last_dot > 0) {
    const int64_t dot_before = FindByteBackward(t, last_dot - 1, '.');
    if (dot_before > 0) {
      // A second-level label such as "com" means a two-part suffix
      // (com.cn): the domain then takes one more label.
      if (IsTwoPartSuffixLabel(Range(t, dot_before + 1, last_dot - 1))) {
        const int64_t third_dot = FindByteBackward(t, dot_before - 1, '.');
        if (third_dot > 0) start = third_dot + 1;
      } else {
        start = dot_before + 1;
      }
    }
  }
  return std::string(CutPort(Range(t, start, end)));
}

bool SameMainDomain(std::string_view a, std::string_view b) {
  return MainDomain(a) == MainDomain(b);
}

std::string_view FirstLabel(std::string_view text) {
  return text.substr(0, text.find('.'));
}

// The first word (up to the first space) decides; it is read from the front
// without looking for the space, as every navigation asks this of long
// addresses several times.
bool IsBlankPageUrl(std::string_view address) {
  if (address.empty() || address.front() == ' ') return true;
  constexpr std::string_view kBlank = "about:blank";
  constexpr std::string_view kScript = "javascript:";
  static_assert(kBlank.size() == kScript.size());
  if (address.size() < kBlank.size()) return false;
  const std::string_view head = address.substr(0, kBlank.size());
  if (EqualIgnoringCase(head, kScript)) return true;
  return EqualIgnoringCase(head, kBlank) &&
         (address.size() == kBlank.size() || address[kBlank.size()] == ' ');
}

bool MatchUrlPattern(std::string_view pattern, std::string_view address) {
  return TUrlPatternMatcher(address).Matches(pattern);
}

namespace {

// HostStart and HostEnd together; an address without a scheme (the usual
// pattern) is scanned once.
void HostBounds(std::string_view text, int64_t& start, int64_t& end) {
  const size_t at = FirstHostStop(text);
  if (at < text.size() && text[at] == ':') {
    start = HostStart(text);
    end = HostEnd(text, start);
    return;
  }
  start = 1;
  if (text.empty()) {
    end = 0;
  } else if (at == 0) {
    end = HostEnd(text, 1);  // a slash first: the host runs to the next one
  } else {
    end = static_cast<int64_t>(at);  // before the first slash, or the whole text
  }
}

}  // namespace

TUrlPatternMatcher::TUrlPatternMatcher(std::string_view address)
    : ascii_(IsAscii(address)),
      address_(address),
      host_start_(HostStart(address)),
      host_end_(HostEnd(address, host_start_)) {
  if (!ascii_) {
    lowered_.assign(address);
    LowerAsciiBytes(lowered_);
    address_ = lowered_;
  }
}

namespace {

// The matching itself, on an address whose letters are lowered; `same`
// compares a pattern byte with an address byte.
template <typename TSame>
bool MatchLowered(std::string_view pattern, TUrlPatternMatcher::TPatternHost host,
                  std::string_view address, int64_t u_start, int64_t u_end, TSame same) {
  const int64_t p_size = static_cast<int64_t>(pattern.size());
  const int64_t u_size = static_cast<int64_t>(address.size());
  auto p_at = [pattern](int64_t i) { return pattern[static_cast<size_t>(i - 1)]; };
  auto u_at = [address](int64_t j) { return address[static_cast<size_t>(j - 1)]; };

  const int64_t p_host = host.start;
  const int64_t p_end = host.end;
  if (p_end == 0) return false;
  if (u_end == 0) return false;

  // The last byte of the pattern host first, when it is a plain byte: on a
  // list of rules this turns most patterns away at once. (The same
  // comparison opens the host loop below.)
  const char last = p_at(p_end);
  if (p_end >= p_host && last != '*' &&
      !(last == '.' && p_end == p_host + 1 && p_at(p_host) == '*') && !same(last, u_at(u_end))) {
    return false;
  }

  // The path, left to right: the pattern's path only has to be a prefix of
  // the address's. Host and path are matched independently of each other;
  // the path goes first because it usually fails on its first bytes, while
  // a '*' in the host scans a whole label.
  const bool path_fits = [&] {
    int64_t j = u_end + 1;
    for (int64_t i = p_end + 1; i <= p_size; ++i) {
      const char c = p_at(i);
      if (c == '/' && pattern.find_first_not_of('*', static_cast<size_t>(i)) == kNpos) return true;
      if (j > u_size) return false;
      if (c == '*') {
        if (i == p_size) return true;
        const char ch = p_at(i + 1);
        if (ch == '*') continue;
        while (j <= u_size && !same(ch, u_at(j)) && !(u_at(j) == '.' && ch != '.')) ++j;
        if (j > u_size) return false;
        continue;
      }
      if (!same(c, u_at(j))) return false;
      ++j;
    }
    return true;
  }();
  if (!path_fits) return false;

  // The host, right to left. The pattern host only has to match the end of
  // the address's host; what lies left of it is not looked at.
  int64_t j = u_end;
  for (int64_t i = p_end; i >= p_host; --i) {
    const char c = p_at(i);
    // "*." at the start of the pattern host: the domain itself or any
    // sub-domain of it.
    if (c == '.' && i == p_host + 1 && p_at(i - 1) == '*') break;
    if (j < 1) return false;
    if (c == '*') {
      if (i <= 1) break;
      const char ch = p_at(i - 1);
      if (ch == '*') continue;
      // A '*' does not run across a '.' unless the character next to it is
      // a '.'; the character that stops it is left for the next comparison.
      // It stays inside the address's host: running on into the scheme would
      // let "s*.shop.test" match through the "s" of "https".
      while (j >= u_start && !same(ch, u_at(j)) && !(u_at(j) == '.' && ch != '.')) --j;
      if (j < u_start) {
        // A '*' that opens a pattern host after a scheme ("http://*shop.test")
        // takes the rest of the address's host.
        if (i == p_host && u_start > 1) break;
        return false;
      }
      continue;
    }
    if (!same(c, u_at(j))) return false;
    --j;
  }

  return true;
}

}  // namespace

// Both sides compare with their ASCII letters lowered. A byte from 0x80 may
// lead a double-byte character whose trail byte has the value of a letter
// but is none: such a text is lowered as a whole first, ASCII ones byte by
// byte on the way.
TUrlPatternMatcher::TPatternHost TUrlPatternMatcher::PatternHost(std::string_view pattern) {
  TPatternHost host;
  HostBounds(pattern, host.start, host.end);
  host.ascii = IsAscii(pattern);
  return host;
}

bool TUrlPatternMatcher::Matches(std::string_view pattern) const {
  TPatternHost host;
  HostBounds(pattern, host.start, host.end);
  if (host.end == 0 || host_end_ == 0) return false;
  // The last byte of the pattern host against the last of the address host,
  // both folded, before the pattern is looked at as a whole: bytes that
  // differ so differ in every way the matching compares them.
  const char last = pattern[static_cast<size_t>(host.end - 1)];
  if (host.end >= host.start && last != '*' &&
      !(last == '.' && host.end == host.start + 1 &&
        pattern[static_cast<size_t>(host.start - 1)] == '*') &&
      FoldAscii(last) != FoldAscii(address_[static_cast<size_t>(host_end_ - 1)])) {
    return false;
  }
  host.ascii = IsAscii(pattern);
  return Matches(pattern, host);
}

bool TUrlPatternMatcher::Matches(std::string_view pattern, TPatternHost host) const {
  const bool pattern_ascii = host.ascii;
  if (ascii_ && pattern_ascii) {
    return MatchLowered(pattern, host, address_, host_start_, host_end_,
                        [](char p, char u) { return FoldAscii(p) == FoldAscii(u); });
  }
  if (pattern_ascii) {
    return MatchLowered(pattern, host, address_, host_start_, host_end_,
                        [](char p, char u) { return FoldAscii(p) == u; });
  }
  std::string lowered(pattern);
  LowerAsciiBytes(lowered);
  if (ascii_) {
    return MatchLowered(lowered, host, address_, host_start_, host_end_,
                        [](char p, char u) { return p == FoldAscii(u); });
  }
  return MatchLowered(lowered, host, address_, host_start_, host_end_,
                      [](char p, char u) { return p == u; });
}

char* CopyToBuffer(char* buffer, std::string_view text) {
  const size_t length = std::min(text.size(), text.find('\0'));
  if (length > 0) std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return buffer;
}

}  // namespace kovra
