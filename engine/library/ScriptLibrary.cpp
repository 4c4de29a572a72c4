#include "library/ScriptLibrary.h"
#include "platform/AsciiCase.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "library/NavigationFilter.h"
#include "library/PatternIndex.h"
#include "library/ScriptHeader.h"
#include "platform/CodePage.h"
#include "textlib/UrlRoutines.h"

namespace kovra {

std::string_view EntryValue(std::string_view entry) {
  const size_t bracket = entry.find(']');
  std::string_view value = bracket == std::string_view::npos ? entry : entry.substr(bracket + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return value;
}

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The first CR or LF from `at` on, or the end; eight bytes at a time, as
// every script file is read through at load.
size_t LineEnd(std::string_view bytes, size_t at) {
  const char* data = bytes.data();
  const size_t size = bytes.size();
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // Exact flags (no borrow across bytes): the high bit of each byte that
    // equals the wanted one.
    auto equal_bytes = [](uint64_t w, uint64_t wanted) {
      const uint64_t x = w ^ wanted;
      return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
    };
    for (; at + 8 <= size; at += 8) {
      uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      const uint64_t breaks = equal_bytes(word, kOnes * '\r') | equal_bytes(word, kOnes * '\n');
      if (breaks != 0) return at + static_cast<size_t>(std::countr_zero(breaks) / 8);
    }
  }
  for (; at < size; ++at) {
    if (data[at] == '\r' || data[at] == '\n') return at;
  }
  return size;
}

// Lines of a file, one at a time: CR LF, LF or CR end a line; a final line
// end opens no further line. A copy reads on from the same place, as a look
// ahead.
class TLineReader {
 public:
  explicit TLineReader(std::string_view bytes) : bytes_(bytes) {}

