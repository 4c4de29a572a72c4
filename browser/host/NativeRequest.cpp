/*
 * Turns a framed message body into a NativeRequest and writes replies as JSON text. ParseRequest
 * sets error at the first problem and leaves id_json at its default "null" until an id is read, so
 * a reply can still be built for a bad request. ReplyBuilder appends members to an open object in
 * call order, and Finish closes it.
 */
#include "NativeRequest.h"

#include <cmath>

namespace kovra::browser {

std::optional<std::string> NativeRequest::Text(std::string_view key) const {
  const JsonValue* v = message.Find(key);
  if (!v || !v->AsString()) return std::nullopt;
  return *v->AsString();
}

bool NativeRequest::Flag(std::string_view key, bool fallback) const {
  const JsonValue* v = message.Find(key);
  return v && v->AsBool() ? *v->AsBool() : fallback;
}

std::optional<long long> NativeRequest::Integer(std::string_view key, long long min,
                                                long long max) const {
  const JsonValue* v = message.Find(key);
  if (!v || !v->AsNumber()) return std::nullopt;
  double d = *v->AsNumber();
  // The negated range test also refuses the infinity that strtod gives for a literal such as
  // 1e999. The floor(d) != d test refuses fractions, so 2.5 fails and 3.0 gives 3.
  if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)) || std::floor(d) != d)
    return std::nullopt;
  return static_cast<long long>(d);
}

NativeRequest ParseRequest(std::string_view body) {
  NativeRequest request;
  JsonParseResult parsed = ParseJson(body);
  if (!parsed.value) {
    request.error = "message is not valid JSON: " + parsed.error;
    return request;
  }
  request.message = std::move(*parsed.value);
  if (!request.message.AsObject()) {
    request.error = "request is not a JSON object";
    return request;
  }
  const JsonValue* id = request.message.Find("id");
  // A text id is quoted again with AppendJsonString so that it is echoed as valid JSON. A boolean
  // or fractional id is refused.
  if (id && id->AsString()) {
    request.id_json.clear();
    AppendJsonString(request.id_json, *id->AsString());
  } else if (auto n = request.Integer("id", -(1LL << 53), 1LL << 53)) {
    request.id_json = std::to_string(*n);
  } else {
    request.error = "request has no \"id\" (a whole number or a text)";
    return request;
  }
  auto op = request.Text("op");
  if (!op) {
    request.error = "request has no \"op\" text";
    return request;
  }
  request.op = *op;
  return request;
}

ReplyBuilder::ReplyBuilder(std::string_view id_json, bool ok) {
  json_ = "{\"id\":";
  json_ += id_json;
  // The object is left open. Each later member begins with a comma, and Finish appends the closing
  // brace to a copy.
  json_ += ok ? ",\"ok\":true" : ",\"ok\":false";
}

void ReplyBuilder::Key(std::string_view key) {
  json_ += ',';
  AppendJsonString(json_, key);
  json_ += ':';
}

ReplyBuilder& ReplyBuilder::Text(std::string_view key, std::string_view value) {
  Key(key);
  AppendJsonString(json_, value);
  return *this;
}

ReplyBuilder& ReplyBuilder::Null(std::string_view key) {
  return Raw(key, "null");
}

ReplyBuilder& ReplyBuilder::Flag(std::string_view key, bool value) {
  return Raw(key, value ? "true" : "false");
}

ReplyBuilder& ReplyBuilder::Number(std::string_view key, long long value) {
  return Raw(key, std::to_string(value));
}

// The value is inserted unchecked, so it must already be JSON; only the key is escaped.
ReplyBuilder& ReplyBuilder::Raw(std::string_view key, std::string_view json) {
  Key(key);
  json_ += json;
  return *this;
}

std::string ErrorReply(std::string_view id_json, std::string_view error) {
  return ReplyBuilder(id_json, false).Text("error", error).Finish();
}

}  // namespace kovra::browser
