// An index over URL patterns (MatchUrlPattern's patterns) that hands a page
// address only the patterns that can match it, and finds the winning one as
// an ordered scan of all patterns would.
//
// Keys. A '*' in a pattern host never consumes a '.', so a pattern host
// matches the address host label for label from the right. A pattern is
// keyed by the literal its host ends with (the text after its last '*'),
// which the address host must end with. A host that ends in '*' (as in
// "*.site.*") is keyed by the literal before its trailing wildcard labels:
// with t such labels, the address host less its last t labels must end with
// that literal. A host "head.*.tail" (one '*', a whole label) whose tail
// is only a top-level domain is keyed by its head instead, in the group that
// takes off the tail's labels and one more. Patterns without any literal (a
// host of '*' only), and those starting with a slash (whose host can match
// on into the "//" before an address's host), are kept in a short list that
// every lookup tries last. Those of them whose path begins with a slash and
// a plain ASCII byte are kept by that byte, which an ASCII address must
// have (case ignored) just after the slash that ends its host; keyed
// patterns with such a byte are passed over on it too. The key only
// selects candidates; MatchUrlPattern decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textlib/UrlRoutines.h"

namespace kovra {

// Copies an address into `kept`, a copy kept for the next call with the
// same address, letting go of the buffer a huge address needed.
void KeepCopyOf(std::string& kept, std::string_view bytes);

// An address taken apart once for lookups in any number of indexes; the
// address must outlive it.
class TIndexAddress {
 public:
  explicit TIndexAddress(std::string_view url);
  TIndexAddress(const TIndexAddress&) = delete;
  TIndexAddress& operator=(const TIndexAddress&) = delete;

  // The last address handed here on this thread, kept taken apart with a
  // copy of its bytes: a browser asks several indexes about the same address
  // in a row (the jump target against the page's rules, then the black
  // list). Valid until the next call on the thread.
  static const TIndexAddress& Recent(std::string_view url);

  // Hosts up to this long keep their suffix hashes in the address itself.
  static constexpr size_t kHeldHashes = 256;

 private:
  friend class TPatternIndex;
  std::string_view url_;
  TUrlPatternMatcher matcher_;
  // The folded byte after the slash that ends the host (256: the address
  // has none), which a pattern's path_key must equal; -1, for an address
  // with double-byte characters, passes every pattern on.
  int path_byte_ = -1;
  // Likewise the folded last byte of the host, for host_last.
  int host_last_ = -1;
  // The host's suffix hashes, made on the first lookup: suffix_[i] is
  // the hash of the host's bytes from i (host-relative) to its end, each
  // made from the one after it with one multiply, so that the hash of any
  // stretch of the host costs one more multiply (see PatternIndex.cpp). The
  // same in every index; filled while the address is asked about, so one
  // TIndexAddress is not for lookups on several threads at once.
  struct THostHashes {
    const uint64_t* suffix;  // [0, host length]
    const uint64_t* power;   // [L]: the multiplier to the power L
  };
  THostHashes HostHashes() const {
    if (suffix_ == nullptr) HashHost();
    return {suffix_, power_};
  }
  void HashHost() const;
  size_t host_begin_ = 0;
  size_t host_size_ = 0;
  mutable uint64_t* suffix_ = nullptr;
  mutable const uint64_t* power_ = nullptr;
  mutable uint64_t held_[kHeldHashes + 1];
  mutable std::vector<uint64_t> long_host_;  // for hosts longer than kHeldHashes
};

class TPatternIndex {
 public:
  // How matching patterns compete: kLongest, the longest pattern (by bytes)
  // and on equal length the earlier one; kFirst, the earliest one. "Earlier"
  // is the order of Add.
  enum class TRank : uint8_t { kLongest, kFirst };

  struct TRef {
    uint64_t rank;  // smaller wins
    uint32_t entry;
    uint32_t part;
    uint32_t text_at;  // the pattern's bytes in the index's text store
    uint32_t text_size;
    int32_t host_start;  // the pattern's host, as TUrlPatternMatcher::PatternHost finds it
    int32_t host_end;
    bool ascii;  // the pattern has no byte from 0x80
    // The folded byte an ASCII address must have right after the slash that
    // ends its host for the pattern to match, or -1 (see PathKey).
    int16_t path_key;
    // The folded last byte of the pattern's host, which an ASCII address's
    // host must end with, or -1 when the pattern asks for none.
    int16_t host_last;
  };

  explicit TPatternIndex(TRank rank) : rank_(rank) {}

  // Adds patterns in their order of precedence; then Finish once. A pattern
  // that can match nothing (empty host), or one equal to an earlier pattern
  // (which always wins over it), is not stored.
  void Add(uint32_t entry, uint32_t part, std::string_view pattern);
  void Finish();

  // The winning pattern for the address, or null.
  const TRef* Find(std::string_view url) const;
  const TRef* Find(const TIndexAddress& address) const;
  // True when any pattern matches the address.
  bool Any(std::string_view url) const;
  bool Any(const TIndexAddress& address) const;

  std::string_view Text(const TRef& ref) const {
    return std::string_view(text_).substr(ref.text_at, ref.text_size);
  }
  size_t Size() const { return refs_.size(); }
  size_t UnkeyedSize() const { return refs_.size() - unkeyed_begin_; }
  // Bytes held by the index (its tables and pattern texts).
  size_t MemoryBytes() const;

 private:
  // Address hosts shortened by the same number of trailing labels share a
  // group; group 0 holds the keys read from the very end of the host.
  struct TGroup {
    uint32_t labels = 0;
    std::vector<uint8_t> has_length;  // [n]: some key of this group is n bytes long
  };
  struct TSlot {
    uint64_t key = 0;
    uint32_t begin = 0;
    uint32_t end = 0;  // 0: an empty slot
  };
  struct TPending {
    uint64_t key;
    uint64_t quick;  // the filter's mix
    uint32_t ref;
  };

  template <bool kAny>
  const TRef* Search(const TIndexAddress& address) const;
  bool MayHold(uint64_t quick) const;
  const TSlot* Slot(uint64_t key) const;
  // The empty slot for a pattern not stored yet, or null when an equal one
  // is.
  uint32_t* SeenSlot(std::string_view pattern);

  TRank rank_;
  uint32_t added_ = 0;
  std::string text_;
  std::vector<TRef> refs_;
  std::vector<TPending> pending_;
  // While adding: an open-addressing table of the stored patterns (ref
  // index + 1, 0 empty), to drop repeats.
  std::vector<uint32_t> seen_;
  uint64_t seen_mask_ = 0;
  std::vector<uint32_t> unkeyed_;  // while adding: refs without a key
  uint32_t unkeyed_begin_ = 0;     // once finished: refs_ holds the keyed refs by key, best
                                   // rank first, then the unkeyed ones by rank
  // Once finished, refs_[unkeyed_begin_, path_begin_) are the unkeyed refs
  // tried for every address; after them, by rank within each, those kept by
  // the folded byte b of their path in [path_bucket_[b], path_bucket_[b+1]).
  uint32_t path_begin_ = 0;
  std::vector<uint32_t> path_bucket_;  // 257 offsets into refs_, or empty
  std::vector<TGroup> groups_;
  std::vector<TSlot> slots_;
  std::vector<uint64_t> filter_;  // one bit per key hash: skips most absent keys
  uint64_t slot_mask_ = 0;
  uint32_t filter_shift_ = 0;
};

}  // namespace kovra
