/*
 * Splits the host's input byte stream into length-prefixed frames, and builds frames and
 * size-limited JSON pieces for output. FrameReader::Feed is a resumable state machine with three
 * states: skipping an oversize body, collecting the 4 header bytes, or collecting a body. Bytes
 * may therefore arrive in chunks of any size, and Finish reports where the stream stopped.
 */
#include "MessageFraming.h"

#include <algorithm>

#include "JsonText.h"

namespace kovra::browser {

void FrameReader::Feed(std::string_view bytes, std::vector<FrameEvent>& out) {
  while (!bytes.empty()) {
    if (skipping_ > 0) {
      size_t n = std::min<size_t>(skipping_, bytes.size());
      skipping_ -= static_cast<uint32_t>(n);
      bytes.remove_prefix(n);
      continue;
    }
    if (!in_body_) {
      size_t n = std::min(4 - header_.size(), bytes.size());
      header_.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
      if (header_.size() < 4) return;
      const auto b = [&](int k) {
        return static_cast<uint32_t>(static_cast<unsigned char>(header_[k]));
      };
      // Little-endian: bytes 2C 01 00 00 announce a 300-byte body.
      uint32_t size = b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
      header_.clear();
      if (size > limit_) {
        out.push_back({FrameEvent::kOversize, {}, size});
        // Only the count is kept, so the oversize body is dropped as it arrives and never stored.
        skipping_ = size;
        continue;
      }
      expected_ = size;
      in_body_ = true;
      body_.clear();
      // A zero-length frame falls through to the step below with n = 0 and is emitted at once as
      // an empty message.
      body_.reserve(size);
    }
    size_t n = std::min<size_t>(expected_ - body_.size(), bytes.size());
    body_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (body_.size() == expected_) {
      out.push_back({FrameEvent::kMessage, std::move(body_), expected_});
      // body_ is valid but unspecified after the move, so it is cleared before the next frame.
      body_.clear();
      in_body_ = false;
    }
  }
}

std::optional<std::string> FrameReader::Finish() const {
  if (skipping_ > 0)
    return "input ended inside an oversize message (" + std::to_string(skipping_) +
           " bytes missing)";
  if (in_body_)
    return "input ended inside a message: " + std::to_string(body_.size()) + " of " +
           std::to_string(expected_) + " bytes";
  if (!header_.empty())
    return "input ended inside a length header (" + std::to_string(header_.size()) + " of 4 bytes)";
  return std::nullopt;
}

std::string EncodeFrame(std::string_view json) {
  std::string frame;
  frame.reserve(json.size() + 4);
  auto size = static_cast<uint32_t>(json.size());
  for (int k = 0; k < 4; ++k) frame += static_cast<char>((size >> (8 * k)) & 0xFF);
  frame.append(json);
  return frame;
}

std::vector<std::string_view> SplitForJson(std::string_view text, size_t budget) {
  std::vector<std::string_view> pieces;
  // The literal for each piece costs its two quotes plus the escaped size of each character.
  const size_t room = budget > 2 ? budget - 2 : 0;  // the two quotes
  size_t start = 0, used = 0, i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t bytes = 1, cost;
    if (c >= 0x80) {
      // A character moves whole; an invalid byte costs the three bytes of
      // the replacement character it becomes.
      bytes = Utf8SequenceLength(text, i);
      cost = bytes == 0 ? 3 : bytes;
      if (bytes == 0) bytes = 1;
    } else if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t') {
      cost = 2;
    } else {
      cost = c < 0x20 ? 6 : 1;
    }
    // A cut happens only when the piece already holds a character (i > start), so each piece gets
    // at least one character even if that character alone exceeds room. Example: budget 8 gives
    // room 6; for "a" followed by byte 0x01 (cost 6), the piece "a" is cut off and 0x01 starts the
    // next piece.
    if (used + cost > room && i > start) {
      pieces.push_back(text.substr(start, i - start));
      start = i;
      used = 0;
    }
    used += cost;
    i += bytes;
  }
  // Empty text still yields one empty piece.
  if (start < text.size() || pieces.empty()) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace kovra::browser
