// Native messaging frames: a 4-byte little-endian length, then that many
// bytes of UTF-8 JSON. FrameReader cuts a byte stream into messages and never
// trusts the length: a frame longer than its limit is reported and skipped
// without being held in memory, so one bad frame does not end the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::browser {

// Largest message the host accepts from the browser. Requests carry a few
// addresses, so anything near this is a fault of the sender.
inline constexpr uint32_t kMaxIncomingMessage = 1024 * 1024;
// The browser refuses host messages above 1 MB; larger texts are split.
inline constexpr size_t kMaxOutgoingMessage = 1024 * 1024;

struct FrameEvent {
  enum Kind { kMessage, kOversize } kind;
  std::string body;        // kMessage: the message bytes
  uint32_t declared_size;  // the length the frame announced
};

class FrameReader {
 public:
  explicit FrameReader(uint32_t limit = kMaxIncomingMessage) : limit_(limit) {}

  // Appends the events completed by these bytes to out.
  void Feed(std::string_view bytes, std::vector<FrameEvent>& out);

  // At the end of the stream: a text saying what was cut off, or nothing
  // when the stream ended between frames.
  std::optional<std::string> Finish() const;

 private:
  uint32_t limit_;
  std::string header_;     // length bytes read so far
  std::string body_;       // body bytes read so far
  uint32_t expected_ = 0;  // body length of the current frame
  uint32_t skipping_ = 0;  // bytes of an oversize frame still to drop
  bool in_body_ = false;
};

// The frame for one message.
std::string EncodeFrame(std::string_view json);

// Cuts UTF-8 text into pieces whose JSON string literals (AppendJsonString)
// are each at most budget bytes long, never inside a character. budget must
// leave room for one escaped character (at least 8 bytes).
std::vector<std::string_view> SplitForJson(std::string_view text, size_t budget);

}  // namespace kovra::browser
