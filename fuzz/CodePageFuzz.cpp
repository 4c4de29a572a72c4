// libFuzzer target: the code page codec. The first byte picks one of the
// code pages offered (the built-in 936, UTF-8, and code pages through
// iconv, among them 932, 950 and BIG5-HKSCS whose tables give characters
// several byte pairs). Any bytes must come back exactly from decoding and
// encoding; any wide text, once encoded, must encode the same again after a
// decode; decoding onto a text must append exactly the decoded form, and
// decoding in pieces must give the same as decoding whole. UTF-8 must decode
// and encode as the plain reading of its rules does (PlainUtf8.h), on every
// vector path the processor can run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PlainUtf8.h"
#include "platform/CodePage.h"
#include "platform/CodePagePaths.h"

namespace {

constexpr const char* kPages[] = {"936",  "932",  "949",  "950", "BIG5-HKSCS", "JOHAB", "1252",
                                  "1251", "1255", "1258", "874", "437",        "KOI8-R"};

const std::vector<std::unique_ptr<kovra::TCodePage>>& Pages() {
  static const std::vector<std::unique_ptr<kovra::TCodePage>> pages = [] {
    std::vector<std::unique_ptr<kovra::TCodePage>> out;
    for (const char* name : kPages) {
      std::string error;
      out.push_back(kovra::TCodePage::Load(name, &error));
      if (!out.back()) {
        std::fprintf(stderr, "code page %s: %s\n", name, error.c_str());
        std::abort();
      }
    }
    return out;
  }();
  return pages;
}

[[noreturn]] void Fail(std::string_view codec, const char* what) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(codec.size()), codec.data(), what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& pages = Pages();
  const size_t pick = data[0] % (pages.size() + 1);
  // The last choice is UTF-8, which has a codec of its own.
  const kovra::TCodePage* page = pick < pages.size() ? pages[pick].get() : nullptr;
  const std::string_view name = page != nullptr ? page->Name() : "UTF-8";
  auto decode = [&](std::string_view b) { return page ? page->Decode(b) : kovra::DecodeUtf8(b); };
  auto encode = [&](std::u16string_view t) {
    return page ? page->Encode(t) : kovra::EncodeUtf8(t);
  };
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::u16string text = decode(bytes);
  if (encode(text) != bytes) Fail(name, "bytes changed in a round trip");

  std::u16string wide(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                    static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  }
  const std::string encoded = encode(wide);
  if (encode(decode(encoded)) != encoded) Fail(name, "an encoded text changed in a round trip");

  if (page == nullptr) {
    if (text != kovra::plain::DecodeUtf8(bytes))
      Fail(name, "decoding differs from the plain reading");
    const std::string plain_encoded = kovra::plain::EncodeUtf8(wide);
    if (encoded != plain_encoded) Fail(name, "encoding differs from the plain reading");
    for (const auto path :
         {kovra::detail::TVectorPath::kBaseline, kovra::detail::TVectorPath::kAvx2}) {
      if (path == kovra::detail::TVectorPath::kAvx2 && !kovra::detail::HasAvx2Path()) continue;
      std::u16string on_path;
      kovra::detail::DecodeUtf8AppendSomeOn(path, bytes, true, on_path);
      if (on_path != text) Fail(name, "the vector paths decode differently");
      std::string encoded_on_path;
      kovra::detail::EncodeUtf8AppendOn(path, wide, encoded_on_path);
      if (encoded_on_path != plain_encoded) Fail(name, "the vector paths encode differently");
    }
  }

  // Decoded in pieces (their lengths taken from the input), carrying what
  // each leaves over, the bytes give what they give whole.
  {
    std::u16string pieces;
    std::string pending;
    std::string_view rest = bytes;
    size_t step = 0;
    while (!rest.empty()) {
      const size_t n = std::min<size_t>(rest.size(), 1 + data[step++ % size] % 7);
      pending.append(rest.substr(0, n));
      rest.remove_prefix(n);
      const size_t used = page ? page->DecodeAppendSome(pending, rest.empty(), pieces)
                               : kovra::DecodeUtf8AppendSome(pending, rest.empty(), pieces);
      if (used + (page ? 1 : 3) < pending.size()) Fail(name, "a piece left too much over");
      pending.erase(0, used);
    }
    if (!pending.empty() || pieces != text) Fail(name, "decoding in pieces differs");
  }

  if (page != nullptr) {
    std::u16string appended = u"prefix";
    page->DecodeAppend(bytes, appended);
    if (appended != u"prefix" + text) Fail(name, "DecodeAppend differs from Decode");
    std::string narrow = "prefix";
    page->EncodeAppend(text, narrow);
    if (narrow != "prefix" + std::string(bytes)) Fail(name, "EncodeAppend differs from Encode");
  }
  return 0;
}
