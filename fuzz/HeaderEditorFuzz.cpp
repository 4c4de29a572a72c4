// libFuzzer target: the header editor's reading of a script text. Any text
// loads without a fault, and memo lines composed into a script text come
// back unchanged when the text is loaded again (the round trip through the
// header editor). The input's lines (split at LF, CR removed) are the memo.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "windows/logic/HeaderEditorLogic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::u16string text =
      kovra::ToWide(std::string_view(reinterpret_cast<const char*>(bytes), size));
  (void)kovra::HeaderEditorValues(text);

  std::vector<std::u16string> lines;
  std::u16string memo;
  if (!text.empty()) {
    lines.emplace_back();
    for (char16_t c : text) {
      if (c == u'\n') {
        lines.emplace_back();
      } else if (c != u'\r') {
        lines.back() += c;
      }
    }
  }
  for (const std::u16string& line : lines) {
    memo += line;
    memo += u"\r\n";
  }
  std::u16string framed = u"\r\n\r\n";
  for (const std::u16string& line : lines) {
    framed += u"    ";
    framed += line;
    framed += u"\r\n";
  }
  framed += u"\r\n  ";
  if (kovra::UnframeBlock(framed) != lines) __builtin_trap();

  // Through the composer and the parser, as long as no line holds a block
  // marker of its own.
  if (text.find(u'[') != std::u16string::npos) return 0;
  const kovra::THeaderEditorValues defaults;
  const std::array<std::u16string, kovra::kHeaderRows> header = {
      kovra::HeaderLine(0, defaults.version),
      kovra::HeaderLine(1, defaults.name),
      kovra::HeaderLine(2, defaults.match_url),
      kovra::HeaderLine(3, u"xMatchLong"),
      kovra::HeaderLine(4, u"Auto"),
      kovra::HeaderLine(5, u"True"),
      kovra::HeaderLine(6, u"False")};
  const kovra::THeaderEditorValues back =
      kovra::HeaderEditorValues(kovra::ComposeFromHeaderLines(header, memo, memo));
  if (back.define_variant != lines || back.script_content != lines) __builtin_trap();
  return 0;
}
