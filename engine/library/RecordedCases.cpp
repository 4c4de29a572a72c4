/*
 * Sends each HTTP request that page runs on the current thread make to the innermost
 * TExchangeSession, which either passes it to one live client and records it or answers it from a
 * recorded list. A session makes itself the thread's active one when built and puts the outer one
 * back when destroyed. Environment swaps the run's client factory for MakeSessionClient, whose
 * clients hand each Get or Post to Carry. Carry attaches the headers the settings would send, gets
 * the answer and appends the exchange to the session's log. RunPageResult runs a library script by
 * name and cuts the finish line from the captured report.
 */
#include "library/RecordedCases.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "library/PageRun.h"
#include "library/ScriptHeader.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"

namespace kovra {
namespace {

// The session that serves the page runs of this thread.
thread_local TExchangeSession* active_session = nullptr;

// Header lines as the client sends them for these settings (the password
// is never written down).
std::vector<std::pair<std::string, std::string>> SentHeaders(const THttpSettings& s, bool post) {
  std::vector<std::pair<std::string, std::string>> headers;
  auto add = [&](std::string_view name, std::string_view value) {
    if (!value.empty()) headers.emplace_back(name, value);
  };
  // The form type is supplied only for a POST with no configured type; a GET with none gets an
  // empty value, which add drops.
  add("Content-Type", s.content_type.empty() && post ? "application/x-www-form-urlencoded"
                                                     : std::string_view(s.content_type));
  add("Host", s.request_host);
  add("Accept", s.accept);
  add("Accept-Charset", s.accept_charset);
  add("Accept-Encoding", s.accept_encoding);
  add("Accept-Language", s.accept_language);
  add("Referer", s.referer);
  add("From", s.from);
  add("User-Agent", s.user_agent);
  add("Proxy-Connection", s.proxy_connection);
  add("Pragma", s.pragma);
  // The value carries only the user name, not an encoded credential.
  if (!s.username.empty()) add("Authorization", "Basic (user " + s.username + ")");
  std::string_view custom = s.custom_headers;
  // Custom headers are split at each CR or LF; the empty line between a CR and its LF has no colon
  // and is skipped. For example, "A: 1\r\nB:2" gives ("A", "1") and ("B", "2"). Lines with no
  // colon, or with nothing before it, are dropped; only the value loses its leading spaces.
  while (!custom.empty()) {
    const size_t end = custom.find_first_of("\r\n");
    const std::string_view line = custom.substr(0, end);
    custom.remove_prefix(end == std::string_view::npos ? custom.size() : end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    headers.emplace_back(line.substr(0, colon), value);
  }
  return headers;
}

bool ReadFileBytes(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Only a hard read error (badbit) counts as a failure.
  return !in.bad();
}

bool SameRequest(const TRecordedExchange& a, const TRecordedExchange& b) {
  // Headers and responses are not compared, so a replay matches whatever settings are in force.
  return a.post == b.post && a.url == b.url && a.form == b.form;
}

}  // namespace

std::vector<std::filesystem::path> ScriptFilesInLibraryOrder(
    const std::filesystem::path& scripts_folder) {
  // The same walk as the library's load.
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(scripts_folder, ec);
  // A listing error ends the walk quietly and keeps the files found so far; the sort below then
  // gives them the library's order.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (path.extension() != ".ks") continue;
    std::error_code type_ec;
    // A folder whose name ends in .ks is skipped; if its type cannot be read, the path is kept as
    // a file.
    if (std::filesystem::is_directory(path, type_ec)) continue;
    files.push_back(path);
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return ScriptFileNameLess(a.filename().string(), b.filename().string());
  });
  return files;
}

std::string ScriptFileHeaderName(const std::filesystem::path& script_file) {
  std::string bytes;
  if (!ReadFileBytes(script_file, bytes)) return {};
  // Per ParseScriptText, the name comes back lower-cased and without blanks.
  return ToNarrow(ParseScriptText(ToWide(ReadScriptFile(bytes).Script)).Name);
}

namespace {

// A client of a session: every request goes to the session.
class TSessionClient : public THttpClient {
 public:
  // A client holds only the pointer, so the session must outlive every client made from it.
  explicit TSessionClient(TExchangeSession* session) : session_(session) {}
  THttpResult Get(const std::string& url, const THttpSettings& settings) override {
    TRecordedExchange request;
    request.url = url;
    return session_->Carry(std::move(request), settings);
  }
  THttpResult Post(const std::string& url, const std::vector<std::string>& lines,
                   const THttpSettings& settings) override {
    TRecordedExchange request;
    request.post = true;
    request.url = url;
    request.form = lines;
    return session_->Carry(std::move(request), settings);
  }

