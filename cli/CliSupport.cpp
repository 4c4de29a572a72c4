/*
 * Provides the command's file input and text encoding. ReadInput and ReadDecoded read a path, or
 * standard input for "-", and throw TUsageError on failure. TTextEncoding holds either a loaded
 * code page or nothing for UTF-8, and each of its methods picks one of the two paths by whether
 * code_page_ is set. ReadDecoded and WriteEncoded work in fixed-size pieces; ReadDecoded carries
 * the bytes of an unfinished character over to the next read.
 */
#include "CliSupport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace kovra::cli {
namespace {

bool HasNonAscii(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c >= 0x80) return true;
  }
  return false;
}

// Lowers ASCII letters only, which is enough for the encoding names compared below.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace

std::string ReadInput(const std::string& path) {
  if (path == "-") {
    std::ostringstream buffer;
    buffer << std::cin.rdbuf();
    return std::move(buffer).str();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TUsageError("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw TUsageError("cannot read " + path + ": " + std::strerror(errno));
  return std::move(buffer).str();
}

std::u16string DecodeScriptFile(std::string_view bytes) {
  // Non-ASCII bytes that form valid UTF-8 are read as UTF-8; anything else, pure ASCII included,
  // goes through the engine code page conversion.
  if (HasNonAscii(bytes) && IsValidUtf8(bytes)) return DecodeUtf8(bytes);
  return ToWide(bytes);
}

TTextEncoding::TTextEncoding(std::string_view name) {
  const std::string lower = Lower(name);
  // Either spelling, in any letter case, selects UTF-8 and leaves code_page_ null. Any other name
  // is passed to TCodePage::Load as given, not lowered.
  if (lower == "utf-8" || lower == "utf8") return;
  std::string error;
  code_page_ = TCodePage::Load(name, &error);
  if (!code_page_) throw TUsageError("unknown encoding " + std::string(name) + ": " + error);
}

std::u16string TTextEncoding::Decode(std::string_view bytes) const {
  return code_page_ ? code_page_->Decode(bytes) : DecodeUtf8(bytes);
}

std::string TTextEncoding::Encode(std::u16string_view text) const {
  return code_page_ ? code_page_->Encode(text) : EncodeUtf8(text);
}

std::u16string TTextEncoding::ReadDecoded(const std::string& path) const {
  const bool from_stdin = path == "-";
  std::FILE* const file = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw TUsageError("cannot read " + path + ": " + std::strerror(errno));
  const auto close = [from_stdin](std::FILE* f) {
    if (!from_stdin) std::fclose(f);
  };
  // The deleter runs on every exit, throws included, and leaves standard input open.
  const std::unique_ptr<std::FILE, decltype(close)> closer(file, close);
  std::u16string text;
  // A regular file gives its size: room for the most units it can decode to
  // is taken at once, and the pages past the real text are never touched.
  // Elsewhere the text grows as it comes.
  std::error_code size_error;
  const auto size = from_stdin ? 0 : std::filesystem::file_size(path, size_error);
  if (!from_stdin && !size_error) text.reserve(static_cast<size_t>(size));

  constexpr size_t kPiece = 64 * 1024;
  constexpr size_t kCarryMost = 3;  // bytes of an unfinished character
  auto buffer = std::make_unique_for_overwrite<char[]>(kPiece + kCarryMost);
  size_t carried = 0;
  for (;;) {
    // Reads in after the carried bytes, which is why the buffer has kCarryMost extra bytes.
    const size_t got = std::fread(buffer.get() + carried, 1, kPiece, file);
    // A short read means end of file or an error. ferror tells the two apart, and errno is saved
    // before the message is built.
    const bool last = got < kPiece;
    if (last && std::ferror(file)) {
      const int error = errno;
      throw TUsageError("cannot read " + path + ": " + std::strerror(error));
    }
    const std::string_view piece(buffer.get(), carried + got);
    // The decoder returns how many bytes it used. The bytes it left over are moved to the front of
    // the buffer and prefixed to the next read.
    const size_t used = code_page_ ? code_page_->DecodeAppendSome(piece, last, text)
                                   : DecodeUtf8AppendSome(piece, last, text);
    carried = piece.size() - used;
    std::memmove(buffer.get(), buffer.get() + used, carried);
    if (last) break;
  }
  return text;
}

bool TTextEncoding::WriteEncoded(std::u16string_view text, std::FILE* stream) const {
  constexpr size_t kPiece = 16 * 1024;
  std::string bytes;
  while (!text.empty()) {
    const size_t n = EncodePieceLength(text, kPiece);
    // bytes is reused, so its capacity carries over from piece to piece.
    bytes.clear();
    if (code_page_) {
      code_page_->EncodeAppend(text.substr(0, n), bytes);
    } else {
      EncodeUtf8Append(text.substr(0, n), bytes);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return false;
    text.remove_prefix(n);
  }
  // A failed flush is reported as a failed write too.
  return std::fflush(stream) == 0;
}

}  // namespace kovra::cli

namespace kovra::cli {

// Converts between the command's UTF-8 and the engine code page by way of UTF-16.
std::string EngineText(std::string_view utf8) {
  return ToNarrow(DecodeUtf8(utf8));
}

std::string ShownText(std::string_view engine_bytes) {
  return EncodeUtf8(ToWide(engine_bytes));
}

}  // namespace kovra::cli
