#include "windows/logic/HeaderEditorLogic.h"

#include <algorithm>
#include <cstddef>

#include "library/ScriptHeader.h"
#include "textlib/TextPrimitives.h"

namespace kovra {

bool IsVersionText(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
}

std::u16string HeaderLine(int32_t tag, std::u16string_view text) {
  std::u16string line(kHeaderLineLabels[static_cast<size_t>(tag)]);
  line += u" = ";
  if (tag == 0) line += u"v ";
  line += text;
  line += u" ;";
  return line;
}

namespace {

bool IsBlank(std::u16string_view line) {
  return std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u' ' || c == u'\t'; });
}

size_t LeadingSpaces(std::u16string_view line) {
  const size_t n = line.find_first_not_of(u' ');
  return n == std::u16string_view::npos ? line.size() : n;
}

// Every piece between line ends (CR LF, LF or CR), the last one too when it
// is empty.
std::vector<std::u16string_view> Pieces(std::u16string_view text) {
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    pieces.push_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The header values the window shows in their own case: each key found at
// its first occurrence in the blank-free, lower-cased header as the parser
// finds it, its value taken at the same place from the blank-free header.
struct TWrittenValues {
  std::u16string squeezed;
  std::u16string lowered;

  explicit TWrittenValues(std::u16string_view header)
      : squeezed(RemoveChars(header, {u' ', u'\t', u'\n', u'\r'})), lowered(LowerAscii(squeezed)) {}

  std::u16string_view Value(std::u16string_view key) const {
    std::u16string marker(key);
    marker += u'=';
    const std::u16string_view low = CopyBetween(lowered, 1, marker, u";");
    if (low.empty()) return {};
    return std::u16string_view(squeezed).substr(static_cast<size_t>(low.data() - lowered.data()),
                                                low.size());
  }
};

// A text with none of the three blocks (a new script's frame typed into)
// gives its lines between "[Script]" and "[/Script]" as the body, without
// the blank lines at both ends, so that the header editor does not drop them.
std::vector<std::u16string> BodyWithoutBlocks(std::u16string_view text) {
  const std::u16string squeezed = LowerAscii(RemoveChars(text, {u' ', u'\t', u'\n', u'\r'}));
  for (std::u16string_view marker : {u"[headermessage]", u"[definevariant]", u"[scriptcontent]"}) {
    if (squeezed.find(marker) != std::u16string::npos) return {};
  }
  const std::vector<std::u16string_view> lines = SplitTextLines(text);
  auto is = [](std::u16string_view line, std::u16string_view marker) {
    return LowerAscii(RemoveChars(line, {u' ', u'\t'})) == marker;
  };
  size_t first = 0;
  size_t last = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (is(lines[i], u"[script]")) {
      first = i + 1;
      break;
    }
  }
  for (size_t i = lines.size(); i > first; --i) {
    if (is(lines[i - 1], u"[/script]")) {
      last = i - 1;
      break;
    }
  }
  while (first < last && IsBlank(lines[first])) ++first;
  while (last > first && IsBlank(lines[last - 1])) --last;
  return std::vector<std::u16string>(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                     lines.begin() + static_cast<std::ptrdiff_t>(last));
}

}  // namespace

std::vector<std::u16string> UnframeBlock(std::u16string_view content) {
  std::vector<std::u16string_view> pieces = Pieces(content);
  // A block written on its marker's line has no framing.
  if (pieces.size() == 1) {
    if (content.empty()) return {};
    return {std::u16string(content)};
  }
  auto drop_front = [&pieces] {
    if (!pieces.empty() && IsBlank(pieces.front())) pieces.erase(pieces.begin());
  };
  auto drop_back = [&pieces] {
    if (!pieces.empty() && IsBlank(pieces.back())) pieces.pop_back();
  };
  drop_front();  // the rest of the opening marker's line
  drop_front();  // the empty line after it
  drop_back();   // the closing marker's indentation
  drop_back();   // the empty line before it
  size_t indent = 4;
  for (std::u16string_view piece : pieces) {
    if (!IsBlank(piece)) indent = std::min(indent, LeadingSpaces(piece));
  }
  std::vector<std::u16string> lines;
  lines.reserve(pieces.size());
  for (std::u16string_view piece : pieces) {
    lines.emplace_back(piece.substr(std::min(indent, LeadingSpaces(piece))));
  }
  return lines;
}

THeaderEditorValues HeaderEditorValues(std::u16string_view script_text) {
  const TScriptHeader h = ParseScriptText(script_text);
  THeaderEditorValues v;
  v.match_mode = static_cast<int32_t>(h.MatchMode);
  v.entry_point = static_cast<int32_t>(h.EntryPoint);
  v.need_result = h.NeedResult ? 1 : 0;
  v.result_to_new_page = h.ResultToNewPage ? 1 : 0;
  std::u16string_view header;
  if (FindHeaderBlock(script_text, header)) {
    const TWrittenValues written(header);
    if (std::u16string_view version = written.Value(u"parserversion"); !version.empty()) {
      v.version = version;
    } else if (std::u16string_view line = written.Value(u"parsersversion");
               line.starts_with(u'v') || line.starts_with(u'V')) {
      // The window's own version line: "v " and the version.
      v.version = line.substr(1);
    }
    if (std::u16string_view name = written.Value(u"name"); !name.empty()) v.name = name;
    if (std::u16string_view match = written.Value(u"matchurl"); !match.empty()) {
      v.match_url = match;
      v.match_url_given = true;
    }
  }
  v.define_variant = UnframeBlock(h.DefineVariant);
  v.script_content = UnframeBlock(h.ScriptContent);
  if (v.script_content.empty()) v.script_content = BodyWithoutBlocks(script_text);
  return v;
}

std::u16string ComposeFromHeaderLines(const std::array<std::u16string, kHeaderRows>& lines,
                                      std::u16string_view define_variant,
                                      std::u16string_view script_content) {
  TScriptHeader h;
  h.DefineVariant = define_variant;
  h.ScriptContent = script_content;
  const std::u16string composed = ComposeScriptText(h);
  // The builder's layout with its seven header lines (the fifth to the
  // eleventh line) replaced by the line displays.
  std::u16string out;
  size_t pos = 0;
  for (int32_t line = 0; pos <= composed.size(); ++line) {
    size_t end = composed.find(u"\r\n", pos);
    if (end == std::u16string::npos) end = composed.size();
    if (line >= 4 && line < 4 + kHeaderRows) {
      out += u"    ";
      out += lines[static_cast<size_t>(line - 4)];
    } else {
      out.append(composed, pos, end - pos);
    }
    if (end == composed.size()) break;
    out += u"\r\n";
    pos = end + 2;
  }
  return out;
}

}  // namespace kovra
