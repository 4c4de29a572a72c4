// The intercept report dialog and the ask step with real windows: the four
// answers, the black list, the script manager for the page, and the
// dialog's fixed height.
#include <QFrame>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest/QTest>

#include "TestSupport.h"
#include "WindowsTestSupport.h"
#include "library/InterceptAsk.h"
#include "library/ScriptLibrary.h"
#include "windows/AlignedLineEdit.h"
#include "windows/InterceptDialog.h"
#include "windows/KovraWindows.h"
#include "windows/ManagerWindowRegistry.h"
#include "windows/ScriptManagerWindow.h"
#include "windows/WindowLook.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

// The fixture builds a temporary engine folder, its library, the manager window registry and the
// asker made from both. TearDown frees them in reverse order, so the asker goes first.
class FormUrlFilterMsgTest : public testing::Test {
 protected:
  void SetUp() override {
    test::App();
    dir_ = test::TempEngineFolder();
    library_ = std::make_unique<TScriptLibrary>(dir_);
    editors_ = std::make_unique<TScriptEditors>(*library_);
    asker_ = MakeInterceptAsker(*library_, *editors_);
  }
  void TearDown() override {
    asker_.reset();
    editors_.reset();
    library_.reset();
    fs::remove_all(dir_);
  }

  // isInFilters' ask step for a jump from the parent page to the target.
  int32_t Ask(const std::string& target, TFilterCheck& rec) {
    // ParentUrl points into parent_, which lives as long as the fixture.
    rec.ParentUrl = parent_.get();
    return asker_->AskUser(target, rec);
  }

  const kovra_test::THostString parent_{"http://news.site.test/a.html"};
  fs::path dir_;
  std::unique_ptr<TScriptLibrary> library_;
  std::unique_ptr<TScriptEditors> editors_;
  std::unique_ptr<TAskUser> asker_;
};

TEST_F(FormUrlFilterMsgTest, AnswersByButton) {
  struct Case {
    const char* button;  // null: closed by the title bar
    int32_t answer;
  };
  // Only btnOk (允许跳转) lets the jump through with 0. Every other button, and closing the dialog,
  // returns -1.
  const Case cases[] = {{"btnOk", 0},
                        {"btnCancel", -1},
                        {"btnSetFilters", -1},
                        {"btnAddToBlackList", -1},
                        {nullptr, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button == nullptr ? "closed" : c.button);
    QString source, target, caption;
    // The answerer runs this callback for each modal window that opens during Ask and counts them
    // in seen. Here it records what the dialog shows, then answers.
    test::TModalAnswerer answer([&](QWidget* modal) {
      auto* dialog = qobject_cast<TFormUrlFilterMsg*>(modal);
      ASSERT_NE(dialog, nullptr);
      caption = dialog->windowTitle();
      source = dialog->EdSrc->text();
      target = dialog->EdBreak->text();
      if (c.button == nullptr) {
        dialog->close();
      } else {
        dialog->findChild<QPushButton*>(c.button)->click();
      }
    });
    TFilterCheck rec{};
    rec.ScriptId = 0;
    EXPECT_EQ(Ask("http://pop.ads.test/x", rec), c.answer);
    EXPECT_EQ(answer.seen, 1);
    EXPECT_EQ(rec.Asked, -1);
    EXPECT_EQ(caption, QStringLiteral("来自 Kovra Engine 的拦截报告！"));
    EXPECT_EQ(source, QStringLiteral("http://news.site.test/a.html"));
    EXPECT_EQ(target, QStringLiteral("http://pop.ads.test/x"));
    // Once "为当前网站设定过滤规则..." opened a window for the page, later
    // questions go to that window.
    if (editors_->FCount() > 0) break;
  }
  ASSERT_EQ(editors_->FCount(), 1);
  const TFrmScriptEditor* w = editors_->Window(0);
  EXPECT_TRUE(w->isVisible());
  // The new window lists the blocked target as a [Filter] entry in Ln2.
  EXPECT_EQ(TFrmScriptEditor::ListModel(w->Ln2).items,
            (std::vector<std::u16string>{u"[Filter]    http://pop.ads.test/x"}));

  // The open window covers the page: no dialog, the target goes to it.
  test::TModalAnswerer none([](QWidget* modal) { modal->close(); });
  TFilterCheck rec{};
  EXPECT_EQ(Ask("http://other.test/", rec), -1);
  EXPECT_EQ(none.seen, 0);
  EXPECT_EQ(rec.Asked, -1);
  // The answer names the window's script, and the new target is appended to its list.
  EXPECT_EQ(rec.ScriptId, w->FScriptID);
  EXPECT_EQ(TFrmScriptEditor::ListModel(w->Ln2).items.back(), u"[Filter]    http://other.test/");
}