  bool Next(std::string_view& line) {
    if (at_ >= bytes_.size()) return false;
    const size_t end = LineEnd(bytes_, at_);
    line = bytes_.substr(at_, end - at_);
    at_ = end == bytes_.size()                                                        ? end
          : bytes_[end] == '\r' && end + 1 < bytes_.size() && bytes_[end + 1] == '\n' ? end + 2
                                                                                      : end + 1;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// A line as marker tests see it (NormalizeLine), kept only as far as a
// marker can reach, without building a string.
class TLineKey {
 public:
  explicit TLineKey(std::string_view line) {
    for (const char c : line) {
      if (c == ' ' || c == '\t' || c == '\0') continue;
      if (size_ == sizeof text_) {
        long_ = true;  // longer than any marker
        return;
      }
      text_[size_++] = FoldAscii(c);
    }
  }
  bool operator==(std::string_view marker) const {
    return !long_ && marker == std::string_view(text_, size_);
  }
  bool Empty() const { return size_ == 0; }

 private:
  char text_[24];
  size_t size_ = 0;
  bool long_ = false;
};

std::string_view SkipLeadingBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// An entry line: key before the first TAB (as marker tests see it), value
// after it with leading tabs and spaces removed. False for a line without a
// TAB.
bool SplitEntryLine(std::string_view line, std::string_view& key, std::string_view& value) {
  line = SkipLeadingBlanks(line);
  const size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return false;
  key = line.substr(0, tab);
  value = SkipLeadingBlanks(line.substr(tab + 1));
  return true;
}

std::string DisplayEntry(std::string_view kind, int spaces, std::string_view value) {
  std::string out(kind);
  out.append(static_cast<size_t>(spaces), ' ');
  out += value;
  return out;
}

// An entry kind of a section: its key as marker tests see it, and how the
// entry list shows it.
struct TEntryKind {
  std::string_view key;
  std::string_view label;
  int spaces;  // between the label and the value
};

constexpr TEntryKind kUrlMatchKinds[] = {{"[exactmatch]", "[Exact Match]", 3},
                                         {"[matchit]", "[Match it]", 12}};
constexpr TEntryKind kNavigate2SetKinds[] = {
    {"[exurl]", "[ExUrl]", 3}, {"[allow]", "[Allow]", 3}, {"[filter]", "[Filter]", 4}};

// Reads the entry lines ahead of `lines` up to the first marker `close`,
// adding those of the given kinds to `out` as shown, and moves past the
// marker. Without a marker, takes back what was added to `out`, leaves
// `lines` as it was and returns false.
bool ReadSection(TLineReader& lines, std::string_view close, std::span<const TEntryKind> kinds,
                 std::vector<std::string>& out) {
  const size_t kept = out.size();
  TLineReader ahead = lines;
  std::string_view key_text, value;
  for (std::string_view line; ahead.Next(line);) {
    if (TLineKey(line) == close) {
      lines = ahead;
      return true;
    }
    if (!SplitEntryLine(line, key_text, value)) continue;
    const TLineKey key(key_text);
    for (const TEntryKind& kind : kinds) {
      if (key == kind.key) {
        out.push_back(DisplayEntry(kind.label, kind.spaces, value));
        break;
      }
    }
  }
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
  return false;
}

// One entry line as the writer forms it: TAB, kind, separator, value.
void AppendEntryLine(std::string& out, std::string_view entry) {
  out += '\t';
  const size_t bracket = entry.find(']');
  if (bracket == std::string_view::npos) {
    out += '\t';
    const size_t first = entry.find_first_not_of(' ');
    if (first != std::string_view::npos) out += entry.substr(first);
  } else {
    const std::string_view kind = entry.substr(0, bracket + 1);
    out += kind;
    out += kind.size() == 7 ? "\t\t" : "\t";
    out += EntryValue(entry);
  }
  out += kCrLf;
}

void AppendLines(std::string& out, std::string_view text, int count) {
  out += text;
  for (int i = 0; i < count; ++i) out += kCrLf;
}

char FoldByte(char c) {
  return FoldAscii(c);
}

// Closes a file descriptor when it goes out of scope.
class TFileHandle {
 public:
  explicit TFileHandle(int fd) : fd_(fd) {}
  ~TFileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens a file for reading only when it is a regular file: a FIFO would
// block the open or the read for ever, a device such as /dev/zero never
// ends. -1 with the reason otherwise.
// `folder` is an open folder that a relative path is taken in, or AT_FDCWD.
int OpenRegularFile(const char* path, struct stat& info, std::string& why, int folder = AT_FDCWD) {
  const int fd = ::openat(folder, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &info) != 0) {
    why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? "a folder" : "not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

// The whole file when it is a regular file of at most max_bytes; false with
// the reason otherwise. A file that grows while it is read is held to the
// same bound.
bool ReadRegularFile(const char* path, size_t max_bytes, std::string& out, std::string& why,
                     int folder = AT_FDCWD) {
  out.clear();
  struct stat info {};
  const TFileHandle file(OpenRegularFile(path, info, why, folder));
  if (file.get() < 0) return false;
  const auto too_large = [&] {
    why = "larger than " + std::to_string(max_bytes) + " bytes";
    out.clear();
    return false;
  };
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > max_bytes) return too_large();
  out.resize(static_cast<size_t>(info.st_size) + 1);
  size_t size = 0;
  for (;;) {
    if (size == out.size()) {
      if (size > max_bytes) return too_large();
      out.resize(std::min(max_bytes + 1, size * 2 + 4096));
    }
    const ssize_t got = ::read(file.get(), out.data() + size, out.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::strerror(errno);
      out.clear();
      return false;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  if (size > max_bytes) return too_large();
  out.resize(size);
  return true;
}

// Runs work(i) for i in [0, n), on a few threads when n is large enough to
// pay for them (on the calling thread alone otherwise, or when no thread can
// be started). work must not throw.
template <class F>
void ForEachIndex(size_t n, F&& work) {
  constexpr size_t kPerThread = 256;
  const size_t threads = std::min<size_t>(
      {std::max(1u, std::thread::hardware_concurrency()), size_t{4}, n / kPerThread});
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) work(i);
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(run);
    } catch (const std::exception&) {
      break;
    }
  }
  run();
  for (std::thread& helper : helpers) helper.join();
}

// The names of the script files ("*.ks", folders aside) in an open folder,
// in the order the loader reads them (ScriptFileNameLess); none when the
// folder could not be opened.
std::vector<std::string> ScriptFileNames(int folder) {
  std::vector<std::string> names;
  if (folder < 0) return names;
  const int listing = ::dup(folder);
  if (listing < 0) return names;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return names;
  }
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    // "x.ks"; a name that is only ".ks" has no extension.
    if (name.size() <= 3 || !name.ends_with(".ks")) continue;
    if (d->d_type == DT_DIR) continue;
    if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(folder, d->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) continue;
    }
    names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), ScriptFileNameLess);
  return names;
}

