// The entry bar on its own: kinds and tips, the value cycle, the domain
// buttons, a bar without owner, and the drag by its grip.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

#include "WindowsTestSupport.h"
#include "library/ScriptLibrary.h"
#include "windows/AlignedLineEdit.h"
#include "windows/EntryBar.h"
#include "windows/ScriptManagerWindow.h"
#include "windows/WindowLook.h"
#include "windows/logic/EntryBarLogic.h"

namespace kovra {
namespace {

// Each test gets a fresh temporary engine folder, a library, and a manager window. bar_ is that
// window's own entry bar, so owner_ owns it and it is never freed on its own.
class EditFormTest : public testing::Test {
 protected:
  void SetUp() override {
    test::App();
    dir_ = test::TempEngineFolder();
    library_ = std::make_unique<TScriptLibrary>(dir_);
    owner_ = std::make_unique<TFrmScriptEditor>(*library_);
    bar_ = owner_->FEditForm;
  }
  void TearDown() override {
    // The window goes before the library it was built on, and the folder is removed last.
    owner_.reset();
    library_.reset();
    std::filesystem::remove_all(dir_);
  }
  void Choose(const QString& kind) {
    // Picks a kind by its visible text, then runs BoxChange, the handler that updates the tip and
    // the value.
    bar_->Box->setCurrentIndex(bar_->Box->findText(kind));
    bar_->BoxChange();
  }

