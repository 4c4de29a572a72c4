// libFuzzer target: the ScriptDeData road with arbitrary bytes as script and
// data. The input is split at its first NUL pair; the run gets a step budget
// so that endless loops stop like a front end's stop request would. Built
// with KOVRA_FUZZ_CODEPAGE, it runs in that code page (as KOVRA_CODEPAGE
// would choose it) instead of 936.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "interpreter/ScriptRun.h"
#include "platform/CodePage.h"

#ifdef KOVRA_FUZZ_CODEPAGE
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KOVRA_CODEPAGE", KOVRA_FUZZ_CODEPAGE, 1);
  if (!kovra::EngineCodePageProblem().empty()) {
    std::fprintf(stderr, "%s\n", kovra::EngineCodePageProblem().c_str());
    std::abort();
  }
  std::fprintf(stderr, "INFO: engine code page %s\n",
               std::string(kovra::TCodePage::Engine().Name()).c_str());
  return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const auto [script, data] = SplitFuzzInput(bytes, size);

  kovra::TRunEnvironment env;
  env.statement_budget = 20000;
  const kovra::TRunOutcome outcome =
      kovra::RunScriptText(kovra::ToWide(script), kovra::ToWide(data), env);
  const std::string narrow = kovra::ToNarrow(outcome.text);
  // The round trip of untouched data is exact: a body-less script returns it.
  if (!outcome.failed && kovra::ToWide(script).find(u"[") == std::u16string::npos &&
      narrow != data) {
    __builtin_trap();
  }
  return 0;
}
