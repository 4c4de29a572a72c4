#include "library/RecordedCases.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "library/PageRun.h"
#include "library/ScriptHeader.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"

namespace kovra {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// The session that serves the page runs of this thread.
thread_local TExchangeSession* active_session = nullptr;

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      default:
        return false;
    }
  }
  return true;
}

// Header lines as the client sends them for these settings (the password
// is never written down).
std::vector<std::pair<std::string, std::string>> SentHeaders(const THttpSettings& s, bool post) {
  std::vector<std::pair<std::string, std::string>> headers;
  auto add = [&](std::string_view name, std::string_view value) {
    if (!value.empty()) headers.emplace_back(name, value);
  };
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
  if (!s.username.empty()) add("Authorization", "Basic (user " + s.username + ")");
  std::string_view custom = s.custom_headers;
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

bool SameRequest(const TRecordedExchange& a, const TRecordedExchange& b) {
  return a.post == b.post && a.url == b.url && a.form == b.form;
}

// The next line of `bytes` from `at` (without its CR LF or LF); false at the
// end of the text.
bool NextLine(std::string_view bytes, size_t& at, std::string_view& line) {
  if (at >= bytes.size()) return false;
  const size_t lf = bytes.find('\n', at);
  const size_t end = lf == std::string_view::npos ? bytes.size() : lf;
  line = bytes.substr(at, end - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  at = lf == std::string_view::npos ? bytes.size() : lf + 1;
  return true;
}

bool Fail(std::string* error, size_t line_number, const std::string& why) {
  if (error != nullptr) *error = "line " + std::to_string(line_number) + ": " + why;
  return false;
}

bool SplitHeader(std::string_view line, std::string_view& name, std::string_view& value) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  name = line.substr(0, colon);
  value = line.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return true;
}

bool ReadFileBytes(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

std::string EncodeUtf16Le(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::u16string DecodeUtf16Le(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return out;
}

}  // namespace

std::string DescribeRequest(const TRecordedExchange& exchange) {
  std::string text = exchange.post ? "POST " : "GET ";
  text += exchange.url;
  if (exchange.post) {
    text += " with form ";
    for (size_t i = 0; i < exchange.form.size(); ++i) {
      if (i > 0) text += '&';
      text += exchange.form[i];
    }
  }
  return text;
}

std::string WriteExchange(const TRecordedExchange& exchange) {
  std::string out = exchange.post ? "POST " : "GET ";
  out += Escape(exchange.url);
  out += kCrLf;
  for (const auto& [name, value] : exchange.headers) {
    // "Form" lines are the POST's; a header of that name is not kept.
    if (name == "Form") continue;
    out += Escape(name) + ": " + Escape(value);
    out += kCrLf;
  }
  for (const std::string& line : exchange.form) {
    out += "Form: " + Escape(line);
    out += kCrLf;
  }
  out += kCrLf;
  out += exchange.response.ok ? "RESPONSE OK" : "RESPONSE FAILED";
  out += kCrLf;
  const std::u16string& body = exchange.response.body;
  std::string stored = EncodeUtf8(body);
  std::string_view charset = "utf-8";
  if (DecodeUtf8(stored) != body) {
    stored = EncodeUtf16Le(body);
    charset = "utf-16le";
  }
  out += "Body-Charset: " + std::string(charset);
  out += kCrLf;
  if (!exchange.response.ok) {
    out += "Error: " + Escape(exchange.response.error);
    out += kCrLf;
  }
  out += kCrLf;
  out += stored;
  return out;
}

bool ReadExchange(std::string_view bytes, TRecordedExchange& out, std::string* error) {
  out = TRecordedExchange{};
  size_t at = 0;
  size_t number = 0;
  std::string_view line;
  std::string text;

  if (!NextLine(bytes, at, line)) return Fail(error, 1, "empty file, expected GET or POST");
  ++number;
  if (line.starts_with("GET ")) {
    line.remove_prefix(4);
  } else if (line.starts_with("POST ")) {
    out.post = true;
    line.remove_prefix(5);
  } else {
    return Fail(error, number, "expected \"GET address\" or \"POST address\"");
  }
  if (line.empty() || !Unescape(line, out.url)) return Fail(error, number, "bad address");

  for (;;) {
    if (!NextLine(bytes, at, line)) return Fail(error, number + 1, "the response is missing");
    ++number;
    if (line.empty()) break;
    std::string_view name, value;
    if (!SplitHeader(line, name, value) || !Unescape(value, text))
      return Fail(error, number, "expected \"Name: value\"");
    if (name == "Form") {
      if (!out.post) return Fail(error, number, "form lines belong to a POST");
      out.form.push_back(text);
    } else {
      std::string unescaped_name;
      if (!Unescape(name, unescaped_name)) return Fail(error, number, "bad header name");
      out.headers.emplace_back(std::move(unescaped_name), text);
    }
  }

  if (!NextLine(bytes, at, line)) return Fail(error, number + 1, "the response is missing");
  ++number;
  if (line == "RESPONSE OK") {
    out.response.ok = true;
  } else if (line != "RESPONSE FAILED") {
    return Fail(error, number, "expected \"RESPONSE OK\" or \"RESPONSE FAILED\"");
  }
  std::string charset = "utf-8";
  bool has_error = false;
  for (;;) {
    if (!NextLine(bytes, at, line)) {
      // A response head without the blank line has an empty body.
      break;
    }
    ++number;
    if (line.empty()) break;
    std::string_view name, value;
    if (!SplitHeader(line, name, value) || !Unescape(value, text))
      return Fail(error, number, "expected \"Name: value\"");
    if (name == "Body-Charset") {
      if (text != "utf-8" && text != "utf-16le" && text != "engine")
        return Fail(error, number, "unknown body charset \"" + text + "\"");
      charset = text;
    } else if (name == "Error") {
      out.response.error = text;
      has_error = true;
    } else {
      return Fail(error, number, "unknown response field \"" + std::string(name) + "\"");
    }
  }
  if (!out.response.ok && !has_error) return Fail(error, number, "a failed response needs Error");
  if (out.response.ok && has_error)
    return Fail(error, number, "Error belongs to a failed response");

  const std::string_view body = bytes.substr(std::min(at, bytes.size()));
  if (charset == "utf-8") {
    out.response.body = DecodeUtf8(body);
  } else if (charset == "utf-16le") {
    if (body.size() % 2 != 0) return Fail(error, number + 1, "a UTF-16 body has an odd length");
    out.response.body = DecodeUtf16Le(body);
  } else {
    out.response.body = ToWide(body);
  }
  if (error != nullptr) error->clear();
  return true;
}

bool ReadRecordedCase(const std::filesystem::path& folder, TRecordedCase& out, std::string* error) {
  out = TRecordedCase{};
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  std::string url;
  if (!ReadFileBytes(folder / "url.txt", url))
    return fail("cannot read " + (folder / "url.txt").string());
  // The address is the first line; its line end is no part of it.
  url = url.substr(0, url.find_first_of("\r\n"));
  if (url.empty()) return fail((folder / "url.txt").string() + " holds no address");
  out.url = std::move(url);
  if (!ReadFileBytes(folder / "expected.txt", out.expected))
    return fail("cannot read " + (folder / "expected.txt").string());

  std::vector<std::filesystem::path> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder / "exchanges", ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".http") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    std::string bytes;
    if (!ReadFileBytes(file, bytes)) return fail("cannot read " + file.string());
    TRecordedExchange& exchange = out.exchanges.emplace_back();
    std::string why;
    if (!ReadExchange(bytes, exchange, &why)) return fail(file.string() + ", " + why);
  }
  return true;
}

