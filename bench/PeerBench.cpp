// The engine against a Lua peer on the shared peer inputs: the link walk over
// the 1 MB and 10 MB pages, title + strip tags over the 1 MB page, and
// trimhtm alone. Each task is timed the way the peer times itself: CPU time
// of the process, the page already in memory as bytes, median of N runs.
// A task covers decoding the page, the run and encoding the result, as
// `kovra run` and ScriptDeData do.
//
// usage: PeerBench DATA_DIR [ITERATIONS]
// DATA_DIR holds the pages written by gen_data.py; the scripts are read from
// the shared perf folder (../shared/perf beside the repository). Without
// either the benchmark says so and exits with status 0.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/ScriptRun.h"
#include "platform/CodePage.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

double CpuMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct TTaskResult {
  double median_ms = 0;
  double min_ms = 0;
  size_t output_bytes = 0;
};

template <class Task>
TTaskResult Measure(int iterations, Task task) {
  std::vector<double> times;
  size_t bytes = 0;
  for (int i = 0; i < iterations; ++i) {
    const double t0 = CpuMilliseconds();
    bytes = task();
    times.push_back(CpuMilliseconds() - t0);
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), bytes};
}

// Decode, run, encode: what one ScriptDeData call costs with the page in
// memory.
size_t RunOnce(const std::u16string& script, const std::string& page) {
  const kovra::TRunOutcome out = kovra::RunScriptText(script, kovra::DecodeUtf8(page));
  return kovra::EncodeUtf8(out.text).size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path shared =
      std::filesystem::path(KOVRA_SOURCE_DIR) / ".." / "shared" / "perf";
  if (argc < 2 || !std::filesystem::exists(shared / "linkwalk.ks")) {
    std::printf("PeerBench skipped: needs %s and a data folder written by gen_data.py\n",
                shared.string().c_str());
    return 0;
  }
  const std::filesystem::path data = argv[1];
  const int iterations = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  if (!std::filesystem::exists(data / "page_1m.html")) {
    std::printf("PeerBench skipped: no page_1m.html in %s\n", data.string().c_str());
    return 0;
  }
  const std::u16string linkwalk = kovra::ToWide(ReadFile(shared / "linkwalk.ks"));
  const std::u16string striptags = kovra::ToWide(ReadFile(shared / "striptags.ks"));
  const std::u16string trimhtm = u"[script]result := trimhtm(result);[/script]";
  const std::string page1 = ReadFile(data / "page_1m.html");
  const std::string page10 = ReadFile(data / "page_10m.html");

  auto report = [](const char* task, const char* file, size_t bytes, const TTaskResult& r) {
    std::printf(
        "{\"peer\": \"kovra\", \"task\": \"%s\", \"file\": \"%s\", \"bytes\": %zu, "
        "\"median_ms\": %.3f, \"min_ms\": %.3f, \"output_bytes\": %zu}\n",
        task, file, bytes, r.median_ms, r.min_ms, r.output_bytes);
  };
  report("A", "page_1m.html", page1.size(),
         Measure(iterations, [&] { return RunOnce(linkwalk, page1); }));
  if (!page10.empty()) {
    report("A", "page_10m.html", page10.size(),
           Measure(std::max(3, iterations / 3), [&] { return RunOnce(linkwalk, page10); }));
  }
  report("B", "page_1m.html", page1.size(),
         Measure(iterations, [&] { return RunOnce(striptags, page1); }));

  // trimhtm alone, on the page already decoded: the rate of the removal.
  const std::u16string wide = kovra::DecodeUtf8(page1);
  const TTaskResult trim =
      Measure(iterations, [&] { return kovra::RunScriptText(trimhtm, wide).text.size(); });
  report("trimhtm", "page_1m.html", page1.size(), trim);
  std::printf("{\"trimhtm_gb_per_s\": %.2f}\n",
              static_cast<double>(page1.size()) / (trim.median_ms / 1e3) / 1e9);
  return 0;
}
