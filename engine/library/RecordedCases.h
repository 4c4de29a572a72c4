// Recording and replaying page runs for recorded page cases (their files:
// RecordedCaseFiles.h): a page run is recorded through a client that wraps
// a live one, and replayed through a client that answers from the recording
// alone.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/Interpreter.h"
#include "library/RecordedCaseFiles.h"
#include "platform/HttpClient.h"

namespace kovra {

class TScriptLibrary;

// The "*.ks" files of a Scripts folder in the order the library reads them,
// so that file i holds the entry with ID i+1.
std::vector<std::filesystem::path> ScriptFilesInLibraryOrder(
    const std::filesystem::path& scripts_folder);

// Where the requests of page runs on this thread go while it lives: through
// clients of a live factory, each request recorded; or, without a live
// factory, answered from a recording, where each request takes the first
// unused exchange with the same method, address and form lines, and a
// request the recording does not hold fails. Sessions nest; the innermost
// one serves.
class TExchangeSession {
 public:
  explicit TExchangeSession(THttpClientFactory live);
  explicit TExchangeSession(std::vector<TRecordedExchange> recording);
  ~TExchangeSession();
  TExchangeSession(const TExchangeSession&) = delete;
  TExchangeSession& operator=(const TExchangeSession&) = delete;

  // `base` with its HTTP client factory routed through this session.
  TRunEnvironment Environment(TRunEnvironment base) const;

  // Every request of the runs so far with the answer it got.
  const std::vector<TRecordedExchange>& Exchanges() const { return exchanges_; }
  // The requests a replay did not find in the recording.
  const std::vector<std::string>& Missing() const { return missing_; }

  THttpResult Carry(TRecordedExchange request, const THttpSettings& settings);

 private:
  bool replay_ = false;
  THttpClientFactory live_ = nullptr;
  std::unique_ptr<THttpClient> live_client_;
  std::vector<TRecordedExchange> recording_;
  std::vector<bool> used_;
  std::vector<TRecordedExchange> exchanges_;
  std::vector<std::string> missing_;
  TExchangeSession* outer_ = nullptr;
};

// Runs the library script that bears `name` for the page as RunScript does
// and returns its result: the report without the finish line.
std::string RunPageResult(const TScriptLibrary& library, std::string_view name,
                          std::string_view url, const TRunEnvironment& env);

// The header name of a script file's script, or empty when the file cannot
// be read.
std::string ScriptFileHeaderName(const std::filesystem::path& script_file);

}  // namespace kovra