 private:
  TExchangeSession* session_;
};

// Only the last report is kept; the length argument is not used, and the text is copied up to its
// first NUL.
void KOVRA_REGCALL OnRunReport(void* data, const char* report, uint32_t) {
  *static_cast<std::string*>(data) = report;
}

void KOVRA_REGCALL OnRunOptions(void* data, TRunInfo* info) {
  info->ReportCode = &OnRunReport;
  // `data` is the std::string that RunPageResult passes to RunScript, so every report lands in it.
  info->ReportData = data;
}

std::unique_ptr<THttpClient> MakeSessionClient() {
  if (active_session == nullptr) return nullptr;
  return std::make_unique<TSessionClient>(active_session);
}

}  // namespace

// The outer session is saved before this one takes over and is restored by the destructor, so
// sessions on a thread must end in the reverse order of their creation.
TExchangeSession::TExchangeSession(THttpClientFactory live) : live_(live), outer_(active_session) {
  active_session = this;
}

// used_ holds one flag per recorded exchange, so each recorded answer is given at most once.
TExchangeSession::TExchangeSession(std::vector<TRecordedExchange> recording)
    : replay_(true),
      recording_(std::move(recording)),
      used_(recording_.size(), false),
      outer_(active_session) {
  active_session = this;
}

TExchangeSession::~TExchangeSession() {
  active_session = outer_;
}

TRunEnvironment TExchangeSession::Environment(TRunEnvironment base) const {
  // MakeSessionClient reads active_session when a client is made, so the client goes to whichever
  // session is innermost at that moment, which may not be this one.
  base.http_factory = &MakeSessionClient;
  return base;
}

THttpResult TExchangeSession::Carry(TRecordedExchange request, const THttpSettings& settings) {
  // Headers are added in both modes, so a replay's log stores what a recording would.
  request.headers = SentHeaders(settings, request.post);
  if (!replay_) {
    // One live client for the session, so cookies and connections are kept
    // as within one run.
    if (!live_client_) live_client_ = live_();
    if (!live_client_) {
      request.response.error = "no HTTP client is available in this build";
    } else if (request.post) {
      request.response = live_client_->Post(request.url, request.form, settings);
    } else {
      request.response = live_client_->Get(request.url, settings);
    }
  } else {
    // recording_.size() means not found. For example, with a recording [GET a, GET a], three
    // requests for GET a take entries 0 and 1, and the third is missing.
    size_t found = recording_.size();
    for (size_t i = 0; i < recording_.size(); ++i) {
      if (!used_[i] && SameRequest(recording_[i], request)) {
        found = i;
        break;
      }
    }
    if (found == recording_.size()) {
      missing_.push_back(DescribeRequest(request));
      request.response.error = "not in the recording: " + DescribeRequest(request);
    } else {
      used_[found] = true;
      request.response = recording_[found].response;
    }
  }
  // Requests that were not found are logged too, with their error answer.
  exchanges_.push_back(request);
  return request.response;
}

std::string RunPageResult(const TScriptLibrary& library, std::string_view name,
                          std::string_view url, const TRunEnvironment& env) {
  std::string report;
  // Owned copies give RunScript NUL-terminated strings that stay alive for the whole run.
  const std::string name_text(name);
  const std::string url_text(url);
  TRunRequest request{};
  request.RequestId = 1;
  request.PageUrl = url_text.c_str();
  TScriptParser(library, env).RunScript(name_text.c_str(), &request, &OnRunOptions, &report);
  // The finish line follows the result; its colour says whether there was one.
  const std::string empty_report = PageReport("");
  // A report equal to PageReport("") means there was no result. Otherwise PageReport("x") minus
  // its first character is taken as the finish line. If that were "x" followed by T, a report
  // "abc" followed by T gives "abc".
  if (report == empty_report) return {};
  const std::string tail = PageReport("x").substr(1);
  // A report that does not end with the finish line is returned whole.
  if (report.size() >= tail.size() && report.ends_with(tail))
    report.resize(report.size() - tail.size());
  return report;
}

}  // namespace kovra
