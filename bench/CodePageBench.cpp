// Code page codec throughput on 1 MB pages: pure ASCII markup and markup with
// Chinese text, decoded from and encoded to code page 936 and UTF-8 (on the
// vector path the processor takes); and a
// 10 MB page decoded whole and in pieces. Bytes processed count the 8-bit
// form in both directions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace {

constexpr size_t kPageSize = 1 << 20;

// Markup only: tags, attributes, links, short English text.
const std::string& AsciiPage() {
  static const std::string page = [] {
    std::string out;
    for (unsigned i = 0; out.size() < kPageSize; ++i) {
      out += "<div class=\"item\" id=\"n" + std::to_string(i) +
             "\"><a href=\"https://www.example.com/news/" + std::to_string(i * 7919 % 100000) +
             ".html\" target=\"_blank\">Headline number " + std::to_string(i) +
             "</a><span class=\"date\">2024-05-17</span></div>\r\n";
    }
    out.resize(kPageSize);
    return out;
  }();
  return page;
}

// Markup around runs of Chinese text (GB2312 hanzi), with digits and
// punctuation inside the runs, as on a Chinese news page.
const std::string& MixedPage() {
  static const std::string page = [] {
    std::string out;
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (unsigned i = 0; out.size() < kPageSize; ++i) {
      out += "<li><a href=\"/article/" + std::to_string(i) + ".htm\">";
      const unsigned run = 8 + next() % 30;
      for (unsigned j = 0; j < run; ++j) {
        if (next() % 12 == 0) {
          out += "\xA3\xAC";  // fullwidth comma
        } else if (next() % 20 == 0) {
          out += std::to_string(next() % 2024);
        } else {
          out += static_cast<char>(0xB0 + next() % 40);
          out += static_cast<char>(0xA1 + next() % 94);
        }
      }
      out += "</a></li>\r\n";
    }
    // Cut on a character boundary: drop a trailing lone lead byte.
    out.resize(kPageSize);
    if (kovra::TCodePage::Cp936().Decode(out).back() >= 0xDC00) out.pop_back();
    return out;
  }();
  return page;
}

void RunDecode(benchmark::State& state, const std::string& page) {
  const kovra::TCodePage& cp = kovra::TCodePage::Cp936();
  for (auto _ : state) {
    std::u16string wide = cp.Decode(page);
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void RunEncode(benchmark::State& state, const std::string& page) {
  const kovra::TCodePage& cp = kovra::TCodePage::Cp936();
  const std::u16string wide = cp.Decode(page);
  for (auto _ : state) {
    std::string bytes = cp.Encode(wide);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_Cp936DecodeAscii(benchmark::State& state) {
  RunDecode(state, AsciiPage());
}
void BM_Cp936DecodeMixed(benchmark::State& state) {
  RunDecode(state, MixedPage());
}
void BM_Cp936EncodeAscii(benchmark::State& state) {
  RunEncode(state, AsciiPage());
}
void BM_Cp936EncodeMixed(benchmark::State& state) {
  RunEncode(state, MixedPage());
}

// UTF-8 over the markup-only page: the ASCII runs alone.
void BM_Utf8DecodeAscii(benchmark::State& state) {
  const std::string& page = AsciiPage();
  for (auto _ : state) {
    std::u16string wide = kovra::DecodeUtf8(page);
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_Utf8EncodeAscii(benchmark::State& state) {
  const std::u16string wide = kovra::DecodeUtf8(AsciiPage());
  for (auto _ : state) {
    std::string bytes = kovra::EncodeUtf8(wide);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size()));
}

void BM_Utf8DecodeMixed(benchmark::State& state) {
  const std::string page = kovra::EncodeUtf8(kovra::TCodePage::Cp936().Decode(MixedPage()));
  for (auto _ : state) {
    std::u16string wide = kovra::DecodeUtf8(page);
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_Utf8EncodeMixed(benchmark::State& state) {
  const std::u16string wide = kovra::TCodePage::Cp936().Decode(MixedPage());
  const size_t size = kovra::EncodeUtf8(wide).size();
  for (auto _ : state) {
    std::string bytes = kovra::EncodeUtf8(wide);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// A 10 MB page decoded into fresh storage, as `kovra run` and the exports
// do: storage that large comes fresh from the system, so its pages are
// faulted in by the first write. The peer is what decoding into zero-filled
// room paid before it wrote a unit: the zero-fill of the same storage.
std::string LargeUtf8Page() {
  const std::string one = kovra::EncodeUtf8(kovra::TCodePage::Cp936().Decode(MixedPage()));
  std::string out;
  while (out.size() < 10 * kPageSize) out += one;
  return out;
}

void BM_Utf8DecodeLarge(benchmark::State& state) {
  const std::string page = LargeUtf8Page();
  for (auto _ : state) {
    std::u16string wide = kovra::DecodeUtf8(page);
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

// As the command reads a file: 64 KB pieces, the unfinished character of
// each carried to the next, into storage reserved for the whole.
void BM_Utf8DecodeLargeInPieces(benchmark::State& state) {
  const std::string page = LargeUtf8Page();
  constexpr size_t kPiece = 64 * 1024;
  for (auto _ : state) {
    std::u16string wide;
    wide.reserve(page.size());
    std::string_view rest = page;
    std::string carry;
    while (!rest.empty()) {
      const size_t n = std::min(kPiece, rest.size());
      carry.append(rest.substr(0, n));
      rest.remove_prefix(n);
      carry.erase(0, kovra::DecodeUtf8AppendSome(carry, rest.empty(), wide));
    }
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_ZeroFillLargePeer(benchmark::State& state) {
  const size_t size = LargeUtf8Page().size();
  for (auto _ : state) {
    std::u16string wide(size, u'\0');
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_Cp936DecodeAscii);
BENCHMARK(BM_Cp936DecodeMixed);
BENCHMARK(BM_Cp936EncodeAscii);
BENCHMARK(BM_Cp936EncodeMixed);
BENCHMARK(BM_Utf8DecodeAscii);
BENCHMARK(BM_Utf8EncodeAscii);
BENCHMARK(BM_Utf8DecodeMixed);
BENCHMARK(BM_Utf8EncodeMixed);
BENCHMARK(BM_Utf8DecodeLarge);
BENCHMARK(BM_Utf8DecodeLargeInPieces);
BENCHMARK(BM_ZeroFillLargePeer);

}  // namespace

BENCHMARK_MAIN();
