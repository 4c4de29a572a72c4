/*
 * Tests the Run Script dialog, TScriptForm, which works over a main QTextEdit: its layout, its
 * menus of script templates, runs over data chosen by the form's "Tag" property, stopping, keys,
 * error display, placement, message boxes and teardown. A run is asynchronous. RunClick starts it,
 * IsRunning reports it, and a test turns the event loop through test::WaitForSignal until
 * RunFinished before it reads Result. The fixture builds a fresh form over main_ for each test,
 * and SetMain fills main_ with text and a selection for the Tag to draw from.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "EditorText.h"
#include "RunScriptWindow.h"
#include "editor/QtTestApp.h"

namespace kovra {
namespace {

using test::TestApp;

// Upcases whatever data the run hands in as result, so its output shows which data the Tag chose;
// the lines end in CRLF, as the form's own template does.
constexpr auto kUpcase = "[script]\r\nresult := fnupcase(result);\r\n[/script]";

class ScriptFormTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: the application first, then main_, then form_, which
  // takes &main_ and so needs main_ to exist already.
  ScriptFormTest() : app_(TestApp()), form_(&main_) {}

  // The selection runs from anchor to caret; for example, ("hello world!", 6, 11) selects "world".
  void SetMain(const QString& text, int anchor, int caret) {
    main_.setPlainText(text);
    QTextCursor c(main_.document());
    c.setPosition(anchor);
    c.setPosition(caret, QTextCursor::KeepAnchor);
    main_.setTextCursor(c);
  }

  QPushButton* Button(const char* name) {
    return form_.findChild<QPushButton*>(QString::fromLatin1(name));
  }

  // Runs the script over the data of the form's Tag and waits for the result.
  QString Run(const QString& script) {
    form_.Editor()->setPlainText(script);
    form_.RunClick();
    // RunClick returns while the run is still going, which is why IsRunning is checked before the
    // wait.
    EXPECT_TRUE(form_.IsRunning());
    EXPECT_TRUE(test::WaitForSignal(&form_, &TScriptForm::RunFinished));
    return DocumentText(*form_.Result()->document());
  }

  QApplication& app_;
  QTextEdit main_;
  TScriptForm form_;
};

TEST_F(ScriptFormTest, StartsAndClearsToTheThirteenLines) {
  // Thirteen lines: var, a blank, endvar, three blanks, [script], five blanks and [/script].
  const QString lines =
      u"var\r\n\r\nendvar\r\n\r\n\r\n\r\n[script]\r\n\r\n\r\n\r\n\r\n\r\n[/script]"_qs;
  EXPECT_EQ(form_.windowTitle(), u"Run Script"_qs);
  EXPECT_EQ(form_.size(), QSize(621, 533));
  EXPECT_TRUE(form_.windowFlags() & Qt::WindowStaysOnTopHint);
  const struct {
    const char* name;
    const char* caption;
  } buttons[] = {{"Run", "&Run"},     {"Stop", "&Stop"},      {"Button1", "&OK"},
                 {"Close", "&Close"}, {"Clear", "<< Cl&ear"}, {"Button2", "Cle&ar"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    ASSERT_NE(Button(b.name), nullptr);
    EXPECT_EQ(Button(b.name)->text(), QString::fromLatin1(b.caption));
  }
  for (const QTextEdit* box : {form_.Editor(), form_.Result()}) {
    EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  }
  EXPECT_EQ(form_.Editor()->objectName(), u"Editor"_qs);
  EXPECT_EQ(form_.Result()->objectName(), u"Result"_qs);
  EXPECT_EQ(DocumentText(*form_.Editor()->document()), lines);
  form_.Editor()->setPlainText(u"something else\nentirely"_qs);
  // Clear brings back the same thirteen lines whatever the box held before.
  Button("Clear")->click();
  EXPECT_EQ(DocumentText(*form_.Editor()->document()), lines);
  EXPECT_EQ(form_.Editor()->document()->blockCount(), 13);

  form_.Result()->setPlainText(u"old result"_qs);
  Button("Button2")->click();
  EXPECT_TRUE(form_.Result()->toPlainText().isEmpty());
}

// Describes a menu as "Caption tag|Caption tag|-|...", submenus by title.
QString Describe(const QMenu* menu) {
  QStringList items;
  for (const QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      items << u"-"_qs;
    } else if (a->menu() != nullptr) {
      items << a->text() + u" {"_qs + Describe(a->menu()) + u"}"_qs;
    } else {
      items << a->text() + u" "_qs + a->property("Tag").toString();
    }
  }
  return items.join(u'|');
}

// Each item's Tag is compared as text after its caption, so the negative tags after the separators
// are checked as well.
TEST_F(ScriptFormTest, MenusHaveTheCaptionsAndTags) {
  const struct {
    const char* menu;
    const char* items;
  } menus[] = {
      {"Pos",
       "PosCharA 3|PosChar 3|PosIgnChar 2|PosIgnCharA 3|PosRIgnChar 2|PosLongChar 4|PosLongCharC 4|"
       "PosForwardChar 3|PosForwardLongChar 3|PosForwardLongCharA 3|PosE 3|PosA 3|-|"
       "PosMatchLongChar -5|PosMaybeLongCharA -5|PosLongChar_IgnSepLongChar -6"},
      {"Copy",
       "CopyC 3|CopyQi 3|CopyQs 3|CopyQsIn 4|CopyQs_Match 4|CopyQs_Htm 2|CopyQs_HtmIn "
       "3|-|CopyQs_IgnA -8"},
      {"Trim",
       "TrimCharA 2|TrimSpace 1|TrimLRSpace 1|TrimEReturn 1|TrimLREReturn 1|TrimTab 1|"
       "TrimLRSpaceEReturn 1|TrimWithKovra 1|TrimLRBracketsChr 3|TrimLeft 1|TrimRight 1|TrimSub 3|"
       "TrimMatchSub 3|TrimHtm 1"},
      {"is", "IsMatch 2|IsPosAt 3|IsCharIn 2|IsLongCharIn 2|FnOneDomain 2|FnItMatch 2"},
      {"GetData", "FnDeDomain 1|FnFullDomain 1|ExchangeLongChar 5"},
      {"X2Y", "FnIntTostr 1|FnStrToInt 1"},
      {"Case", "FnLowerCase 1|FnUpCase 1"},
      {"calc", "inc 1|dec 1"},
      {"IdHttp",
       "Property Read/Write {Bool {HandleRedirects 0|AllowCookies 0}|"
       "Integer {Authretries 1|RedirectMaximum 1|-|Port 1|BoundPort 1|BoundPortMax 1|BoundPortMin "
       "1}|"
       "String {Request.Referer 2|Request.ContentType 2|Request.Customheaders.Text "
       "2|Request.Accept 2|"
       "Request.AcceptCharset 2|Request.AcceptEncoding 2|Request.AcceptLanguage "
       "2|Request.ProxyConnection 2|"
       "Request.Pragma 2|-|Request.Host 2|Request.From 2|Request.UserAgent 2|Request.Password 2|"
       "Request.UserName 2|-|Host 2|BoundIP 2}|xString {HttpOptions 3|ProtocolVersion 3}}|Get "
       "|Post "},
  };
  const QMenuBar* bar = form_.findChild<QMenuBar*>(u"MainMenu1"_qs);
  ASSERT_NE(bar, nullptr);
  QStringList titles;
  for (const QAction* a : bar->actions()) titles << a->text();
  EXPECT_EQ(titles, QStringList({u"Pos"_qs, u"Copy"_qs, u"Trim"_qs, u"is"_qs, u"GetData"_qs,
                                 u"X2Y"_qs, u"Case"_qs, u"calc"_qs, u"IdHttp"_qs}));
  for (const auto& m : menus) {
    SCOPED_TRACE(m.menu);
    const QMenu* menu = bar->findChild<QMenu*>(QString::fromLatin1(m.menu));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Describe(menu), QString::fromLatin1(m.items));
  }
}

// Every item inserts its template at the caret of an empty Editor.
TEST_F(ScriptFormTest, EveryItemInsertsItsTemplate) {
  const QMenuBar* bar = form_.findChild<QMenuBar*>(u"MainMenu1"_qs);
  int checked = 0;
  // findChildren searches recursively, so the IdHttp submenus are visited too, each item once
  // under its own menu.
  for (QMenu* menu : bar->findChildren<QMenu*>()) {
    for (QAction* item : menu->actions()) {
      if (item->isSeparator() || item->menu() != nullptr) continue;
      SCOPED_TRACE(item->text().toStdString());
      form_.Editor()->clear();
      item->trigger();
      const int tag = item->property("Tag").toInt();
      QString expected;
      if (item->text() == u"Get"_qs) {
        expected = GetTemplate();
      } else if (item->text() == u"Post"_qs) {
        expected = PostTemplate();
      } else if (menu->parent() != bar) {
        expected = PropertyTemplate(item->text(), tag);
      } else {
        expected = FunctionTemplate(item->text(), tag);
      }
      EXPECT_EQ(form_.Editor()->toPlainText(), expected);
      ++checked;
    }
  }
  // The menus listed above hold 52 leaf items in the eight function menus and 28 under IdHttp,
  // counting Get and Post: 80 in all.
  EXPECT_EQ(checked, 80);
  // Spot checks of the exact texts.
  const struct {
    const char* item;
    const char* text;
  } spots[] = {
      {"PosChar", " := PosChar(  ,  ,  );"},
      {"CopyQs_IgnA", "CopyQs_IgnA(  ,  ,  ,  ,  ,  ,  ,  );"},
      {"inc", " := inc(  );"},
      {"AllowCookies", "IdHttp( 'Read' , 'AllowCookies' , varString_Bool );"},
      {"BoundPortMin", "IdHttp( 'Read' , 'BoundPortMin' , varInteger );"},
      {"Request.Customheaders.Text",
       "IdHttp( 'Read' , 'Request.Customheaders.Text' , varString );"},
      {"ProtocolVersion", "IdHttp( 'Read' , 'ProtocolVersion' , varString );"},
  };
  for (const auto& s : spots) {
    form_.Editor()->clear();
    // The actions are found by object names equal to their captions.
    form_.findChild<QAction*>(QString::fromLatin1(s.item))->trigger();
    EXPECT_EQ(form_.Editor()->toPlainText(), QString::fromLatin1(s.text));
  }
}

TEST_F(ScriptFormTest, TemplateGoesInAtTheCaretColumnKeepingTheSelection) {
  QTextEdit* editor = form_.Editor();
  editor->setPlainText(u"abc\ndefgh\nxyz"_qs);
  QTextCursor c(editor->document());
  // Position 6 follows "de" on the second line, because "abc\n" takes four characters.
  c.setPosition(6);
  c.setPosition(8, QTextCursor::KeepAnchor);  // "fg"
  editor->setTextCursor(c);
  form_.findChild<QAction*>(u"TrimSpace"_qs)->trigger();
  EXPECT_EQ(editor->toPlainText(), u"abc\nde := TrimSpace(  );fgh\nxyz"_qs);
  EXPECT_EQ(editor->textCursor().selectedText(), u"fg"_qs);
  // The 18-character " := TrimSpace(  );" goes in before the selection, and "fg" stays selected,
  // moved right by 18.
  EXPECT_EQ(editor->textCursor().position(), 6 + 18);
}

TEST_F(ScriptFormTest, EnterIndentsInBothBoxes) {
  for (QTextEdit* box : {form_.Editor(), form_.Result()}) {
    SCOPED_TRACE(box->objectName().toStdString());
    // The second line's four leading spaces are what Return should copy onto the new line.
    box->setPlainText(u"[script]\n    x := 1;"_qs);
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    box->setTextCursor(end);
    // The event carries "\r" as its text, as a real Return key press does.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
    QCoreApplication::sendEvent(box, &press);
    EXPECT_EQ(box->toPlainText(), u"[script]\n    x := 1;\n    "_qs);
  }
}

// "OK" puts the result text into the main editor by the Tag.
TEST_F(ScriptFormTest, OkPutsTheResultWhereTheTagSays) {
  const struct {
    int tag;
    QString expected;
  } cases[] = {{0, u"X\nY"_qs}, {1, u"hello X\nY!"_qs}, {7, u"hello world!"_qs}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    SetMain(u"hello world!"_qs, 6, 11);
    form_.setProperty("Tag", c.tag);
    form_.Result()->setPlainText(u"X\r\nY"_qs);
    form_.Button1Click();
    EXPECT_EQ(main_.toPlainText(), c.expected);
  }
}

TEST_F(ScriptFormTest, OkButtonClosesTheWindowAccepted) {
  SetMain(u"abc"_qs, 0, 0);
  form_.setProperty("Tag", 0);
  form_.Result()->setPlainText(u"new"_qs);
  // A zero-delay timer makes the click happen inside exec's own event loop, since exec blocks
  // until the dialog ends.
  QTimer::singleShot(0, Button("Button1"), &QPushButton::click);
  EXPECT_EQ(form_.exec(), QDialog::Accepted);
  EXPECT_EQ(main_.toPlainText(), u"new"_qs);
  QTimer::singleShot(0, Button("Close"), &QPushButton::click);
  EXPECT_EQ(form_.exec(), QDialog::Rejected);
  EXPECT_EQ(form_.Result()->toPlainText(), u"new"_qs);  // the texts stay for the next showing
}

// Data by the Tag, through the engine's ScriptDeData in code page 936.
TEST_F(ScriptFormTest, RunTakesTheDataByTheTag) {
  const struct {
    int tag;
    QString expected;
  } cases[] = {{0, u"中文 ABC\r\nDEF"_qs}, {1, u"ABC\r\nD"_qs}, {3, QString()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    SetMain(u"中文 abc\ndef"_qs, 3, 8);
    form_.setProperty("Tag", c.tag);
    EXPECT_EQ(Run(QString::fromLatin1(kUpcase)), c.expected);
    // IsRunning has turned false by the time RunFinished arrives.
    EXPECT_FALSE(form_.IsRunning());
  }
}

TEST_F(ScriptFormTest, FailedScriptShowsTheErrorText) {
  SetMain(u"data"_qs, 0, 0);
  form_.setProperty("Tag", 0);
  const QString result = Run(u"[script]\r\nnosuchthing;\r\n[/script]"_qs);
  // Only this fixed text is looked for in the error, not its full wording.
  EXPECT_TRUE(result.contains(u"语句开始位置："_qs)) << result.toStdString();
}

// An endless script runs until Stop, while the window stays responsive;
// the next run is not stopped.
TEST_F(ScriptFormTest, StopEndsAnEndlessScript) {
  SetMain(u"data"_qs, 0, 0);
  form_.setProperty("Tag", 0);
  form_.Editor()->setPlainText(
      u"var\r\ni:integer;\r\nendvar\r\n[script]\r\nwhile true do begin inc(i); end;\r\n[/script]"_qs);
  form_.Result()->setPlainText(u"old result"_qs);
  form_.RunClick();
  ASSERT_TRUE(form_.IsRunning());
  // Result is emptied as soon as a run starts.
  EXPECT_TRUE(form_.Result()->toPlainText().isEmpty());  // nothing old while it runs
  // processEvents keeps returning while the script loops, which shows the run does not block this
  // thread.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(form_.IsRunning());
  EXPECT_FALSE(Button("Run")->isEnabled());
  EXPECT_FALSE(Button("Button1")->isEnabled());
  EXPECT_FALSE(Button("Close")->isEnabled());
  EXPECT_TRUE(Button("Stop")->isEnabled());
  // reject is ignored while a run is going, and so is a second RunClick.
  form_.reject();    // the window does not close under a run
  form_.RunClick();  // nor starts a second one
  EXPECT_TRUE(form_.IsRunning());

  // The Stop click is queued, so it happens inside the loop that waits for RunFinished.
  QTimer::singleShot(0, Button("Stop"), &QPushButton::click);
  ASSERT_TRUE(test::WaitForSignal(&form_, &TScriptForm::RunFinished));
  const QString stopped = DocumentText(*form_.Result()->document());
  EXPECT_TRUE(stopped.startsWith(u"脚本已被中止\r\n语句开始位置："_qs)) << stopped.toStdString();
  EXPECT_TRUE(Button("Run")->isEnabled());
  EXPECT_FALSE(Button("Stop")->isEnabled());

  // A run after a stopped one finishes normally, so the stop request does not carry over to it.
  EXPECT_EQ(Run(QString::fromLatin1(kUpcase)), u"DATA"_qs);
}

constexpr auto kEndless =
    u"var\r\ni:integer;\r\nendvar\r\n[script]\r\nwhile true do begin inc(i); end;\r\n[/script]";

// sendEvent delivers the key straight to the target, without needing focus, and with no text
// attached.
void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(target, &press);
}

// F9 and Ctrl+Enter run, from the script box as from a button, and type no
// line break; Esc stops a run and closes the idle window.
TEST_F(ScriptFormTest, KeysRunStopAndClose) {
  SetMain(u"data"_qs, 0, 0);
  form_.setProperty("Tag", 0);
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
  } runs[] = {{"F9", Qt::Key_F9, Qt::NoModifier},
              {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier},
              {"Ctrl+Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}};
  for (const auto& r : runs) {
    for (QWidget* target :
         {static_cast<QWidget*>(form_.Editor()), static_cast<QWidget*>(Button("Close"))}) {
      SCOPED_TRACE(std::string(r.name) + " on " + target->objectName().toStdString());
      form_.Editor()->setPlainText(QString::fromLatin1(kUpcase));
      form_.Result()->clear();
      Press(target, r.key, r.modifiers);
      ASSERT_TRUE(form_.IsRunning());
      ASSERT_TRUE(test::WaitForSignal(&form_, &TScriptForm::RunFinished));
      EXPECT_EQ(DocumentText(*form_.Result()->document()), u"DATA"_qs);
      // The script is unchanged, so neither Return nor Enter typed a line break into it.
      EXPECT_EQ(DocumentText(*form_.Editor()->document()), QString::fromLatin1(kUpcase));
    }
  }

  // The window is shown here so that the close done by Escape can be seen through isVisible.
  form_.show();
  form_.Editor()->setPlainText(QString::fromUtf16(kEndless));
  Press(form_.Editor(), Qt::Key_F9);
  ASSERT_TRUE(form_.IsRunning());
  Press(form_.Editor(), Qt::Key_Escape);
  ASSERT_TRUE(test::WaitForSignal(&form_, &TScriptForm::RunFinished));
  EXPECT_TRUE(form_.Result()->toPlainText().startsWith(u"脚本已被中止"_qs));
  EXPECT_TRUE(form_.isVisible());
  // A second Escape, with no run going, hides the window.
  Press(form_.Editor(), Qt::Key_Escape);
  EXPECT_FALSE(form_.isVisible());
}

// Tab types a tab in the script box, Ctrl+Tab leaves it; Alt and the
// underlined letter press a button.
TEST_F(ScriptFormTest, TabTypesCtrlTabLeavesMnemonicsPress) {
  SetMain(u"data"_qs, 0, 0);
  form_.setProperty("Tag", 0);
  form_.show();
  form_.activateWindow();
  // keyClick and hasFocus need the window to be active before the focus checks mean anything.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  QTextEdit* editor = form_.Editor();
  editor->setPlainText(u"ab"_qs);
  editor->moveCursor(QTextCursor::End);
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(editor->toPlainText(), u"ab\t"_qs);
  EXPECT_TRUE(editor->hasFocus());
  QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(editor->toPlainText(), u"ab\t"_qs);
  EXPECT_FALSE(editor->hasFocus());
  // Ctrl+Shift+Tab, sent from whatever widget took the focus, brings it back to the script box.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                  Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(editor->hasFocus());

  editor->setPlainText(QString::fromLatin1(kUpcase));
  // A mnemonic clicks its button a moment later, as a mouse click would look.
  QTest::keyClick(editor, Qt::Key_R, Qt::AltModifier);
  ASSERT_TRUE(test::WaitForSignal(&form_, &TScriptForm::RunFinished));
  EXPECT_EQ(form_.Result()->toPlainText(), u"DATA"_qs);
  form_.Result()->setPlainText(u"x"_qs);
  // Alt+A matches "Cle&ar", not "<< Cl&ear", and because the click comes late, qWaitFor polls for
  // up to five seconds.
  QTest::keyClick(editor, Qt::Key_A, Qt::AltModifier);  // the result's "Clear"
  EXPECT_TRUE(QTest::qWaitFor([&] { return form_.Result()->toPlainText().isEmpty(); }, 5000));
}

// The title bar's close button during a run: the run stops, then the
// window closes.
TEST_F(ScriptFormTest, ClosingDuringARunStopsItThenCloses) {
  SetMain(u"data"_qs, 0, 0);
  form_.setProperty("Tag", 0);
  form_.show();
  form_.Editor()->setPlainText(QString::fromUtf16(kEndless));
  form_.RunClick();
  ASSERT_TRUE(form_.IsRunning());
  // The close is held back while the run goes on: the window stays visible until RunFinished and
  // then closes.
  form_.close();
  EXPECT_TRUE(form_.isVisible());
  ASSERT_TRUE(test::WaitForSignal(&form_, &TScriptForm::RunFinished));
  EXPECT_FALSE(form_.isVisible());
  EXPECT_TRUE(form_.Result()->toPlainText().startsWith(u"脚本已被中止"_qs));
  // The next showing is not closed by the earlier request.
  form_.show();
  EXPECT_EQ(Run(QString::fromLatin1(kUpcase)), u"DATA"_qs);
  EXPECT_TRUE(form_.isVisible());
}

// A failed run shows its error apart from a result, says where, and puts
// the caret there; the next good run clears it.
TEST_F(ScriptFormTest, ErrorIsShownApartWithItsLineAndColumn) {
  SetMain(u"data"_qs, 0, 0);
  form_.setProperty("Tag", 0);
  // The plain palette is kept so the error colour can be compared with it, and its return checked
  // later.
  const QPalette plain = form_.Result()->palette();
  const QString error =
      Run(u"var\r\nendvar\r\n[script]\r\nresult := 'a';\r\n  nosuchthing;\r\n[/script]"_qs);
  EXPECT_TRUE(error.startsWith(u"无效语句：nosuchthing;"_qs)) << error.toStdString();
  // The form is never shown in this test, so isVisible can be false even when the label was made
  // visible, which is why not being hidden is also accepted.
  EXPECT_TRUE(form_.ErrorLine()->isVisible() || !form_.ErrorLine()->isHidden());
  // The message uses one-based numbers, and the caret zero-based ones: "  nosuchthing;" has 14
  // characters, so column 15 and position 14 are both just past the statement.
  EXPECT_EQ(form_.ErrorLine()->text(), u"Error at line 5, column 15: 无效语句：nosuchthing;"_qs);
  EXPECT_NE(form_.Result()->palette().color(QPalette::Text), plain.color(QPalette::Text));
  const QTextCursor caret = form_.Editor()->textCursor();
  EXPECT_EQ(caret.blockNumber(), 4);
  EXPECT_EQ(caret.positionInBlock(), 14);

  // Nested in a control statement the position counts from the part that
  // holds the statement: an unknown statement is still found.
  Run(u"[script]\r\nif 1 = 1 then begin\r\n  result := 'a';\r\n  bogus;\r\nend;\r\n[/script]"_qs);
  // "  bogus;" has 8 characters, so column 9 is just past it on the fourth line, block 3.
  EXPECT_TRUE(
      form_.ErrorLine()->text().startsWith(u"Error at line 4, column 9: 无效语句：bogus;"_qs))
      << form_.ErrorLine()->text().toStdString();
  EXPECT_EQ(form_.Editor()->textCursor().blockNumber(), 3);

  // A long message shows cut short on one line; Result has all of it.
  const QString condition = QString(300, u'x');
  const QString long_error =
      Run(u"[script]\r\nif "_qs + condition + u" = 1 then result := 'a';\r\n[/script]"_qs);
  EXPECT_TRUE(long_error.contains(condition));
  const QString shown = form_.ErrorLine()->text();
  EXPECT_TRUE(shown.startsWith(u"Error at line 2, column "_qs)) << shown.toStdString();
  EXPECT_LT(shown.size(), 200);
  EXPECT_FALSE(shown.contains(u'\n'));

  EXPECT_EQ(Run(QString::fromLatin1(kUpcase)), u"DATA"_qs);
  // A good run hides the error line and gives Result its plain text colour back.
  EXPECT_TRUE(form_.ErrorLine()->isHidden());
  EXPECT_EQ(form_.Result()->palette().color(QPalette::Text), plain.color(QPalette::Text));
}

// The window opens inside the screen, and later showings keep its place.
TEST_F(ScriptFormTest, OpensInsideTheScreenAndKeepsItsPlace) {
  form_.show();
  // availableGeometry leaves out areas such as taskbars, and frameGeometry includes the title bar.
  const QRect area = form_.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(form_.frameGeometry())) << area.width() << "x" << area.height();
  form_.hide();
  // The window is moved while hidden, and the next show must keep that place instead of placing it
  // again.
  form_.move(area.topLeft() + QPoint(10, 20));
  form_.show();
  EXPECT_EQ(form_.pos(), area.topLeft() + QPoint(10, 20));
}

// A msg box asked by a running script is shown by the window's thread, which
// keeps its event loop turning, and the answer reaches the script.
TEST_F(ScriptFormTest, MsgBoxAnswersDuringARun) {
  SetMain(u"data"_qs, 0, 0);
  form_.setProperty("Tag", 0);
  QString caption, text;
  QTimer poll;
  // The timer fires in this thread's event loop, which keeps turning inside Run's wait, so it can
  // find and answer the box shown by this thread.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr || !box->isVisible()) continue;
      caption = box->windowTitle();
      text = box->text();
      poll.stop();
      // Answering No is what makes the script's result "7" below.
      box->button(QMessageBox::No)->click();
    }
  });
  poll.start(5);
  EXPECT_EQ(Run(u"[script]\r\nresult := msg('Title', 'Go on?');\r\n[/script]"_qs), u"7"_qs);
  EXPECT_EQ(caption, u"Title"_qs);
  EXPECT_EQ(text, u"Go on?"_qs);
}

// The window goes (the program quits) while the run waits for its msg box,
// which only this thread can show: the box is answered and the run stopped,
// instead of both threads waiting for each other.
TEST(ScriptFormQuit, GoingWhileAMsgBoxWaitsAnswersItAndStops) {
  TestApp();
  QTextEdit main;
  main.setPlainText(u"data"_qs);
  // The form is made on the heap so that its destruction happens at a chosen moment, through
  // reset.
  auto form = std::make_unique<TScriptForm>(&main);
  form->setProperty("Tag", 0);
  form->Editor()->setPlainText(
      u"var\r\ni:integer;\r\nendvar\r\n[script]\r\nwhile true do begin i := msg('t', 'q'); end;\r\n[/script]"_qs);
  form->RunClick();
  ASSERT_TRUE(form->IsRunning());
  // No event loop turns here: the run's request for its box stays pending.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::atomic<bool> gone{false};
  // Checks every 100 ms for about 30 seconds and aborts the process if the form is not gone by
  // then, so a deadlock fails the test instead of hanging it.
  std::thread watchdog([&gone] {
    for (int i = 0; i < 300 && !gone; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!gone) {
      std::fputs("the window's end waits for ever on its run\n", stderr);
      std::abort();
    }
  });
  // Destroying the form has to answer the pending box and stop the run before it can return.
  form.reset();
  // gone is set only once reset has returned, which lets the watchdog end.
  gone = true;
  watchdog.join();
}

}  // namespace
}  // namespace kovra
