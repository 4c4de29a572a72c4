// The table-driven code page codec, the built-in code page 936 and the
// engine's choice of code page.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "platform/CodePage.h"
#include "platform/CodePageAscii.h"
#include "platform/CodePageTable.h"

namespace kovra {
namespace detail {
namespace {

#include "Cp936Tables.inc"

constexpr uint16_t kReplacement = '?';

bool IsHighSurrogate(char16_t unit) {
  return (unit & 0xFC00) == 0xD800;
}
bool IsLowSurrogate(char16_t unit) {
  return (unit & 0xFC00) == 0xDC00;
}

}  // namespace

TTableCodePage::TTableCodePage(std::string name, const TCodecTables& tables)
    : name_(std::move(name)), tables_(tables) {}

TTableCodePage::TTableCodePage(std::string name, TBuiltCodecTables&& tables)
    : name_(std::move(name)),
      owned_(std::make_unique<const TBuiltCodecTables>(std::move(tables))),
      tables_(owned_->View()) {}

size_t TTableCodePage::DecodeBlock(const unsigned char* p, size_t n, bool last, char16_t* o,
                                   size_t* written) const {
  const char16_t* const single_or_escape = tables_.single_or_escape;
  const uint16_t* const row_of = tables_.row_of;
  const char16_t* const rows = tables_.rows;
  const bool ascii_fast = tables_.ascii_decodes_as_is;

  size_t i = 0, k = 0;
  while (i < n) {
    const unsigned b = p[i];
    if (b < 0x80 && ascii_fast) {
      const size_t run = WidenAscii(reinterpret_cast<const char*>(p) + i, n - i, o + k);
      i += run;
      k += run;
      continue;
    }
    // A run of double-byte characters, the bulk of Chinese text.
    size_t j = i;
    while (j + 1 < n) {
      const char16_t unit = rows[row_of[p[j]] + p[j + 1]];
      if (unit == kNoChar) break;
      o[k++] = unit;
      j += 2;
    }
    if (j != i) {
      i = j;
      continue;
    }
    // A lead byte at the end: what it is depends on the byte after it.
    if (!last && i + 1 == n && row_of[b] != 0) break;
    // No pair here: a character alone, or a byte that is none, to be
    // re-encoded as itself (a lead byte is never a character alone). A trail
    // byte after an undecodable lead is read afresh.
    o[k++] = single_or_escape[b];
    ++i;
  }
  *written = k;
  return i;
}

size_t TTableCodePage::DecodeAppendSome(std::string_view bytes, bool last,
                                        std::u16string& out) const {
  // Decoded a block at a time into a buffer of our own and appended from
  // there, so that out's storage is written once and never zero-filled.
  // Every byte decodes to at most one unit.
  char16_t block[kBlockUnits];
  const unsigned char* const p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const size_t length = std::min(n - i, kBlockUnits);
    const bool piece_end = i + length == n;
    size_t written = 0;
    const size_t used = DecodeBlock(p + i, length, last && piece_end, block, &written);
    out.append(block, written);
    i += used;
    if (piece_end) break;  // all used, or the lead byte left over
  }
  return i;
}

void TTableCodePage::EncodeAppend(std::u16string_view text, std::string& out) const {
  // Encoded a piece at a time into a buffer of our own and appended from
  // there (no zero-filled room in out). Every unit takes at most two bytes.
  char block[2 * kBlockUnits];
  const uint16_t* const enc = tables_.encoding;
  const bool ascii_fast = tables_.ascii_encodes_as_is;
  out.reserve(out.size() + text.size());
  while (!text.empty()) {
    const size_t n = EncodePieceLength(text, kBlockUnits);
    const char16_t* const s = text.data();
    char* const o = block;
    size_t i = 0, k = 0;
    while (i < n) {
      const char16_t u = s[i];
      if (u < 0x80 && ascii_fast) {
        const size_t run = NarrowAscii(s + i, n - i, o + k);
        i += run;
        k += run;
        continue;
      }
      uint16_t e = enc[u];
      if (e >= 0x100) {
        do {
          o[k] = static_cast<char>(e >> 8);
          o[k + 1] = static_cast<char>(e & 0xFF);
          k += 2;
        } while (++i < n && (e = enc[s[i]]) >= 0x100);
        continue;
      }
      // A surrogate pair is one character the code page cannot hold: one '?'.
      if (e == kReplacement && IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(s[i + 1])) ++i;
      o[k++] = static_cast<char>(e);
      ++i;
    }
    out.append(block, k);
    text.remove_prefix(n);
  }
}

std::unique_ptr<TCodePage> MakeCp936() {
  return std::make_unique<TTableCodePage>("CP936", kCp936Codec);
}

TEngineChoice ChooseEngineCodePage(const char* variable) {
  TEngineChoice choice;
  if (variable == nullptr || *variable == '\0') return choice;
  std::string error;
  choice.loaded = TCodePage::Load(variable, &error);
  if (!choice.loaded) choice.problem = "KOVRA_CODEPAGE: " + error + "; using code page 936";
  return choice;
}

}  // namespace detail

namespace {

const detail::TEngineChoice& EngineChoice() {
  static const detail::TEngineChoice choice =
      detail::ChooseEngineCodePage(std::getenv("KOVRA_CODEPAGE"));
  return choice;
}

}  // namespace

const TCodePage& TCodePage::Cp936() {
  // The tables are constants: making the codec costs nothing, and only the
  // parts of them a text touches are ever read in.
  static const detail::TTableCodePage cp936("CP936", detail::kCp936Codec);
  return cp936;
}

const TCodePage& TCodePage::Engine() {
  const detail::TEngineChoice& choice = EngineChoice();
  return choice.loaded ? *choice.loaded : Cp936();
}

std::string EngineCodePageProblem() {
  return EngineChoice().problem;
}

std::u16string ToWide(std::string_view bytes) {
  return TCodePage::Engine().Decode(bytes);
}

std::string ToNarrow(std::u16string_view text) {
  return TCodePage::Engine().Encode(text);
}

size_t EncodePieceLength(std::u16string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  return (text[limit - 1] & 0xFC00) == 0xD800 && (text[limit] & 0xFC00) == 0xDC00 ? limit - 1
                                                                                  : limit;
}
}  // namespace kovra
