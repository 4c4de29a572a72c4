// The native host's message reader: frames cut from a byte stream, strict
// JSON, requests and replies, and the splitting of long texts for the
// browser's 1 MB limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonText.h"
#include "MessageFraming.h"
#include "NativeRequest.h"

namespace kovra::browser {
namespace {

// Each case pairs an input with the exact error ParseJson must give, byte offset included. An
// empty error means the text must parse, so the loop checks the message and whether a value came
// back.
TEST(JsonText, AcceptsAndRefuses) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  } cases[] = {
      {R"({"id":1,"op":"page","url":"http://a.test/"})", ""},
      {" [1, -0.5e3, true, false, null, \"\\u00e9\\ud83d\\ude00\"] ", ""},
      {"\"\xE4\xB8\xAD\"", ""},
      {"", "unexpected end of JSON text at byte 0"},
      {"{\"a\":1,}", "expected a member name at byte 7"},
      {"[1,]", "invalid value at byte 3"},
      {"01", "leading zero in number at byte 1"},
      {"{\"a\" 1}", "expected ':' at byte 5"},
      {"\"abc", "unterminated string at byte 4"},
      {"\"a\x01\"", "control character in string at byte 2"},
      {"\"\xC3\x28\"", "invalid UTF-8 in string at byte 1"},
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in string at byte 1"},  // encoded surrogate
      {"\"\\ud800\"", "lone high surrogate at byte 7"},
      {"\"\\udc00\"", "lone low surrogate at byte 7"},
      {"\"\\x\"", "invalid escape at byte 2"},
      {"tru", "invalid literal at byte 0"},
      {"1 2", "unexpected text after the JSON value at byte 2"},
      {"// c\n1", "invalid value at byte 0"},
      {std::string(65, '[') + std::string(65, ']'), "JSON nested too deeply at byte 64"},
  };
  // SCOPED_TRACE names the failing input, since every case runs through the same loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonParseResult r = ParseJson(c.text);
    EXPECT_EQ(r.error, c.error);
    // A value and an error never come together: has_value must be the opposite of a non-empty
    // error.
    EXPECT_EQ(r.value.has_value(), c.error.empty());
  }
  // 64 nested arrays still parse, while the 65-deep case above fails at byte 64. This pins the
  // limit at exactly 64 open brackets.
  JsonParseResult deep = ParseJson(std::string(64, '[') + std::string(64, ']'));
  EXPECT_TRUE(deep.value.has_value()) << deep.error;
  JsonParseResult s = ParseJson("\"\\u00e9\\ud83d\\ude00\\n\"");
  ASSERT_TRUE(s.value);
  EXPECT_EQ(*s.value->AsString(), "\xC3\xA9\xF0\x9F\x98\x80\n");
}

