// The URL routines and the navigation decision written the plain way: each
// rule read literally, with 1-based positions and no shortcuts, as a
// reference the engine's fast routines are fuzzed against. Slow on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"

namespace kovra::plain {

// Position p (1-based) of s; p must be inside.
inline char At(std::string_view s, int64_t p) {
  return s[static_cast<size_t>(p - 1)];
}
inline int64_t Length(std::string_view s) {
  return static_cast<int64_t>(s.size());
}
inline bool IsSlash(char c) {
  return c == '/' || c == '\\';
}

// The 8-bit text read as characters of the engine code page, their ASCII
// letters lowered, and written back: the trail byte of a double-byte
// character is part of that character, never a letter of its own.
inline std::string LowerAscii(std::string_view s) {
  std::u16string wide = ToWide(s);
  for (char16_t& c : wide) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return ToNarrow(wide);
}

// Empty when from < 1, from > length, the count < 1 or the range passes the end.
inline std::string CopyRange(std::string_view s, int64_t from, int64_t to) {
  const int64_t count = to - from + 1;
  if (from < 1 || from > Length(s) || count < 1 || from + count - 1 > Length(s)) return {};
  return std::string(s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count)));
}

inline int64_t FindCharBackward(std::string_view s, int64_t from, char ch) {
  for (int64_t p = from < Length(s) ? from : Length(s); p >= 1; --p) {
    if (At(s, p) == ch) return p;
  }
  return 0;
}

inline int64_t HostStart(std::string_view s) {
  const int64_t n = Length(s);
  for (int64_t i = 1; i <= n && !IsSlash(At(s, i)); ++i) {
    if (At(s, i) == ':') {
      return i < n - 3 && At(s, i + 1) == '/' && At(s, i + 2) == '/' ? i + 3 : 1;
    }
  }
  return 1;
}

inline std::string CutPort(std::string_view text) {
  const int64_t a = FindCharBackward(text, Length(text), ':');
  return a == 0 ? std::string(text) : CopyRange(text, 1, a - 1);
}

inline std::string HostOf(std::string_view address) {
  const int64_t n = Length(address);
  const int64_t f = HostStart(address);
  int64_t last = n;
  for (int64_t i = f + 1; i <= n; ++i) {
    if (IsSlash(At(address, i))) {
      last = i - 1;
      break;
    }
  }
  return CutPort(CopyRange(address, f, last));
}

inline std::string MainDomain(std::string_view address) {
  std::string t;
  for (char c : address) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0') t += c;
  }
  t = LowerAscii(t);
  int64_t start = t.starts_with("http://") ? 8 : 1;
  int64_t end = 0;
  for (int64_t p = start; p <= Length(t); ++p) {
    if (IsSlash(At(t, p))) {
      end = p;
      break;
    }
  }
  if (end == 0) end = Length(t);
  if (end >= 1 && IsSlash(At(t, end))) end -= 1;
  const int64_t d = FindCharBackward(t, end - 1, '.');
  if (d != 0) {
    const int64_t e = FindCharBackward(t, d - 1, '.');
    if (e != 0) {
      const std::string label = CopyRange(t, e + 1, d - 1);
      if (label == "com" || label == "org" || label == "net" || label == "edu" || label == "gov") {
        const int64_t f = FindCharBackward(t, e - 1, '.');
        if (f > 0) start = f + 1;
      } else {
        start = e + 1;
      }
    }
  }
  return CutPort(CopyRange(t, start, end));
}

inline std::string_view FirstLabel(std::string_view text) {
  return text.substr(0, text.find('.'));
}

inline bool IsBlankPageUrl(std::string_view address) {
  if (address.empty()) return true;
  const std::string word = LowerAscii(address.substr(0, address.find(' ')));
  return word.empty() || word == "about:blank" || word.starts_with("javascript:");
}

// The position before the first slash after the host start, or the length.
inline int64_t HostEnd(std::string_view s) {
  for (int64_t k = HostStart(s) + 1; k <= Length(s); ++k) {
    if (IsSlash(At(s, k))) return k - 1;
  }
  return Length(s);
}

