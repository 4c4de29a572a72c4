/*
 * Parses a script section's header, declarations and body blocks into TScriptHeader, and writes a
 * header back out in a fixed layout. Markers are searched for in a lower-cased copy of the text,
 * with blanks allowed inside them, and the content between them is then cut from the original text
 * at the same positions. Header keys are read from a further copy with every blank removed. Each
 * block search starts behind the previous block found, so the blocks must appear in order: a
 * declarations block that stands after the body block hides that body block.
 */
#include "library/ScriptHeader.h"

#include <array>
#include <vector>

#include "textlib/TextPrimitives.h"

namespace kovra {
namespace {

using WView = std::u16string_view;

const TTextList& MarkerBlanks() {
  static const TTextList list{u" ", u"\t", u"\n", u"\r"};
  return list;
}

// Finds a block between two markers from `from` (blanks may stand inside
// the markers); on success moves `from` behind the closing marker.
bool FindBlock(WView text, WView lowered, WView open, WView close, int32_t& from, WView& content) {
  // An end of 0 means no match. Positions count from 1, so the content runs from the character
  // after the opening marker to the one before the closing marker. The positions found in
  // `lowered` are used on `text`, so the two must line up character for character.
  const TMatchSpan a = FindTextSkipping(lowered, from, open, MarkerBlanks());
  if (a.end == 0) return false;
  // The closing marker is searched for only after the opening one.
  const TMatchSpan b = FindTextSkipping(lowered, a.end + 1, close, MarkerBlanks());
  if (b.end == 0) return false;
  content = CopyRange(text, a.end + 1, b.start - 1);
  // When no block is found, `from` stays where it was, so the next block is searched for from the
  // same place.
  from = b.end + 1;
  return true;
}

// The blocks' content as the builder frames it loses its first two spaces.
WView DropTwoSpaces(WView content) {
  // Only content that starts with two spaces loses them; any other content is kept whole.
  return content.starts_with(u"  ") ? content.substr(2) : content;
}

constexpr WView kCrLf = u"\r\n";

// The header's text with every space, tab, CR and LF removed and A-Z
// lowered, in one pass: every script's header is read at the first lookup.
std::u16string BlanksRemovedLowered(WView text) {
  // The output is sized to the input once and cut down at the end; n never passes the read
  // position, so writing in place is safe. For example, "Name = My Page ;" becomes "name=mypage;".
  std::u16string out;
  out.resize(text.size());
  size_t n = 0;
  for (const char16_t c : text) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
    out[n++] = LowerAsciiChar(c);
  }
  out.resize(n);
  return out;
}

}  // namespace

std::vector<std::u16string_view> MatchPatterns(std::u16string_view match_url) {
  static constexpr WView kPlus[] = {u"+"};
  std::vector<WView> patterns;
  TSplitResult split;
  // The list is split at each + outside single quotes. If SplitText fails, no patterns are
  // returned. The views point into match_url, so it must outlive the result.
  if (SplitText(match_url, kPlus, nullptr, u"'", u"'", u"''", split)) {
    for (WView part : split.parts) patterns.push_back(StripQuotes(part));
  }
  return patterns;
}

std::u16string_view MatchModeWord(TMatchMode mode) {
  switch (mode) {
    case TMatchMode::ExactMatch:
      return u"ExactMatch";
    case TMatchMode::xMatchShort:
      return u"xMatchShort";
    // Every other value, xMatchLong included, gives the long word.
    default:
      return u"xMatchLong";
  }
}

std::u16string_view EntryPointWord(TEntryPoint point) {
  // Every value but Auto gives "NowDocunent", the same spelling that Parse checks for in lower
  // case.
  return point == TEntryPoint::Auto ? u"Auto" : u"NowDocunent";
}

bool FindHeaderBlock(std::u16string_view text, std::u16string_view& content) {
  const std::u16string low = LowerAscii(text);
  int32_t from = 1;
  return FindBlock(text, low, u"[headermessage]", u"[/headermessage]", from, content);
}