TEST_F(FormUrlFilterMsgTest, BlackListTakesTheEditedTarget) {
  test::TModalAnswerer answer([](QWidget* modal) {
    auto* dialog = qobject_cast<TFormUrlFilterMsg*>(modal);
    // The edited target is reduced to its host with case kept, dropping scheme, port and path. It
    // is saved with CRLF, and lookups ignore case.
    dialog->EdBreak->setText(QStringLiteral("https://Tracker.test:8443/edited"));
    dialog->btnAddToBlackList->click();
  });
  TFilterCheck rec{};
  EXPECT_EQ(Ask("http://pop.ads.test/x", rec), -1);
  EXPECT_EQ(library_->BlackList(), (std::vector<std::string>{"Tracker.test"}));
  EXPECT_EQ(test::ReadBytes(dir_ / "Scripts" / "BlackList.ini"), "Tracker.test\r\n");
  EXPECT_TRUE(library_->IsInBlackList("http://tracker.test/any"));
}

TEST_F(FormUrlFilterMsgTest, FailedBlackListWriteIsReported) {
  // A plain file replaces the Scripts folder, so writing the black list fails.
  fs::remove_all(dir_ / "Scripts");
  std::ofstream(dir_ / "Scripts") << "not a folder";
  QString message;
  test::TModalAnswerer answer([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<TFormUrlFilterMsg*>(modal)) {
      dialog->btnAddToBlackList->click();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      message = box->text();
      box->accept();
    }
  });
  TFilterCheck rec{};
  EXPECT_EQ(Ask("http://pop.ads.test/x", rec), -1);
  // Two modal windows open: the dialog, then the error message box.
  EXPECT_EQ(answer.seen, 2);
  EXPECT_TRUE(message.startsWith(QString::fromUtf16(u"黑名单文件没有写入：cannot write")))
      << message.toStdString();
  // The in-memory list still gains the target's host even though the file write failed.
  EXPECT_EQ(library_->BlackList(), (std::vector<std::string>{"pop.ads.test"}));
}

// Every button where and as it is laid out, and Tab walking the five
// controls of the upper panel in their order.
TEST_F(FormUrlFilterMsgTest, ButtonsAndTabOrder) {
  TFormUrlFilterMsg dialog(*library_, *editors_);
  dialog.show();
  QApplication::processEvents();
  struct Row {
    QWidget* control;
    QRect place;
    const char16_t* caption;  // null for the notice
    int result;
  };
  // Rows follow Tab order, and each row's Tab neighbour must be the next row's control. 允许跳转
  // carries result 1, and the other three buttons carry 2.
  const Row rows[] = {
      {dialog.btnOk, {296, 7, 177, 41}, u"允许跳转", 1},
      {dialog.btnCancel, {27, 7, 169, 41}, u"阻止跳转", 2},
      {dialog.btnSetFilters, {736, 7, 281, 41}, u"为当前网站设定过滤规则...", 2},
      {dialog.MyEdit3, {8, 56, 1009, 21}, nullptr, 0},
      {dialog.btnAddToBlackList, {528, 7, 177, 41}, u"加入黑名单!", 2},
  };
  QWidget* expected_next = rows[0].control;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.control->objectName().toStdString());
    EXPECT_EQ(row.control->geometry(), row.place);
    if (auto* button = qobject_cast<QPushButton*>(row.control)) {
      EXPECT_EQ(button->text(), QString::fromUtf16(row.caption));
      EXPECT_EQ(Tag(button), row.result);
    }
    EXPECT_EQ(row.control, expected_next);
    // The next control Tab reaches.
    QWidget* next = row.control->nextInFocusChain();
    // Skips widgets Tab cannot land on or that are hidden inside the dialog.
    while (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(&dialog))
      next = next->nextInFocusChain();
    expected_next = next;
  }
  EXPECT_TRUE(dialog.btnAddToBlackList->font().bold());
  EXPECT_TRUE(dialog.MyEdit3->font().bold());
  EXPECT_TRUE(dialog.MyEdit3->isReadOnly());
  // The panels: lowered outer and raised inner bevel (an etched box).
  for (const char* name : {"Panel1", "Panel2", "Panel3"}) {
    SCOPED_TRACE(name);
    auto* panel = dialog.findChild<QFrame*>(QString::fromLatin1(name));
    ASSERT_NE(panel, nullptr);
    // A Box frame with a Sunken shadow is the etched look the comment above describes.
    EXPECT_EQ(panel->frameShape(), QFrame::Box);
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
  }
}