bool WriteRecordedCase(const std::filesystem::path& folder, const TRecordedCase& recorded,
                       bool replace, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) && !replace)
    return fail("the case " + folder.string() + " exists already");
  const std::filesystem::path parent = folder.parent_path();
  std::filesystem::create_directories(parent, ec);
  if (ec) return fail("cannot create " + parent.string() + ": " + ec.message());

  const std::filesystem::path fresh =
      parent / ("." + folder.filename().string() + ".new-" + std::to_string(getpid()));
  std::filesystem::remove_all(fresh, ec);
  std::filesystem::create_directories(fresh / "exchanges", ec);
  bool ok = !ec;
  std::string why = ok ? "" : ec.message();
  ok = ok && WriteFileBytes(fresh / "url.txt", recorded.url + std::string(kCrLf));
  ok = ok && WriteFileBytes(fresh / "expected.txt", recorded.expected);
  for (size_t i = 0; ok && i < recorded.exchanges.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%03zu.http", i + 1);
    ok = WriteFileBytes(fresh / "exchanges" / name, WriteExchange(recorded.exchanges[i]));
  }
  if (ok) {
    // The old case goes aside first, so that a failed rename loses nothing.
    const std::filesystem::path old =
        parent / ("." + folder.filename().string() + ".old-" + std::to_string(getpid()));
    const bool had_old = std::filesystem::exists(folder, ec);
    if (had_old) std::filesystem::rename(folder, old, ec);
    if (!ec) std::filesystem::rename(fresh, folder, ec);
    if (ec) {
      why = ec.message();
      ok = false;
      if (had_old && !std::filesystem::exists(folder)) {
        std::error_code back;
        std::filesystem::rename(old, folder, back);
      }
    } else if (had_old) {
      std::filesystem::remove_all(old, ec);
    }
  }
  if (!ok) {
    std::error_code cleanup;
    std::filesystem::remove_all(fresh, cleanup);
    return fail("cannot write " + folder.string() + (why.empty() ? "" : ": " + why));
  }
  return true;
}

