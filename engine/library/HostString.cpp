/*
 * Builds host strings: one malloc'd block holding an 8-byte header (reference count 1, then
 * length), the bytes and a NUL, handed out as a pointer just past the header. NewHostString builds
 * such a block directly. AppendHostStringBlock lays identical blocks into one buffer ahead of
 * time, and NewHostStringFromBlock copies one out whole with a single allocation. An empty text
 * gives null and no block.
 */
#include "library/HostString.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace kovra {

namespace {

constexpr size_t kHeaderBytes = 8;  // refcount, length

// The header of a host string of `bytes`; throws std::bad_alloc for a text
// whose length the header cannot hold.
std::array<char, kHeaderBytes> Header(std::string_view bytes) {
  // Keeps the whole block (header, text and NUL) within int32 range: at the limit, 8 + (2147483647
  // - 9) + 1 = 2147483647 bytes.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 9) {
    throw std::bad_alloc();
  }
  // The reference count goes first and the length last, so HostView finds the length in the 4
  // bytes just before the returned pointer.
  const int32_t fields[2] = {1, static_cast<int32_t>(bytes.size())};
  std::array<char, kHeaderBytes> header;
  std::memcpy(header.data(), fields, kHeaderBytes);
  return header;
}

char* Allocate(size_t size) {
  char* block = static_cast<char*>(std::malloc(size));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

char* NewHostString(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  const std::array<char, kHeaderBytes> header = Header(bytes);
  char* block = Allocate(kHeaderBytes + bytes.size() + 1);
  std::memcpy(block, header.data(), kHeaderBytes);
  std::memcpy(block + kHeaderBytes, bytes.data(), bytes.size());
  block[kHeaderBytes + bytes.size()] = '\0';
  return block + kHeaderBytes;
}

void AppendHostStringBlock(std::string& blocks, std::string_view bytes) {
  if (bytes.empty()) return;
  const std::array<char, kHeaderBytes> header = Header(bytes);
  blocks.append(header.data(), header.size());
  blocks += bytes;
  blocks += '\0';
}

char* NewHostStringFromBlock(std::string_view block) {
  if (block.empty()) return nullptr;
  char* copy = Allocate(block.size());
  std::memcpy(copy, block.data(), block.size());
  // The block already carries its header, so offsetting by 8 gives the same layout NewHostString
  // returns.
  return copy + kHeaderBytes;
}

}  // namespace kovra
