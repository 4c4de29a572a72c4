#include "JsonText.h"

#include <cstdint>
#include <cstdlib>

namespace kovra::browser {

// Lookup goes through the Object map's transparent comparator, so the key is compared as a
// string_view without building a string.
const JsonValue* JsonValue::Find(std::string_view key) const {
  const Object* object = AsObject();
  if (!object) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes, chosen by its size class. Callers pass at most
// 0x10FFFF: Hex4 yields at most 0xFFFF, and a surrogate pair combines to at most 0x10FFFF.
// Example: U+20AC gives 0xE2, 0x82, 0xAC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Decodes the sequence at text[i] to its code point so that overlong and out-of-range forms can be
// refused; i must be below text.size(). Example: C3 A9 gives cp = (0x03 << 6) | 0x29 = 0xE9 and
// length 2, while E0 80 80 decodes to 0 and is refused as an overlong three-byte form.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall to the final branch. The first are continuation
  // bytes or two-byte overlong leads; the rest can only start values above U+10FFFF or are no lead
  // at all.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid instead of being read past the
  // end.
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Two-byte overlongs are already excluded by the 0xC2 lower bound. This check refuses 3- and
  // 4-byte overlongs, values above U+10FFFF (from F4 90 onward) and UTF-16 surrogate code points.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

namespace {

// Holds the whole input as a view, with pos_ as the read offset. Each Parse method starts with
// pos_ on its first byte and leaves it just after what it consumed. On the first error it calls
// Fail and returns false, and that false propagates straight up.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // A failed parse leaves result.value empty and only error set. Text after the value, as in "1
  // 2", is refused.
  JsonParseResult Run() {
    JsonParseResult result;
    SkipSpace();
    JsonValue value;
    if (!ParseValue(value, 0)) {
      result.error = error_;
      return result;
    }
    SkipSpace();
    if (pos_ != text_.size()) {
      Fail("unexpected text after the JSON value");
      result.error = error_;
      return result;
    }
    result.value = std::move(value);
    return result;
  }

 private:
  // Keeps only the first message, with pos_ at the moment of failure as its byte offset. Returns
  // false so callers can return it directly.
  bool Fail(std::string_view what) {
    if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(pos_);
    return false;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
      ++pos_;
  }
  // substr clamps at the end of the text, so a truncated word such as "tru" compares unequal and
  // fails instead of reading past the end.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return Fail("invalid literal");
    pos_ += word.size();
    return true;
  }

  // Chooses the kind of value by its first byte. Only objects and arrays add one to depth, so a
  // top-level array is at depth 1; 64 nested containers pass and a 65th fails. Any byte not
  // listed, a stray ']' or ',' included, goes to ParseNumber, which reports it as an invalid
  // value.
  bool ParseValue(JsonValue& out, int depth) {
    if (AtEnd()) return Fail("unexpected end of JSON text");
    switch (Peek()) {
      case '{':
        return ParseObject(out, depth + 1);
      case '[':
        return ParseArray(out, depth + 1);
      case '"': {
        std::string s;
        if (!ParseString(s)) return false;
        out = JsonValue(std::move(s));
        return true;
      }
      case 't':
        if (!Literal("true")) return false;
        out = JsonValue(true);
        return true;
      case 'f':
        if (!Literal("false")) return false;
        out = JsonValue(false);
        return true;
      case 'n':
        if (!Literal("null")) return false;
        out = JsonValue();
        return true;
      default:
        return ParseNumber(out);
    }
  }

  bool ParseObject(JsonValue& out, int depth) {
    if (depth > kMaxJsonDepth) return Fail("JSON nested too deeply");
    ++pos_;
    JsonValue::Object object;
    SkipSpace();
    if (!AtEnd() && Peek() == '}') {
      ++pos_;
      out = JsonValue(std::move(object));
      return true;
    }
    for (;;) {
      SkipSpace();
      // This also refuses a trailing comma: in {"a":1,} the loop comes back here and finds '}'.
      if (AtEnd() || Peek() != '"') return Fail("expected a member name");
      std::string key;
      if (!ParseString(key)) return false;
      SkipSpace();
      if (AtEnd() || Peek() != ':') return Fail("expected ':'");
      ++pos_;
      SkipSpace();
      JsonValue value;
      if (!ParseValue(value, depth)) return false;
      // A repeated key keeps the later value.
      object.insert_or_assign(std::move(key), std::move(value));
      SkipSpace();
      if (AtEnd()) return Fail("unexpected end of JSON text");
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      if (Peek() != '}') return Fail("expected ',' or '}'");
      ++pos_;
      out = JsonValue(std::move(object));
      return true;
    }
  }

  bool ParseArray(JsonValue& out, int depth) {
    if (depth > kMaxJsonDepth) return Fail("JSON nested too deeply");
    ++pos_;
    JsonValue::Array array;
    SkipSpace();
    if (!AtEnd() && Peek() == ']') {
      ++pos_;
      out = JsonValue(std::move(array));
      return true;
    }
    for (;;) {
      SkipSpace();
      JsonValue value;
      // In [1,] the value after the comma starts with ']', which ParseValue hands to ParseNumber,
      // so it fails as an invalid value.
      if (!ParseValue(value, depth)) return false;
      array.push_back(std::move(value));
      SkipSpace();
      if (AtEnd()) return Fail("unexpected end of JSON text");
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      if (Peek() != ']') return Fail("expected ',' or ']'");
      ++pos_;
      out = JsonValue(std::move(array));
      return true;
    }
  }

  // Reads exactly four hex digits into v, most significant first, advancing pos_ past each one;
  // both letter cases are accepted.
  bool Hex4(uint32_t& v) {
    if (pos_ + 4 > text_.size()) return Fail("incomplete \\u escape");
    v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return Fail("invalid \\u escape");
    }
    return true;
  }