std::filesystem::path CasesFolder(const std::filesystem::path& scripts_folder,
                                  const std::filesystem::path& script_file) {
  return scripts_folder / "tests" / script_file.stem();
}

std::vector<std::string> ListCases(const std::filesystem::path& cases_folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(cases_folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Folders starting with a dot are a writer's unfinished work.
    std::error_code type_ec;
    if (!name.starts_with(".") && it->is_directory(type_ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::filesystem::path> ScriptFilesInLibraryOrder(
    const std::filesystem::path& scripts_folder) {
  // The same walk as the library's load.
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(scripts_folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (path.extension() != ".ks") continue;
    std::error_code type_ec;
    if (std::filesystem::is_directory(path, type_ec)) continue;
    files.push_back(path);
  }
  return files;
}

std::string ScriptFileHeaderName(const std::filesystem::path& script_file) {
  std::string bytes;
  if (!ReadFileBytes(script_file, bytes)) return {};
  return ToNarrow(ParseScriptText(ToWide(ReadScriptFile(bytes).Script)).Name);
}

namespace {

// A client of a session: every request goes to the session.
class TSessionClient : public THttpClient {
 public:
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

void KOVRA_REGCALL OnRunReport(void* data, const char* report, uint32_t) {
  *static_cast<std::string*>(data) = report;
}

void KOVRA_REGCALL OnRunOptions(void* data, TRunInfo* info) {
  info->ReportCode = &OnRunReport;
  info->ReportData = data;
}

std::unique_ptr<THttpClient> MakeSessionClient() {
  if (active_session == nullptr) return nullptr;
  return std::make_unique<TSessionClient>(active_session);
}

}  // namespace

TExchangeSession::TExchangeSession(THttpClientFactory live) : live_(live), outer_(active_session) {
  active_session = this;
}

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
  base.http_factory = &MakeSessionClient;
  return base;
}

THttpResult TExchangeSession::Carry(TRecordedExchange request, const THttpSettings& settings) {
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
  exchanges_.push_back(request);
  return request.response;
}

std::string RunPageResult(const TScriptLibrary& library, std::string_view name,
                          std::string_view url, const TRunEnvironment& env) {
  std::string report;
  const std::string name_text(name);
  const std::string url_text(url);
  TRunRequest request{};
  request.RequestId = 1;
  request.PageUrl = url_text.c_str();
  TScriptParser(library, env).RunScript(name_text.c_str(), &request, &OnRunOptions, &report);
  // The finish line follows the result; its colour says whether there was one.
  const std::string empty_report = PageReport("");
  if (report == empty_report) return {};
  const std::string tail = PageReport("x").substr(1);
  if (report.size() >= tail.size() && report.ends_with(tail))
    report.resize(report.size() - tail.size());
  return report;
}

}  // namespace kovra
