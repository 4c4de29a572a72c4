// Shared pieces of the kovra command: reading input files, the text
// encodings of data and output, and usage errors.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace kovra::cli {

// A usage or file problem: reported in one line, exit status 2.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole content of a file, or of standard input for "-".
std::string ReadInput(const std::string& path);

// Script files are in the engine code page unless they are valid UTF-8
// holding non-ASCII text.
std::u16string DecodeScriptFile(std::string_view bytes);

// The encoding of data and output: UTF-8 unless a code page is named.
class TTextEncoding {
 public:
  explicit TTextEncoding(std::string_view name);  // throws TUsageError
  std::u16string Decode(std::string_view bytes) const;
  std::string Encode(std::u16string_view text) const;

  // The decoded content of a file, or of standard input for "-", decoded
  // piece by piece as it is read, so that its bytes are never held whole
  // beside the text. Throws TUsageError as ReadInput does.
  std::u16string ReadDecoded(const std::string& path) const;
  // Writes the encoded text to the stream a piece at a time, so that no
  // encoded copy of the whole text is made; false when writing failed.
  bool WriteEncoded(std::u16string_view text, std::FILE* stream) const;

 private:
  std::unique_ptr<TCodePage> code_page_;  // null: UTF-8
};

}  // namespace kovra::cli

namespace kovra::cli {

// The command's texts are UTF-8; the library's are in the engine code page.
std::string EngineText(std::string_view utf8);
std::string ShownText(std::string_view engine_bytes);

}  // namespace kovra::cli