  bool ParseString(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (AtEnd()) return Fail("unterminated string");
      unsigned char c = static_cast<unsigned char>(Peek());
      if (c == '"') {
        ++pos_;
        return true;
      }
      // Raw bytes below 0x20 must be escaped in JSON; 0x7F passes as ordinary ASCII.
      if (c < 0x20) return Fail("control character in string");
      if (c != '\\') {
        // Plain bytes are copied one whole checked character at a time; ASCII has length 1.
        size_t n = Utf8SequenceLength(text_, pos_);
        if (n == 0) return Fail("invalid UTF-8 in string");
        out.append(text_.substr(pos_, n));
        pos_ += n;
        continue;
      }
      ++pos_;
      if (AtEnd()) return Fail("unterminated string");
      char e = text_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          // A low surrogate may only follow a high one, and in that case it is consumed below
          // together with its partner.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("lone low surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u") return Fail("lone high surrogate");
            pos_ += 2;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("lone high surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          // Steps back so that the reported offset points at the unknown escape letter.
          --pos_;
          return Fail("invalid escape");
      }
    }
  }

  // Checks the JSON number grammar by hand before conversion, because strtod alone would accept
  // forms such as a leading '+', hex or "inf". Examples: "-0" and "0.5" pass, while "01", "1." and
  // ".5" fail.
  bool ParseNumber(JsonValue& out) {
    size_t start = pos_;
    const auto digit = [&] { return !AtEnd() && Peek() >= '0' && Peek() <= '9'; };
    if (!AtEnd() && Peek() == '-') ++pos_;
    if (!digit()) return Fail("invalid value");
    // digit() has just confirmed that a byte is there. A zero makes up the whole integer part by
    // itself.
    if (Peek() == '0') {
      ++pos_;
      if (digit()) return Fail("leading zero in number");
    } else {
      while (digit()) ++pos_;
    }
    if (!AtEnd() && Peek() == '.') {
      ++pos_;
      if (!digit()) return Fail("digit expected after '.'");
      while (digit()) ++pos_;
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++pos_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      if (!digit()) return Fail("digit expected in exponent");
      while (digit()) ++pos_;
    }
    // strtod needs a terminated string, so the checked span is copied out of the view. Its end
    // pointer is not needed because the span was already checked against the grammar.
    std::string number(text_.substr(start, pos_ - start));
    out = JsonValue(std::strtod(number.c_str(), nullptr));
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

JsonParseResult ParseJson(std::string_view text) {
  return Parser(text).Run();
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t n = Utf8SequenceLength(text, i);
      if (n == 0) {
        // An invalid byte is replaced and skipped on its own, so a truncated E2 82 becomes two
        // U+FFFD characters.
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace kovra::browser
