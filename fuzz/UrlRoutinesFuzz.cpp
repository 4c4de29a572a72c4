// libFuzzer target: the URL routines against a plain reading of their rules
// (PlainUrlRules.h). The first byte gives the pattern's length; the pattern
// follows, the rest is the address. Any difference is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "PlainUrlRules.h"
#include "textlib/UrlRoutines.h"

namespace {

// Differ prints the routine's name, the pattern, the text tested and both answers, then traps so
// that libFuzzer keeps the input as a crash.
[[noreturn]] void Differ(const char* what, std::string_view pattern, std::string_view address,
                         const std::string& engine, const std::string& plain) {
  std::fprintf(stderr,
               "%s differs\n  pattern [%.*s]\n  address [%.*s]\n  engine [%s]\n  plain  [%s]\n",
               what, static_cast<int>(pattern.size()), pattern.data(),
               static_cast<int>(address.size()), address.data(), engine.c_str(), plain.c_str());
  __builtin_trap();
}

// Answers are compared as strings, so numbers and truth values are turned into text before they
// reach Same; equal answers return without output.
void Same(const char* what, std::string_view pattern, std::string_view address,
          const std::string& engine, const std::string& plain) {
  if (engine != plain) Differ(what, pattern, address, engine, plain);
}

std::string Bool(bool b) {
  return b ? "true" : "false";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  // The first byte caps the pattern's length, and substr clamps it to what is left: a first byte
  // of 10 with 4 bytes after it gives a 4-byte pattern and an empty address.
  const std::string_view pattern = rest.substr(0, bytes[0]);
  const std::string_view address = rest.substr(pattern.size());
  namespace plain = kovra::plain;

  // Both the pattern and the address go through each single-text routine, and s is passed as the
  // address so that the report shows the text that was tested.
  for (const std::string_view s : {pattern, address}) {
    Same("HostStart", pattern, s, std::to_string(kovra::HostStart(s)),
         std::to_string(plain::HostStart(s)));
    Same("CutPort", pattern, s, std::string(kovra::CutPort(s)), plain::CutPort(s));
    Same("HostOf", pattern, s, kovra::HostOf(s), plain::HostOf(s));
    Same("MainDomain", pattern, s, kovra::MainDomain(s), plain::MainDomain(s));
    Same("FirstLabel", pattern, s, std::string(kovra::FirstLabel(s)),
         std::string(plain::FirstLabel(s)));
    Same("IsBlankPageUrl", pattern, s, Bool(kovra::IsBlankPageUrl(s)),
         Bool(plain::IsBlankPageUrl(s)));
  }
  // The engine's SameMainDomain is checked against plain equality of the two MainDomain results.
  Same("SameMainDomain", pattern, address, Bool(kovra::SameMainDomain(pattern, address)),
       Bool(plain::MainDomain(pattern) == plain::MainDomain(address)));
  // The plain match is computed once and serves as the expected answer for both the function and
  // the matcher class.
  const bool match = plain::MatchUrlPattern(pattern, address);
  Same("MatchUrlPattern", pattern, address, Bool(kovra::MatchUrlPattern(pattern, address)),
       Bool(match));
  Same("TUrlPatternMatcher", pattern, address,
       Bool(kovra::TUrlPatternMatcher(address).Matches(pattern)), Bool(match));
  return 0;
}
