// Host strings at the export boundary: reading the host's length-prefixed
// 8-bit texts and handing out new ones in the layout hosts release with
// free((char*)p - 8).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kovra {

// The bytes of a host string; null, or a negative length, is the empty text.
inline std::string_view HostView(const char* s) {
  if (s == nullptr) return {};
  int32_t length = 0;
  std::memcpy(&length, s - 4, sizeof length);
  if (length <= 0) return {};
  return {s, static_cast<size_t>(length)};
}

// A new host string [refcount 1][length][bytes][NUL]; null for an empty
// text. Throws std::bad_alloc when memory runs out.
char* NewHostString(std::string_view bytes);

// The same host string laid out ahead of time: its whole block appended to
// `blocks` (nothing for an empty text), to be handed out by
// NewHostStringFromBlock as often as needed.
void AppendHostStringBlock(std::string& blocks, std::string_view bytes);
// A new host string copied from a block AppendHostStringBlock laid out; null
// for an empty block.
char* NewHostStringFromBlock(std::string_view block);

}  // namespace kovra