// Enter and Esc block the jump wherever the focus is; the dialog opens
// inside the screen's available area.
TEST_F(FormUrlFilterMsgTest, EnterAndEscBlock) {
  struct Case {
    const char* focus;  // null: where the dialog puts it
    Qt::Key key;
  };
  // With no focus set, the dialog's first focus must be btnCancel. Every key, even Enter on btnOk,
  // must block the jump with -1.
  const Case cases[] = {{nullptr, Qt::Key_Return},   {"btnOk", Qt::Key_Return},
                        {"btnOk", Qt::Key_Enter},    {"btnSetFilters", Qt::Key_Return},
                        {"MyEdit3", Qt::Key_Return}, {"btnOk", Qt::Key_Escape}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focus == nullptr ? "first" : c.focus) + " " + std::to_string(c.key));
    QString focused;
    QRect frame, area;
    test::TModalAnswerer answer([&](QWidget* modal) {
      auto* dialog = qobject_cast<TFormUrlFilterMsg*>(modal);
      ASSERT_NE(dialog, nullptr);
      frame = dialog->frameGeometry();
      area = dialog->screen()->availableGeometry();
      if (c.focus != nullptr) dialog->findChild<QWidget*>(c.focus)->setFocus();
      focused = dialog->focusWidget()->objectName();
      QTest::keyClick(dialog->focusWidget(), c.key);
    });
    TFilterCheck rec{};
    EXPECT_EQ(Ask("http://pop.ads.test/x", rec), -1);
    EXPECT_EQ(answer.seen, 1);
    EXPECT_EQ(focused, QString::fromLatin1(c.focus == nullptr ? "btnCancel" : c.focus));
    EXPECT_TRUE(area.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " in "
        << area.width() << "x" << area.height();
  }
  // No window was opened and the black list stayed empty, so no key pressed btnSetFilters or
  // btnAddToBlackList.
  EXPECT_EQ(editors_->FCount(), 0);  // no button but "阻止跳转" answered
  EXPECT_TRUE(library_->BlackList().empty());
}

TEST_F(FormUrlFilterMsgTest, TabbingOntoTheNoticeSelectsNothing) {
  TFormUrlFilterMsg dialog(*library_, *editors_);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.btnSetFilters->setFocus();
  // Tab moves from btnSetFilters to the notice, which must get focus with the cursor at 0 and no
  // text selected.
  QTest::keyClick(dialog.btnSetFilters, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), dialog.MyEdit3);
  EXPECT_FALSE(dialog.MyEdit3->hasSelectedText());
  EXPECT_EQ(dialog.MyEdit3->cursorPosition(), 0);
}

// Narrower than laid out, down to its minimum width, every button stays
// whole, in its order, inside the dialog.
TEST_F(FormUrlFilterMsgTest, ButtonsStayWholeDownToTheMinimumWidth) {
  TFormUrlFilterMsg dialog(*library_, *editors_);
  dialog.show();
  const int minimum = dialog.minimumWidth();
  EXPECT_LT(minimum, 700);
  // Resizing below the minimum width is clamped back to it.
  dialog.resize(minimum - 50, dialog.height());
  EXPECT_EQ(dialog.width(), minimum);
  // From the minimum up to 1026 pixels, the four buttons keep at least their hinted width, do not
  // overlap in the order Cancel, OK, black list, filters, and end inside the width.
  for (int width : {minimum, minimum + 1, 800, 1026}) {
    SCOPED_TRACE(width);
    dialog.resize(width, dialog.height());
    int right = 0;
    for (QPushButton* b :
         {dialog.btnCancel, dialog.btnOk, dialog.btnAddToBlackList, dialog.btnSetFilters}) {
      SCOPED_TRACE(b->objectName().toStdString());
      EXPECT_GE(b->width(), b->sizeHint().width());
      EXPECT_GT(b->x(), right);
      right = b->geometry().right();
    }
    EXPECT_LT(right, width);
  }
  // At the full 1027 width, the filters button and the notice sit exactly where they are laid out.
  dialog.resize(1027, dialog.height());
  EXPECT_EQ(dialog.btnSetFilters->geometry(), QRect(736, 7, 281, 41));
  EXPECT_EQ(dialog.MyEdit3->geometry(), QRect(8, 56, 1009, 21));
}

TEST_F(FormUrlFilterMsgTest, KeepsItsHeight) {
  TFormUrlFilterMsg dialog(*library_, *editors_);
  dialog.show();
  const int height = dialog.height();
  EXPECT_EQ(dialog.size(), QSize(1027, 141));
  // Height is fixed at 141: a taller resize keeps it while the width still changes.
  dialog.resize(1200, height + 80);
  EXPECT_EQ(dialog.size(), QSize(1200, height));
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog.MyEdit3->text().toStdU16String(), InterceptNotice());
  // EdBreak takes focus only by a click, so Tab skips it, yet it stays editable, unlike EdSrc.
  EXPECT_EQ(dialog.EdBreak->focusPolicy(), Qt::ClickFocus);
  EXPECT_TRUE(dialog.EdSrc->isReadOnly());
  EXPECT_FALSE(dialog.EdBreak->isReadOnly());
}

}  // namespace
}  // namespace kovra
