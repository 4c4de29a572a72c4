#include "platform/MemoryPages.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kovra {
namespace {

// Texts below this many units grow the ordinary way: their old storage is
// small, or comes back to the allocator's free lists anyway.
constexpr size_t kLargeText = size_t{1} << 19;
// Units copied between releases.
constexpr size_t kCopyPiece = size_t{1} << 17;

}  // namespace

void ReleaseWholePages(const void* data, size_t bytes) {
#if defined(__linux__)
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + page - 1) / page * page;
  const uintptr_t last = (begin + bytes) / page * page;
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#else
  (void)data;
  (void)bytes;
#endif
}

void ReserveReleasingOld(std::u16string& text, size_t needed) {
  if (needed <= text.capacity()) return;
  const size_t capacity = std::max(needed, 2 * text.capacity());
  if (text.size() < kLargeText) {
    text.reserve(capacity);
    return;
  }
  std::u16string grown;
  grown.reserve(capacity);
  for (size_t at = 0; at < text.size(); at += kCopyPiece) {
    const size_t n = std::min(kCopyPiece, text.size() - at);
    grown.append(text, at, n);
    ReleaseWholePages(text.data() + at, n * sizeof(char16_t));
  }
  text.swap(grown);
}

}  // namespace kovra
