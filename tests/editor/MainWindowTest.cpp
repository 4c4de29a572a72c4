/*
 * Drives the editor's main window (TMainForm) through its widgets and actions, with a scripted
 * TFakePrompts standing in for every question and dialog. It checks menus, status bar, toolbar
 * formatting, ruler indents, file open and save in rich and plain text, unsaved-changes questions,
 * drops, printing to PDF and the script window. Each test gets a fresh fixture: the shared test
 * application, a temporary directory for its files, the prompts, and a form built on those
 * prompts. A test fills the prompts' fields before an action, calls a public file method or
 * triggers an action found by object name, then reads back the document, the files written and
 * what the prompts recorded.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFontComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <deque>
#include <vector>

#include "EditorPrompts.h"
#include "EditorText.h"
#include "MainWindow.h"
#include "Ruler.h"
#include "RunScriptWindow.h"
#include "editor/QtTestApp.h"

namespace kovra {
namespace {

using TAnswer = TEditorPrompts::TAnswer;

// Answers the window's questions and dialogs from the test's script.
class TFakePrompts final : public TEditorPrompts {
 public:
  // Records every question, then answers from the front of the queue. An empty queue fails the
  // test and answers Cancel, so the window backs off instead of acting on a guess.
  TAnswer Confirm(QWidget*, const QString& text) override {
    questions.push_back(text);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text.toStdString();
      return TAnswer::kCancel;
    }
    const TAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // Errors are only collected, so a test can assert on their count and wording.
  void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }
  // Hands back the scripted name and read-only choice; an empty open_name counts as a cancelled
  // dialog.
  bool ChooseOpenFile(QWidget*, QString* name, bool* read_only) override {
    ++open_dialogs;
    *name = open_name;
    *read_only = open_read_only;
    return !open_name.isEmpty();
  }
  // save_filter is a 1-based index into FileFilters(): 1 picks rich text and 2 picks plain text,
  // as SaveAsNamesAndFormats shows. An empty save_name counts as cancelled.
  bool ChooseSaveFile(QWidget*, const QString&, QString* name, int* filter_index) override {
    ++save_dialogs;
    *name = save_name;
    *filter_index = save_filter;
    return !save_name.isEmpty();
  }
  // Keeps the job name and whatever output the window proposed ("<printer>" when it targets a real
  // printer). It then forces PDF output into pdf, so every print run leaves a file the test can
  // read.
  bool SetUpPrinter(QWidget*, QPrinter* printer) override {
    printed_doc_name = printer->docName();
    proposed_pdf = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName()
                                                                  : QStringLiteral("<printer>");
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    return true;
  }
  // Always returns an italic 14-point font, so tests can see the font dialog's result reach the
  // text.
  bool ChooseFont(QWidget*, QFont* font) override {
    font->setFamilies(QStringList{u"DejaVu Serif"_qs});
    font->setPointSize(14);
    font->setItalic(true);
    return true;
  }

  // Consumed one per Confirm call; tests refill it before each action that may ask.
  std::deque<TAnswer> answers;
  std::vector<QString> questions;
  std::vector<QString> errors;
  QString open_name;
  bool open_read_only = false;
  int open_dialogs = 0;
  QString save_name;
  // Defaults to 1, so a Save As with no filter set writes rich text, e.g. "doc" becomes "doc.RTF".
  int save_filter = 1;
  int save_dialogs = 0;
  QString pdf;
  QString printed_doc_name;
  QString proposed_pdf;
};

// A file that cannot be opened reads as "<missing>", so it can never compare equal to expected
// content, not even empty content.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE returns from this helper only, and the calling test carries on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class MainFormTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the application, directory and prompts all exist
  // before form_. form_ keeps a pointer to prompts_ and is destroyed first.
  MainFormTest() : app_(test::TestApp()), form_(&prompts_) {}

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Types text as the user does, leaving the text modified.
  void Type(const QString& text) {
    // Putting the cursor back moves the caret to the end of the inserted text, so the status bar
    // and later typing see it there.
    QTextCursor c = form_.Editor()->textCursor();
    c.insertText(text);
    form_.Editor()->setTextCursor(c);
  }

  QString Text() const { return form_.Editor()->toPlainText(); }
  bool Modified() const { return form_.Editor()->document()->isModified(); }
  // Status-bar panels are QLabels looked up by object name.
  QString Panel(const char* name) const {
    return form_.findChild<QLabel*>(QString::fromLatin1(name))->text();
  }

  QApplication& app_;
  QTemporaryDir dir_;
  TFakePrompts prompts_;
  TMainForm form_;
};

TEST_F(MainFormTest, StartsUntitledWithItsMenus) {
  EXPECT_EQ(form_.windowTitle(), u"Untitled - Kovra Editor v1.0"_qs);
  EXPECT_EQ(form_.FileName(), u"Untitled"_qs);
  // The form starts at 908 x 612, which OpensInsideTheScreen relies on being wider than the test
  // screen.
  EXPECT_EQ(form_.size(), QSize(908, 612));
  const struct {
    const char* name;
    const char* text;
    QKeySequence shortcut;
  } items[] = {
      {"FileNewItem", "&New", QKeySequence(u"Ctrl+N"_qs)},
      {"FileOpenItem", "&Open...", QKeySequence(u"Ctrl+O"_qs)},
      {"FileSaveItem", "&Save", QKeySequence(u"Ctrl+S"_qs)},
      {"FileSaveAsItem", "Save &As...", QKeySequence()},
      {"FilePrintItem", "&Print", QKeySequence(u"Ctrl+P"_qs)},
      {"FileExitItem", "E&xit", QKeySequence(u"Alt+X"_qs)},
      {"WordWap1", "Word Wrap", QKeySequence()},
      {"EditUndoItem", "&Undo", QKeySequence(u"Ctrl+Z"_qs)},
      {"EditCutItem", "Cu&t", QKeySequence(u"Ctrl+X"_qs)},
      {"EditCopyItem", "&Copy", QKeySequence(u"Ctrl+C"_qs)},
      {"EditPasteItem", "&Paste", QKeySequence(u"Ctrl+V"_qs)},
      {"EditFontItem", "&Font...", QKeySequence()},
      {"withSelection1", "with Selection...", QKeySequence()},
      {"withAlltext1", "with All text...", QKeySequence()},
      {"HelpAboutItem", "&About...", QKeySequence()},
  };
  // SCOPED_TRACE names the item in any failure below.
  for (const auto& item : items) {
    SCOPED_TRACE(item.name);
    const QAction* action = form_.findChild<QAction*>(QString::fromLatin1(item.name));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromLatin1(item.text));
    EXPECT_EQ(action->shortcut(), item.shortcut);
  }
  EXPECT_TRUE(form_.findChild<QAction*>(u"WordWap1"_qs)->isChecked());
  // The Tag property tells the script window whether it works on the selection (1) or on all the
  // text (0).
  EXPECT_EQ(form_.findChild<QAction*>(u"withSelection1"_qs)->property("Tag").toInt(), 1);
  EXPECT_EQ(form_.findChild<QAction*>(u"withAlltext1"_qs)->property("Tag").toInt(), 0);
  // Every menu with its items, in order, separators left out.
  QStringList menus;
  // Each menu-bar action carries a submenu. Separators are skipped so only the visible entries are
  // compared, in order.
  for (const QAction* m : form_.menuBar()->actions()) {
    QStringList entries;
    for (const QAction* a : m->menu()->actions()) {
      if (!a->isSeparator()) entries << a->text();
    }
    menus << m->text() + u": "_qs + entries.join(u", "_qs);
  }
  EXPECT_EQ(
      menus,
      QStringList({u"&File: &New, &Open..., &Save, Save &As..., &Print, E&xit"_qs,
                   u"View: Word Wrap"_qs, u"&Edit: &Undo, Cu&t, &Copy, &Paste, &Font..."_qs,
                   u"Script: with Selection..., with All text..."_qs, u"&Help: &About..."_qs}));
  EXPECT_EQ(form_.Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form_.Editor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(MainFormTest, StatusBarFollowsTheCaretAndTheModifiedFlag) {
  const struct {
    const char* name;
    int width;
    Qt::Alignment align;
  } panels[] = {{"Panel1", 120, Qt::AlignLeft},
                {"Panel2", 60, Qt::AlignHCenter},
                {"Panel3", 50, Qt::AlignLeft}};
  for (const auto& p : panels) {
    SCOPED_TRACE(p.name);
    const QLabel* label = form_.findChild<QLabel*>(QString::fromLatin1(p.name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->width(), p.width);
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, p.align);
  }
  EXPECT_EQ(Panel("Panel1"), u"Line:   1   Col:   1"_qs);
  EXPECT_EQ(Panel("Panel2"), QString());
  Type(u"ab\ncde"_qs);
  EXPECT_EQ(Panel("Panel1"), u"Line:   2   Col:   4"_qs);
  EXPECT_EQ(Panel("Panel2"), u"Modified"_qs);
  // Word Wrap starts checked, so one trigger turns wrapping off.
  form_.findChild<QAction*>(u"WordWap1"_qs)->trigger();
  EXPECT_EQ(form_.Editor()->lineWrapMode(), QTextEdit::NoWrap);
}

TEST_F(MainFormTest, EditActionsFollowTheState) {
  QAction* cut = form_.findChild<QAction*>(u"EditCutItem"_qs);
  QAction* copy = form_.findChild<QAction*>(u"EditCopyItem"_qs);
  QAction* undo = form_.findChild<QAction*>(u"EditUndoItem"_qs);
  // Cut and Copy need a selection and Undo needs history, so all three start disabled.
  EXPECT_FALSE(cut->isEnabled());
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(undo->isEnabled());
  Type(u"abc"_qs);
  EXPECT_TRUE(undo->isEnabled());
  QTextCursor c = form_.Editor()->textCursor();
  // Selects from the caret back to position 0, so "abc" is selected with the caret at its start.
  c.setPosition(0, QTextCursor::KeepAnchor);
  form_.Editor()->setTextCursor(c);
  EXPECT_TRUE(cut->isEnabled());
  EXPECT_TRUE(copy->isEnabled());
  // The fake font dialog's italic 14-point font is applied to the selected text only.
  form_.findChild<QAction*>(u"EditFontItem"_qs)->trigger();  // to the selection
  const QTextCharFormat f = form_.Editor()->textCursor().charFormat();
  EXPECT_TRUE(f.fontItalic());
  EXPECT_EQ(f.fontPointSize(), 14.0);
}

TEST_F(MainFormTest, ToolBarFormatsTheSelection) {
  Type(u"one\ntwo"_qs);
  QTextCursor c = form_.Editor()->textCursor();
  // Selects both lines backwards, so every formatting action below covers both blocks.
  c.setPosition(0, QTextCursor::KeepAnchor);
  form_.Editor()->setTextCursor(c);
  for (const char* name :
       {"BoldButton", "ItalicButton", "UnderlineButton", "CenterAlign", "BulletsButton"}) {
    // Each action is triggered once, switching its style on.
    form_.findChild<QAction*>(QString::fromLatin1(name))->trigger();
  }
  form_.findChild<QSpinBox*>(u"FontSize"_qs)->setValue(20);
  // Emitting textActivated stands for the user picking a family in the combo box.
  emit form_.findChild<QFontComboBox*>(u"FontName"_qs)->textActivated(u"DejaVu Serif"_qs);
  const QTextDocument& doc = *form_.Editor()->document();
  // Every block must carry the paragraph, list and character formats, not just the block holding
  // the caret.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    SCOPED_TRACE(b.text().toStdString());
    EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    ASSERT_NE(b.textList(), nullptr);
    EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListDisc);
    // The first fragment stands for the block, since the whole block was selected.
    const QTextCharFormat f = b.begin().fragment().charFormat();
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    EXPECT_TRUE(f.fontItalic());
    EXPECT_TRUE(f.fontUnderline());
    EXPECT_EQ(f.fontPointSize(), 20.0);
    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{u"DejaVu Serif"_qs});
  }
  EXPECT_TRUE(form_.findChild<QAction*>(u"BoldButton"_qs)->isChecked());
  // A second trigger of Bullets removes the list, and the indent goes back to 0 with it.
  form_.findChild<QAction*>(u"BulletsButton"_qs)->trigger();
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    EXPECT_EQ(b.textList(), nullptr);
    EXPECT_EQ(b.blockFormat().indent(), 0);
  }
}

// Dragging the markers: the first line keeps its place when the left
// marker moves.
TEST_F(MainFormTest, RulerMarkersSetTheIndents) {
  // The ruler needs a shown window to have geometry for its marker positions.
  form_.show();
  Type(u"paragraph"_qs);
  TRuler* ruler = form_.Ruler();
  // Press at from_x, move to to_x, release there. y picks the marker row: 2 for the first-line
  // marker, 24 for the left and right markers, as the call comments say.
  const auto drag = [ruler](int from_x, int y, int to_x) {
    for (auto [type, x] :
         {std::pair{QEvent::MouseButtonPress, from_x}, std::pair{QEvent::MouseMove, to_x},
          std::pair{QEvent::MouseButtonRelease, to_x}}) {
      const QPointF at(x, y);
      QMouseEvent event(type, at, ruler->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(ruler, &event);
    }
  };
  // Worked numbers: first line to +30, then left to +20. Because the first line keeps its place,
  // textIndent is 30 - 20 = 10 and leftMargin is 20. The right marker dragged 15 inward gives
  // rightMargin 15.
  const int left = ruler->TextLeft();
  drag(left, 2, left + 30);                               // first line
  drag(left, 24, left + 20);                              // left
  drag(ruler->TextRight(), 24, ruler->TextRight() - 15);  // right
  const QTextBlockFormat f = form_.Editor()->textCursor().blockFormat();
  EXPECT_EQ(f.leftMargin(), 20);
  EXPECT_EQ(f.textIndent(), 10);
  EXPECT_EQ(f.rightMargin(), 15);
  EXPECT_EQ(ruler->FirstIndent(), 30);
  EXPECT_EQ(ruler->LeftIndent(), 20);
  EXPECT_EQ(ruler->RightIndent(), 15);
}

// Return at position 3 of "  ab" splits between "a" and "b", and the new line repeats the two
// leading spaces.
TEST_F(MainFormTest, EnterRepeatsTheIndentation) {
  Type(u"  ab"_qs);
  QTextCursor c = form_.Editor()->textCursor();
  c.setPosition(3);
  form_.Editor()->setTextCursor(c);
  // The key event goes straight to the editor, so no focus or shown window is needed.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
  QCoreApplication::sendEvent(form_.Editor(), &press);
  EXPECT_EQ(Text(), u"  a\n  b"_qs);
}

// Save As: the chosen filter's extension, the format by the extension, the
// title after the written file.
TEST_F(MainFormTest, SaveAsNamesAndFormats) {
  // The filter list order fixes the 1-based save_filter values used below.
  EXPECT_EQ(FileFilters(), QStringList({u"Rich Text Files (*.RTF)"_qs, u"Text Files (*.TXT)"_qs}));
  const struct {
    const char* chosen;
    int filter;
    const char* written;
    bool plain;
  } cases[] = {
      {"N", 2, "N.txt", true},
      {"N", 1, "N.RTF", false},
      {"M.txt", 2, "M.txt", true},  // not "M.txt.txt"
      {"M.rtf", 1, "M.rtf", false},
      {"U.TXT", 2, "U.TXT", false},  // only ".txt" exactly is plain text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Each round starts from a fresh document, because FileNew at the end of the loop clears the
    // previous one.
    Type(u"第一行\n2"_qs);
    prompts_.save_name = Path(QString::fromLatin1(c.chosen));
    prompts_.save_filter = c.filter;
    ASSERT_TRUE(form_.FileSaveAs());
    const QString written = Path(QString::fromLatin1(c.written));
    EXPECT_EQ(form_.FileName(), written);
    EXPECT_EQ(form_.windowTitle(), QString::fromLatin1(c.written) + u" - Kovra Editor v1.0"_qs);
    EXPECT_FALSE(Modified());
    const QByteArray bytes = ReadFile(written);
    if (c.plain) {
      // The expected plain-text bytes: the text in its 8-bit encoding, with the line break written
      // as \r\n.
      EXPECT_EQ(bytes, QByteArray("\xB5\xDA\xD2\xBB\xD0\xD0\r\n2"));
    } else {
      EXPECT_TRUE(bytes.startsWith("{\\rtf1")) << bytes.left(20).constData();
    }
    // The document was just saved and is unmodified, so FileNew asks no question.
    form_.FileNew();
  }
}

TEST_F(MainFormTest, SaveAsTxtThenSaveWritesPlainTextAgain) {
  Type(u"中文"_qs);
  prompts_.save_name = Path(u"N"_qs);
  prompts_.save_filter = 2;
  ASSERT_TRUE(form_.FileSaveAs());
  EXPECT_EQ(ReadFile(Path(u"N.txt"_qs)), QByteArray("\xD6\xD0\xCE\xC4"));
  EXPECT_EQ(form_.windowTitle(), u"N.txt - Kovra Editor v1.0"_qs);
  // A second Save goes to the same name without a dialog, so save_dialogs stays 1 and the file
  // stays plain text.
  Type(u"\nmore"_qs);
  ASSERT_TRUE(form_.FileSave());
  EXPECT_EQ(prompts_.save_dialogs, 1);
  EXPECT_EQ(ReadFile(Path(u"N.txt"_qs)), QByteArray("\xD6\xD0\xCE\xC4\r\nmore"));
}

// The file is read as plain text because it has no RTF header. Saving it writes rich text, because
// only a lowercase ".txt" name is plain.
TEST_F(MainFormTest, UpperCaseTxtIsSavedAsRichText) {
  const QString path = Path(u"OLD.TXT"_qs);
  WriteFile(path, "line one\r\nline two\r\n");
  ASSERT_TRUE(form_.OpenFile(path, false));
  EXPECT_EQ(Text(), u"line one\nline two\n"_qs);
  // After opening, the caret is at 0, so the reopened text is "x" followed by the old lines.
  Type(u"x"_qs);
  ASSERT_TRUE(form_.FileSave());
  EXPECT_TRUE(ReadFile(path).startsWith("{\\rtf1"));
  ASSERT_TRUE(form_.OpenFile(path, false));
  EXPECT_EQ(Text(), u"xline one\nline two\n"_qs);
}

TEST_F(MainFormTest, PlainTextRoundTripKeepsEveryByte) {
  const QString path = Path(u"bytes.txt"_qs);
  // Seventeen bytes, including bytes that are not valid text and blank CRLF lines. All of them
  // must survive open and save unchanged.
  const QByteArray bytes("a\xD6\xD0\r\n\x81\xFF z\r\n\r\nend", 17);
  WriteFile(path, bytes);
  ASSERT_TRUE(form_.OpenFile(path, false));
  // Marks the document modified, as an edit would, before saving.
  form_.Editor()->document()->setModified(true);
  ASSERT_TRUE(form_.FileSave());
  EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(MainFormTest, RichTextRoundTripThroughTheWindow) {
  Type(u"plain "_qs);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  QTextCursor c = form_.Editor()->textCursor();
  // "plain " takes positions 0 to 5, so the bold characters sit at 6 and 7.
  c.insertText(u"粗体"_qs, bold);
  prompts_.save_name = Path(u"doc"_qs);
  ASSERT_TRUE(form_.FileSaveAs());
  form_.FileNew();
  ASSERT_TRUE(form_.OpenFile(Path(u"doc.RTF"_qs), false));
  EXPECT_EQ(Text(), u"plain 粗体"_qs);
  QTextCursor at(form_.Editor()->document());
  // A cursor's charFormat belongs to the character before it: position 8 reads the bold character
  // at 7, and position 2 reads the plain "l" at 1.
  at.setPosition(8);
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
  at.setPosition(2);
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Normal);
}

TEST_F(MainFormTest, OverwriteNeedsYes) {
  const struct {
    TAnswer answer;
    bool written;
  } cases[] = {{TAnswer::kNo, false}, {TAnswer::kCancel, false}, {TAnswer::kYes, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    WriteFile(Path(u"exists.txt"_qs), "old");
    // Clearing the flag first keeps FileNew from asking, so each case asks exactly one question.
    form_.Editor()->document()->setModified(false);
    form_.FileNew();
    Type(u"new"_qs);
    prompts_.save_name = Path(u"exists"_qs);
    prompts_.save_filter = 2;
    prompts_.questions.clear();
    prompts_.answers = {c.answer};
    EXPECT_EQ(form_.FileSaveAs(), c.written);
    ASSERT_EQ(prompts_.questions.size(), 1u);
    // The question names the full path after the extension from filter 2 has been added.
    EXPECT_EQ(prompts_.questions[0], u"OK to overwrite "_qs + Path(u"exists.txt"_qs));
    EXPECT_EQ(ReadFile(Path(u"exists.txt"_qs)), c.written ? QByteArray("new") : QByteArray("old"));
    EXPECT_EQ(form_.FileName(), c.written ? Path(u"exists.txt"_qs) : u"Untitled"_qs);
    EXPECT_EQ(Modified(), !c.written);
  }
}

// The unsaved-changes question before Open, New, a drop and closing.
TEST_F(MainFormTest, UnsavedChangesQuestion) {
  const QString other = Path(u"other.txt"_qs);
  const QString saved = Path(u"saved.txt"_qs);
  WriteFile(other, "other text");
  enum TAction { kOpen, kNew, kDrop, kClose };
  const struct {
    const char* name;
    TAction action;
    bool named;  // the text has a file of its own, else it is Untitled
    TAnswer answer;
    bool save_dialog_ok;
    bool goes_on;  // the action happened
    bool saved;    // the text was written first
  } cases[] = {
      {"open, cancel", kOpen, true, TAnswer::kCancel, true, false, false},
      {"open, no", kOpen, true, TAnswer::kNo, true, true, false},
      {"open, yes", kOpen, true, TAnswer::kYes, true, true, true},
      {"open, yes, untitled, save dialog cancelled", kOpen, false, TAnswer::kYes, false, false,
       false},
      {"open, yes, untitled, saved as", kOpen, false, TAnswer::kYes, true, true, true},
      {"new, cancel", kNew, true, TAnswer::kCancel, true, false, false},
      {"new, no", kNew, true, TAnswer::kNo, true, true, false},
      {"drop, cancel", kDrop, true, TAnswer::kCancel, true, false, false},
      {"drop, yes", kDrop, true, TAnswer::kYes, true, true, true},
      {"close, cancel", kClose, true, TAnswer::kCancel, true, false, false},
      {"close, no", kClose, true, TAnswer::kNo, true, true, false},
      {"close, yes, untitled, save dialog cancelled", kClose, false, TAnswer::kYes, false, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is deleted before each case, so its existence afterwards proves the window wrote
    // it.
    QFile::remove(saved);
    form_.Editor()->document()->setModified(false);
    form_.FileNew();
    // Opening an empty saved.txt gives the text that name. Deleting the file again keeps the
    // existence check above meaningful.
    if (c.named) {
      WriteFile(saved, "");
      ASSERT_TRUE(form_.OpenFile(saved, false));
      QFile::remove(saved);
    }
    Type(u"edited"_qs);
    prompts_.questions.clear();
    prompts_.answers = {c.answer};
    prompts_.open_name = other;
    // An empty save_name makes the fake save dialog report a cancel, which must stop the action
    // too.
    prompts_.save_name = c.save_dialog_ok ? Path(u"saved"_qs) : QString();
    prompts_.save_filter = 2;
    bool closed = false;
    switch (c.action) {
      case kOpen:
        form_.FileOpen();
        break;
      case kNew:
        form_.FileNew();
        break;
      case kDrop:
        form_.OpenDroppedFile(other);
        break;
      case kClose: {
        QCloseEvent close;
        QCoreApplication::sendEvent(&form_, &close);
        // An accepted close event means the window agreed to close.
        closed = close.isAccepted();
        break;
      }
    }
    // Every case asks exactly one question, naming the file or "Untitled".
    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_EQ(prompts_.questions[0],
              u"Save changes to "_qs + (c.named ? saved : u"Untitled"_qs) + u"?"_qs);
    EXPECT_EQ(QFile::exists(saved), c.saved);
    if (c.saved) {
      EXPECT_EQ(ReadFile(saved), QByteArray("edited"));
    }
    bool happened = false;
    switch (c.action) {
      case kOpen:
      case kDrop:
        // Open and drop have happened when the other file's text has replaced the edit.
        happened = Text() == u"other text"_qs;
        break;
      case kNew:
        happened = Text().isEmpty();
        break;
      case kClose:
        happened = closed;
        break;
    }
    EXPECT_EQ(happened, c.goes_on);
    if (!c.goes_on) {
      EXPECT_EQ(Text(), u"edited"_qs);
    }
  }
  // Nothing modified: no question at all.
  form_.Editor()->document()->setModified(false);
  form_.FileNew();
  prompts_.questions.clear();
  form_.FileOpen();
  form_.FileNew();
  QCloseEvent close;
  QCoreApplication::sendEvent(&form_, &close);
  EXPECT_TRUE(close.isAccepted());
  EXPECT_TRUE(prompts_.questions.empty());
}

TEST_F(MainFormTest, ReadOnlyOpenAndNew) {
  const QString path = Path(u"ro.txt"_qs);
  WriteFile(path, "fixed");
  prompts_.open_name = path;
  prompts_.open_read_only = true;
  // A read-only open makes the editor read-only and disables Paste with it.
  form_.FileOpen();
  EXPECT_TRUE(form_.Editor()->isReadOnly());
  EXPECT_FALSE(form_.findChild<QAction*>(u"EditPasteItem"_qs)->isEnabled());
  // New clears read-only, and an ordinary open leaves the editor writable.
  form_.FileNew();
  EXPECT_FALSE(form_.Editor()->isReadOnly());
  prompts_.open_read_only = false;
  form_.FileOpen();
  EXPECT_FALSE(form_.Editor()->isReadOnly());
}

TEST_F(MainFormTest, FileErrorsKeepNameAndText) {
  Type(u"keep me"_qs);
  // A failed open reports the path and keeps both the text and the Untitled name.
  EXPECT_FALSE(form_.OpenFile(Path(u"missing.rtf"_qs), false));
  ASSERT_EQ(prompts_.errors.size(), 1u);
  EXPECT_TRUE(prompts_.errors[0].startsWith(u"Cannot open file \""_qs + Path(u"missing.rtf"_qs)));
  EXPECT_EQ(Text(), u"keep me"_qs);
  EXPECT_EQ(form_.FileName(), u"Untitled"_qs);

  // The folder does not exist, so creating the file fails. The name stays Untitled and the text
  // stays modified.
  prompts_.save_name = Path(u"no/such/folder/x"_qs);
  EXPECT_FALSE(form_.FileSaveAs());
  ASSERT_EQ(prompts_.errors.size(), 2u);
  EXPECT_TRUE(prompts_.errors[1].startsWith(u"Cannot create file"_qs));
  EXPECT_EQ(form_.FileName(), u"Untitled"_qs);
  EXPECT_TRUE(Modified());
}

TEST_F(MainFormTest, DroppedFileOpens) {
  const QString path = Path(u"dropped.txt"_qs);
  WriteFile(path, "from a drop");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  // A text edit takes drag events on its viewport, and the events go there in the order a real
  // drag sends them.
  QWidget* target = form_.Editor()->viewport();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDragMoveEvent move(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  // Nothing was modified, so the drop opens the file without a question.
  EXPECT_EQ(form_.FileName(), path);
  EXPECT_EQ(Text(), u"from a drop"_qs);
}

TEST_F(MainFormTest, PrintsToPdf) {
  Type(u"printed 中文"_qs);
  prompts_.save_name = Path(u"job"_qs);
  ASSERT_TRUE(form_.FileSaveAs());
  prompts_.pdf = Path(u"out.pdf"_qs);
  form_.findChild<QAction*>(u"FilePrintItem"_qs)->trigger();
  // A short job name; without a printer, the PDF proposed beside the file.
  EXPECT_EQ(prompts_.printed_doc_name, u"job.RTF"_qs);
  // The proposed PDF beside the file is only checked when no printer is installed; otherwise the
  // fake records "<printer>".
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    EXPECT_EQ(prompts_.proposed_pdf, Path(u"job.pdf"_qs));
  }
  const QByteArray pdf = ReadFile(prompts_.pdf);
  EXPECT_TRUE(pdf.startsWith("%PDF")) << pdf.left(10).constData();
  // More than 500 bytes is a rough sign that the page content was rendered, not just an empty PDF
  // shell.
  EXPECT_GT(pdf.size(), 500);
}

// charFormat reports the character before the cursor, hence position + 1. The const_cast is only
// there to build a cursor, which is used just to read.
QTextCharFormat FormatAt(const QTextDocument& doc, int position) {
  QTextCursor c(const_cast<QTextDocument*>(&doc));
  c.setPosition(position + 1);
  return c.charFormat();
}

QColor ColorAt(const QTextDocument& doc, int position) {
  return FormatAt(doc, position).foreground().color();
}

// Whether the editor shows the character at a 0-based position in red
// through its marking of the selection.
bool MarkedRed(const QTextEdit& edit, int position) {
  for (const QTextEdit::ExtraSelection& marking : edit.extraSelections()) {
    if (marking.cursor.selectionStart() <= position && position < marking.cursor.selectionEnd() &&
        marking.format.foreground().color() == QColor(Qt::red)) {
      return true;
    }
  }
  return false;
}

// "Script" → "with Selection...": the selection red while the Run Script
// window is open (and the script runs), the result in place of the
// selection after "OK" as one undo step; the caret at the start after.
TEST_F(MainFormTest, ScriptWithSelectionRedDuringTheRunOneUndoAfter) {
  // The script window is built on the editor and injected, so the action uses this instance and
  // the test can drive it.
  TScriptForm script(form_.Editor(), &form_);
  form_.SetScriptForm(&script);
  Type(u"keep this part"_qs);
  QTextCharFormat blue;
  blue.setForeground(QColor(Qt::blue));
  QTextCursor c = form_.Editor()->textCursor();
  c.setPosition(0);
  c.setPosition(4, QTextCursor::KeepAnchor);
  // "keep" gets a colour of its own, to show later that the red marking never reaches the
  // document's formats.
  c.mergeCharFormat(blue);  // "keep" in the user's own colour
  form_.Editor()->document()->setModified(false);
  // The baseline that the single undo must restore exactly.
  const int undo_steps = form_.Editor()->document()->availableUndoSteps();
  c.setPosition(5);
  // Selects "this", positions 5 to 8.
  c.setPosition(9, QTextCursor::KeepAnchor);
  form_.Editor()->setTextCursor(c);

  bool checked = false;
  // trigger() below returns only after the script window is closed (checked proves the lambda
  // ran), so these checks are queued to run inside its event loop.
  QTimer::singleShot(0, &script, [&] {
    EXPECT_EQ(script.property("Tag").toInt(), 1);
    script.Editor()->setPlainText(u"[script]result := fnupcase(result);[/script]"_qs);
    script.RunClick();
    // Red covers [5, 9): 5 and 8 are inside, while 4 and 9, the spaces around "this", are outside.
    EXPECT_TRUE(MarkedRed(*form_.Editor(), 5));
    EXPECT_TRUE(MarkedRed(*form_.Editor(), 8));
    EXPECT_FALSE(MarkedRed(*form_.Editor(), 4));
    EXPECT_FALSE(MarkedRed(*form_.Editor(), 9));
    // The run ends asynchronously, and the marking must stay until the result is taken.
    EXPECT_TRUE(test::WaitForSignal(&script, &TScriptForm::RunFinished));
    EXPECT_TRUE(MarkedRed(*form_.Editor(), 5));
    EXPECT_EQ(script.Result()->toPlainText(), u"THIS"_qs);
    checked = true;
    // Button1 takes the result into the editor and closes the window.
    script.findChild<QPushButton*>(u"Button1"_qs)->click();
  });
  form_.findChild<QAction*>(u"withSelection1"_qs)->trigger();
  EXPECT_TRUE(checked);
  EXPECT_EQ(Text(), u"keep THIS part"_qs);
  // All markings are gone once the window closes, so no red remains anywhere.
  EXPECT_TRUE(form_.Editor()->extraSelections().isEmpty());
  EXPECT_EQ(ColorAt(*form_.Editor()->document(), 0), QColor(Qt::blue));
  EXPECT_EQ(form_.Editor()->textCursor().position(), 0);
  EXPECT_FALSE(form_.Editor()->textCursor().hasSelection());
  EXPECT_TRUE(Modified());
  // One undo must revert the replacement, the modified flag and the undo count together, so the
  // replacement was a single step.
  form_.findChild<QAction*>(u"EditUndoItem"_qs)->trigger();
  EXPECT_EQ(Text(), u"keep this part"_qs);
  EXPECT_FALSE(Modified());
  EXPECT_EQ(form_.Editor()->document()->availableUndoSteps(), undo_steps);

  // Opened on all the text and closed without "OK": no trace at all.
  QTimer::singleShot(0, &script, [&] { script.findChild<QPushButton*>(u"Close"_qs)->click(); });
  form_.findChild<QAction*>(u"withAlltext1"_qs)->trigger();
  EXPECT_EQ(script.property("Tag").toInt(), 0);
  EXPECT_EQ(Text(), u"keep this part"_qs);
  EXPECT_FALSE(Modified());
  EXPECT_EQ(form_.Editor()->document()->availableUndoSteps(), undo_steps);
  EXPECT_EQ(ColorAt(*form_.Editor()->document(), 0), QColor(Qt::blue));
}

// The toolbar shows the selection's format whichever end the caret is at,
// and Ctrl+B, Ctrl+I, Ctrl+U set the styles.
TEST_F(MainFormTest, ToolBarShowsTheSelectionAndKeysSetStyles) {
  Type(u"plain "_qs);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  QTextCursor c = form_.Editor()->textCursor();
  c.insertText(u"BOLD"_qs, bold);
  c.insertText(u" after"_qs, QTextCharFormat());
  const QAction* bold_button = form_.findChild<QAction*>(u"BoldButton"_qs);
  const struct {
    int anchor, caret;
    bool bold;
  } selections[] = {{6, 10, true},   {10, 6, true}, {11, 16, false},
                    {16, 11, false}, {0, 5, false}, {5, 0, false}};
  for (const auto& s : selections) {
    SCOPED_TRACE(testing::Message() << s.anchor << "->" << s.caret);
    c.setPosition(s.anchor);
    c.setPosition(s.caret, QTextCursor::KeepAnchor);
    form_.Editor()->setTextCursor(c);
    EXPECT_EQ(bold_button->isChecked(), s.bold);
  }

  form_.show();
  form_.activateWindow();
  // The window must be active so the key shortcuts reach the editor.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  form_.Editor()->setFocus();
  c.setPosition(0);
  c.setPosition(5, QTextCursor::KeepAnchor);
  form_.Editor()->setTextCursor(c);
  for (const Qt::Key key : {Qt::Key_B, Qt::Key_I, Qt::Key_U}) {
    QTest::keyClick(form_.Editor(), key, Qt::ControlModifier);
  }
  const QTextCharFormat f = FormatAt(*form_.Editor()->document(), 2);
  EXPECT_EQ(f.fontWeight(), QFont::Bold);
  EXPECT_TRUE(f.fontItalic());
  EXPECT_TRUE(f.fontUnderline());
  EXPECT_EQ(Text(), u"plain BOLD after"_qs);
  // A second Ctrl+B turns bold off on the same selection.
  QTest::keyClick(form_.Editor(), Qt::Key_B, Qt::ControlModifier);  // and off again
  EXPECT_NE(FormatAt(*form_.Editor()->document(), 2).fontWeight(), QFont::Bold);
}

// A window larger than the screen (the test screen is 800 x 600) opens
// inside its available area, menu bar included.
TEST_F(MainFormTest, OpensInsideTheScreen) {
  const QRect area = form_.screen()->availableGeometry();
  // Guards the premise: the 908-pixel-wide form does not fit, so showing it must shrink or move
  // it.
  ASSERT_LT(area.width(), 908);
  form_.show();
  EXPECT_TRUE(area.contains(form_.frameGeometry()))
      << form_.frameGeometry().x() << "," << form_.frameGeometry().y() << " "
      << form_.frameGeometry().width() << "x" << form_.frameGeometry().height();
  EXPECT_TRUE(area.contains(form_.menuBar()->mapToGlobal(QPoint(0, 0))));
}

}  // namespace
}  // namespace kovra
