/*
 * Turns RTF bytes into the content of a QTextDocument in one pass: braces open and close groups,
 * backslashes start control words, escaped symbols or hex bytes, and all other bytes are text.
 * Each '{' pushes a copy of the current TState and each '}' pops it, so destination, character and
 * paragraph properties set in a group end with it. Text bytes collect in pending_ until a control
 * word or group boundary, then are decoded with the code page of the font in force or of \ansicpg.
 * Decoded characters collect in run_ and go into the document with the current character format
 * before anything changes that format. Paragraph ends set the block format and bullets, and the
 * next block opens only when text follows.
 */
#include "RtfReader.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/CodePage.h"

namespace kovra {
namespace {

// Groups nested deeper than this share the state of the deepest one.
constexpr size_t kMaxDepth = 200;
// Bounds for control word parameters that size or repeat something.
constexpr int kMaxParam = 1000000000;
constexpr int kMaxUnicodeSkip = 16;
// Upper bound for \fs: 3276 half-points is 1638 points.
constexpr int kMaxHalfPoints = 3276;
constexpr int kMaxIndentTwips = 31680;  // 22 inches
// A longer word keeps only its first 33 letters; no table entry is that long, so such a word reads
// as unknown unless it begins with "ul".
constexpr size_t kMaxWordLength = 32;
// Bulleted paragraphs in one list before the next list begins.
constexpr int kMaxListItems = 64;

// Where the text and words of the current group go; kept per group in TState.
enum class TDest : uint8_t {
  kBody,        // text of the document
  kSkip,        // nothing in here is read
  kFontTable,   // font entries
  kColorTable,  // colour entries
  kMarker,      // the label of a list paragraph (\pntext, \listtext)
  kPn,          // old-style paragraph numbering settings
  kAnsiAlt,     // the 8-bit twin of a \ud group: skipped
};

enum class TAlign : uint8_t { kLeft, kCenter, kRight, kJustify };

// Defaults apply at the start and after \plain: 24 half-points is 12 pt.
struct TCharProps {
  int font = -1;  // -1: the default font (\deff)
  int half_points = 24;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int color = 0;  // colour table index; 0 is the automatic colour
  int highlight = 0;
};

struct TParaProps {
  TAlign align = TAlign::kLeft;
  int left = 0;  // twips
  int right = 0;
  int first = 0;
  bool bullet = false;
};

struct TState {
  TDest dest = TDest::kBody;
  TDest unicode_dest = TDest::kBody;  // where a \ud group inside \upr reads to
  TCharProps chr;
  TParaProps para;
  int uc = 1;
  int pn_kind = 0;  // 1 bullet, 2 numbered
};

// charset -1 means no \fcharset was given, so the document's code page is used.
struct TFont {
  QString name;
  int charset = -1;
};

// An entry with no \red, \green or \blue is not valid, and text using it keeps the default colour.
struct TColorEntry {
  bool valid = false;
  QColor color;
};

// Assumes lo <= hi.
int Clamp(int v, int lo, int hi) {
  return std::min(std::max(v, lo), hi);
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Returns -1 for anything that is not a hex digit, which makes the \' escape yield no byte.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Windows character set number of a font to its code page; 0 for "the
// document's code page".
int CharsetCodePage(int charset) {
  // Unlisted character sets, including -1 for "none given", return 0, so CurrentCodePage falls
  // back on \ansicpg.
  switch (charset) {
    case 2:
      return 1252;  // symbol fonts: the bytes are glyph numbers
    case 77:
      return 10000;
    case 128:
      return 932;
    case 129:
      return 949;
    case 130:
      return 1361;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    case 254:
      return 437;
    case 255:
      return 850;
    default:
      return 0;
  }
}

// What a control word does. Destination words decide where the rest of
// their group goes; the others act in the destinations ActsIn allows.
enum class TWordKind : uint8_t {
  kUnknown,  // ignored (its group's text is kept)
  // Destinations.
  kFontTable,
  kColorTable,
  kListLabel,    // \pntext, \listtext
  kNumbering,    // \pn
  kUnicodePair,  // \upr: an 8-bit group, then its \ud twin
  kUnicodeTwin,  // \ud
  kSkipped,      // destinations whose content never belongs to the body text
  // Text.
  kUnicode,      // \uN
  kUnicodeSkip,  // \ucN
  kChar,         // value: the character
  kParagraphEnd,
  kCell,
  // Document settings.
  kAnsiCodePage,
  kDefaultFont,
  // Font and colour tables and old-style numbering.
  kFontCharset,
  kColorPart,     // value: 0 red, 1 green, 2 blue
  kNumberBullet,  // \pnlvlblt
  kNumberOther,   // body text level or numbered styles
  // Paragraph properties.
  kParagraphDefault,
  kAlign,  // value: TAlign
  kLeftIndent,
  kRightIndent,
  kFirstIndent,
  kListOverride,
  // Character properties.
  kPlain,
  kFont,  // \f: a font table entry's number, or the font of the text
  kFontSize,
  kBold,
  kItalic,
  kStrike,
  kUnderline,
  kUnderlineNone,
  kColor,
  kHighlight,
};

// value matters only for kChar, kColorPart and kAlign.
struct TControlWord {
  std::string_view word;
  TWordKind kind;
  char16_t value;
};

constexpr TControlWord kControlWords[] = {
    {"fonttbl", TWordKind::kFontTable, 0},
    {"colortbl", TWordKind::kColorTable, 0},
    {"pntext", TWordKind::kListLabel, 0},
    {"listtext", TWordKind::kListLabel, 0},
    {"pn", TWordKind::kNumbering, 0},
    {"upr", TWordKind::kUnicodePair, 0},
    {"ud", TWordKind::kUnicodeTwin, 0},
    {"stylesheet", TWordKind::kSkipped, 0},
    {"info", TWordKind::kSkipped, 0},
    {"pict", TWordKind::kSkipped, 0},
    {"header", TWordKind::kSkipped, 0},
    {"headerl", TWordKind::kSkipped, 0},
    {"headerr", TWordKind::kSkipped, 0},
    {"headerf", TWordKind::kSkipped, 0},
    {"footer", TWordKind::kSkipped, 0},
    {"footerl", TWordKind::kSkipped, 0},
    {"footerr", TWordKind::kSkipped, 0},
    {"footerf", TWordKind::kSkipped, 0},
    {"xe", TWordKind::kSkipped, 0},
    {"tc", TWordKind::kSkipped, 0},
    {"txe", TWordKind::kSkipped, 0},
    {"rxe", TWordKind::kSkipped, 0},
    {"fldinst", TWordKind::kSkipped, 0},
    {"nonshppict", TWordKind::kSkipped, 0},
    {"listtable", TWordKind::kSkipped, 0},
    {"listoverridetable", TWordKind::kSkipped, 0},
    {"themedata", TWordKind::kSkipped, 0},
    {"colorschememapping", TWordKind::kSkipped, 0},
    {"datastore", TWordKind::kSkipped, 0},
    {"latentstyles", TWordKind::kSkipped, 0},
    {"generator", TWordKind::kSkipped, 0},
    {"rsidtbl", TWordKind::kSkipped, 0},
    {"xmlnstbl", TWordKind::kSkipped, 0},
    {"mmathPr", TWordKind::kSkipped, 0},
    {"revtbl", TWordKind::kSkipped, 0},
    {"filetbl", TWordKind::kSkipped, 0},
    {"pgdsctbl", TWordKind::kSkipped, 0},
    {"docvar", TWordKind::kSkipped, 0},
    {"userprops", TWordKind::kSkipped, 0},
    {"objdata", TWordKind::kSkipped, 0},
    {"bkmkstart", TWordKind::kSkipped, 0},
    {"bkmkend", TWordKind::kSkipped, 0},
    {"template", TWordKind::kSkipped, 0},
    {"pnseclvl", TWordKind::kSkipped, 0},
    {"shpinst", TWordKind::kSkipped, 0},
    {"shppict", TWordKind::kSkipped, 0},
    {"fchars", TWordKind::kSkipped, 0},
    {"lchars", TWordKind::kSkipped, 0},
    {"atnid", TWordKind::kSkipped, 0},
    {"atnauthor", TWordKind::kSkipped, 0},
    {"annotation", TWordKind::kSkipped, 0},
    {"passwordhash", TWordKind::kSkipped, 0},
    {"u", TWordKind::kUnicode, 0},
    {"uc", TWordKind::kUnicodeSkip, 0},
    {"par", TWordKind::kParagraphEnd, 0},
    {"row", TWordKind::kParagraphEnd, 0},
    {"nestrow", TWordKind::kParagraphEnd, 0},
    {"page", TWordKind::kParagraphEnd, 0},
    {"sect", TWordKind::kParagraphEnd, 0},
    {"cell", TWordKind::kCell, 0},
    {"nestcell", TWordKind::kCell, 0},
    {"line", TWordKind::kChar, 0x2028},
    {"tab", TWordKind::kChar, u'\t'},
    {"emdash", TWordKind::kChar, 0x2014},
    {"endash", TWordKind::kChar, 0x2013},
    {"bullet", TWordKind::kChar, 0x2022},
    {"lquote", TWordKind::kChar, 0x2018},
    {"rquote", TWordKind::kChar, 0x2019},
    {"ldblquote", TWordKind::kChar, 0x201C},
    {"rdblquote", TWordKind::kChar, 0x201D},
    {"emspace", TWordKind::kChar, 0x2003},
    {"enspace", TWordKind::kChar, 0x2002},
    {"qmspace", TWordKind::kChar, 0x2005},
    {"zwj", TWordKind::kChar, 0x200D},
    {"zwnj", TWordKind::kChar, 0x200C},
    {"ansicpg", TWordKind::kAnsiCodePage, 0},
    {"deff", TWordKind::kDefaultFont, 0},
    {"fcharset", TWordKind::kFontCharset, 0},
    {"red", TWordKind::kColorPart, 0},
    {"green", TWordKind::kColorPart, 1},
    {"blue", TWordKind::kColorPart, 2},
    {"pnlvlblt", TWordKind::kNumberBullet, 0},
    {"pnlvlbody", TWordKind::kNumberOther, 0},
    {"pndec", TWordKind::kNumberOther, 0},
    {"pnucltr", TWordKind::kNumberOther, 0},
    {"pnlcltr", TWordKind::kNumberOther, 0},
    {"pnucrm", TWordKind::kNumberOther, 0},
    {"pnlcrm", TWordKind::kNumberOther, 0},
    {"pard", TWordKind::kParagraphDefault, 0},
    {"ql", TWordKind::kAlign, static_cast<char16_t>(TAlign::kLeft)},
    {"qc", TWordKind::kAlign, static_cast<char16_t>(TAlign::kCenter)},
    {"qr", TWordKind::kAlign, static_cast<char16_t>(TAlign::kRight)},
    {"qj", TWordKind::kAlign, static_cast<char16_t>(TAlign::kJustify)},
    {"li", TWordKind::kLeftIndent, 0},
    {"ri", TWordKind::kRightIndent, 0},
    {"fi", TWordKind::kFirstIndent, 0},
    {"ls", TWordKind::kListOverride, 0},
    {"plain", TWordKind::kPlain, 0},
    {"f", TWordKind::kFont, 0},
    {"fs", TWordKind::kFontSize, 0},
    {"b", TWordKind::kBold, 0},
    {"i", TWordKind::kItalic, 0},
    {"strike", TWordKind::kStrike, 0},
    {"striked", TWordKind::kStrike, 0},
    {"ulnone", TWordKind::kUnderlineNone, 0},
    {"ulc", TWordKind::kUnknown, 0},  // the underline's colour
    {"cf", TWordKind::kColor, 0},
    {"highlight", TWordKind::kHighlight, 0},
    {"cb", TWordKind::kHighlight, 0},
    {"chcbpat", TWordKind::kHighlight, 0},
};

// The map is built once on first use; its keys view the string literals of kControlWords, so they
// stay valid. Exact matches come first, so "ulnone" and "ulc" never reach the "ul" prefix rule.
// For a prefix match or an unknown word, word views the caller's string.
TControlWord LookUpWord(std::string_view word) {
  static const std::unordered_map<std::string_view, TControlWord> table = [] {
    std::unordered_map<std::string_view, TControlWord> map;
    for (const TControlWord& entry : kControlWords) map.emplace(entry.word, entry);
    return map;
  }();
  if (const auto it = table.find(word); it != table.end()) return it->second;
  // \ul and all its styles (\uld, \uldb, \ulwave, ...).
  if (word.starts_with("ul")) return {word, TWordKind::kUnderline, 0};
  return {word, TWordKind::kUnknown, 0};
}

// Depends on the enum order: only kFontTable through kUnicodeTwin count. kSkipped lies outside
// that range and is handled in Word's first branch, which turns the group into kSkip.
bool IsDestination(TWordKind kind) {
  return kind >= TWordKind::kFontTable && kind <= TWordKind::kUnicodeTwin;
}

// Whether a word that is no destination acts inside the destination: the
// tables and the numbering settings read only their own words.
bool ActsIn(TWordKind kind, TDest dest) {
  if (kind == TWordKind::kUnicode || kind == TWordKind::kUnicodeSkip) return true;
  switch (dest) {
    case TDest::kFontTable:
      return kind == TWordKind::kFont || kind == TWordKind::kFontCharset;
    case TDest::kColorTable:
      return kind == TWordKind::kColorPart;
    case TDest::kPn:
      return kind == TWordKind::kNumberBullet || kind == TWordKind::kNumberOther;
    // Body text and list labels take all words except the table and numbering ones. kSkip and
    // kAnsiAlt never get here, because Word returns before calling this.
    default:
      return kind != TWordKind::kFontCharset && kind != TWordKind::kColorPart &&
             kind != TWordKind::kNumberBullet && kind != TWordKind::kNumberOther;
  }
}

// NUL and line ends in the source are not text (a NUL in the document would
// be lost on the next save); the characters Qt reads as frame marks would
// break the block structure.
bool IsNoText(char16_t u) {
  return u == 0 || u == u'\r' || u == u'\n' || u == 0xFDD0 || u == 0xFDD1;
}

// A paragraph mark inside text is a line break within the paragraph.
QChar TextUnit(QChar c) {
  // Qt treats U+2029 as a block separator. Mapping it keeps block creation under EndParagraph, so
  // FinishBlock formats every block.
  return c.unicode() == 0x2029 ? QChar(0x2028) : c;
}

bool HasLetterOrDigit(const QString& s) {
  for (QChar c : s) {
    if (c.isLetterOrNumber()) return true;
  }
  return false;
}

// Meant for a single Read. The stack starts with one base state, so it holds one entry outside
// "{\rtf" and two inside the document's own group.
class TRtfReader {
 public:
  TRtfReader(QByteArrayView in, QTextDocument* doc) : in_(in), cursor_(doc) {
    stack_.emplace_back();
  }

  // Everything is inserted within one edit block of the cursor.
  void Read() {
    cursor_.beginEditBlock();
    while (pos_ < in_.size() && !done_) {
      const char c = in_[pos_];
      switch (c) {
        case '{':
          ++pos_;
          // Pending bytes and run text are flushed before the stack changes, so they take the
          // format of the group they were written in.
          FlushBytes();
          FlushRun();
          OpenGroup();
          break;
        case '}':
          ++pos_;
          FlushBytes();
          FlushRun();
          CloseGroup();
          break;
        case '\\':
          ReadControl();
          break;
        // Raw line ends are layout only; an escaped line end ("\" + CR/LF) ends a paragraph in
        // Symbol.
        case '\r':
        case '\n':
          ++pos_;
          break;
        default:
          ++pos_;
          TextByte(c);
          break;
      }
    }
    FlushBytes();
    FlushRun();
    // A list label after the last \par still opens its paragraph.
    if (block_pending_ && !marker_.isEmpty()) StartBlock();
    if (!block_pending_) FinishBlock();
    cursor_.endEditBlock();
  }

 private:
  TState& Top() { return stack_.back(); }

  void OpenGroup() {
    skip_ = 0;
    ignorable_ = false;
    if (stack_.size() >= kMaxDepth) {
      ++overflow_;
      return;
    }
    stack_.push_back(stack_.back());
  }

  // Overflow groups close first, matching the order they were opened in.
  void CloseGroup() {
    skip_ = 0;
    ignorable_ = false;
    if (overflow_ > 0) {
      --overflow_;
      return;
    }
    if (stack_.size() <= 1) return;  // a stray '}' before the document
    // Once the document's group closes, reading stops and any bytes after it are ignored.
    if (stack_.size() == 2) {        // the document's own group ends it
      done_ = true;
      return;
    }
    const TState closed = stack_.back();
    stack_.pop_back();
    // A last font entry without a closing ';' is still kept.
    if (closed.dest == TDest::kFontTable) CommitFont();
    // The bullet-or-number choice reaches the paragraph only when the group leaving the \pn
    // destination closes, and only if a kind was seen.
    if (closed.dest == TDest::kPn && Top().dest != TDest::kPn && closed.pn_kind != 0) {
      Top().para.bullet = closed.pn_kind == 1;
    }
  }

  // Reads one escape starting at the backslash.
  void ReadControl() {
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (IsLetter(c)) {
      std::string word;
      while (pos_ < in_.size() && IsLetter(in_[pos_])) {
        if (word.size() <= kMaxWordLength) word.push_back(in_[pos_]);
        ++pos_;
      }
      bool has_param = false;
      bool negative = false;
      // The parameter is kept in 64 bits and capped at kMaxParam after every digit, so it cannot
      // overflow: "\fs99999999999" reads as 1000000000.
      int64_t param = 0;
      // A '-' counts as a sign only before a digit; in "\li-x" the '-' is left to be read as text.
      if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
          IsDigit(in_[pos_ + 1])) {
        negative = true;
        ++pos_;
      }
      while (pos_ < in_.size() && IsDigit(in_[pos_])) {
        has_param = true;
        param = std::min<int64_t>(param * 10 + (in_[pos_] - '0'), kMaxParam);
        ++pos_;
      }
      // One space after a word is its delimiter and is consumed; further spaces are text.
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      const int n = static_cast<int>(negative ? -param : param);
      if (word == "bin") {
        // Binary data: its bytes are not RTF and are passed over.
        const int64_t count = std::min<int64_t>(std::max(n, 0), in_.size() - pos_);
        pos_ += count;
        return;
      }
      FlushBytes();
      Word(word, has_param, n);
      return;
    }
    ++pos_;
    // The hex byte joins the other text bytes, so bytes escaped one by one still decode together.
    // An incomplete escape gives no byte, and its characters are read as text.
    if (c == '\'') {
      int value = -1;
      if (pos_ + 1 < in_.size() && HexValue(in_[pos_]) >= 0 && HexValue(in_[pos_ + 1]) >= 0) {
        value = HexValue(in_[pos_]) * 16 + HexValue(in_[pos_ + 1]);
        pos_ += 2;
      }
      ignorable_ = false;
      if (value >= 0) TextByte(static_cast<char>(value));
      return;
    }
    FlushBytes();
    Symbol(c);
  }

  // One byte of text: kept for decoding with the code page in force.
  void TextByte(char c) {
    ignorable_ = false;
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (c == '\0') return;
    pending_.push_back(c);
  }

  // Decoding waits for a word or group boundary so a character that spans several bytes decodes
  // whole. ReadControl flushes before each word, so the code page in force here is the one the
  // bytes were written in. With no code page available, each byte becomes the character of the
  // same number.
  void FlushBytes() {
    if (pending_.empty()) return;
    const int cp = CurrentCodePage();
    std::u16string wide;
    if (const TCodePage* page = CodePageFor(cp)) {
      wide = page->Decode(pending_);
    } else {
      for (char b : pending_) wide.push_back(static_cast<unsigned char>(b));
    }
    pending_.clear();
    AppendText(QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())));
  }