namespace {

TScriptHeader Parse(std::u16string_view text, bool with_blocks) {
  TScriptHeader h;
  const std::u16string low = LowerAscii(text);
  // Empty text gives a header of defaults only.
  if (low.empty()) return h;
  int32_t from = 1;
  WView content;
  if (FindBlock(text, low, u"[headermessage]", u"[/headermessage]", from, content)) {
    const std::u16string n = BlanksRemovedLowered(content);
    // Each key is found at its first occurrence anywhere in the header, up
    // to the next ";".
    // `marker` is the key with its "=".
    auto value = [&](WView marker) { return CopyBetween(n, 1, marker, u";"); };
    // An empty value keeps the default, here and for the keys below.
    if (auto v = value(u"parserversion="); !v.empty()) h.ParserVersion = v;
    if (auto v = value(u"name="); !v.empty()) h.Name = v;
    if (auto v = value(u"matchurl="); !v.empty()) h.MatchUrl = v;
    // An unknown mode word leaves the default, xMatchLong.
    if (auto v = value(u"matchmode="); !v.empty()) {
      if (v == u"exactmatch") h.MatchMode = TMatchMode::ExactMatch;
      if (v == u"xmatchlong") h.MatchMode = TMatchMode::xMatchLong;
      if (v == u"xmatchshort") h.MatchMode = TMatchMode::xMatchShort;
    }
    if (auto v = value(u"entrypoint="); !v.empty()) {
      // Any value but "auto" selects NowDocunent.
      h.EntryPoint = v == u"auto" ? TEntryPoint::Auto : TEntryPoint::NowDocunent;
    }
    // Anything but "true" or "false", such as "yes", leaves the default.
    if (auto v = value(u"needresult="); v == u"true" || v == u"false") h.NeedResult = v == u"true";
    if (auto v = value(u"resulttonewpage="); v == u"true" || v == u"false") {
      h.ResultToNewPage = v == u"true";
    }
  }
  // ParseScriptHeader stops here; `from` already points behind the header, so the blocks below are
  // searched for only after it.
  if (!with_blocks) return h;
  if (FindBlock(text, low, u"[definevariant]", u"[/definevariant]", from, content)) {
    h.DefineVariant = DropTwoSpaces(content);
  }
  if (FindBlock(text, low, u"[scriptcontent]", u"[/scriptcontent]", from, content)) {
    h.ScriptContent = DropTwoSpaces(content);
  }
  return h;
}

}  // namespace

TScriptHeader ParseScriptText(std::u16string_view text) {
  return Parse(text, true);
}

TScriptHeader ParseScriptHeader(std::u16string_view text) {
  return Parse(text, false);
}

std::u16string ComposeScriptText(const TScriptHeader& h) {
  std::u16string out;
  // For example, header_line(u"Name", u"abc") writes "    Name = abc ;" followed by CR LF, and
  // `indented` puts four spaces before each line of its text.
  auto line = [&out](WView text = {}) {
    out += text;
    out += kCrLf;
  };
  auto header_line = [&](WView label, WView value1, WView value2 = {}) {
    out += u"    ";
    out += label;
    out += u" = ";
    out += value1;
    out += value2;
    out += u" ;";
    out += kCrLf;
  };
  auto indented = [&](WView text) {
    for (WView l : SplitTextLines(text)) {
      out += u"    ";
      line(l);
    }
  };
  line(u"[Script]");
  line();
  line(u"  [Header Message]");
  line();
  header_line(u"Parsers Version", u"v ", h.ParserVersion);
  header_line(u"Name", h.Name);
  header_line(u"Match Url", h.MatchUrl);
  header_line(u"Match Mode", MatchModeWord(h.MatchMode));
  header_line(u"Entry Point", EntryPointWord(h.EntryPoint));
  header_line(u"Need Result", h.NeedResult ? u"True" : u"False");
  header_line(u"Result to New Page", h.ResultToNewPage ? u"True" : u"False");
  line();
  line(u"  [/Header Message]");
  line();
  line();
  line();
  line(u"  [Define Variant]");
  line();
  indented(h.DefineVariant);
  line();
  line(u"  [/Define Variant]");
  line();
  line();
  line();
  line(u"  [Script Content]");
  line();
  indented(h.ScriptContent);
  line();
  line(u"  [/Script Content]");
  line();
  out += u"[/Script]";
  return out;
}

}  // namespace kovra