// Round trip: whatever AppendJsonString writes, ParseJson must read back to the same bytes. This
// covers quotes, backslashes, control bytes and an embedded NUL.
TEST(JsonText, WrittenStringsReadBack) {
  const std::string texts[] = {"plain", "\"q\" \\ \t\r\n\x01\x1f", "\xE4\xB8\xAD\xE6\x96\x87",
                               std::string("nul\0byte", 8)};
  for (const std::string& text : texts) {
    std::string json;
    AppendJsonString(json, text);
    JsonParseResult r = ParseJson(json);
    ASSERT_TRUE(r.value) << r.error;
    EXPECT_EQ(*r.value->AsString(), text);
  }
  // Bytes that are no UTF-8 (an engine text that slipped through) still give
  // valid JSON.
  std::string json;
  // Each of the two stray bytes becomes one three-byte sequence, and the leading 'a' passes
  // through unchanged.
  AppendJsonString(json, "a\xFF\xC3");
  EXPECT_EQ(json, "\"a\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

// Wraps EncodeFrame so the test streams below stay short.
std::string Frame(std::string_view body) {
  return EncodeFrame(body);
}

// The three frames, one of them empty, are cut at every byte offset, including inside a length
// header, and fed in two calls. Each time the reader must yield the same three bodies and leave
// nothing pending.
TEST(FrameReader, CutsMessagesAcrossAnySplit) {
  const std::string stream = Frame("{\"id\":1}") + Frame("") + Frame("[2]");
  for (size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE(split);
    FrameReader reader;
    std::vector<FrameEvent> events;
    reader.Feed(std::string_view(stream).substr(0, split), events);
    reader.Feed(std::string_view(stream).substr(split), events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].body, "{\"id\":1}");
    EXPECT_EQ(events[1].body, "");
    EXPECT_EQ(events[2].body, "[2]");
    // Finish gives an optional problem text; an empty optional means the input ended on a frame
    // boundary.
    EXPECT_FALSE(reader.Finish());
  }
}

// With a limit of 8, the 9-byte body is reported as kOversize with its declared size and then
// skipped. The following frame is still read normally.
TEST(FrameReader, SkipsAnOversizeFrameAndGoesOn) {
  FrameReader reader(8);
  std::vector<FrameEvent> events;
  reader.Feed(Frame("123456789") + Frame("ok"), events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, FrameEvent::kOversize);
  EXPECT_EQ(events[0].declared_size, 9u);
  EXPECT_EQ(events[1].kind, FrameEvent::kMessage);
  EXPECT_EQ(events[1].body, "ok");
  // A 4 GB announcement is counted down, never allocated.
  reader.Feed(std::string("\xFF\xFF\xFF\xFF", 4) + "xyz", events);
  EXPECT_EQ(events.back().declared_size, 0xFFFFFFFFu);
  EXPECT_EQ(*reader.Finish(), "input ended inside an oversize message (4294967292 bytes missing)");
}

TEST(FrameReader, SaysWhatEndOfInputCutOff) {
  struct Case {
    std::string bytes;
    std::string problem;
  } cases[] = {
      {std::string("\x05\x00", 2), "input ended inside a length header (2 of 4 bytes)"},
      {std::string("\x05\x00\x00\x00", 4) + "ab", "input ended inside a message: 2 of 5 bytes"},
  };
  // The header 05 00 00 00 announces 5 bytes and only "ab" follows, giving "2 of 5". The two-byte
  // case stops inside the 4-byte header, and neither case may emit an event.
  for (const Case& c : cases) {
    FrameReader reader;
    std::vector<FrameEvent> events;
    reader.Feed(c.bytes, events);
    EXPECT_TRUE(events.empty());
    // value_or("") turns a missing report into an empty text, so the comparison fails instead of
    // dereferencing nothing.
    EXPECT_EQ(reader.Finish().value_or(""), c.problem);
  }
}

// id_json keeps the id in its JSON form: a text id keeps its quotes and escapes. It is "null" when
// the body is not an object or the id is neither a whole number nor a text. A valid id is kept
// even when op is wrong.
TEST(NativeRequest, ParsesOrSaysWhy) {
  struct Case {
    std::string body;
    std::string id_json;
    std::string op;
    std::string error;
  } cases[] = {
      {R"({"id":7,"op":"page","url":"u"})", "7", "page", ""},
      {R"({"id":"a\"b","op":"check"})", R"("a\"b")", "check", ""},
      {"garbage", "null", "", "message is not valid JSON: invalid value at byte 0"},
      {"[1]", "null", "", "request is not a JSON object"},
      {R"({"op":"page"})", "null", "", "request has no \"id\" (a whole number or a text)"},
      {R"({"id":1.5,"op":"page"})", "null", "", "request has no \"id\" (a whole number or a text)"},
      {R"({"id":3,"op":4})", "3", "", "request has no \"op\" text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    NativeRequest r = ParseRequest(c.body);
    EXPECT_EQ(r.id_json, c.id_json);
    EXPECT_EQ(r.op, c.op);
    EXPECT_EQ(r.error, c.error);
  }
  // Integer returns a value only inside the given bounds: 4294967295 fits [0, 0xFFFFFFFF], while
  // -1 lies below 0 and gives nothing.
  NativeRequest r = ParseRequest(R"({"id":1,"op":"x","n":4294967295,"neg":-1,"f":true})");
  EXPECT_EQ(r.Integer("n", 0, 0xFFFFFFFFLL).value_or(-1), 4294967295LL);
  EXPECT_FALSE(r.Integer("neg", 0, 10));
  EXPECT_TRUE(r.Flag("f", false));
  // Flag falls back to its default only for a missing member; Text refuses a number member.
  EXPECT_TRUE(r.Flag("missing", true));
  EXPECT_FALSE(r.Text("n"));
}

// Each repeat mixes a multi-byte character, a quote, a tab, a control byte and a stray byte.
// Escapes therefore make literals longer than their pieces.
TEST(SplitForJson, PiecesFitTheBudgetAndJoinToTheText) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "\xE4\xB8\xAD\"\t\x01 ab\xFF";
  // For each budget, every piece's JSON literal, quotes and escapes included, must fit and parse,
  // and the pieces joined must give back the text.
  for (size_t budget : {8u, 9u, 64u, 1000u, 100000u}) {
    SCOPED_TRACE(budget);
    std::vector<std::string_view> pieces = SplitForJson(text, budget);
    std::string joined;
    for (std::string_view piece : pieces) {
      std::string literal;
      AppendJsonString(literal, piece);
      EXPECT_LE(literal.size(), budget);
      EXPECT_TRUE(ParseJson(literal).value);
      joined.append(piece);
      // No piece starts inside a character.
      EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80);
    }
    EXPECT_EQ(joined, text);
  }
  // An empty text still yields one empty piece, so a caller always has a piece to send.
  EXPECT_EQ(SplitForJson("", 100).size(), 1u);
}

}  // namespace
}  // namespace kovra::browser
