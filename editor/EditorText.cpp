/*
 * Turns editor documents into CR LF text, inserts text at the caret without replacing the
 * selection, makes Enter carry the caret line's leading spaces, splits a run error off a result
 * string, finds where a script's body begins and builds the call templates for the menus. The
 * Enter filter calls InsertIndentedLineBreak, which counts the spaces and inserts through
 * InsertAtCaret, while DocumentText and SelectedText both end in CrLfText.
 */
#include "EditorText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdlib>
#include <iterator>

namespace kovra {
namespace {

// The address that both request templates start with.
constexpr auto kExampleUrl = "http://www.example.com/";

class TIndentOnEnter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Swallows only a Return or Enter key press without Ctrl, Alt or Meta, on a QTextEdit that is
  // editable; Shift is left out of the mask, so Shift+Enter is also replaced. Every other event,
  // and any watched object that is not a QTextEdit, passes on to the box's own handling.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    auto* edit = qobject_cast<QTextEdit*>(watched);
    if (edit == nullptr || edit->isReadOnly()) return false;
    InsertIndentedLineBreak(edit);
    return true;
  }
};

// QTextCursor::selectedText ends paragraphs with U+2029 and soft breaks with U+2028, and both
// become CR LF here.
QString CrLfText(QString text) {
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return text;
}

}  // namespace

QFont DefaultEditorFont() {
  QFont font = QApplication::font();
  font.setPointSize(8);
  return font;
}

QString DocumentText(const QTextDocument& doc) {
  QString text;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    // The separator goes only between blocks, so the last paragraph gets no trailing CR LF; line
    // separators inside a block are converted afterwards by CrLfText.
    if (block != doc.begin()) text += QStringLiteral("\r\n");
    text += block.text();
  }
  return CrLfText(text);
}

QString SelectedText(const QTextCursor& cursor) {
  return CrLfText(cursor.selectedText());
}

void InsertAtCaret(QTextEdit* edit, const QString& piece) {
  if (edit->isReadOnly() || piece.isEmpty()) return;
  const QTextCursor current = edit->textCursor();
  const int start = current.selectionStart();
  const int end = current.selectionEnd();
  QTextCursor at(edit->document());
  at.setPosition(start);
  at.insertText(piece);
  // The length is taken from the cursor's move, so it counts document positions as inserted.
  // Example: with selection 5..8 and piece "ab", the length is 2, the anchor lands at 10 and the
  // caret at 7, so 7..10 still covers the old text.
  const int length = at.position() - start;
  QTextCursor after(edit->document());
  after.setPosition(end + length);
  after.setPosition(start + length, QTextCursor::KeepAnchor);
  edit->setTextCursor(after);
}

void InsertIndentedLineBreak(QTextEdit* edit) {
  // The line is taken at the selection start because that is where InsertAtCaret inserts.
  const QTextBlock line = edit->document()->findBlock(edit->textCursor().selectionStart());
  const QString text = line.text();
  qsizetype spaces = 0;
  while (spaces < text.size() && text[spaces] == u' ') ++spaces;
  InsertAtCaret(edit, QStringLiteral("\n") + QString(spaces, u' '));
}

void InstallIndentOnEnter(QTextEdit* edit) {
  edit->installEventFilter(new TIndentOnEnter(edit));
}

std::optional<TRunError> ParseRunError(const QString& result) {
  static const QString kMark = QStringLiteral("\r\n语句开始位置：");
  // The last mark is used, so an earlier copy inside the message stays part of it. Everything
  // after the mark must convert to an int, or there is no error. Example: "Bad" CR LF mark "12"
  // gives message "Bad" and position 12.
  const qsizetype at = result.lastIndexOf(kMark);
  if (at < 0) return std::nullopt;
  bool ok = false;
  const int position = result.sliced(at + kMark.size()).toInt(&ok);
  if (!ok) return std::nullopt;
  return TRunError{result.first(at), position};
}

qsizetype ScriptBodyStart(const QString& script) {
  static constexpr char16_t kMarker[] = u"[script]";
  // Eight, the array's size without its terminating null.
  constexpr qsizetype kLength = std::size(kMarker) - 1;
  // Each '[' is tried as a start. Only ASCII A to Z are folded to lower case, and blanks are
  // skipped between marker characters. Example: in "x [ Script ]y" the match starts at 2 and
  // returns 12, the index of 'y'.
  for (qsizetype start = script.indexOf(u'['); start >= 0;
       start = script.indexOf(u'[', start + 1)) {
    qsizetype at = start;
    qsizetype matched = 0;
    while (matched < kLength && at < script.size()) {
      char16_t c = script[at].unicode();
      if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
      if (c == kMarker[matched]) {
        ++matched;
      } else if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') {
        break;
      }
      ++at;
    }
    if (matched == kLength) return at;
  }
  return -1;
}

QStringList StartingLines() {
  return {QStringLiteral("var"),
          QString(),
          QStringLiteral("endvar"),
          QString(),
          QString(),
          QString(),
          QStringLiteral("[script]"),
          QString(),
          QString(),
          QString(),
          QString(),
          QString(),
          QStringLiteral("[/script]")};
}

QString FunctionTemplate(const QString& caption, int tag) {
  QString name = caption;
  name.remove(u'&');
  QString text = tag > 0 ? QStringLiteral(" := ") : QString();
  text += name + QStringLiteral("( ");
  // Example: caption "&Pos" with tag 3 gives " := Pos(  ,  ,  );", and tag -1 or 0 gives "Pos(
  // );".
  for (int i = 1; i < std::abs(tag); ++i) text += QStringLiteral(" , ");
  return text + QStringLiteral(" );");
}

QString PropertyTemplate(const QString& caption, int tag) {
  QString kind;
  switch (tag) {
    case 0:
      kind = QStringLiteral("varString_Bool");
      break;
    case 1:
      kind = QStringLiteral("varInteger");
      break;
    case 2:
    case 3:
      // Tags 2 and 3 share the same kind word.
      kind = QStringLiteral("varString");
      break;
    default:
      break;
  }
  QString name = caption;
  name.remove(u'&');
  return QStringLiteral("IdHttp( 'Read' , '") + name + QStringLiteral("' , ") + kind +
         QStringLiteral(" );");
}

QString GetTemplate() {
  return QStringLiteral("idHttp( 'Get' , '") + QLatin1String(kExampleUrl) +
         QStringLiteral("' , Result );");
}

QString PostTemplate() {
  return QStringLiteral("idHttp( 'Post' , '") + QLatin1String(kExampleUrl) +
         QStringLiteral("' , Result , 'data1' + 'data2' );");
}

}  // namespace kovra