void ReportSkipped(const std::filesystem::path& path, std::string_view why) {
  std::fprintf(stderr, "kovra: %s skipped: %.*s\n", path.c_str(), static_cast<int>(why.size()),
               why.data());
}

// Writes the bytes to the file through a temporary file beside it, so the
// file is replaced whole or stays as it was.
bool WriteFileWhole(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path temp = path.string() + ".saving";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.flush();
    if (!out) {
      if (error) *error = "cannot write " + temp.string() + ": " + std::strerror(errno);
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    if (error) *error = "cannot replace " + path.string() + ": " + ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

std::string NormalizeLine(std::string_view line) {
  line = SkipLeadingBlanks(line);
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\0') continue;
    out += FoldByte(c);
  }
  return out;
}

namespace {

// Every line of `text` ended with CR LF, as the reader gives them; the
// stretches already ended so are copied whole.
std::string LinesWithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  size_t copied = 0;  // text before this is in `out`
  size_t at = 0;      // the start of the next line
  while (at < text.size()) {
    const size_t end = LineEnd(text, at);
    if (end == text.size()) {
      out.append(text.substr(copied));
      out += kCrLf;
      return out;
    }
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      at = end + 2;
      continue;
    }
    out.append(text.substr(copied, end - copied));
    out += kCrLf;
    at = copied = end + 1;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

TScripts ReadScriptFile(std::string_view bytes) {
  TScripts e;
  TLineReader lines(bytes);
  bool name_done = false;
  bool url_done = false;
  bool nav_done = false;
  std::string_view line;
  // A step that hands a line on sets `again`, so the next step examines the
  // same line.
  bool again = false;
  while (again || lines.Next(line)) {
    again = false;
    const TLineKey norm(line);
    if (!name_done) {
      if (norm == "[urlmatch]" || norm == "[navigate2set]" || norm == "[script]") {
        name_done = true;
        again = true;
      } else if (norm == "[name]") {
        name_done = true;
        while (lines.Next(line)) {
          if (!TLineKey(line).Empty()) {
            e.Name = line;
            break;
          }
        }
      }
    } else if (!url_done) {
      if (norm == "[navigate2set]" || norm == "[script]") {
        url_done = true;
        again = true;
      } else if (norm == "[urlmatch]") {
        url_done = true;
        // Without a closing marker the lines after this one go to the next
        // step.
        ReadSection(lines, "[/urlmatch]", kUrlMatchKinds, e.UrlMatch);
      }
    } else if (!nav_done) {
      if (norm == "[script]") {
        nav_done = true;
        again = true;
      } else if (norm == "[navigate2set]") {
        nav_done = true;
        ReadSection(lines, "[/navigate2set]", kNavigate2SetKinds, e.Navigate2Set);
      }
    } else {
      e.Script = LinesWithCrLf(bytes.substr(static_cast<size_t>(line.data() - bytes.data())));
      break;
    }
  }
  return e;
}

std::string ComposeScriptFile(const TScripts& entry) {
  std::string out;
  // The reader takes the first non-blank line after "[Name]" as the name, so
  // a blank name would make it take the "[Url Match]" marker and lose every
  // URL-match entry. A file without a name section reads back with an empty
  // name.
  if (!NormalizeLine(entry.Name).empty()) {
    AppendLines(out, "[Name]", 1);
    out += '\t';
    AppendLines(out, entry.Name, 4);
  }
  AppendLines(out, "[Url Match]", 2);
  for (const std::string& e : entry.UrlMatch) AppendEntryLine(out, e);
  AppendLines(out, "", 1);
  AppendLines(out, "[/Url Match]", 4);
  AppendLines(out, "[Navigate2 Set]", 2);
  for (const std::string& e : entry.Navigate2Set) AppendEntryLine(out, e);
  AppendLines(out, "", 1);
  AppendLines(out, "[/Navigate2 Set]", 7);
  AppendLines(out, entry.Script, 1);
  return out;
}

bool ScriptFileNameLess(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ua = static_cast<unsigned char>(UpAscii(a[i]));
    const auto ub = static_cast<unsigned char>(UpAscii(b[i]));
    if (ua != ub) return ua < ub;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string CheckScriptFileName(std::string_view name) {
  if (name.find_first_not_of(' ') == std::string_view::npos) return "the script has no name";
  if (name == "." || name == "..") return "\"" + std::string(name) + "\" cannot be a file name";
  for (unsigned char c : name) {
    if (c == '/' || c == '\\')
      return "the name \"" + std::string(name) + "\" holds a path separator";
    if (c < 0x20 || c == 0x7F) return "the name holds a control character";
  }
  return {};
}

// ---- The index ------------------------------------------------------------------

class TScriptLibrary::TIndex {
 public:
  // An entry's header as parsed, kept until the entry changes.
  struct TParsed {
    uint64_t stamp = 0;                 // the entry's stamp when it was parsed
    std::string name;                   // header name (8-bit)
    std::vector<std::string> patterns;  // header match patterns (8-bit)
    // What a page run needs, parsed at the first run of the script.
    std::unique_ptr<TScriptRunInfo> run;
    // The navigation rules, read at the first lookup that needs them.
    std::unique_ptr<TNavigationRules> rules;
  };
  uint64_t generation = 0;
  std::vector<TParsed> parsed;
  std::unordered_map<std::string, uint32_t> first_by_name;
  TPatternIndex scripts{TPatternIndex::TRank::kLongest};  // header match patterns
  TPatternIndex covers{TPatternIndex::TRank::kFirst};     // URL-match entry values
};

TScriptLibrary::TScriptLibrary(std::filesystem::path base_folder)
    : TScriptLibrary(base_folder, base_folder / "Scripts") {}

std::unique_ptr<TScriptLibrary> TScriptLibrary::FromScriptsFolder(
    std::filesystem::path scripts_folder) {
  std::filesystem::path base = scripts_folder.parent_path();
  return std::unique_ptr<TScriptLibrary>(
      new TScriptLibrary(std::move(base), std::move(scripts_folder)));
}

TScriptLibrary::TScriptLibrary(std::filesystem::path base_folder,
                               std::filesystem::path scripts_folder)
    : base_(std::move(base_folder)), scripts_(std::move(scripts_folder)) {
  LoadBlackList();
  // Name order with ASCII letters compared in upper case, as the original
  // platform's file system lists a folder (so "_a.ks" comes after "b.ks");
  // names equal but for case in byte order. Script IDs and ties between
  // equally long patterns are then the same on every machine.
  const TFileHandle folder(::open(ScriptsFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string> names = ScriptFileNames(folder.get());

  // Files are read and taken apart on a few threads; entries are appended
  // and skipped files reported in name order.
  std::vector<TScripts> read(names.size());
  std::vector<std::string> problems(names.size());
  ForEachIndex(names.size(), [&](size_t i) {
    try {
      std::string bytes;
      if (ReadRegularFile(names[i].c_str(), kMaxScriptFileBytes, bytes, problems[i],
                          folder.get())) {
        read[i] = ReadScriptFile(bytes);
      }
    } catch (const std::exception& e) {
      read[i] = TScripts();
      try {
        problems[i] = e.what();
      } catch (...) {
      }
    }
  });
  entries_.reserve(names.size());
  stamps_.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (!problems[i].empty()) ReportSkipped(ScriptsFolder() / names[i], problems[i]);
    read[i].ID = static_cast<uint32_t>(entries_.size() + 1);
    entries_.push_back(std::move(read[i]));
    stamps_.push_back(++generation_);
  }
}

TScriptLibrary::~TScriptLibrary() = default;

void TScriptLibrary::LoadBlackList() {
  black_list_.clear();
  const std::filesystem::path path = ScriptsFolder() / "BlackList.ini";
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
  try {
    std::string bytes, why;
    if (!ReadRegularFile(path.c_str(), kMaxBlackListBytes, bytes, why)) {
      ReportSkipped(path, why);
      return;
    }
    TLineReader lines(bytes);
    for (std::string_view line; lines.Next(line);) black_list_.emplace_back(line);
  } catch (const std::exception& e) {
    black_list_.clear();
    ReportSkipped(path, e.what());
  }
  ++black_generation_;
}

const TScripts* TScriptLibrary::Entry(uint32_t id) const {
  if (id == 0 || id > entries_.size()) return nullptr;
  return &entries_[id - 1];
}

void TScriptLibrary::UpdateEntry(uint32_t id, TScripts fields) {
  if (id == 0 || id > entries_.size()) return;
  fields.ID = id;
  entries_[id - 1] = std::move(fields);
  stamps_[id - 1] = ++generation_;
}

uint32_t TScriptLibrary::AddEntry() {
  TScripts e;
  e.ID = static_cast<uint32_t>(entries_.size() + 1);
  entries_.push_back(std::move(e));
  stamps_.push_back(++generation_);
  return entries_.back().ID;
}

void TScriptLibrary::ImportScriptFile(const std::filesystem::path& path) {
  // Whatever goes wrong with the file, it takes its ID with an empty entry
  // and the load goes on with the next one.
  TScripts e;
  try {
    std::string bytes, why;
    if (ReadRegularFile(path.c_str(), kMaxScriptFileBytes, bytes, why)) {
      e = ReadScriptFile(bytes);
    } else {
      ReportSkipped(path, why);
    }
  } catch (const std::exception& error) {
    e = TScripts();
    ReportSkipped(path, error.what());
  }
  e.ID = static_cast<uint32_t>(entries_.size() + 1);
  entries_.push_back(std::move(e));
  stamps_.push_back(++generation_);
}

void TScriptLibrary::ImportScriptText(std::string_view bytes) {
  TScripts e = ReadScriptFile(bytes);
  e.ID = static_cast<uint32_t>(entries_.size() + 1);
  entries_.push_back(std::move(e));
  stamps_.push_back(++generation_);
}

bool TScriptLibrary::SaveEntry(uint32_t id, std::string_view file_name, std::string* error) const {
  const TScripts* e = Entry(id);
  if (e == nullptr) {
    if (error) *error = "no script with ID " + std::to_string(id);
    return false;
  }
  if (std::string problem = CheckScriptFileName(file_name); !problem.empty()) {
    if (error) *error = std::move(problem);
    return false;
  }
  return WriteFileWhole(ScriptsFolder() / (std::string(file_name) + ".ks"), ComposeScriptFile(*e),
                        error);
}

// Rebuilt after any change to the entries; only the entries that changed
// since the last build have their headers parsed again.
const TScriptLibrary::TIndex& TScriptLibrary::Index() const {
  if (index_ && index_->generation == generation_) return *index_;
  auto index = std::make_unique<TIndex>();
  index->generation = generation_;
  if (index_) index->parsed = std::move(index_->parsed);
  index->parsed.resize(entries_.size());
  std::vector<uint32_t> changed;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    if (index->parsed[i].stamp != stamps_[i]) changed.push_back(i);
  }
  // Headers are parsed on a few threads when many changed (at the first
  // lookup after loading). A failure (out of memory) reaches the caller as
  // it would from one thread; the next call builds the index again.
  std::mutex failure_mutex;
  std::exception_ptr failure;
  ForEachIndex(changed.size(), [&](size_t k) {
    const uint32_t i = changed[k];
    TIndex::TParsed& parsed = index->parsed[i];
    try {
      const TScriptHeader header = ParseScriptHeader(ToWide(entries_[i].Script));
      parsed.name = ToNarrow(header.Name);
      parsed.patterns.clear();
      for (std::u16string_view pattern : MatchPatterns(header.MatchUrl)) {
        parsed.patterns.push_back(ToNarrow(pattern));
      }
      parsed.run.reset();
      parsed.rules.reset();
      parsed.stamp = stamps_[i];
    } catch (...) {
      parsed.stamp = 0;
      const std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    const TIndex::TParsed& parsed = index->parsed[i];
    index->first_by_name.try_emplace(parsed.name, i);
    for (uint32_t part = 0; part < parsed.patterns.size(); ++part) {
      index->scripts.Add(i, part, parsed.patterns[part]);
    }
    const TScripts& e = entries_[i];
    for (uint32_t k = 0; k < e.UrlMatch.size(); ++k) {
      index->covers.Add(i, k, EntryValue(e.UrlMatch[k]));
    }
  }
  index->scripts.Finish();
  index->covers.Finish();
  index_ = std::move(index);
  return *index_;
}

bool TScriptLibrary::GetScriptByName(std::string_view name, TScriptRunInfo& out) const {
  out = TScriptRunInfo();
  const TIndex& index = Index();
  const auto it = index.first_by_name.find(std::string(name));
  if (it == index.first_by_name.end()) return false;
  std::unique_ptr<TScriptRunInfo>& run = index_->parsed[it->second].run;
  if (!run) {
    const TScriptHeader header = ParseScriptText(ToWide(entries_[it->second].Script));
    run = std::make_unique<TScriptRunInfo>(TScriptRunInfo{
        header.DefineVariant, header.ScriptContent, header.NeedResult, header.ResultToNewPage});
  }
  out = *run;
  return true;
}

std::string TScriptLibrary::GetAutoScriptName(std::string_view url) const {
  const TIndex& index = Index();
  const TPatternIndex::TRef* best = index.scripts.Find(url);
  return best == nullptr ? std::string() : index.parsed[best->entry].name;
}

const TScripts* TScriptLibrary::FirstEntryCovering(std::string_view url,
                                                   const TNavigationRules** rules) const {
  const TIndex& index = Index();
  // A browser asks about the same page for each of its jumps: the last
  // answer is kept with the page's exact bytes and the library generation
  // it was found in.
  if (cover_generation_ != generation_ || std::string_view(cover_url_) != url) {
    const TPatternIndex::TRef* first = index.covers.Find(url);
    cover_generation_ = 0;
    KeepCopyOf(cover_url_, url);
    cover_entry_ = first == nullptr ? kNoEntry : first->entry;
    cover_generation_ = generation_;
  }
  if (cover_entry_ == kNoEntry) return nullptr;
  if (rules != nullptr) *rules = &RulesAt(cover_entry_);
  return &entries_[cover_entry_];
}

const TNavigationRules& TScriptLibrary::RulesAt(uint32_t i) const {
  std::unique_ptr<TNavigationRules>& cached = index_->parsed[i].rules;
  if (!cached) {
    auto rules = std::make_unique<TNavigationRules>(ReadNavigationRules(entries_[i]));
    PrepareRules(*rules);
    cached = std::move(rules);
  }
  return *cached;
}

const TNavigationRules* TScriptLibrary::NavigationRules(uint32_t id) const {
  if (id == 0 || id > entries_.size()) return nullptr;
  Index();
  return &RulesAt(id - 1);
}

size_t TScriptLibrary::IndexMemoryBytes() const {
  const TIndex& index = Index();
  size_t bytes = index.scripts.MemoryBytes() + index.covers.MemoryBytes();
  if (black_index_) bytes += black_index_->MemoryBytes();
  return bytes;
}

const TPatternIndex& TScriptLibrary::BlackListIndex() const {
  if (black_index_ && black_index_generation_ == black_generation_) return *black_index_;
  auto index = std::make_unique<TPatternIndex>(TPatternIndex::TRank::kFirst);
  for (uint32_t i = 0; i < black_list_.size(); ++i) index->Add(i, 0, black_list_[i]);
  index->Finish();
  black_index_ = std::move(index);
  black_index_generation_ = black_generation_;
  return *black_index_;
}

bool TScriptLibrary::IsInBlackList(std::string_view url) const {
  return BlackListIndex().Any(TIndexAddress::Recent(url));
}

bool TScriptLibrary::AddToBlackList(std::string_view url, std::string* error) {
  const std::string host = HostOf(url);
  black_list_.push_back(host);
  ++black_generation_;
  std::error_code ec;
  std::filesystem::create_directories(ScriptsFolder(), ec);
  const std::filesystem::path path = ScriptsFolder() / "BlackList.ini";
  // A hand-written last line without a line end gets one first, so the new
  // entry does not run into it. Only a regular file is appended to: a FIFO
  // in its place would block the write.
  bool needs_break = false;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    struct stat info {};
    std::string why;
    const TFileHandle file(OpenRegularFile(path.c_str(), info, why));
    if (file.get() < 0) {
      if (error) *error = "cannot write " + path.string() + ": " + why;
      return false;
    }
    char last = '\n';
    if (info.st_size > 0 && ::pread(file.get(), &last, 1, info.st_size - 1) == 1) {
      needs_break = last != '\n' && last != '\r';
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (out) {
    if (needs_break) out << kCrLf;
    out << host << kCrLf;
    out.flush();
  }
  if (!out) {
    if (error) *error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace kovra
