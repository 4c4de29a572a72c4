// Requests from the extension and the replies to them.
//
// A request is one JSON object {"id": number or string, "op": text, ...}.
// Every reply carries the request's id (null when the request had none that
// could be read) and either "ok": true with its fields or "ok": false with
// "error". The modal intercept dialog lets requests arrive while another is
// still open, so the extension pairs replies with requests by id alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "JsonText.h"

namespace kovra::browser {

struct NativeRequest {
  JsonValue message;
  std::string id_json = "null";  // the id, as JSON text to echo
  std::string op;
  std::string error;  // set when the message is no valid request

  // A text member, or nothing when it is absent or not a text.
  std::optional<std::string> Text(std::string_view key) const;
  // A boolean member, or fallback when it is absent or not a boolean.
  bool Flag(std::string_view key, bool fallback) const;
  // A whole number member in [min, max], or nothing.
  std::optional<long long> Integer(std::string_view key, long long min, long long max) const;
};

NativeRequest ParseRequest(std::string_view body);

// Builds one reply object member by member.
class ReplyBuilder {
 public:
  ReplyBuilder(std::string_view id_json, bool ok);
  ReplyBuilder& Text(std::string_view key, std::string_view value);
  ReplyBuilder& Null(std::string_view key);
  ReplyBuilder& Flag(std::string_view key, bool value);
  ReplyBuilder& Number(std::string_view key, long long value);
  // A member whose value is already JSON text.
  ReplyBuilder& Raw(std::string_view key, std::string_view json);
  std::string Finish() const { return json_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string json_;
};

std::string ErrorReply(std::string_view id_json, std::string_view error);

}  // namespace kovra::browser
