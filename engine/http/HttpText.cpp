/*
 * Prepares outgoing request text and decodes response bodies into UTF-16. FormBody joins form
 * lines with '&' and can percent-encode them, and RequestUrl escapes control, space and non-ASCII
 * bytes in a URL. TBodyDecoder::Decode chooses a charset in this order: a byte-order mark, the
 * Content-Type charset parameter, then, for HTML or untyped bodies, a meta tag near the start of
 * the body. Code pages other than UTF-8 and the 936 family are loaded on first use and kept in the
 * decoder's loaded_ map, keyed by the lower-cased charset name.
 */
#include "http/HttpText.h"
#include "platform/AsciiCase.h"

#include "platform/CodePage.h"

namespace kovra {
namespace {

// Upper-case hex digits, indexed by a byte's high and low nibble: 0x2F gives "2F".
constexpr char kHex[] = "0123456789ABCDEF";
// Only this many leading bytes are searched for a meta charset, so a declaration further into the
// body is not seen.
constexpr size_t kMetaWindow = 1024;
// NameAt rejects longer runs, so a run of more than 40 name characters yields no charset.
constexpr size_t kMaxCharsetName = 40;

std::string LowerText(std::string_view s) {
  return FoldAsciiCopy(s);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Letters, digits and - _ . : only, so a quote, ';', a blank or '>' ends a name.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == ':';
}

// The charset name at the start of `s` (up to the first byte that cannot be
// part of one), lower-cased; empty when it is not a plausible name.
std::string NameAt(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && IsNameChar(s[n])) ++n;
  // Both an empty run and an over-long run give empty, which every caller reads as "no charset".
  if (n == 0 || n > kMaxCharsetName) return {};
  return LowerText(s.substr(0, n));
}

// Letters, digits and * - . _ pass unchanged, a space becomes '+', and every other byte becomes
// %XX. For example, "a&b c" gives "a%26b+c".
void AppendFormEncoded(std::string_view part, std::string& out) {
  for (const char ch : part) {
    // The byte is taken unsigned, so 0xE9 indexes kHex as 14 and 9 rather than with a negative
    // shift result.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// Exact, case-sensitive comparison; the callers pass names that NameAt has already lower-cased.
bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace

// With encode set, each line is split at its first '=' and the two sides are encoded separately,
// so that '=' survives while a later '=' in the value becomes %3D. A line without '=' is encoded
// whole and gets no '='. For example, {"q=a b", "x"} gives "q=a+b&x".
std::string FormBody(const std::vector<std::string>& lines, bool encode) {
  std::string body;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) body += '&';
    const std::string_view line = lines[i];
    if (!encode) {
      body += line;
      continue;
    }
    const size_t eq = line.find('=');
    AppendFormEncoded(line.substr(0, eq), body);
    if (eq != std::string_view::npos) {
      body += '=';
      AppendFormEncoded(line.substr(eq + 1), body);
    }
  }
  return body;
}

// Only bytes at or below 0x20 and from 0x7F up are escaped as %XX. '%', '&' and '#' are kept, so
// existing %XX escapes pass through unchanged. For example, "a b" gives "a%20b".
std::string RequestUrl(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Walks the ';'-separated parameters after the media type, and the first one whose trimmed name is
// "charset" in any letter case decides. For example, "text/html; Charset=\"UTF-8\"" gives "utf-8".
std::string CharsetOfContentType(std::string_view content_type) {
  size_t start = content_type.find(';');
  while (start != std::string_view::npos) {
    const size_t end = content_type.find(';', start + 1);
    const std::string_view param = content_type.substr(
        start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
    const size_t eq = param.find('=');
    if (eq != std::string_view::npos && LowerText(Trim(param.substr(0, eq))) == "charset") {
      std::string_view value = Trim(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      const std::string name = NameAt(value);
      // Equal sizes mean NameAt consumed the whole value; "utf-8 x" fails this and returns empty
      // without any later parameter being examined.
      return name.size() == value.size() ? name : std::string();
    }
    // end is npos after the last parameter, which ends the loop.
    start = end;
  }
  return {};
}

// The first <meta> tag in which "charset" is followed by optional blanks, '=', then blanks or
// quotes and a valid name wins. This covers both charset=utf-8 and content="text/html;
// charset=utf-8", because NameAt stops at the closing quote.
std::string CharsetOfMeta(std::string_view body) {
  const std::string head = LowerText(body.substr(0, kMetaWindow));
  for (size_t tag = head.find("<meta"); tag != std::string::npos;
       tag = head.find("<meta", tag + 5)) {
    const size_t close = head.find('>', tag);
    const std::string_view inside = std::string_view(head).substr(
        tag, close == std::string::npos ? std::string::npos : close - tag);
    const size_t at = inside.find("charset");
    if (at == std::string_view::npos) continue;
    std::string_view rest = inside.substr(at + 7);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    // A "charset" without '=' skips the whole tag, even when a later "charset" in the same tag
    // would have matched.
    if (rest.empty() || rest.front() != '=') continue;
    rest.remove_prefix(1);
    while (!rest.empty() &&
           (IsBlank(rest.front()) || rest.front() == '"' || rest.front() == '\'')) {
      rest.remove_prefix(1);
    }
    std::string name = NameAt(rest);
    if (!name.empty()) return name;
  }
  return {};
}

TBodyDecoder::TBodyDecoder() = default;
TBodyDecoder::~TBodyDecoder() = default;

// With no charset found, and also when no code page loads, the bytes fall back to ToWide.
std::u16string TBodyDecoder::Decode(std::string_view body, std::string_view content_type) {
  // The three-byte UTF-8 byte-order mark overrides every declared charset and is stripped before
  // decoding.
  if (body.starts_with("\xEF\xBB\xBF")) return DecodeUtf8(body.substr(3));
  std::string charset = CharsetOfContentType(content_type);
  if (charset.empty()) {
    const std::string type = LowerText(content_type);
    // An empty or blank Content-Type counts as HTML for the meta search.
    if (Trim(type).empty() || type.find("html") != std::string::npos) charset = CharsetOfMeta(body);
  }
  if (charset.empty()) return ToWide(body);
  // charset is already lower case from NameAt, so these alias lists are written in lower case.
  if (IsOneOf(charset, {"utf-8", "utf8", "unicode-1-1-utf-8"})) return DecodeUtf8(body);
  // GB18030's four-byte sequences are rare in pages; its one- and two-byte
  // part is code page 936.
  if (IsOneOf(charset, {"gbk", "gb2312", "gb18030", "x-gbk", "cp936", "ms936", "windows-936",
                        "csgb2312", "euc-cn", "chinese"})) {
    return TCodePage::Cp936().Decode(body);
  }
  const TCodePage* page = CodePageFor(charset);
  return page != nullptr ? page->Decode(body) : ToWide(body);
}

// Each charset name is loaded once; whatever Load returns stays in loaded_ and is handed back on
// later calls. Latin-1 and ASCII aliases load CP1252 but are cached under their own names.
const TCodePage* TBodyDecoder::CodePageFor(const std::string& charset) {
  auto found = loaded_.find(charset);
  if (found == loaded_.end()) {
    // Pages labelled Latin-1 or ASCII are in practice windows-1252, which is
    // what browsers read them as.
    const bool latin1 = IsOneOf(charset, {"iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii",
                                          "ascii", "cp819", "ibm819", "iso_8859-1"});
    // A body is only read: every byte pair reads as its character, also
    // where the code page gives the character a twin pair.
    found = loaded_
                .emplace(charset, TCodePage::Load(latin1 ? "CP1252" : charset, nullptr,
                                                  TCodePage::TTwins::kReadAll))
                .first;
  }
  // The page is owned by its entry in loaded_, not by the caller.
  return found->second.get();
}

}  // namespace kovra
