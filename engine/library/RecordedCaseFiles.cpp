/*
 * Reads and writes recorded test cases on disk. A case folder holds url.txt (the page address on
 * its first line), expected.txt, and an exchanges folder of numbered .http files, one per request.
 * Each .http file is a text head: a GET or POST line with the escaped address, header and Form
 * lines, a blank line, a RESPONSE OK or FAILED line with Body-Charset and Error fields, another
 * blank line, then the raw body bytes. WriteExchange and ReadExchange are inverses, and escaping
 * keeps CR, LF and backslash out of head lines. WriteRecordedCase builds a case in a dot-named
 * sibling folder and swaps it in by renames, and ListCases skips such folders.
 */
#include "library/RecordedCaseFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/CodePage.h"

namespace kovra {
namespace {

// Head lines are written with CR LF; NextLine also accepts a bare LF.
constexpr std::string_view kCrLf = "\r\n";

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

// Undoes Escape into `out`. Returns false on a lone trailing backslash or any other escape such as
// "\t", leaving `out` partly filled.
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

// The next line of `bytes` from `at` (without its CR LF or LF); false at the
// end of the text.
bool NextLine(std::string_view bytes, size_t& at, std::string_view& line) {
  if (at >= bytes.size()) return false;
  const size_t lf = bytes.find('\n', at);
  const size_t end = lf == std::string_view::npos ? bytes.size() : lf;
  line = bytes.substr(at, end - at);
  // Only a CR right before the LF, or at the very end of the text, is dropped; a CR elsewhere
  // stays in the line.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  at = lf == std::string_view::npos ? bytes.size() : lf + 1;
  return true;
}

// Always returns false, so callers can write `return Fail(...)`. Line numbers count from 1.
bool Fail(std::string* error, size_t line_number, const std::string& why) {
  if (error != nullptr) *error = "line " + std::to_string(line_number) + ": " + why;
  return false;
}

// Splits at the first colon, so a name cannot hold ':' but a value can. Only one space after the
// colon is dropped, and an empty name fails.
bool SplitHeader(std::string_view line, std::string_view& name, std::string_view& value) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  name = line.substr(0, colon);
  value = line.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return true;
}

// Reads the whole file as raw bytes. Returns false when the file cannot be opened or a read error
// occurs; reaching end of file is not a failure.
bool ReadFileBytes(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The stream state after close reports a failure of either the write or the close.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// Writes each 16-bit unit as its low byte, then its high byte, so unpaired surrogates survive
// unchanged.
std::string EncodeUtf16Le(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// A trailing odd byte is dropped; ReadExchange refuses odd lengths before calling this.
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

// Builds a one-line description with nothing escaped. A POST to "a" with form ["x=1", "y=2"] gives
// "POST a with form x=1&y=2".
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
  // The body is stored as UTF-8 only when decoding that text gives back the same body. Otherwise,
  // for example with an unpaired surrogate, it is stored as UTF-16LE, which decodes back unit for
  // unit.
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
  // This blank line ends the head. The body bytes follow unescaped up to the end of the file, with
  // no length field.
  out += kCrLf;
  out += stored;
  return out;
}

// Parses the format WriteExchange writes, resetting `out` first. On failure, `error` gets "line N:
// why" and `out` may be partly filled. The "engine" charset, which WriteExchange never writes, is
// also accepted.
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
  // Both an empty address and a bad escape are refused.
  if (line.empty() || !Unescape(line, out.url)) return Fail(error, number, "bad address");

  for (;;) {
    // The text ended before the blank line, so no RESPONSE line can follow.
    if (!NextLine(bytes, at, line)) return Fail(error, number + 1, "the response is missing");
    ++number;
    if (line.empty()) break;
    std::string_view name, value;
    if (!SplitHeader(line, name, value) || !Unescape(value, text))
      return Fail(error, number, "expected \"Name: value\"");
    // The raw name is compared before unescaping. Form lines are accepted only after a POST line
    // and keep their order.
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
  // A failed response needs at least one Error line, and an OK one may have none; with several
  // Error lines, the last is kept.
  if (!out.response.ok && !has_error) return Fail(error, number, "a failed response needs Error");
  if (out.response.ok && has_error)
    return Fail(error, number, "Error belongs to a failed response");

  // `at` is just past the blank line, or bytes.size() when the head ran to the end, so the body is
  // everything after it, possibly empty.
  const std::string_view body = bytes.substr(std::min(at, bytes.size()));
  if (charset == "utf-8") {
    out.response.body = DecodeUtf8(body);
  } else if (charset == "utf-16le") {
    if (body.size() % 2 != 0) return Fail(error, number + 1, "a UTF-16 body has an odd length");
    out.response.body = DecodeUtf16Le(body);
  } else {
    // For the "engine" charset, the bytes are converted by ToWide.
    out.response.body = ToWide(body);
  }
  // Clears any earlier message, so an empty `error` means success.
  if (error != nullptr) error->clear();
  return true;
}

// Fails with a message naming the file at fault. A missing exchanges folder is not an error: the
// failed iterator ends the loop and leaves no exchanges.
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
  // Sorting by path puts the zero-padded names 001.http, 002.http and so on in recorded order.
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

// With `replace` false, an existing case is refused. Files go into ".name.new-PID" beside the
// target and are swapped in only once every write has succeeded.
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
  // Clears a leftover folder of the same name from an earlier run with this process id.
  std::filesystem::remove_all(fresh, ec);
  std::filesystem::create_directories(fresh / "exchanges", ec);
  bool ok = !ec;
  std::string why = ok ? "" : ec.message();
  ok = ok && WriteFileBytes(fresh / "url.txt", recorded.url + std::string(kCrLf));
  ok = ok && WriteFileBytes(fresh / "expected.txt", recorded.expected);
  for (size_t i = 0; ok && i < recorded.exchanges.size(); ++i) {
    char name[32];
    // The names 001.http, 002.http and so on match the sorted order ReadRecordedCase reads them
    // in.
    std::snprintf(name, sizeof name, "%03zu.http", i + 1);
    ok = WriteFileBytes(fresh / "exchanges" / name, WriteExchange(recorded.exchanges[i]));
  }
  if (ok) {
    // The old case goes aside first, so that a failed rename loses nothing.
    const std::filesystem::path old =
        parent / ("." + folder.filename().string() + ".old-" + std::to_string(getpid()));
    const bool had_old = std::filesystem::exists(folder, ec);
    if (had_old) std::filesystem::rename(folder, old, ec);
    // The new folder is moved in only if moving the old one aside succeeded.
    if (!ec) std::filesystem::rename(fresh, folder, ec);
    if (ec) {
      why = ec.message();
      ok = false;
      // If the new case did not land, the old one is moved back; an error from that rename is
      // ignored.
      if (had_old && !std::filesystem::exists(folder)) {
        std::error_code back;
        std::filesystem::rename(old, folder, back);
      }
    } else if (had_old) {
      std::filesystem::remove_all(old, ec);
    }
  }
  // On any failure, the partly written folder is removed and the message names the target case.
  if (!ok) {
    std::error_code cleanup;
    std::filesystem::remove_all(fresh, cleanup);
    return fail("cannot write " + folder.string() + (why.empty() ? "" : ": " + why));
  }
  return true;
}

// For example, scripts folder "s" and script "x/shop.js" give "s/tests/shop".
std::filesystem::path CasesFolder(const std::filesystem::path& scripts_folder,
                                  const std::filesystem::path& script_file) {
  return scripts_folder / "tests" / script_file.stem();
}

// Returns the sorted names of the subfolders. A folder that cannot be listed yields an empty list.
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

// Returns the body of the first GET exchange whose address equals the case address, else the first
// exchange's body, else empty text.
std::u16string CasePageText(const TRecordedCase& recorded) {
  for (const TRecordedExchange& e : recorded.exchanges) {
    if (!e.post && e.url == recorded.url) return e.response.body;
  }
  return recorded.exchanges.empty() ? std::u16string() : recorded.exchanges.front().response.body;
}

}  // namespace kovra
