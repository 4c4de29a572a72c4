// A small strict JSON reader and writer for the native messaging host.
//
// The reader accepts exactly the JSON grammar (one value, optional white
// space around it), with UTF-8 text only: invalid UTF-8, lone surrogate
// escapes, control characters in strings, trailing commas, comments, leading
// zeros and nesting deeper than kMaxJsonDepth are refused with an error text
// that names the byte offset. Messages come from the browser, but the reader
// treats them as untrusted all the same.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kovra::browser {

inline constexpr int kMaxJsonDepth = 64;

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  // Later duplicates of a key replace earlier ones, as in most readers.
  using Object = std::map<std::string, JsonValue, std::less<>>;

  JsonValue() = default;
  explicit JsonValue(bool b) : value_(b) {}
  explicit JsonValue(double d) : value_(d) {}
  explicit JsonValue(std::string s) : value_(std::move(s)) {}
  explicit JsonValue(Array a) : value_(std::move(a)) {}
  explicit JsonValue(Object o) : value_(std::move(o)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  const bool* AsBool() const { return std::get_if<bool>(&value_); }
  const double* AsNumber() const { return std::get_if<double>(&value_); }
  const std::string* AsString() const { return std::get_if<std::string>(&value_); }
  const Array* AsArray() const { return std::get_if<Array>(&value_); }
  const Object* AsObject() const { return std::get_if<Object>(&value_); }

  // Member of an object; null when this is no object or the key is absent.
  const JsonValue* Find(std::string_view key) const;

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> value_;
};

struct JsonParseResult {
  std::optional<JsonValue> value;
  std::string error;  // set when value is empty
};

JsonParseResult ParseJson(std::string_view text);

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF included).
size_t Utf8SequenceLength(std::string_view text, size_t i);

// Appends text as a JSON string literal (quotes included). Bytes that are not
// valid UTF-8 become U+FFFD, so the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace kovra::browser