  void AppendChar(char16_t c) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    AppendText(QString(QChar(c)));
  }

  // In the body, the first character after a paragraph end opens the next block, and a pending
  // \cell puts a tab before the next character, so cells come out tab-separated. A list label also
  // records the format of its text. In the tables only ';' ends an entry; colour table text other
  // than ';' is ignored.
  void AppendText(const QString& text) {
    switch (Top().dest) {
      case TDest::kBody:
        for (QChar c : text) {
          if (IsNoText(c.unicode())) continue;
          if (block_pending_) StartBlock();
          if (cell_pending_) {
            run_.push_back(QChar(u'\t'));
            cell_pending_ = false;
          }
          run_.push_back(TextUnit(c));
        }
        break;
      case TDest::kMarker:
        // A numbered list's label becomes text of the document as well.
        for (QChar c : text) {
          if (!IsNoText(c.unicode())) marker_.push_back(TextUnit(c));
        }
        marker_format_ = CurrentFormat();
        break;
      case TDest::kFontTable:
        for (QChar c : text) {
          if (c == u';') {
            CommitFont();
          } else {
            font_name_.push_back(c);
          }
        }
        break;
      case TDest::kColorTable:
        for (QChar c : text) {
          if (c == u';') {
            // Entries are numbered by their order, so the entry before the first ';' is index 0,
            // the one \cf0 leaves uncoloured.
            colors_.push_back(color_set_ ? TColorEntry{true, QColor(red_, green_, blue_)}
                                         : TColorEntry{});
            red_ = green_ = blue_ = 0;
            color_set_ = false;
          }
        }
        break;
      default:
        break;
    }
  }

  // Runs at ';', at the next \f and when the table closes. A repeated font number replaces the
  // earlier entry, and an empty name keeps no entry.
  void CommitFont() {
    if (!font_open_) return;
    const QString name = font_name_.trimmed();
    if (!name.isEmpty()) fonts_[font_id_] = TFont{name, font_charset_};
    font_open_ = false;
    font_name_.clear();
  }

  void Symbol(char c) {
    ignorable_ = (c == '*');
    if (c == '*') return;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        AppendChar(static_cast<char16_t>(c));
        return;
      case '~':
        AppendChar(0x00A0);
        return;
      case '-':
        AppendChar(0x00AD);
        return;
      case '_':
        AppendChar(0x2011);
        return;
      case '\r':
      case '\n':
        if (skip_ > 0) {
          --skip_;
          return;
        }
        EndParagraph();
        return;
      default:
        if (skip_ > 0) --skip_;
        return;
    }
  }

  // A non-destination word after \*, or any skipped destination word, turns the whole group into
  // kSkip. Destination words always act, even after \*.
  void Word(std::string_view w, bool has_param, int n) {
    const bool ignorable = ignorable_;
    ignorable_ = false;
    TState& s = Top();
    const TControlWord word = LookUpWord(w);
    if (!IsDestination(word.kind)) {
      if (word.kind == TWordKind::kSkipped || (ignorable && s.dest != TDest::kSkip)) {
        s.dest = TDest::kSkip;
        return;
      }
      if (s.dest == TDest::kSkip || s.dest == TDest::kAnsiAlt) return;
      // While fallback characters remain, a word is dropped in place of one.
      if (skip_ > 0) {
        // A control word inside the fallback of \uN counts as one character.
        --skip_;
        return;
      }
      if (!ActsIn(word.kind, s.dest)) return;
      const bool in_text =
          s.dest != TDest::kFontTable && s.dest != TDest::kColorTable && s.dest != TDest::kPn;
      if (in_text && word.kind != TWordKind::kUnicode && word.kind != TWordKind::kUnicodeSkip) {
        FlushRun();
      }
    }
    // Example: "\b" and "\b1" turn bold on, "\b0" turns it off.
    const bool on = !(has_param && n == 0);  // a toggle: \b on, \b0 off

    switch (word.kind) {
      case TWordKind::kUnknown:
      case TWordKind::kSkipped:
        break;
      case TWordKind::kFontTable:
        s.dest = TDest::kFontTable;
        break;
      case TWordKind::kColorTable:
        s.dest = TDest::kColorTable;
        red_ = green_ = blue_ = 0;
        color_set_ = false;
        break;
      case TWordKind::kListLabel:
        if (s.dest == TDest::kBody) {
          s.dest = TDest::kMarker;
          marker_.clear();
        } else {
          s.dest = TDest::kSkip;
        }
        break;
      case TWordKind::kNumbering:
        s.dest = s.dest == TDest::kBody ? TDest::kPn : TDest::kSkip;
        s.pn_kind = 0;
        break;
      case TWordKind::kUnicodePair:
        s.unicode_dest = s.dest;
        s.dest = TDest::kAnsiAlt;
        break;
      case TWordKind::kUnicodeTwin:
        s.dest = s.dest == TDest::kAnsiAlt ? s.unicode_dest : TDest::kSkip;
        break;
      case TWordKind::kUnicode:
        // A signed 16-bit number; anything else stands for no character.
        AppendChar(n < -32768 || n > 65535
                       ? char16_t{0xFFFD}
                       : static_cast<char16_t>(static_cast<uint16_t>(n < 0 ? n + 65536 : n)));
        skip_ = s.uc;
        break;
      case TWordKind::kUnicodeSkip:
        s.uc = Clamp(n, 0, kMaxUnicodeSkip);
        break;
      case TWordKind::kChar:
        AppendChar(word.value);
        break;
      case TWordKind::kParagraphEnd:
        EndParagraph();
        break;
      case TWordKind::kCell:
        // Only a pending mark is kept; a \cell right before \row leaves no tab, because
        // EndParagraph clears the mark.
        if (s.dest == TDest::kBody) cell_pending_ = true;
        break;
      case TWordKind::kAnsiCodePage:
        // A zero or negative \ansicpg keeps the 1252 default.
        ansi_cp_ = n > 0 ? n : 1252;
        break;
      case TWordKind::kDefaultFont:
        deff_ = n;
        break;
      case TWordKind::kFontCharset:
        font_charset_ = n;
        break;
      case TWordKind::kColorPart:
        (word.value == 0 ? red_ : word.value == 1 ? green_ : blue_) = Clamp(n, 0, 255);
        color_set_ = true;
        break;
      case TWordKind::kNumberBullet:
        s.pn_kind = 1;
        break;
      case TWordKind::kNumberOther:
        // A bullet seen earlier in the same \pn wins over numbered styles; \pnlvlblt wins in any
        // order.
        if (s.pn_kind == 0) s.pn_kind = 2;
        break;
      case TWordKind::kParagraphDefault:
        // Resets alignment, indents and the bullet together.
        s.para = TParaProps{};
        break;
      case TWordKind::kAlign:
        s.para.align = static_cast<TAlign>(word.value);
        break;
      case TWordKind::kLeftIndent:
        s.para.left = Clamp(n, -kMaxIndentTwips, kMaxIndentTwips);
        break;
      case TWordKind::kRightIndent:
        s.para.right = Clamp(n, -kMaxIndentTwips, kMaxIndentTwips);
        break;
      case TWordKind::kFirstIndent:
        s.para.first = Clamp(n, -kMaxIndentTwips, kMaxIndentTwips);
        break;
      case TWordKind::kListOverride:
        // Any positive list number counts as a bullet list, because the list tables are skipped
        // and their styles are never read.
        s.para.bullet = n > 0;
        break;
      case TWordKind::kPlain:
        s.chr = TCharProps{};
        break;
      case TWordKind::kFont:
        // In the font table \f opens a new entry and commits the one before it; elsewhere it
        // selects the font of the text.
        if (s.dest == TDest::kFontTable) {
          CommitFont();
          font_open_ = true;
          font_id_ = n;
          font_charset_ = -1;
          font_name_.clear();
        } else {
          s.chr.font = n;
        }
        break;
      case TWordKind::kFontSize:
        // Zero or negative sizes return to the 12 pt default.
        s.chr.half_points = n > 0 ? std::min(n, kMaxHalfPoints) : 24;
        break;
      case TWordKind::kBold:
        s.chr.bold = on;
        break;
      case TWordKind::kItalic:
        s.chr.italic = on;
        break;
      case TWordKind::kStrike:
        s.chr.strike = on;
        break;
      case TWordKind::kUnderline:
        s.chr.underline = on;
        break;
      case TWordKind::kUnderlineNone:
        s.chr.underline = false;
        break;
      case TWordKind::kColor:
        // Colour indexes are checked against the table only when a format is built.
        s.chr.color = n;
        break;
      case TWordKind::kHighlight:
        s.chr.highlight = n;
        break;
    }
  }

  // In the font table the charset of the entry being read applies, so a name decodes in its own
  // charset, given \fcharset comes before it. Elsewhere the font in force or \deff applies; an
  // unknown font or unlisted charset falls back on \ansicpg.
  int CurrentCodePage() {
    int charset = -1;
    if (Top().dest == TDest::kFontTable) {
      charset = font_open_ ? font_charset_ : -1;
    } else {
      const int id = Top().chr.font >= 0 ? Top().chr.font : deff_;
      const auto it = fonts_.find(id);
      if (it != fonts_.end()) charset = it->second.charset;
    }
    const int cp = CharsetCodePage(charset);
    return cp != 0 ? cp : ansi_cp_;
  }

  // Any other number is loaded on first use and cached with whatever TCodePage::Load gives, so
  // each number is loaded at most once; a null entry makes FlushBytes use byte values.
  const TCodePage* CodePageFor(int cp) {
    if (cp == 936) return &TCodePage::Cp936();
    auto it = code_pages_.find(cp);
    if (it == code_pages_.end()) {
      std::string error;
      it = code_pages_.emplace(cp, TCodePage::Load(std::to_string(cp), &error)).first;
    }
    return it->second.get();
  }

  // Example: "\fs21" gives 10.5 pt. Colour index 0, an index past the table or an entry with no
  // parts leaves the colour unset.
  QTextCharFormat CurrentFormat() const {
    const TCharProps& c = stack_.back().chr;
    QTextCharFormat f;
    const auto font = fonts_.find(c.font >= 0 ? c.font : deff_);
    if (font != fonts_.end()) f.setFontFamilies(QStringList{font->second.name});
    f.setFontPointSize(c.half_points / 2.0);
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    f.setFontUnderline(c.underline);
    f.setFontStrikeOut(c.strike);
    if (c.color > 0 && c.color < static_cast<int>(colors_.size()) && colors_[c.color].valid) {
      f.setForeground(colors_[c.color].color);
    }
    if (c.highlight > 0 && c.highlight < static_cast<int>(colors_.size()) &&
        colors_[c.highlight].valid) {
      f.setBackground(colors_[c.highlight].color);
    }
    return f;
  }

  // Takes the format in force at flush time, which is why format words flush first.
  void FlushRun() {
    if (run_.isEmpty()) return;
    cursor_.insertText(run_, CurrentFormat());
    run_.clear();
  }

  // The next paragraph begins once it has content: a \par at the very end of
  // the document ends the last paragraph and opens none.
  void StartBlock() {
    cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
    block_pending_ = false;
  }

  // Outside the body a paragraph end does nothing. An empty paragraph still gets its own block:
  // "a\par\par b" gives the blocks "a", "" and "b".
  void EndParagraph() {
    if (Top().dest != TDest::kBody) return;
    FlushRun();
    if (block_pending_) StartBlock();
    FinishBlock();
    block_pending_ = true;
    cell_pending_ = false;
  }

  // Gives the paragraph the cursor is in the properties in force at its end.
  void FinishBlock() {
    const TParaProps& p = stack_.back().para;
    bool bullet = p.bullet;
    if (!marker_.isEmpty()) {
      // A label with letters or digits is a numbered list's: it stays as text.
      bullet = !HasLetterOrDigit(marker_);
      if (!bullet) {
        QTextCursor at(cursor_.block());
        at.insertText(marker_, marker_format_);
      }
      marker_.clear();
    }
    QTextBlockFormat f;
    switch (p.align) {
      case TAlign::kLeft:
        f.setAlignment(Qt::AlignLeft);
        break;
      case TAlign::kCenter:
        f.setAlignment(Qt::AlignHCenter);
        break;
      case TAlign::kRight:
        f.setAlignment(Qt::AlignRight);
        break;
      case TAlign::kJustify:
        f.setAlignment(Qt::AlignJustify);
        break;
    }
    int left = std::max(0, p.left) / kTwipsPerPixel;
    int first = p.first / kTwipsPerPixel;
    // The list's own indent level supplies kBulletIndentPixels (the width ReadRtf gives the
    // document), so it is taken off the margin to keep the text where the RTF put it.
    if (bullet) {
      left = std::max(0, left - kBulletIndentPixels);
      first = 0;
    }
    f.setLeftMargin(left);
    f.setRightMargin(std::max(0, p.right) / kTwipsPerPixel);
    f.setTextIndent(first);
    cursor_.setBlockFormat(f);
    if (bullet) {
      // Qt's list bookkeeping costs the list's length for every item added,
      // so a long run of bullets is cut into lists of a bounded length. Disc
      // bullets carry no numbers: the cut does not show.
      const QTextBlock previous = cursor_.block().previous();
      QTextList* list = previous.isValid() ? previous.textList() : nullptr;
      // A paragraph joins the previous block's list only if this reader made that list last, it
      // uses disc bullets and it is not full. Example: 130 bullets in a row form lists of 64, 64
      // and 2.
      if (list != nullptr && list == last_list_ && last_list_items_ < kMaxListItems &&
          list->format().style() == QTextListFormat::ListDisc) {
        list->add(cursor_.block());
        ++last_list_items_;
      } else {
        QTextListFormat format;
        format.setStyle(QTextListFormat::ListDisc);
        format.setIndent(1);
        last_list_ = cursor_.createList(format);
        last_list_items_ = 1;
      }
    }
  }

  // A view only: the bytes must stay alive for the whole of Read.
  QByteArrayView in_;
  qsizetype pos_ = 0;
  QTextCursor cursor_;
  std::vector<TState> stack_;
  // Groups opened past kMaxDepth that have not closed yet.
  size_t overflow_ = 0;
  bool done_ = false;
  // Set by "\*" and cleared by the next byte, symbol, word or brace.
  bool ignorable_ = false;
  int skip_ = 0;

  int ansi_cp_ = 1252;
  int deff_ = 0;
  std::map<int, TFont> fonts_;
  std::vector<TColorEntry> colors_;
  // Code pages loaded so far, keyed by number.
  std::map<int, std::unique_ptr<TCodePage>> code_pages_;

  // True while a font table entry opened by \f still waits for its ';'.
  bool font_open_ = false;
  int font_id_ = 0;
  int font_charset_ = -1;
  QString font_name_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool color_set_ = false;

  // Text bytes not yet decoded.
  std::string pending_;
  QString run_;
  // The previous paragraph has ended and the next block is not open yet. It starts false because
  // the cleared document already has one empty block.
  bool block_pending_ = false;
  bool cell_pending_ = false;
  QString marker_;
  QTextCharFormat marker_format_;
  // Compared only for identity, to tell whether the previous block is in a list this reader made.
  QTextList* last_list_ = nullptr;  // the list the reader added to last
  int last_list_items_ = 0;
};

}  // namespace

// Leading spaces, tabs and line ends are skipped; the match on "{\rtf" is case-sensitive.
bool LooksLikeRtf(QByteArrayView bytes) {
  qsizetype i = 0;
  while (i < bytes.size() &&
         (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) {
    ++i;
  }
  return bytes.sliced(i).startsWith(QByteArrayView("{\\rtf"));
}

// Undo is off while reading, so the load cannot be undone and the undo history is cleared. The
// indent width is set before reading because FinishBlock subtracts the same amount from bullet
// margins. The document ends up unmodified.
void ReadRtf(QByteArrayView bytes, QTextDocument* doc) {
  doc->setUndoRedoEnabled(false);
  doc->clear();
  doc->setIndentWidth(kBulletIndentPixels);
  TRtfReader(bytes, doc).Read();
  doc->setUndoRedoEnabled(true);
  doc->setModified(false);
}

}  // namespace kovra
