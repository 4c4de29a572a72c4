// TScriptLibrary: the engine's store of per-site scripts, one "*.ks" file
// each in the Scripts folder, read once at load and kept in memory, together
// with the black list (Scripts/BlackList.ini). It answers which script serves
// a page, what a named script declares and runs, and which navigation rules
// cover a page.
//
// Lookups go through indexes of the match patterns (TPatternIndex) that give
// exactly the answers of an ordered scan of the entries; the script index is
// rebuilt after any change to the entries, so an edit counts at the next call,
// and the black list index after any addition.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/ScriptEntry.h"

namespace kovra {

class TPatternIndex;
struct TNavigationRules;

// Bounds of what the loader reads: a larger script file loads as an empty
// entry, a larger black list as an empty one (both reported on stderr).
constexpr size_t kMaxScriptFileBytes = size_t{16} << 20;
constexpr size_t kMaxBlackListBytes = size_t{64} << 20;

// Script files. Lines may end in CR LF, LF or CR; files are written with CR LF.
TScripts ReadScriptFile(std::string_view bytes);
std::string ComposeScriptFile(const TScripts& entry);
// The line as marker tests see it: leading tabs and spaces gone, A-Z
// lower-cased, every space, tab and NUL removed.
std::string NormalizeLine(std::string_view line);

// The order in which the loader reads script files: by name, ASCII letters
// compared in upper case, bytes as unsigned; names equal but for case in
// byte order.
bool ScriptFileNameLess(std::string_view a, std::string_view b);

// A name that can serve as a file name in the Scripts folder: not empty, not
// "." or "..", no path separator, no control character. Empty when it can,
// else the reason.
std::string CheckScriptFileName(std::string_view name);

// What a page run needs of a script.
struct TScriptRunInfo {
  std::u16string declarations;
  std::u16string body;
  bool need_result = false;
  bool result_to_new_page = false;
};

class TScriptLibrary {
 public:
  // Reads base_folder/Scripts/BlackList.ini, then every base_folder/Scripts/*.ks
  // in name order (ScriptFileNameLess). Only regular files within the size
  // bounds are read; any other (a FIFO, a device, an unreadable or too large
  // file) gives an empty entry and a line on stderr, and nothing stops the
  // load.
  explicit TScriptLibrary(std::filesystem::path base_folder);
  // A library read from a Scripts folder given directly.
  static std::unique_ptr<TScriptLibrary> FromScriptsFolder(std::filesystem::path scripts_folder);
  ~TScriptLibrary();
  TScriptLibrary(const TScriptLibrary&) = delete;
  TScriptLibrary& operator=(const TScriptLibrary&) = delete;

  const std::filesystem::path& BasePath() const { return base_; }
  const std::filesystem::path& ScriptsFolder() const { return scripts_; }

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // The entry with this ID (1 .. Count()), or null.
  const TScripts* Entry(uint32_t id) const;
  // Replaces an entry's name, lists and script; its ID stays.
  void UpdateEntry(uint32_t id, TScripts fields);
  // Appends an empty entry; returns its ID.
  uint32_t AddEntry();
  // Appends the entry read from a file (an empty one, reported on stderr,
  // when it cannot be read).
  void ImportScriptFile(const std::filesystem::path& path);
  void ImportScriptText(std::string_view bytes);

  // Writes the entry to Scripts/<name>.ks (creating the folder), replacing
  // the file whole or not at all. False with the reason on failure; the
  // entry in memory is not touched either way.
  bool SaveEntry(uint32_t id, std::string_view file_name, std::string* error) const;

  // The first entry, in library order, whose header name equals `name`
  // exactly; false when none does.
  bool GetScriptByName(std::string_view name, TScriptRunInfo& out) const;
  // The header name of the script with the longest match pattern that
  // matches the page (the earlier entry and pattern on equal length), or
  // empty.
  std::string GetAutoScriptName(std::string_view url) const;
  // The first entry, in library order, one of whose URL-match entries covers
  // the page (first matching entry of its list), or null. `rules`, when
  // given, receives the entry's navigation rules, read once per change of
  // the entry and valid until the next change to the library.
  const TScripts* FirstEntryCovering(std::string_view url,
                                     const TNavigationRules** rules = nullptr) const;
  // The navigation rules of the entry with this ID, as FirstEntryCovering
  // hands them out (the same object until the next change to the library),
  // or null when there is no such entry.
  const TNavigationRules* NavigationRules(uint32_t id) const;

  // The black list: lines of the file (empty ones included), then the hosts
  // added since loading.
  const std::vector<std::string>& BlackList() const { return black_list_; }
  bool IsInBlackList(std::string_view url) const;
  // Adds the host of the address in memory, then appends it to the file;
  // false with the reason when the file could not be written.
  bool AddToBlackList(std::string_view url, std::string* error);

  // Bytes held by the lookup indexes (built first when they are not).
  size_t IndexMemoryBytes() const;

 private:
  class TIndex;
  const TIndex& Index() const;
  // The rules of entries_[i], read and indexed once per change; Index()
  // must be current.
  const TNavigationRules& RulesAt(uint32_t i) const;
  const TPatternIndex& BlackListIndex() const;
  void LoadBlackList();
  TScriptLibrary(std::filesystem::path base_folder, std::filesystem::path scripts_folder);

  std::filesystem::path base_;
  std::filesystem::path scripts_;
  std::vector<TScripts> entries_;
  std::vector<uint64_t> stamps_;  // per entry: the generation of its last change
  std::vector<std::string> black_list_;
  uint64_t generation_ = 1;
  mutable std::unique_ptr<TIndex> index_;
  // FirstEntryCovering's last answer: the entry index (kNoEntry for none)
  // for the address cover_url_, valid while cover_generation_ is the
  // library's generation (0: nothing kept).
  static constexpr uint32_t kNoEntry = UINT32_MAX;
  mutable std::string cover_url_;
  mutable uint32_t cover_entry_ = kNoEntry;
  mutable uint64_t cover_generation_ = 0;
  uint64_t black_generation_ = 1;
  mutable uint64_t black_index_generation_ = 0;
  mutable std::unique_ptr<TPatternIndex> black_index_;
};

}  // namespace kovra
