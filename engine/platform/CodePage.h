// The engine's 8-bit code page: conversion between wide text (UTF-16 code
// units) and the 8-bit form in which files, export arguments and stored
// scripts are kept.
//
// Code page 936 is built in (tables generated from cp936.txt); the variable
// KOVRA_CODEPAGE may name another code page ("1252", "cp1252", "GBK", ...),
// whose tables are then built through iconv once, at first use.
//
// Decoding never fails: a byte that does not start a character of the code
// page (a lone lead byte, a lead byte before an invalid trail byte, an unused
// single byte) decodes to the code unit U+DC00 + byte, and such a unit encodes
// back to exactly that byte. Characters the code page cannot hold encode to
// '?'.
//
// So every byte sequence survives decoding and then encoding unchanged, in
// every code page. Where the code page's own table gives one character
// several byte pairs, only the pair iconv encodes the character to decodes
// to it (unless loaded with TTwins::kReadAll, below); each other pair reads
// as an undecodable lead byte followed by whatever its trail byte starts.
// Through iconv these are 398 pairs of 932 (among them 8790..879C, twins of
// symbols in 81xx, and the NEC-selected IBM extensions ED40..EEFC, whose
// characters read from FA40..FC4B), 10 of 950 and Big5 (F9E9..F9EB and
// F9F9..F9FD, twins of box drawing in A2xx; A2CC and A2CE, twins of A451
// and A4CA) and 8 of BIG5-HKSCS (A27E and A2A1..A2A7, twins of
// F9E9..F9FD). Code page 936 and the single-byte code pages have none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kovra {

class TCodePage {
 public:
  virtual ~TCodePage() = default;

  // The code page the engine works in: KOVRA_CODEPAGE when it names a code
  // page that can be loaded, else code page 936. Built once, then read-only.
  static const TCodePage& Engine();

  // Code page 936 from the built-in tables.
  static const TCodePage& Cp936();

  // How a code page reads a byte pair that decodes to the same character as
  // another (see the top). kKeepBytes, for the engine's own code page: only
  // the pair iconv writes reads as the character, so bytes survive.
  // kReadAll, for text that is only read (response bodies): every such pair
  // reads as its character, and the character encodes to the pair iconv
  // writes, so those bytes do not survive.
  enum class TTwins { kKeepBytes, kReadAll };

  // Loads a code page by number or iconv name; null with a reason in *error
  // when it is unknown or not an 8-bit/double-byte code page.
  static std::unique_ptr<TCodePage> Load(std::string_view name, std::string* error,
                                         TTwins twins = TTwins::kKeepBytes);

  virtual std::string_view Name() const = 0;

  // Appends the decoded form of the bytes to out, for bytes that arrive in
  // pieces: decodes the longest prefix that no byte after the piece could
  // change (all of it when `last`) and returns its length; the caller passes
  // the rest again in front of the next piece. At most one byte is left over.
  // Pieces decoded this way give exactly what the whole input gives.
  virtual size_t DecodeAppendSome(std::string_view bytes, bool last, std::u16string& out) const = 0;
  // Appends the encoded form of the text to out.
  virtual void EncodeAppend(std::u16string_view text, std::string& out) const = 0;

  // Appends the decoded form of the input to out.
  void DecodeAppend(std::string_view bytes, std::u16string& out) const {
    // Room for the most units the bytes can give; for a large text the pages
    // that decoding does not reach are never touched, so they cost no memory.
    out.reserve(out.size() + bytes.size());
    DecodeAppendSome(bytes, true, out);
  }

  std::u16string Decode(std::string_view bytes) const {
    std::u16string out;
    DecodeAppend(bytes, out);
    return out;
  }
  std::string Encode(std::u16string_view text) const {
    std::string out;
    EncodeAppend(text, out);
    return out;
  }
};

// Why the code page named by KOVRA_CODEPAGE is not in use (it could not be
// loaded, so code page 936 is used instead); empty when the variable is unset
// or empty or its code page loaded.
std::string EngineCodePageProblem();

// Convenience wrappers over TCodePage::Engine().
std::u16string ToWide(std::string_view bytes);
std::string ToNarrow(std::u16string_view text);

// UTF-8, for the command line and today's pages. Invalid bytes decode to
// U+DC00 + byte and encode back unchanged (as in the code pages); other lone
// surrogates encode to U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);
std::string EncodeUtf8(std::u16string_view text);
bool IsValidUtf8(std::string_view bytes);
// UTF-8 for bytes that arrive in pieces, as TCodePage::DecodeAppendSome (at
// most three bytes are left over); EncodeUtf8Append appends to out.
size_t DecodeUtf8AppendSome(std::string_view bytes, bool last, std::u16string& out);
void EncodeUtf8Append(std::u16string_view text, std::string& out);

// The length of a piece of text to encode separately, near `limit` units
// (limit >= 2): never ends between the two units of a surrogate pair, which
// encode as one character.
size_t EncodePieceLength(std::u16string_view text, size_t limit);

}  // namespace kovra
