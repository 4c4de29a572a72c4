// libFuzzer target: the reader of stored exchanges (the NNN.http files of
// recorded page cases). Whatever it accepts must write back to a file that
// reads as the same exchange and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "library/RecordedCaseFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  kovra::TRecordedExchange first;
  std::string error;
  if (!kovra::ReadExchange(input, first, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const std::string written = kovra::WriteExchange(first);
  kovra::TRecordedExchange second;
  if (!kovra::ReadExchange(written, second, &error)) __builtin_trap();
  if (second.post != first.post || second.url != first.url || second.form != first.form ||
      second.headers != first.headers || second.response.ok != first.response.ok ||
      second.response.body != first.response.body ||
      second.response.error != first.response.error) {
    __builtin_trap();
  }
  if (kovra::WriteExchange(second) != written) __builtin_trap();
  return 0;
}