inline bool MatchUrlPattern(std::string_view pattern, std::string_view address) {
  const std::string p = LowerAscii(pattern);
  const std::string u = LowerAscii(address);
  const int64_t np = Length(p), nu = Length(u);
  const int64_t p_host = HostStart(p);
  const int64_t p_end = HostEnd(p);
  if (p_end == 0) return false;
  const int64_t u_start = HostStart(u);
  const int64_t u_end = HostEnd(u);
  if (u_end == 0) return false;

  // The host, right to left.
  int64_t j = u_end;
  for (int64_t i = p_end; i >= p_host; --i) {
    if (At(p, i) == '.' && i == p_host + 1 && At(p, i - 1) == '*') break;
    if (j < 1) return false;
    if (At(p, i) == '*') {
      if (i <= 1) break;
      if (At(p, i - 1) == '*') continue;
      const char ch = At(p, i - 1);
      // The scan stays inside the address's host; a '*' that opens the
      // pattern's host after a scheme takes the rest of it.
      if (j >= u_start) {
        while (!(At(u, j) == ch || (At(u, j) == '.' && ch != '.'))) {
          if (--j < u_start) break;
        }
      }
      if (j < u_start) {
        if (i == p_host && u_start > 1) break;
        return false;
      }
      continue;
    }
    if (At(p, i) != At(u, j)) return false;
    --j;
  }

  // The path, left to right.
  j = u_end + 1;
  for (int64_t i = p_end + 1; i <= np; ++i) {
    if (At(p, i) == '/') {
      bool only_stars = true;
      for (int64_t k = i + 1; k <= np; ++k) only_stars = only_stars && At(p, k) == '*';
      if (only_stars) return true;
    }
    if (j > nu) return false;
    if (At(p, i) == '*') {
      if (i == np) return true;
      if (At(p, i + 1) == '*') continue;
      const char ch = At(p, i + 1);
      while (j <= nu && !(At(u, j) == ch || (At(u, j) == '.' && ch != '.'))) ++j;
      if (j > nu) return false;
      continue;
    }
    if (At(p, i) != At(u, j)) return false;
    ++j;
  }
  return true;
}

inline bool IsCrossSite(std::string_view a, std::string_view b) {
  return LowerAscii(MainDomain(a)) != LowerAscii(MainDomain(b));
}

// The navigation decision for one target, steps 1 to 8; `asked` tells
// whether the ask step would run (its answer is then `ask_answer`).
struct TNavigation {
  std::string parent;
  bool found = false;
  std::string ex_url;
  std::vector<std::string> allow;
  std::vector<std::string> filter;
};
inline int32_t IsInFilters(std::string_view url, const TNavigation& n, bool ask, int32_t ask_answer,
                           bool* asked) {
  *asked = false;
  if (IsBlankPageUrl(n.parent) || IsBlankPageUrl(url) || n.parent.empty()) return 0;
  const std::string lower_url = LowerAscii(url);
  if (lower_url == "about:blank" || url.empty() || lower_url.starts_with("javascript:")) return 0;
  if (n.found) {
    if (!n.ex_url.empty()) {
      std::string x;
      for (char c : n.ex_url) {
        if (c != '\0' && c != ' ' && c != '\n' && c != '\r' && c != '\t') x += c;
      }
      x = LowerAscii(x);
      if (x == "allallow") return 0;
      if (x == "allfilter") return IsCrossSite(n.parent, url) ? -1 : 0;
    }
    for (const std::string& pattern : n.allow) {
      if (MatchUrlPattern(pattern, url)) return 0;
    }
    for (const std::string& pattern : n.filter) {
      if (MatchUrlPattern(pattern, url)) return -1;
    }
  }
  if (ask && IsCrossSite(n.parent, url)) {
    *asked = true;
    return ask_answer;
  }
  return 0;
}

}  // namespace kovra::plain
