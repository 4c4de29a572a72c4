// libFuzzer target: a script run from its cached compiled form answers as a
// run that starts from nothing. The input is split like ScriptDeDataFuzz's
// (script, NUL pair, data); the script runs over the data and over the data
// with its halves swapped, each time with the cache on and off, and the
// answers must agree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "interpreter/ScriptRun.h"
#include "platform/CodePage.h"

namespace {

kovra::TRunOutcome RunOnce(const std::u16string& script, const std::u16string& data, bool cache) {
  kovra::SetCompiledScriptCache(cache);
  kovra::TRunEnvironment env;
  env.statement_budget = 20000;
  return kovra::RunScriptText(script, data, env);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const auto [script_bytes, data_bytes] = SplitFuzzInput(bytes, size);
  const std::u16string script = kovra::ToWide(script_bytes);
  const std::u16string data = kovra::ToWide(data_bytes);
  const std::u16string swapped = data.substr(data.size() / 2) + data.substr(0, data.size() / 2);

  for (const std::u16string* d : {&data, &swapped, &data}) {
    const kovra::TRunOutcome cached = RunOnce(script, *d, true);
    const kovra::TRunOutcome fresh = RunOnce(script, *d, false);
    if (cached.failed != fresh.failed || cached.text != fresh.text) __builtin_trap();
  }
  return 0;
}
