// Recorded page cases on disk: a script's test cases kept beside the
// library, in Scripts/tests/<script file name without .ks>/<case>/:
//
//   url.txt             the page address (one line)
//   expected.txt        the result the script should give, byte for byte
//   exchanges/001.http  one file per idhttp request of the run, in order
//
// Texts are in the engine code page and kept byte-exact, except the bodies
// of responses, which are stored as UTF-8 (the HttpClient port hands them
// over decoded) unless they hold code units UTF-8 cannot carry back.
//
// Only the platform layer is needed, so that programs outside the engine
// (KovraEdit) can read cases too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/HttpClient.h"

namespace kovra {

// One idhttp request and the answer the client gave.
struct TRecordedExchange {
  bool post = false;
  std::string url;                // as the script asked for it
  std::vector<std::string> form;  // the POST's lines ("name=value"), in order
  // The headers the settings made the client send; kept for the reader of
  // the file, not compared on replay.
  std::vector<std::pair<std::string, std::string>> headers;
  THttpResult response;
};

// "GET URL", or "POST URL" with the form lines joined by "&".
std::string DescribeRequest(const TRecordedExchange& exchange);

// The stored form of an exchange (an "NNN.http" file):
//
//   GET http://host/page            (or POST)
//   Accept: text/html, */*          request headers, then form lines
//   Form: q=mouse                   (POST only, one line each)
//                                   blank line
//   RESPONSE OK                     or RESPONSE FAILED
//   Body-Charset: utf-8             (utf-8, utf-16le or engine)
//   Error: timed out                (FAILED only)
//                                   blank line
//   body bytes, to the end of the file
//
// Lines end with CR LF (LF alone is read too). In the address, header values
// and form lines a backslash, CR and LF are written \\, \r and \n.
std::string WriteExchange(const TRecordedExchange& exchange);
// False with the reason ("line 3: ...") when the bytes are not an exchange.
bool ReadExchange(std::string_view bytes, TRecordedExchange& out, std::string* error);

struct TRecordedCase {
  std::string url;
  std::string expected;
  std::vector<TRecordedExchange> exchanges;
};

// Reads the case folder; false with the reason (naming the file) when a
// file is missing or unreadable.
bool ReadRecordedCase(const std::filesystem::path& folder, TRecordedCase& out, std::string* error);
// Writes the case folder whole or not at all: into a fresh folder beside it,
// then renamed into place. An existing case is replaced only when `replace`
// is set. False with the reason on failure.
bool WriteRecordedCase(const std::filesystem::path& folder, const TRecordedCase& recorded,
                       bool replace, std::string* error);

// The cases folder of a script file: Scripts/tests/<file name without .ks>.
std::filesystem::path CasesFolder(const std::filesystem::path& scripts_folder,
                                  const std::filesystem::path& script_file);
// The names of the case folders of a cases folder, sorted.
std::vector<std::string> ListCases(const std::filesystem::path& cases_folder);

// The page text of a case, as its script received it: the answer to the
// first GET of the case's address, else to its first request; empty when
// the case has none.
std::u16string CasePageText(const TRecordedCase& recorded);

}  // namespace kovra
