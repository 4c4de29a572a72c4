/*
 * Converts between a manager window's content and its library entry, and computes the window's
 * smaller decisions: defaults for a new script, how a list entry splits for the entry bar, where
 * the bar goes, the splitter limits, the header editor's match text, the caption and the save
 * messages. TextLines and LinesText form a pair, and LibraryFields stores the script through
 * LinesText.
 */
#include "windows/logic/ScriptManagerLogic.h"

#include <algorithm>
#include <initializer_list>

#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"
#include "textlib/TextPrimitives.h"
#include "textlib/UrlRoutines.h"

namespace kovra {

std::vector<std::u16string> TextLines(std::u16string_view text) {
  const std::vector<std::u16string_view> views = SplitTextLines(text);
  // The views point into `text`, so each one is copied into an owned string before it is returned.
  return std::vector<std::u16string>(views.begin(), views.end());
}

std::u16string LinesText(const std::vector<std::u16string>& lines) {
  std::u16string out;
  for (const std::u16string& line : lines) {
    out += line;
    // Every line gets CR LF, the last one included: {"a"} gives "a\r\n", and an empty list gives
    // an empty text.
    out += u"\r\n";
  }
  return out;
}

std::u16string DefaultScriptName(std::string_view url) {
  const std::string domain = MainDomain(url);
  return ToWide(FirstLabel(domain));
}

TManagerContent NewScriptContent(std::string_view url, std::string_view filter_url) {
  TManagerContent c;
  c.name = DefaultScriptName(url);
  c.url_match.items.push_back(FormatEntry(17, u"[Match it]", ToWide(url)));
  c.url_match.selected = 0;
  // Five lines: the two frame tags with three empty lines between them for the script body.
  c.script_lines = {u"[Script]", u"", u"", u"", u"[/Script]"};
  c.navigate.items.push_back(FormatEntry(11, u"[Filter]", ToWide(filter_url)));
  c.navigate.selected = 0;
  return c;
}

TScripts LibraryFields(const TManagerContent& content) {
  TScripts e;
  e.Name = ToNarrow(content.name);
  // The entries keep the window's list order here; ContentFromLibraryEntry reverses them when it
  // reads them back.
  for (const std::u16string& item : content.url_match.items) e.UrlMatch.push_back(ToNarrow(item));
  for (const std::u16string& item : content.navigate.items)
    e.Navigate2Set.push_back(ToNarrow(item));
  e.Script = ToNarrow(LinesText(content.script_lines));
  return e;
}

std::vector<std::u16string> BarKindItems(int32_t list_tag) {
  // Any tag other than 0 gets the navigation kinds.
  if (list_tag == 0) return {u"[Match it]", u"[Exact match]"};
  return {u"[ExUrl]", u"[Allow]", u"[Filter]"};
}

TBarEntry SplitEntryForBar(std::u16string_view entry) {
  TBarEntry out;
  const std::u16string_view text = TrimLeftSpaces(entry);
  const size_t bracket = text.find(u']');
  // "[a]  b" gives kind "[a]" and value "b"; "a]" or "[a" leaves has_kind false with both strings
  // empty.
  if (!text.starts_with(u'[') || bracket == std::u16string_view::npos) return out;
  out.has_kind = true;
  out.kind = text.substr(0, bracket + 1);
  out.value = TrimLeftSpaces(text.substr(bracket + 1));
  return out;
}

int32_t FindKindItem(const std::vector<std::u16string>& items, std::u16string_view kind) {
  const std::u16string wanted = LowerAscii(kind);
  for (size_t i = 0; i < items.size(); ++i) {
    // The item is also lowered on every pass, so "[filter]" finds "[Filter]" at index 2.
    if (LowerAscii(items[i]) == wanted) return static_cast<int32_t>(i);
  }
  return -1;
}

TBarPlace PlaceBar(int32_t pointer_x, int32_t pointer_y, int32_t bar_width, int32_t screen_width) {
  // Pointer (900, 300), bar 200 wide, screen 1000: the top is 310 and the left becomes 800.
  TBarPlace place{pointer_x, pointer_y + 10};
  if (place.left + bar_width > screen_width) place.left = screen_width - bar_width;
  return place;
}

namespace {

// Sets heights[index] to `value` and takes the difference from the donors,
// in order: first what they have above 55 pixels, then, in a window too
// small for that, down to nothing.
void Grow(TGroupHeights& heights, size_t index, int32_t value,
          std::initializer_list<size_t> donors) {
  // Each caller makes `value` larger than the current height, so `need` starts out positive.
  int32_t need = value - heights[index];
  heights[index] = value;
  for (int32_t floor : {55, 0}) {
    for (size_t d : donors) {
      // The upper bound is kept at 0 or more so that the clamp's range is valid when a donor is
      // already below the floor.
      const int32_t give = std::clamp(need, 0, std::max(heights[d] - floor, 0));
      heights[d] -= give;
      need -= give;
    }
  }
}

}  // namespace

TGroupHeights AfterSplitter2Moved(TGroupHeights h) {
  // {40, 60, 300}: the navigation group gives its 5 above 55, the script area gives 10, which
  // makes {55, 55, 290}.
  if (h[0] < 50) Grow(h, 0, 55, {1, 2});
  return h;
}

TGroupHeights AfterSplitter1Moved(TGroupHeights h) {
  if (h[1] < 50) Grow(h, 1, 55, {2, 0});
  // This test sees the result of the first one: {100, 30, 110} becomes {100, 55, 85} and then {85,
  // 55, 100}.
  if (h[2] < 100) Grow(h, 2, 100, {1, 0});
  return h;
}

std::u16string HeaderEditorMatchUrl(const TEntryList& url_match) {
  if (url_match.items.empty()) return {};
  const bool has_selection =
      url_match.selected >= 0 && static_cast<size_t>(url_match.selected) < url_match.items.size();
  const std::u16string& entry = has_selection
                                    ? url_match.items[static_cast<size_t>(url_match.selected)]
                                    : url_match.items.back();
  const size_t bracket = entry.find(u']');
  // An entry without "]" gives just the two quotes.
  const std::u16string_view value =
      bracket == std::u16string::npos
          ? std::u16string_view()
          : TrimLeftSpaces(std::u16string_view(entry).substr(bracket + 1));
  std::u16string out = u"'";
  out += value;
  out += u'\'';
  return out;
}

std::u16string ManagerCaption(std::u16string_view name) {
  if (TrimSpaces(name).empty()) return std::u16string(kManagerTitle);
  std::u16string caption(name);
  caption += u" - ";
  caption += kManagerTitle;
  return caption;
}

std::u16string SaveFailureText(std::u16string_view name, std::string_view reason) {
  std::u16string text = u"脚本没有保存：";
  const std::string narrow = ToNarrow(name);
  // An empty result from CheckScriptFileName is taken to mean the name is acceptable, so the
  // message blames writing the file.
  if (CheckScriptFileName(narrow).empty()) {
    text += u"无法写入脚本文件 Scripts/";
    text += name;
    text += u".ks。\n原因：";
    text += ToWide(reason);
    return text;
  }
  auto quoted = [&] {
    std::u16string q = u"脚本名称“";
    q += name;
    q += u"”";
    return q;
  };
  // The reasons are tested in this order; a name of only spaces counts as empty, and anything else
  // the check rejected is reported as control characters.
  if (narrow.find_first_not_of(' ') == std::string::npos) {
    text += u"脚本名称为空。请先在 [ Name ] 中填写脚本名称。";
  } else if (narrow == "." || narrow == "..") {
    text += quoted() + u"不能用作文件名。";
  } else if (narrow.find_first_of("/\\") != std::string::npos) {
    text += quoted() + u"含有路径分隔符（/ 或 \\），不能用作文件名。";
  } else {
    text += u"脚本名称含有控制字符（如 Tab），不能用作文件名。";
  }
  return text;
}

std::u16string SaveSuccessText(std::u16string_view name, std::u16string_view time) {
  std::u16string text = u"已保存：Scripts/";
  text += name;
  text += u".ks（";
  text += time;
  text += u"）";
  return text;
}

}  // namespace kovra
