/*
 * Tests the editor's text helpers on QTextEdit and QTextDocument. They cover insertion at the
 * caret that keeps the selection, Enter repeating the caret line's leading spaces through an
 * installed key handler, and CRLF text for documents and selections. They also cover spotting a
 * failed run's result, finding where the script body starts, and building the function and
 * property template texts.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "EditorText.h"
#include "editor/QtTestApp.h"

namespace kovra {
namespace {

using test::TestApp;

// A box holding text, with the selection from anchor to caret (0-based).
void SetText(QTextEdit* edit, const QString& text, int anchor, int caret) {
  edit->setPlainText(text);
  QTextCursor c(edit->document());
  c.setPosition(anchor);
  // KeepAnchor keeps the first position as the anchor, so a caret before the anchor gives a
  // backwards selection.
  c.setPosition(caret, QTextCursor::KeepAnchor);
  edit->setTextCursor(c);
}

TEST(InsertAtCaret, GoesInAtTheCaretColumnAndKeepsTheSelection) {
  TestApp();
  const struct {
    const char* name;
    QString text;
    int anchor, caret;
    QString expected;
    int expected_caret;
    QString still_selected;
  } cases[] = {
      {"caret inside the second line", u"abc\ndefgh"_qs, 6, 6, u"abc\ndeXYfgh"_qs, 8, {}},
      {"caret at the start", u"abc"_qs, 0, 0, u"XYabc"_qs, 2, {}},
      {"caret at the end", u"abc"_qs, 3, 3, u"abcXY"_qs, 5, {}},
      {"selection made forwards", u"abc\ndefgh"_qs, 6, 8, u"abc\ndeXYfgh"_qs, 8, u"fg"_qs},
      {"selection made backwards", u"abc\ndefgh"_qs, 8, 6, u"abc\ndeXYfgh"_qs, 8, u"fg"_qs},
      {"selection over a line break", u"abc\ndef"_qs, 2, 5, u"abXYc\ndef"_qs, 4, u"c\u2029d"_qs},
  };
  QTextEdit edit;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(&edit, c.text, c.anchor, c.caret);
    InsertAtCaret(&edit, u"XY"_qs);
    EXPECT_EQ(edit.toPlainText(), c.expected);
    EXPECT_EQ(edit.textCursor().position(), c.expected_caret);
    EXPECT_EQ(edit.textCursor().selectedText(), c.still_selected);
  }
}

TEST(InsertAtCaret, LeavesReadOnlyBoxesAlone) {
  TestApp();
  QTextEdit edit;
  SetText(&edit, u"abc"_qs, 1, 1);
  edit.setReadOnly(true);
  InsertAtCaret(&edit, u"XY"_qs);
  InsertIndentedLineBreak(&edit);
  // In a read-only box neither call changes the text.
  EXPECT_EQ(edit.toPlainText(), u"abc"_qs);
}

// Enter, through the box's key handling: one line break and the caret line's
// leading spaces (not tabs).
TEST(IndentOnEnter, RepeatsTheLeadingSpaces) {
  TestApp();
  const struct {
    const char* name;
    QString text;
    int caret;
    Qt::KeyboardModifiers modifiers;
    QString expected;
    int expected_caret;
  } cases[] = {
      {"four spaces, caret at the end", u"    x"_qs, 5, Qt::NoModifier, u"    x\n    "_qs, 10},
      {"two spaces, caret mid-line", u"  ab"_qs, 3, Qt::NoModifier, u"  a\n  b"_qs, 6},
      {"caret inside the indentation", u"    x"_qs, 2, Qt::NoModifier, u"  \n      x"_qs, 7},
      {"tabs do not count", u"\t  x"_qs, 4, Qt::NoModifier, u"\t  x\n"_qs, 5},
      {"no indentation", u"x"_qs, 1, Qt::NoModifier, u"x\n"_qs, 2},
      {"the line of the caret, not the first", u"a\n   b"_qs, 6, Qt::NoModifier, u"a\n   b\n   "_qs,
       10},
      {"shift-enter too", u" x"_qs, 2, Qt::ShiftModifier, u" x\n "_qs, 4},
  };
  // A new box for each case, so the handler is installed exactly once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTextEdit edit;
    InstallIndentOnEnter(&edit);
    SetText(&edit, c.text, c.caret, c.caret);
    const int blocks = edit.document()->blockCount();
    // The key event carries "\r" as its text, as a real Return press does.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, c.modifiers, u"\r"_qs);
    QCoreApplication::sendEvent(&edit, &press);
    EXPECT_EQ(edit.toPlainText(), c.expected);
    // Exactly one block is added, so one line break goes in, not two.
    EXPECT_EQ(edit.document()->blockCount(), blocks + 1);
    EXPECT_EQ(edit.textCursor().position(), c.expected_caret);
  }
}

TEST(EditorText, DocumentAndSelectionTextUseCrLf) {
  TestApp();
  QTextDocument doc;
  QTextCursor c(&doc);
  c.insertText(u"a\u2028b"_qs);
  c.insertBlock();
  c.insertText(u"中\u00A0c"_qs);
  c.insertBlock();
  // The U+2028 separator and each block break become CRLF, the empty last block yields a final
  // CRLF, and the no-break space is kept.
  EXPECT_EQ(DocumentText(doc), u"a\r\nb\r\n中\u00A0c\r\n"_qs);
  // Positions 2..5 cover "b", the block break and "中".
  c.setPosition(2);
  c.setPosition(5, QTextCursor::KeepAnchor);
  EXPECT_EQ(SelectedText(c), u"b\r\n中"_qs);
}

// A failed run's text against a result that merely looks like one.
TEST(RunError, OnlyTheErrorFormIsAnError) {
  const struct {
    QString result;
    bool error;
    QString message;
    int position;
  } cases[] = {
      {u"无效语句：x;\r\n语句开始位置：12"_qs, true, u"无效语句：x;"_qs, 12},
      {u"line one\r\nline two\r\n语句开始位置：-1"_qs, true, u"line one\r\nline two"_qs, -1},
      {u"a\r\n语句开始位置：3\r\n语句开始位置：4"_qs, true, u"a\r\n语句开始位置：3"_qs, 4},
      {u"语句开始位置：12"_qs, false, {}, 0},
      {u"x\r\n语句开始位置：12 and more"_qs, false, {}, 0},
      {u"x\r\n语句开始位置："_qs, false, {}, 0},
      {u"plain result"_qs, false, {}, 0},
  };
  // A run counts as failed only when the last line is the marker followed by nothing but an
  // integer, possibly negative, and some line comes before it. The message is everything before
  // that last CRLF, so an earlier marker line stays in the message. A bare marker, a marker
  // followed by extra text, or a marker with no number is an ordinary result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result.toStdString());
    const std::optional<TRunError> error = ParseRunError(c.result);
    ASSERT_EQ(error.has_value(), c.error);
    if (!error) continue;
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(error->position, c.position);
  }
}

TEST(RunError, BodyStartsBehindTheScriptMarker) {
  const struct {
    QString script;
    qsizetype start;
  } cases[] = {
      {u"[script]x"_qs, 8},         {u"var\r\nendvar\r\n[SCRIPT]\r\nx"_qs, 21},
      {u"[ s c r i p t ]x"_qs, 15}, {u"[\r\nscript\t]x"_qs, 11},
      {u"[scrip][script]"_qs, 15},  {u"[/script]"_qs, -1},
      {u"no marker"_qs, -1},
  };
  // The result is the index just after a "[script]" marker. Case does not matter, and spaces, tabs
  // and CRLF may sit inside the brackets. "[scrip]" and "[/script]" do not count, and -1 means no
  // marker. In the second case, 3 + 2 + 6 + 2 = 13 plus the 8 marker characters gives 21, the CRLF
  // after the marker.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.toStdString());
    EXPECT_EQ(ScriptBodyStart(c.script), c.start);
  }
}

TEST(Templates, FunctionAndPropertyTexts) {
  const struct {
    QString caption;
    int tag;
    QString expected;
  } functions[] = {
      {u"PosChar"_qs, 3, u" := PosChar(  ,  ,  );"_qs},
      {u"TrimSpace"_qs, 1, u" := TrimSpace(  );"_qs},
      {u"PosMatchLongChar"_qs, -5, u"PosMatchLongChar(  ,  ,  ,  ,  );"_qs},
      {u"Name"_qs, 0, u"Name(  );"_qs},
      {u"&Copy&C"_qs, 3, u" := CopyC(  ,  ,  );"_qs},
      {u"inc"_qs, 1, u" := inc(  );"_qs},
  };
  // A positive tag gives a " := " prefix and tag argument slots; a negative tag gives no prefix
  // and |tag| slots; zero gives no prefix and one slot. '&' accelerators are removed from the
  // caption.
  for (const auto& f : functions) {
    SCOPED_TRACE(f.caption.toStdString());
    EXPECT_EQ(FunctionTemplate(f.caption, f.tag), f.expected);
  }
  const struct {
    QString caption;
    int tag;
    QString expected;
  } properties[] = {
      {u"HandleRedirects"_qs, 0, u"IdHttp( 'Read' , 'HandleRedirects' , varString_Bool );"_qs},
      {u"Port"_qs, 1, u"IdHttp( 'Read' , 'Port' , varInteger );"_qs},
      {u"Request.&Referer"_qs, 2, u"IdHttp( 'Read' , 'Request.Referer' , varString );"_qs},
      {u"HttpOptions"_qs, 3, u"IdHttp( 'Read' , 'HttpOptions' , varString );"_qs},
      {u"Odd"_qs, 7, u"IdHttp( 'Read' , 'Odd' ,  );"_qs},
  };
  // The tag picks the type argument: 0 gives varString_Bool, 1 gives varInteger, 2 and 3 give
  // varString, and 7 leaves the slot empty. The '&' in the caption is dropped.
  for (const auto& p : properties) {
    SCOPED_TRACE(p.caption.toStdString());
    EXPECT_EQ(PropertyTemplate(p.caption, p.tag), p.expected);
  }
  EXPECT_EQ(GetTemplate(), u"idHttp( 'Get' , 'http://www.example.com/' , Result );"_qs);
  EXPECT_EQ(PostTemplate(),
            u"idHttp( 'Post' , 'http://www.example.com/' , Result , 'data1' + 'data2' );"_qs);
}

}  // namespace
}  // namespace kovra
