// The vector paths the UTF-8 codec can take. It chooses once, while the
// program loads: AVX2 where the processor has it, else the baseline (SSE2,
// or a portable loop). Both give the same results; tests run each against a
// plain reference.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kovra::detail {

enum class TVectorPath { kBaseline, kAvx2 };

// Whether kAvx2 can run here.
bool HasAvx2Path();

// DecodeUtf8AppendSome and EncodeUtf8Append on the path named; kAvx2 only
// where HasAvx2Path().
size_t DecodeUtf8AppendSomeOn(TVectorPath path, std::string_view bytes, bool last,
                              std::u16string& out);
void EncodeUtf8AppendOn(TVectorPath path, std::u16string_view text, std::string& out);

}  // namespace kovra::detail
