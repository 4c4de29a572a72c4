// Script choice and jump decisions over the shared perf inputs
// (../shared/perf beside the repository, generated into the build folder by
// its gen_data.py): 10,000 scripts with one pattern each from patterns.txt,
// the sections of rules.ini as per-site scripts with their [Allow] and
// [Filter] rules, blacklist.txt as the black list; 100,000 addresses from
// urls.txt and 100,000 navigations from nav.tsv.
//
// Each engine figure runs beside a plain ordered scan of the same data (the
// headers already parsed), so that the ratio holds on a noisy machine.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/HostString.h"
#include "library/NavigationFilter.h"
#include "library/ScriptLibrary.h"
#include "platform/Prompt.h"
#include "textlib/UrlRoutines.h"

namespace fs = std::filesystem;

namespace {

struct TNavigation {
  std::string parent, target;
};

struct TRulesSection {
  std::string site;
  std::vector<std::string> allow, filter;
};

struct TPerfInputs {
  std::string missing;  // why the inputs are not there; empty when they are
  std::vector<std::string> patterns, urls, black_list;
  std::vector<TRulesSection> sections;
  std::vector<TNavigation> navigations;
  fs::path library;    // base folder of the 10,000 + rules library
  fs::path big_black;  // base folder of a library with a 100,000-host black list
};

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string ScriptFile(const std::string& name, const std::string& header_pattern,
                       const std::vector<std::string>& url_match, const TRulesSection* rules) {
  std::string out = "[Name]\r\n\t" + name + "\r\n\r\n\r\n\r\n[Url Match]\r\n\r\n";
  for (const std::string& p : url_match) out += "\t[Match it]\t" + p + "\r\n";
  out += "\r\n[/Url Match]\r\n\r\n\r\n\r\n[Navigate2 Set]\r\n\r\n";
  if (rules != nullptr) {
    out += "\t[ExUrl]\t\tDefault\r\n";
    for (const std::string& a : rules->allow) out += "\t[Allow]\t\t" + a + "\r\n";
    for (const std::string& f : rules->filter) out += "\t[Filter]\t" + f + "\r\n";
  }
  out +=
      "\r\n[/Navigate2 Set]\r\n\r\n\r\n\r\n\r\n\r\n\r\n[Script]\r\n\r\n  [Header Message]\r\n\r\n"
      "    Parsers Version = v 1 ;\r\n    Name = " +
      name + " ;\r\n    Match Url = '" + header_pattern +
      "' ;\r\n    Match Mode = xMatchLong ;\r\n    Entry Point = Auto ;\r\n"
      "    Need Result = True ;\r\n    Result to New Page = False ;\r\n\r\n"
      "  [/Header Message]\r\n\r\n\r\n\r\n  [Define Variant]\r\n\r\n    s:string;\r\n\r\n"
      "  [/Define Variant]\r\n\r\n\r\n\r\n  [Script Content]\r\n\r\n"
      "    result := copyqs_htm(result, 'title');\r\n\r\n  [/Script Content]\r\n\r\n[/Script]\r\n";
  return out;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<TRulesSection> ReadRules(const fs::path& path) {
  std::vector<TRulesSection> sections;
  std::vector<std::string>* list = nullptr;
  for (const std::string& line : ReadLines(path)) {
    if (line.rfind("[Site] ", 0) == 0) {
      sections.push_back({line.substr(7), {}, {}});
      list = nullptr;
    } else if (line == "[Allow]" && !sections.empty()) {
      list = &sections.back().allow;
    } else if (line == "[Filter]" && !sections.empty()) {
      list = &sections.back().filter;
    } else if (list != nullptr) {
      list->push_back(line);
    }
  }
  return sections;
}

const TPerfInputs& Inputs() {
  static const TPerfInputs inputs = [] {
    TPerfInputs in;
    const fs::path generator = fs::path(KOVRA_PERF_KIT) / "gen_data.py";
    const fs::path data = KOVRA_PERF_DATA;
    if (!fs::exists(data / "nav.tsv")) {
      if (!fs::exists(generator)) {
        in.missing = "no perf kit at " + generator.string();
        return in;
      }
      const std::string command = "python3 '" + generator.string() + "' '" + data.string() + "'";
      if (std::system(command.c_str()) != 0 || !fs::exists(data / "nav.tsv")) {
        in.missing = "generating the perf inputs failed: " + command;
        return in;
      }
    }
    in.patterns = ReadLines(data / "patterns.txt");
    in.urls = ReadLines(data / "urls.txt");
    in.black_list = ReadLines(data / "blacklist.txt");
    in.sections = ReadRules(data / "rules.ini");
    for (const std::string& line : ReadLines(data / "nav.tsv")) {
      const size_t a = line.find('\t');
      const size_t b = line.find('\t', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      in.navigations.push_back({line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }

    in.library = data / "library";
    in.big_black = data / "big-black-list";
    // The folders are written once; a marker written last says they are whole.
    const fs::path done = data / "libraries-written";
    if (fs::exists(done)) return in;
    const fs::path scripts = in.library / "Scripts";
    fs::remove_all(in.library);
    fs::remove_all(in.big_black);
    fs::create_directories(scripts);
    char name[32];
    for (size_t i = 0; i < in.patterns.size(); ++i) {
      std::snprintf(name, sizeof name, "p%05zu", i);
      WriteFile(scripts / (std::string(name) + ".ks"),
                ScriptFile(name, in.patterns[i], {in.patterns[i]}, nullptr));
    }
    // Site sections first; the section for every site ("*") last, so that
    // it serves the pages no site section covers.
    for (size_t i = 0; i < in.sections.size(); ++i) {
      const TRulesSection& s = in.sections[i];
      const bool every_site = s.site == "*";
      std::snprintf(name, sizeof name, every_site ? "zz-every-site" : "r%04zu", i);
      // The header pattern of a script without one: these scripts serve
      // the navigation rules only.
      WriteFile(scripts / (std::string(name) + ".ks"), ScriptFile(name, "NowPage", {s.site}, &s));
    }
    std::string black;
    for (const std::string& h : in.black_list) black += h + "\r\n";
    WriteFile(scripts / "BlackList.ini", black);

    // 100,000 hosts of the same shapes as blacklist.txt.
    fs::create_directories(in.big_black / "Scripts");
    std::string big;
    const char* prefixes[] = {"", "pop.", "ad.", "c.", "s."};
    const char* tlds[] = {"com", "net", "org", "cn", "com.cn", "co.uk", "de", "io", "info", "jp"};
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 100000; ++i) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      big += std::string(prefixes[x % 5]) + "bad" + std::to_string(x % 1000000) + "." +
             tlds[(x >> 20) % 10] + "\r\n";
    }
    WriteFile(in.big_black / "Scripts" / "BlackList.ini", big);
    WriteFile(done, "");
    return in;
  }();
  return inputs;
}

bool Ready(benchmark::State& state) {
  if (!Inputs().missing.empty()) {
    state.SkipWithError(("skipped: " + Inputs().missing).c_str());
    return false;
  }
  return true;
}

// Loaded with its indexes built, the rules of every parent's script among
// them, so that no figure includes building them.
kovra::TScriptLibrary& Library() {
  static kovra::TScriptLibrary library(Inputs().library);
  static const bool warm = [] {
    (void)library.GetAutoScriptName("http://x.test/");
    const kovra::TNavigationRules* rules = nullptr;
    for (const TNavigation& n : Inputs().navigations)
      (void)library.FirstEntryCovering(n.parent, &rules);
    return library.IsInBlackList("http://x.test/");
  }();
  (void)warm;
  return library;
}

// Bytes of the heap in use (glibc's count).
double HeapMiB() {
  return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// A library of 100,000 script files: the 10,000 patterns ten times over,
// written once beside the other inputs.
const fs::path& Library100k() {
  static const fs::path folder = [] {
    const fs::path base = fs::path(KOVRA_PERF_DATA) / "library-100k";
    const fs::path done = fs::path(KOVRA_PERF_DATA) / "library-100k-written";
    if (fs::exists(done)) return base;
    fs::remove_all(base);
    fs::create_directories(base / "Scripts");
    const std::vector<std::string>& patterns = Inputs().patterns;
    char name[32];
    for (size_t i = 0; i < 100000 && !patterns.empty(); ++i) {
      std::snprintf(name, sizeof name, "q%06zu", i);
      const std::string& p = patterns[i % patterns.size()];
      WriteFile(base / "Scripts" / (std::string(name) + ".ks"), ScriptFile(name, p, {p}, nullptr));
    }
    WriteFile(done, "");
    return base;
  }();
  return folder;
}

// Reading every file and building the indexes at the first lookup; argument
// 1: the library of 100,000 files.
void BM_LoadAndFirstLookup(benchmark::State& state) {
  if (!Ready(state)) return;
  const fs::path& folder = state.range(0) == 0 ? Inputs().library : Library100k();
  double heap = 0;
  size_t index_bytes = 0;
  int files = 0;
  for (auto _ : state) {
    const double before = HeapMiB();
    kovra::TScriptLibrary library(folder);
    files = library.Count();
    benchmark::DoNotOptimize(library.GetAutoScriptName("http://x.test/"));
    benchmark::DoNotOptimize(library.IsInBlackList("http://x.test/"));
    heap = HeapMiB() - before;
    index_bytes = library.IndexMemoryBytes();
  }
  state.counters["files"] = files;
  state.counters["heap_MiB"] = heap;
  state.counters["index_MiB"] = static_cast<double>(index_bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadAndFirstLookup)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_LoadAndFirstLookup)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime();

void BM_GetAutoScriptName(benchmark::State& state) {
  if (!Ready(state)) return;
  const kovra::TScriptLibrary& library = Library();
  const std::vector<std::string>& urls = Inputs().urls;
  size_t i = 0, named = 0;
  for (auto _ : state) {
    named += !library.GetAutoScriptName(urls[i]).empty();
    if (++i == urls.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["named_share"] =
      static_cast<double>(named) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GetAutoScriptName);

// The peer: the same answer by an ordered scan of the parsed patterns.
void BM_GetAutoScriptName_OrderedScan(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::vector<std::string>& patterns = Inputs().patterns;
  const std::vector<std::string>& urls = Inputs().urls;
  size_t i = 0;
  for (auto _ : state) {
    const kovra::TUrlPatternMatcher address(urls[i]);
    size_t best = 0, best_size = 0;
    for (size_t k = 0; k < patterns.size(); ++k) {
      if (patterns[k].size() > best_size && address.Matches(patterns[k])) {
        best = k + 1;
        best_size = patterns[k].size();
      }
    }
    benchmark::DoNotOptimize(best);
    if (++i == urls.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GetAutoScriptName_OrderedScan);

// The host releases the strings of a record: entries are written from the
// first on, so the lists end at the first empty entry.
void FreeFilters(TParentFilters& rec) {
  KovraFreeHostString(std::exchange(rec.ExUrl, nullptr));
  for (char*& s : rec.Allow) {
    if (s == nullptr) break;
    KovraFreeHostString(std::exchange(s, nullptr));
  }
  for (char*& s : rec.Filter) {
    if (s == nullptr) break;
    KovraFreeHostString(std::exchange(s, nullptr));
  }
}

// What the host does with the filled record: counted lists for isInFilters.
struct THostRecord {
  std::vector<char*> parent;
  std::vector<const char*> allow{nullptr}, filter{nullptr};  // slot 0 holds the count
  TFilterCheck check{};

  static void Fill(std::vector<const char*>& list, char* const* items) {
    list.resize(1);
    for (int k = 0; k < 254 && items[k] != nullptr; ++k) list.push_back(items[k]);
    const int32_t count = static_cast<int32_t>(list.size() - 1);
    std::memcpy(reinterpret_cast<char*>(list.data() + 1) - 4, &count, 4);
  }
  void From(const TParentFilters& rec) {
    check.Found = rec.Found;
    check.Asked = 0;
    check.ParentUrl = rec.ParentUrl;
    check.ExUrl = rec.ExUrl;
    Fill(allow, rec.Allow);
    Fill(filter, rec.Filter);
    check.Allow = allow.data() + 1;
    check.Filter = filter.data() + 1;
    check.ScriptId = rec.ScriptId;
  }
};

std::vector<char*> ParentStrings() {
  std::vector<char*> parents;
  for (const TNavigation& n : Inputs().navigations)
    parents.push_back(kovra::NewHostString(n.parent));
  return parents;
}

// One navigation as the host handles it; its own function so that an
// instruction count can be limited to it.
[[gnu::noinline]] void OneNavigation(const kovra::TScriptLibrary& library, kovra::TPrompt& prompt,
                                     kovra::TAskUser& asker, char* parent,
                                     const std::string& target, THostRecord& host,
                                     TParentFilters& rec, size_t& filtered, size_t& listed,
                                     size_t& found) {
  rec.Found = 0;
  rec.ParentUrl = parent;
  kovra::GetFiltersFromParentUrl(library, prompt, rec);
  host.From(rec);
  filtered += kovra::IsInFilters(library, target, host.check, 0, asker) != 0;
  listed += library.IsInBlackList(target);
  found += rec.Found != 0;
  FreeFilters(rec);
}

// All three calls for each navigation of nav.tsv, with the host's handling
// of the record (counted lists, releasing the strings); each page is asked
// about `jumps` navigations in a row.
void RunHostPath(benchmark::State& state, size_t jumps) {
  if (!Ready(state)) return;
  const kovra::TScriptLibrary& library = Library();
  kovra::TNoPrompt prompt;
  kovra::TNoAskUser asker;
  const std::vector<TNavigation>& navigations = Inputs().navigations;
  std::vector<char*> parents = ParentStrings();
  THostRecord host;
  TParentFilters rec{};
  size_t i = 0, filtered = 0, listed = 0, found = 0;
  for (auto _ : state) {
    OneNavigation(library, prompt, asker, parents[i / jumps], navigations[i].target, host, rec,
                  filtered, listed, found);
    if (++i == navigations.size()) i = 0;
  }
  for (char* p : parents) KovraFreeHostString(p);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  const double n = static_cast<double>(state.iterations());
  state.counters["covered"] = static_cast<double>(found) / n;
  state.counters["filtered"] = static_cast<double>(filtered) / n;
  state.counters["listed"] = static_cast<double>(listed) / n;
}

// Every navigation from a page of its own.
void BM_HostPathPerNavigation(benchmark::State& state) {
  RunHostPath(state, 1);
}
BENCHMARK(BM_HostPathPerNavigation);

// Each page asked about for several jumps in a row, as a browser does for
// the automatic jumps and pop-ups of one page: the page's answer is then
// kept between the calls.
void BM_HostPathSamePageJumps(benchmark::State& state) {
  RunHostPath(state, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_HostPathSamePageJumps)->Arg(4);
// The first 2,000 navigations exactly, for instruction counts that compare
// between builds on a busy machine:
//   valgrind --tool=callgrind --toggle-collect='kovra::GetFiltersFromParentUrl*'
//     --toggle-collect='kovra::IsInFilters*'
//     --toggle-collect='kovra::TScriptLibrary::IsInBlackList*' bench/LibraryLookupBench
//     --benchmark_filter='BM_GetAutoScriptName$|iterations:2000'
// (the first filter builds the script index outside the counted calls).
BENCHMARK(BM_HostPathPerNavigation)->Iterations(2000);

void BM_GetFiltersFromParentUrl(benchmark::State& state) {
  if (!Ready(state)) return;
  const kovra::TScriptLibrary& library = Library();
  kovra::TNoPrompt prompt;
  std::vector<char*> parents = ParentStrings();
  size_t i = 0;
  TParentFilters rec{};
  for (auto _ : state) {
    rec.ParentUrl = parents[i];
    kovra::GetFiltersFromParentUrl(library, prompt, rec);
    FreeFilters(rec);
    if (++i == parents.size()) i = 0;
  }
  for (char* p : parents) KovraFreeHostString(p);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GetFiltersFromParentUrl);

// The lookup part of GetFiltersFromParentUrl alone: which script covers the
// parent, with its rules as read once.
void BM_FirstEntryCovering(benchmark::State& state) {
  if (!Ready(state)) return;
  const kovra::TScriptLibrary& library = Library();
  const std::vector<TNavigation>& navigations = Inputs().navigations;
  size_t i = 0;
  for (auto _ : state) {
    const kovra::TNavigationRules* rules = nullptr;
    benchmark::DoNotOptimize(library.FirstEntryCovering(navigations[i].parent, &rules));
    if (++i == navigations.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FirstEntryCovering);

void BM_IsInFilters(benchmark::State& state) {
  if (!Ready(state)) return;
  const kovra::TScriptLibrary& library = Library();
  kovra::TNoPrompt prompt;
  kovra::TNoAskUser asker;
  const std::vector<TNavigation>& navigations = Inputs().navigations;
  // Records of the first 1,000 navigations, filled beforehand.
  const size_t n = std::min<size_t>(1000, navigations.size());
  std::vector<char*> parents = ParentStrings();
  std::vector<TParentFilters> recs(n);
  std::vector<THostRecord> hosts(n);
  for (size_t k = 0; k < n; ++k) {
    recs[k].ParentUrl = parents[k];
    kovra::GetFiltersFromParentUrl(library, prompt, recs[k]);
    hosts[k].From(recs[k]);
  }
  // Argument 1: through the library's prepared rule indexes; 0: the
  // record's patterns tried one by one.
  const bool prepared = state.range(0) != 0;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        prepared ? kovra::IsInFilters(library, navigations[i].target, hosts[i].check, 0, asker)
                 : kovra::IsInFilters(navigations[i].target, hosts[i].check, 0, asker));
    if (++i == n) i = 0;
  }
  for (TParentFilters& rec : recs) FreeFilters(rec);
  for (char* p : parents) KovraFreeHostString(p);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_IsInFilters)->Arg(0)->Arg(1);

// The black list over the targets of nav.tsv: 1,000 entries (blacklist.txt)
// and 100,000.
void BM_IsInBlackList(benchmark::State& state) {
  if (!Ready(state)) return;
  static kovra::TScriptLibrary big(Inputs().big_black);
  const kovra::TScriptLibrary& library = state.range(0) == 0 ? Library() : big;
  const std::vector<TNavigation>& navigations = Inputs().navigations;
  size_t i = 0, listed = 0;
  for (auto _ : state) {
    listed += library.IsInBlackList(navigations[i].target);
    if (++i == navigations.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["entries"] = static_cast<double>(library.BlackList().size());
  state.counters["listed"] = static_cast<double>(listed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IsInBlackList)->Arg(0)->Arg(1);

// The peer: the ordered scan of the 1,000 entries.
void BM_IsInBlackList_OrderedScan(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::vector<std::string>& black = Inputs().black_list;
  const std::vector<TNavigation>& navigations = Inputs().navigations;
  size_t i = 0;
  for (auto _ : state) {
    const kovra::TUrlPatternMatcher address(navigations[i].target);
    benchmark::DoNotOptimize(std::any_of(black.begin(), black.end(),
                                         [&](const std::string& e) { return address.Matches(e); }));
    if (++i == navigations.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_IsInBlackList_OrderedScan);

}  // namespace

BENCHMARK_MAIN();
