// Script runs over generated pages: the link walk (a while loop collecting
// "href TAB text" lines), trimhtm of a whole page, and the ScriptDeData round
// trip (decode, run, encode) of a page; and a loop of cheap statements, for
// the cost of stepping through statements.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "PageGenerator.h"
#include "interpreter/ScriptRun.h"
#include "platform/CodePage.h"

namespace {

std::u16string LoadScript(const char* name) {
  std::ifstream in(std::string(KOVRA_BENCH_SCRIPTS) + "/" + name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return kovra::ToWide(buffer.str());
}

const std::u16string& Page(size_t megabytes) {
  static std::u16string pages[11];
  std::u16string& page = pages[megabytes];
  if (page.empty()) page = kovra::bench::MakePage(megabytes << 20);
  return page;
}

void BM_LinkWalk(benchmark::State& state) {
  const std::u16string script = LoadScript("link_walk.txt");
  const std::u16string& page = Page(static_cast<size_t>(state.range(0)));
  size_t lines = 0;
  for (auto _ : state) {
    const kovra::TRunOutcome out = kovra::RunScriptText(script, page);
    lines = static_cast<size_t>(std::count(out.text.begin(), out.text.end(), u'\n'));
    benchmark::DoNotOptimize(out.text.data());
  }
  state.counters["links"] = static_cast<double>(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size() * 2));
}
BENCHMARK(BM_LinkWalk)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Many runs of one script over small pages, as a host that runs the script
// of a site for each of its pages does: with the cache of compiled scripts
// (argument 1) and with every run starting from nothing (argument 0).
void BM_SmallPageRuns(benchmark::State& state) {
  const std::u16string script = LoadScript("link_walk.txt");
  const std::u16string page = kovra::bench::MakePage(size_t{4} << 10);
  kovra::SetCompiledScriptCache(state.range(0) != 0);
  for (auto _ : state) {
    const kovra::TRunOutcome out = kovra::RunScriptText(script, page);
    benchmark::DoNotOptimize(out.text.data());
  }
  kovra::SetCompiledScriptCache(true);
}
BENCHMARK(BM_SmallPageRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Statements that do next to no work of their own, so that the time is
// that of stepping from one statement to the next: a loop of 200000 passes
// of five statements each (the assignment under the if runs in nearly all).
void BM_StatementSteps(benchmark::State& state) {
  const std::u16string script =
      u"var i:integer; n:integer; k:integer; endvar [script]while i <> 200000 do begin "
      u"inc(i); k := i - n; if k > 3 then n := n + 1; dec(k); end; "
      u"result := fninttostr(n);[/script]";
  for (auto _ : state) {
    const kovra::TRunOutcome out = kovra::RunScriptText(script, u"");
    benchmark::DoNotOptimize(out.text.data());
  }
  state.counters["statements"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 200000 * 5, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StatementSteps)->Unit(benchmark::kMillisecond);

void BM_TrimHtm(benchmark::State& state) {
  const std::u16string script = u"[script]result := trimhtm(result);[/script]";
  const std::u16string& page = Page(1);
  for (auto _ : state) {
    const kovra::TRunOutcome out = kovra::RunScriptText(script, page);
    benchmark::DoNotOptimize(out.text.data());
  }
}
BENCHMARK(BM_TrimHtm)->Unit(benchmark::kMillisecond);

// What ScriptDeData does with a page and a script that leaves it as it is.
void BM_ScriptDeDataRoundTrip(benchmark::State& state) {
  const std::string narrow = kovra::ToNarrow(Page(1));
  const std::u16string script = u"[script][/script]";
  for (auto _ : state) {
    const kovra::TRunOutcome out = kovra::RunScriptText(script, kovra::ToWide(narrow));
    const std::string back = kovra::ToNarrow(out.text);
    benchmark::DoNotOptimize(back.data());
  }
}
BENCHMARK(BM_ScriptDeDataRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
