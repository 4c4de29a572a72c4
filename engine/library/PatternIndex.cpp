#include "library/PatternIndex.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/AsciiCase.h"
#include "textlib/UrlRoutines.h"

namespace kovra {

namespace {

// Key hashes are polynomial, h(s) = sum of fold(s[j]) * kBase^j over the
// bytes of s, j counted from its first byte (mod 2^64). Read from the right,
// each byte extends the hash leftwards with one multiply: h(c s) = fold(c) +
// kBase * h(s). The hash of a host stretch [b, e) is then
// suffix[b] - kBase^(e-b) * suffix[e] from the host's suffix hashes, one
// multiply whatever its length. Finalize spreads the result before it
// meets a table.
constexpr uint64_t kBase = 0x100000001B3ull * 0x9E3779B97F4A7C15ull | 1;

uint64_t Step(uint64_t h, char c) {
  return h * kBase + static_cast<unsigned char>(FoldAscii(c));
}

struct TPowers {
  uint64_t at[TIndexAddress::kHeldHashes + 1];
  constexpr TPowers() : at() {
    at[0] = 1;
    for (size_t i = 1; i < std::size(at); ++i) at[i] = at[i - 1] * kBase;
  }
};
constexpr TPowers kPowers;

// The key of a literal of `length` bytes with hash `h`, for the group that
// drops `labels` trailing labels; spread over all 64 bits.
uint64_t Finalize(uint64_t h, size_t length, uint32_t labels) {
  h ^= static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(labels) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// A quick mix of the same inputs for the filter, which turns most absent
// keys away before the full key is made; its top bits are used.
uint64_t QuickMix(uint64_t h, size_t length, uint32_t labels) {
  return (h ^ (static_cast<uint64_t>(length) | (static_cast<uint64_t>(labels) << 32))) *
         0x9E3779B97F4A7C15ull;
}

// The host stretch that MatchUrlPattern compares, 0-based [begin, end): from
// the host start up to the first '/' or '\' after the host's first byte.
// Empty for an empty text.
void HostStretch(std::string_view s, size_t& begin, size_t& end) {
  begin = end = 0;
  if (s.empty()) return;
  begin = static_cast<size_t>(HostStart(s)) - 1;
  size_t i = begin + 1;
  while (i < s.size() && s[i] != '/' && s[i] != '\\') ++i;
  end = std::min(i, s.size());
}

// A tail of one or two short labels (".com", ".jp", ".com.cn"): what many
// hosts end with. Only chooses a key; any answer is the same either way.
bool IsTopLevelLike(std::string_view tail) {
  size_t labels = 0, label = 0;
  for (size_t i = 1; i <= tail.size(); ++i) {
    if (i == tail.size() || tail[i] == '.') {
      if (++labels > 2 || label > 4) return false;
      label = 0;
    } else {
      ++label;
    }
  }
  return true;
}

// The literal a matching address host must end with, once `labels` trailing
// labels are taken off it. False when the pattern host has no literal.
bool HostKey(std::string_view host, uint32_t& labels, std::string_view& literal) {
  labels = 0;
  // "head.*.tail" with no other '*': the '*' takes exactly one label of a
  // matching address, so once the tail's labels and that one are taken off,
  // the address host ends with the head. When the tail is only a top-level
  // domain such as ".com" or ".co.uk", shared by a large part of all
  // patterns, the head tells far more addresses apart.
  const size_t first_star = host.find('*');
  if (first_star != std::string_view::npos && first_star >= 2 && host[first_star - 1] == '.' &&
      first_star + 1 < host.size() && host[first_star + 1] == '.' &&
      host.find('*', first_star + 1) == std::string_view::npos &&
      IsTopLevelLike(host.substr(first_star + 1))) {
    literal = host.substr(0, first_star - 1);
    const std::string_view tail = host.substr(first_star + 1);
    labels = 1 + static_cast<uint32_t>(std::count(tail.begin(), tail.end(), '.'));
    return true;
  }
  for (;;) {
    const size_t star = host.rfind('*');
    literal = star == std::string_view::npos ? host : host.substr(star + 1);
    // A host that begins with "*." also matches the bare domain.
    if (star == 0 && !literal.empty() && literal.front() == '.') literal.remove_prefix(1);
    if (!literal.empty()) return true;
    // The host ends with a wildcard label: it takes exactly one label of a
    // matching address, up to the dot before it.
    const size_t dot = host.rfind('.');
    if (dot == std::string_view::npos) return false;
    host = host.substr(0, dot);
    ++labels;
  }
}

// The byte an address's path must have right after its first slash for the
// pattern to match, folded; -1 when the pattern asks for none. The path of a
// pattern is compared byte for byte from the end of its host on ('*' aside),
// so a plain second byte of it must be the address's.
int PathKey(std::string_view pattern, const TUrlPatternMatcher::TPatternHost& host) {
  if (!host.ascii || host.end <= 0) return -1;
  const size_t at = static_cast<size_t>(host.end) + 1;  // 0-based: the byte after the slash
  if (at >= pattern.size()) return -1;
  const char c = pattern[at];
  // "/" and a run of '*' matches any path: a '/' there is not compared.
  if (c == '*' || c == '/') return -1;
  return static_cast<unsigned char>(FoldAscii(c));
}

// The byte an address's host must end with, folded, as the matching tests
// it first; -1 when the pattern's host ends in '*', is "*." or is empty, or
// the pattern is not all ASCII.
int HostLast(std::string_view pattern, const TUrlPatternMatcher::TPatternHost& host) {
  if (!host.ascii || host.end <= 0 || host.end < host.start) return -1;
  const char last = pattern[static_cast<size_t>(host.end - 1)];
  if (last == '*') return -1;
  if (last == '.' && host.end == host.start + 1 &&
      pattern[static_cast<size_t>(host.start - 1)] == '*')
    return -1;
  return static_cast<unsigned char>(FoldAscii(last));
}

uint64_t NextPowerOfTwo(uint64_t n) {
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

uint32_t* TPatternIndex::SeenSlot(std::string_view pattern) {
  // Kept at most half full: grown (every stored pattern placed again) first.
  if ((refs_.size() + 1) * 2 > seen_.size()) {
    std::vector<uint32_t> grown(std::max<size_t>(64, seen_.size() * 2), 0);
    const uint64_t mask = grown.size() - 1;
    for (uint32_t i = 0; i < refs_.size(); ++i) {
      uint64_t at = std::hash<std::string_view>()(Text(refs_[i])) & mask;
      while (grown[at] != 0) at = (at + 1) & mask;
      grown[at] = i + 1;
    }
    seen_ = std::move(grown);
    seen_mask_ = mask;
  }
  for (uint64_t at = std::hash<std::string_view>()(pattern) & seen_mask_;;
       at = (at + 1) & seen_mask_) {
    if (seen_[at] == 0) return &seen_[at];
    if (Text(refs_[seen_[at] - 1]) == pattern) return nullptr;
  }
}

void TPatternIndex::Add(uint32_t entry, uint32_t part, std::string_view pattern) {
  const uint32_t order = added_++;
  if (!slots_.empty() || !filter_.empty())
    throw std::logic_error("TPatternIndex: Add after Finish");
  size_t begin = 0, end = 0;
  HostStretch(pattern, begin, end);
  if (end == 0) return;  // an empty pattern matches nothing
  if (text_.size() + pattern.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("TPatternIndex: patterns too large");
  }
  uint32_t* seen_slot = SeenSlot(pattern);
  if (seen_slot == nullptr) return;  // an equal pattern came earlier
  TRef ref;
  ref.rank = rank_ == TRank::kFirst
                 ? order
                 : (static_cast<uint64_t>(std::numeric_limits<uint32_t>::max() -
                                          std::min<size_t>(pattern.size(), 0xFFFFFFFFu))
                    << 32) |
                       order;
  ref.entry = entry;
  ref.part = part;
  ref.text_at = static_cast<uint32_t>(text_.size());
  ref.text_size = static_cast<uint32_t>(pattern.size());
  const TUrlPatternMatcher::TPatternHost host = TUrlPatternMatcher::PatternHost(pattern);
  ref.host_start = static_cast<int32_t>(host.start);
  ref.host_end = static_cast<int32_t>(host.end);
  ref.ascii = host.ascii;
  ref.path_key = static_cast<int16_t>(PathKey(pattern, host));
  ref.host_last = static_cast<int16_t>(HostLast(pattern, host));
  text_ += pattern;
  const uint32_t index = static_cast<uint32_t>(refs_.size());
  refs_.push_back(ref);
  *seen_slot = index + 1;

  uint32_t labels = 0;
  std::string_view literal;
  const std::string_view host_text = pattern.substr(begin, end - begin);
  // A pattern that starts with a slash has that slash in its host, and its
  // host can match on into the "//" before an address's host: no key of the
  // address host finds it, so it is tried with the unkeyed ones.
  const bool leading_slash = host_text.find_first_of("/\\") != std::string_view::npos;
  if (leading_slash || !HostKey(host_text, labels, literal)) {
    unkeyed_.push_back(index);
    return;
  }
  auto group = std::find_if(groups_.begin(), groups_.end(),
                            [&](const TGroup& g) { return g.labels == labels; });
  if (group == groups_.end()) {
    groups_.push_back(TGroup{labels, {}});
    group = groups_.end() - 1;
  }
  if (group->has_length.size() <= literal.size()) group->has_length.resize(literal.size() + 1);
  group->has_length[literal.size()] = 1;
  uint64_t h = 0;
  for (size_t i = literal.size(); i-- > 0;) h = Step(h, literal[i]);
  pending_.push_back(
      {Finalize(h, literal.size(), labels), QuickMix(h, literal.size(), labels), index});
}

void TPatternIndex::Finish() {
  seen_ = {};
  seen_mask_ = 0;
  std::sort(groups_.begin(), groups_.end(),
            [](const TGroup& a, const TGroup& b) { return a.labels < b.labels; });
  auto by_rank = [&](uint32_t a, uint32_t b) { return refs_[a].rank < refs_[b].rank; };
  std::sort(unkeyed_.begin(), unkeyed_.end(), by_rank);
  std::sort(pending_.begin(), pending_.end(), [&](const TPending& a, const TPending& b) {
    return a.key != b.key ? a.key < b.key : refs_[a.ref].rank < refs_[b.ref].rank;
  });
  size_t keys = 0;
  for (size_t i = 0; i < pending_.size(); ++i)
    keys += i == 0 || pending_[i].key != pending_[i - 1].key;
  const uint64_t slot_count = NextPowerOfTwo(std::max<uint64_t>(16, keys * 2));
  slots_.assign(slot_count, TSlot());
  slot_mask_ = slot_count - 1;
  const uint64_t filter_bits = NextPowerOfTwo(std::max<uint64_t>(64, keys * 16));
  filter_.assign(filter_bits / 64, 0);
  filter_shift_ = static_cast<uint32_t>(64 - std::countr_zero(filter_bits));
  // The refs are laid out again, bucket after bucket and the unkeyed ones
  // last, each with its text beside its neighbours': a lookup then reads one
  // stretch of memory per bucket.
  std::vector<TRef> ordered;
  ordered.reserve(refs_.size());
  std::string text;
  text.reserve(text_.size());
  auto place = [&](uint32_t index) {
    TRef ref = refs_[index];
    const std::string_view pattern = Text(ref);
    ref.text_at = static_cast<uint32_t>(text.size());
    text += pattern;
    ordered.push_back(ref);
  };
  for (size_t i = 0; i < pending_.size();) {
    const uint64_t key = pending_[i].key;
    const uint32_t begin = static_cast<uint32_t>(ordered.size());
    for (; i < pending_.size() && pending_[i].key == key; ++i) {
      place(pending_[i].ref);
      const uint64_t bit = pending_[i].quick >> filter_shift_;
      filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    uint64_t at = key & slot_mask_;
    while (slots_[at].end != 0) at = (at + 1) & slot_mask_;
    slots_[at] = {key, begin, static_cast<uint32_t>(ordered.size())};
  }
  unkeyed_begin_ = static_cast<uint32_t>(ordered.size());
  std::vector<uint32_t> by_path[256];
  bool any_path_key = false;
  for (uint32_t index : unkeyed_) {
    const TRef& ref = refs_[index];
    const int key = ref.path_key;
    if (key < 0) {
      place(index);
    } else {
      by_path[key].push_back(index);
      any_path_key = true;
    }
  }
  path_begin_ = static_cast<uint32_t>(ordered.size());
  path_bucket_.clear();
  if (any_path_key) {
    path_bucket_.resize(257);
    for (size_t b = 0; b < 256; ++b) {
      path_bucket_[b] = static_cast<uint32_t>(ordered.size());
      for (uint32_t index : by_path[b]) place(index);
    }
    path_bucket_[256] = static_cast<uint32_t>(ordered.size());
  }
  unkeyed_ = {};
  refs_ = std::move(ordered);
  text_ = std::move(text);
  pending_ = {};
}

bool TPatternIndex::MayHold(uint64_t quick) const {
  const uint64_t bit = quick >> filter_shift_;
  return (filter_[bit / 64] & (uint64_t{1} << (bit % 64))) != 0;
}

const TPatternIndex::TSlot* TPatternIndex::Slot(uint64_t key) const {
  for (uint64_t at = key & slot_mask_;; at = (at + 1) & slot_mask_) {
    const TSlot& slot = slots_[at];
    if (slot.end == 0) return nullptr;
    if (slot.key == key) return &slot;
  }
}

TIndexAddress::TIndexAddress(std::string_view url) : url_(url), matcher_(url) {
  const int64_t host_end = matcher_.HostEndPosition();
  host_begin_ = host_end == 0 ? 0 : static_cast<size_t>(matcher_.HostStartPosition()) - 1;
  host_size_ =
      static_cast<size_t>(host_end) > host_begin_ ? static_cast<size_t>(host_end) - host_begin_ : 0;
  if (!matcher_.Ascii()) return;
  if (host_end > 0) {
    host_last_ = static_cast<unsigned char>(FoldAscii(url[static_cast<size_t>(host_end) - 1]));
  }
  const size_t at = static_cast<size_t>(host_end) + 1;
  path_byte_ =
      host_end > 0 && at < url.size() ? static_cast<unsigned char>(FoldAscii(url[at])) : 256;
}

void TIndexAddress::HashHost() const {
  if (host_size_ > kHeldHashes) {
    long_host_.resize(2 * (host_size_ + 1));
    uint64_t* powers = long_host_.data() + host_size_ + 1;
    powers[0] = 1;
    for (size_t i = 1; i <= host_size_; ++i) powers[i] = powers[i - 1] * kBase;
    power_ = powers;
    suffix_ = long_host_.data();
  } else {
    power_ = kPowers.at;
    suffix_ = held_;
  }
  // Locals, so that the stores are not taken to touch the members.
  const char* host = url_.data() + host_begin_;
  uint64_t* suffix = suffix_;
  uint64_t h = 0;
  suffix[host_size_] = 0;
  for (size_t i = host_size_; i-- > 0;) {
    h = Step(h, host[i]);
    suffix[i] = h;
  }
}

void KeepCopyOf(std::string& kept, std::string_view bytes) {
  // The buffer is let go once an address longer than this is followed by a
  // shorter one, so that one huge address is not held on to.
  constexpr size_t kKeptAddressBytes = 4096;
  if (kept.capacity() > kKeptAddressBytes && bytes.size() <= kKeptAddressBytes) {
    std::string().swap(kept);
  }
  kept.assign(bytes);
}

namespace {

struct TRecentAddress {
  std::string bytes;
  std::optional<TIndexAddress> parsed;
};

}  // namespace

const TIndexAddress& TIndexAddress::Recent(std::string_view url) {
  thread_local TRecentAddress recent;
  if (recent.parsed && std::string_view(recent.bytes) == url) return *recent.parsed;
  recent.parsed.reset();
  KeepCopyOf(recent.bytes, url);
  recent.parsed.emplace(recent.bytes);
  return *recent.parsed;
}

template <bool kAny>
const TPatternIndex::TRef* TPatternIndex::Search(const TIndexAddress& where) const {
  if (filter_.empty()) throw std::logic_error("TPatternIndex: lookup before Finish");
  const TRef* best = nullptr;
  uint64_t best_rank = std::numeric_limits<uint64_t>::max();
  const std::string_view url = where.url_;
  const TUrlPatternMatcher& address = where.matcher_;
  const int path_byte = where.path_byte_;
  const int host_last = where.host_last_;
  // Refs in rank order: the first that matches is the best of them, and none
  // after one that cannot beat the best so far is looked at.
  auto try_refs = [&](const TRef* first, const TRef* last) {
    for (; first != last; ++first) {
      if (first->rank >= best_rank) return;
      if (first->host_last >= 0 && host_last >= 0 && first->host_last != host_last) continue;
      if (first->path_key >= 0 && path_byte >= 0 && first->path_key != path_byte) continue;
      if (address.Matches(Text(*first), {first->host_start, first->host_end, first->ascii})) {
        best = first;
        best_rank = kAny ? 0 : first->rank;
        return;
      }
    }
  };
  // The host stretch as HostStretch finds it, taken from the address.
  const size_t host_begin = where.host_begin_;
  const size_t host_end = host_begin + where.host_size_;
  if (host_end > host_begin) {
    // Groups come by their number of labels, so each takes off the labels
    // the one before it did not.
    size_t end = host_end;
    uint32_t taken = 0;
    for (const TGroup& group : groups_) {
      for (; taken < group.labels; ++taken) {
        while (end > host_begin && url[end - 1] != '.') --end;
        if (end == host_begin) break;
        --end;  // before the dot
      }
      if (taken < group.labels) break;  // fewer labels than the group takes off
      // Longer keys first: their patterns tend to be the longer ones, so a
      // match found there lets the shorter keys' patterns be passed over.
      const size_t longest = std::min(end - host_begin, group.has_length.size() - 1);
      const size_t e = end - host_begin;
      const TIndexAddress::THostHashes hashes = where.HostHashes();
      const uint64_t* suffix = hashes.suffix;
      const uint64_t tail = suffix[e];
      for (size_t length = longest; length >= 1; --length) {
        if (!group.has_length[length]) continue;
        const uint64_t h = suffix[e - length] - hashes.power[length] * tail;
        if (!MayHold(QuickMix(h, length, group.labels))) continue;
        const TSlot* slot = Slot(Finalize(h, length, group.labels));
        if (slot == nullptr) continue;
        try_refs(refs_.data() + slot->begin, refs_.data() + slot->end);
        if (kAny && best != nullptr) return best;
      }
    }
  }
  try_refs(refs_.data() + unkeyed_begin_, refs_.data() + path_begin_);
  if (kAny && best != nullptr) return best;
  if (path_bucket_.empty()) return best;
  if (path_byte >= 0) {
    if (path_byte < 256) {
      try_refs(refs_.data() + path_bucket_[path_byte], refs_.data() + path_bucket_[path_byte + 1]);
    }
  } else {
    // Letters of an address with double-byte characters are lowered with
    // the code page in mind: every bucket is tried.
    for (size_t b = 0; b < 256 && !(kAny && best != nullptr); ++b) {
      try_refs(refs_.data() + path_bucket_[b], refs_.data() + path_bucket_[b + 1]);
    }
  }
  return best;
}

const TPatternIndex::TRef* TPatternIndex::Find(std::string_view url) const {
  return Search<false>(TIndexAddress(url));
}

const TPatternIndex::TRef* TPatternIndex::Find(const TIndexAddress& address) const {
  return Search<false>(address);
}

bool TPatternIndex::Any(std::string_view url) const {
  return Search<true>(TIndexAddress(url)) != nullptr;
}

bool TPatternIndex::Any(const TIndexAddress& address) const {
  return Search<true>(address) != nullptr;
}

size_t TPatternIndex::MemoryBytes() const {
  size_t bytes = text_.capacity() + refs_.capacity() * sizeof(TRef) +
                 slots_.capacity() * sizeof(TSlot) + filter_.capacity() * sizeof(uint64_t) +
                 groups_.capacity() * sizeof(TGroup) + path_bucket_.capacity() * sizeof(uint32_t);
  for (const TGroup& g : groups_) bytes += g.has_length.capacity();
  return bytes;
}

}  // namespace kovra