  std::filesystem::path dir_;
  std::unique_ptr<TScriptLibrary> library_;
  std::unique_ptr<TFrmScriptEditor> owner_;
  TEditForm* bar_ = nullptr;
};

TEST_F(EditFormTest, LayoutColoursAndTags) {
  bar_->show();
  QApplication::processEvents();
  // The bar has a fixed 866x58 size and no frame. Its grip panel reads "||" and is 19 pixels wide.
  EXPECT_EQ(bar_->size(), QSize(866, 58));
  EXPECT_TRUE(bar_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(bar_->palette().color(QPalette::Window), QColor(106, 105, 97));
  EXPECT_EQ(bar_->Panel3->text(), QStringLiteral("||"));
  EXPECT_EQ(bar_->Panel3->width(), 19);
  // The array is in left-to-right screen order. Each pair holds the tag its button must carry (OK
  // 1, Cancel 2, Add 3, Delete 4) and all buttons are 51x50.
  const std::pair<QPushButton*, int> buttons[] = {
      {bar_->btnCancel, 2}, {bar_->btnDel, 4}, {bar_->btnAdd, 3}, {bar_->btnOk, 1}};
  int left = -1;
  for (auto [button, tag] : buttons) {
    EXPECT_EQ(Tag(button), tag);
    EXPECT_EQ(button->size(), QSize(51, 50));
    EXPECT_GT(button->x(), left);  // left to right in this order
    left = button->x();
  }
  // The tip line sits along the bottom edge, and Tab skips it.
  EXPECT_EQ(bar_->Tips->align(), TMyEdit::alBottom);
  EXPECT_FALSE(bar_->Tips->focusPolicy() & Qt::TabFocus);
}

TEST_F(EditFormTest, KindChoiceShowsTheTipAndResetsExUrlValues) {
  // The combo starts with no items, so every entry kind is added to let Choose find them by text.
  for (auto kind : kEntryKinds) bar_->Box->addItem(QText(kind));
  bar_->Value->setText(QStringLiteral("keep me"));
  // [Filter] keeps the typed value and shows tip 2, while [ExUrl] resets the value to "All Allow"
  // and shows tip 0.
  Choose(QStringLiteral("[Filter]"));
  EXPECT_EQ(bar_->Value->text(), QStringLiteral("keep me"));
  EXPECT_EQ(bar_->Tips->text(), QText(kEntryTips[2]));
  Choose(QStringLiteral("[ExUrl]"));
  EXPECT_EQ(bar_->Value->text(), QStringLiteral("All Allow"));
  EXPECT_EQ(bar_->Tips->text(), QText(kEntryTips[0]));
  // Index -1 means no kind is chosen, and BoxChange then keeps the last tip.
  bar_->Box->setCurrentIndex(-1);
  bar_->BoxChange();  // no kind: nothing changes
  EXPECT_EQ(bar_->Tips->text(), QText(kEntryTips[0]));
}

TEST_F(EditFormTest, DoubleClicksCycleTheValue) {
  bar_->show();
  bar_->Value->setText(QStringLiteral("All Allow"));
  // Each double click steps the value along All Allow, All Filter, Default and back to All Allow.
  const char* expected[] = {"All Filter", "Default", "All Allow"};
  for (const char* next : expected) {
    // On a word, as a user double-clicks: the whole new value is selected.
    QTest::mouseDClick(bar_->Value, Qt::LeftButton, {}, QPoint(4, bar_->Value->height() / 2));
    EXPECT_EQ(bar_->Value->text(), QString::fromLatin1(next));
    EXPECT_EQ(bar_->Value->selectedText(), QString::fromLatin1(next));
  }
  // Case and extra spaces are ignored, so " all  allow" counts as All Allow and steps to All
  // Filter.
  bar_->Value->setText(QStringLiteral(" all  allow"));
  QTest::mouseDClick(bar_->Value, Qt::LeftButton);
  EXPECT_EQ(bar_->Value->text(), QStringLiteral("All Filter"));
  EXPECT_EQ(bar_->Value->selectedText(), QStringLiteral("All Filter"));
  // Any other value gets the edit's own double click: one word selected.
  bar_->Value->setText(QStringLiteral("news.test other"));
  QTest::mouseDClick(bar_->Value, Qt::LeftButton, {}, QPoint(4, bar_->Value->height() / 2));
  EXPECT_EQ(bar_->Value->text(), QStringLiteral("news.test other"));
  EXPECT_NE(bar_->Value->selectedText(), QStringLiteral("news.test other"));
}

TEST_F(EditFormTest, DomainButtons) {
  // btnFullName strips scheme, port and path and keeps the host's case. btnGetDomain then
  // lowercases it and keeps the domain above the two-part suffix com.cn.
  bar_->Value->setText(QStringLiteral("http://news.Example.com.cn:8080/a/b"));
  bar_->btnFullName->click();
  EXPECT_EQ(bar_->Value->text(), QStringLiteral("news.Example.com.cn"));
  bar_->btnGetDomain->click();
  EXPECT_EQ(bar_->Value->text(), QStringLiteral("example.com.cn"));
}

TEST_F(EditFormTest, BarWithoutOwnerIgnoresItsButtons) {
  // A bar with no owner window ignores OK and Delete, so it stays on screen.
  TEditForm orphan(nullptr);
  orphan.show();
  orphan.btnOk->click();
  orphan.btnDel->click();
  EXPECT_TRUE(orphan.isVisible());
}

TEST_F(EditFormTest, GripDragsTheBar) {
  bar_->move(100, 100);
  bar_->show();
  QApplication::processEvents();
  const QPoint start = bar_->pos();
  // The press starts at the grip's centre, moves 40 pixels right and 25 down, then releases, and
  // the bar must move by that same offset.
  const QPoint grip = bar_->Panel3->rect().center();
  QTest::mousePress(bar_->Panel3, Qt::LeftButton, {}, grip);
  QTest::mouseMove(bar_->Panel3, grip + QPoint(40, 25));
  QTest::mouseRelease(bar_->Panel3, Qt::LeftButton, {}, grip + QPoint(40, 25));
  // Where the window system moves the bar itself (not on this platform),
  // the drag goes through it instead.
  EXPECT_EQ(bar_->pos(), start + QPoint(40, 25));
}

}  // namespace
}  // namespace kovra
