// The header editor window: line displays refreshed by every input, loading
// and composing, and a round trip that gives back the text.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include "WindowsTestSupport.h"
#include "library/ScriptHeader.h"
#include "windows/HeaderEditorWindow.h"
#include "windows/WindowLook.h"

namespace kovra {
namespace {

// Gathers the text of every read-only line display, one per header row, in row order.
std::vector<QString> LineTexts(const TksEditorFrm& f) {
  std::vector<QString> texts;
  for (const QLineEdit* line : f.Lines) texts.push_back(line->text());
  return texts;
}

class ksEditorFrmTest : public testing::Test {
 protected:
  void SetUp() override {
    test::App();
    // Made without a parent, so the unique_ptr alone owns the editor.
    editor_ = std::make_unique<TksEditorFrm>(nullptr);
  }
  std::unique_ptr<TksEditorFrm> editor_;
};

TEST_F(ksEditorFrmTest, EmptyTextGivesTheDefaults) {
  // A header is loaded first so that the empty load must overwrite a real name and memo, not just
  // fill a blank window.
  editor_->LoadFromText(u"[Script][Header Message]Name=x;[/Header Message][/Script]");
  editor_->MemoVariant->setPlainText(QStringLiteral("left over"));
  // Loading empty text sets each input back to its default, rebuilds all seven lines from those
  // defaults, and clears both memos.
  editor_->LoadFromText(u"");
  EXPECT_EQ(LineTexts(*editor_),
            (std::vector<QString>{"Parsers Version = v 1 ;", "Name = de_nowage ;",
                                  "Match Url = 'NowPage' ;", "Match Mode = xMatchLong ;",
                                  "Entry Point = Auto ;", "Need Result = True ;",
                                  "Result to New Page = False ;"}));
  EXPECT_TRUE(editor_->MemoVariant->toPlainText().isEmpty());
  EXPECT_TRUE(editor_->MemoContent->toPlainText().isEmpty());
  EXPECT_EQ(editor_->windowTitle(), QStringLiteral("KScript Editor for Kovra 2010 v0.1"));
  EXPECT_EQ(editor_->findChild<QGroupBox*>("gb1")->title(),
            QStringLiteral("          Header Message          "));
}

// Each header row: its label, input, line display and tip at their places.
TEST_F(ksEditorFrmTest, HeaderRowsAsLaidOut) {
  // Row gives the row's top edge, the label text, the input widget with its object name and width,
  // the tip text, and the combo items (empty for a line edit).
  struct Row {
    int top;
    const char16_t* label;
    QWidget* input;
    const char* name;
    int width;
    const char16_t* tip;
    QStringList items = {};  // empty for an edit
  };
  TksEditorFrm& f = *editor_;
  const QStringList modes{"ExactMatch", "xMatchLong", "xMatchShort"};
  const QStringList points{"Auto", "NowDocunent"};
  const QStringList booleans{"False", "True"};
  const Row rows[] = {
      {16, u"Parser Version", f.EdParsersVersion, "EdParsersVersion", 201,
       u"必须，声明使用的解析器版本"},
      {40, u"Name", f.EdName, "EdName", 215,
       u"必须，这个脚本的名字。用于调用这个脚本。必须与其他脚本的名字不同！"},
      {64, u"Match Url", f.EdMatchUrl, "EdMatchUrl", 215,
       u"必须，当前脚本匹配的网址。可用+号分隔。如'Url1'+'Url2'+'Url3'"},
      {88, u"Match mode", f.cbMatchMode, "cbMatchMode", 217,
       u"必须，网址匹配模式：短匹配/长匹配/完全匹配", modes},
      {112, u"Entry point", f.cbEntryPoint, "cbEntryPoint", 217,
       u"必须，自动拦截（针对匹配网址）/手动（针对当前页）", points},
      {136, u"Need Result", f.cbNeedResult, "cbNeedResult", 217, u"必须，声明是否需要返回数据",
       booleans},
      {160, u"Result to New page", f.cbResultToNewPage, "cbResultToNewPage", 217,
       u"在NeedResult为True时有效，声明是否返回数据到新页面", booleans},
  };
  // Finds a direct child edit of gb1 by its exact position. Labels sit at x 8 and tips at x 623,
  // so a row's top edge picks out the right one.
  auto edit_at = [&](int left, int top) -> QLineEdit* {
    for (QLineEdit* e : f.gb1->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
      if (e->x() == left && e->y() == top) return e;
    }
    return nullptr;
  };
  // The row index is also the input's tag and its index into Lines.
  for (int tag = 0; tag < kHeaderRows; ++tag) {
    const Row& row = rows[tag];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.input->objectName(), QString::fromLatin1(row.name));
    // All inputs start at x 136 and are 21 high, but combos are 217 wide while the edits are 201
    // or 215.
    EXPECT_EQ(row.input->geometry(), QRect(136, row.top, row.width, 21));
    EXPECT_EQ(Tag(row.input), tag);
    EXPECT_TRUE(row.input->font().bold());
    if (auto* list = qobject_cast<QComboBox*>(row.input)) {
      EXPECT_FALSE(list->isEditable());
      QStringList items;
      for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
      EXPECT_EQ(items, row.items);
    }
    // A label is a disabled edit at x 8, 129 wide, holding the row's caption.
    QLineEdit* label = edit_at(8, row.top);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf16(row.label));
    EXPECT_EQ(label->width(), 129);
    EXPECT_FALSE(label->isEnabled());
    EXPECT_TRUE(label->font().bold());
    // Line displays are named e0 to e6 and sit at x 360, read-only on a green background.
    QLineEdit* line = f.Lines[static_cast<size_t>(tag)];
    EXPECT_EQ(line->objectName(), QStringLiteral("e%1").arg(tag));
    EXPECT_EQ(line->geometry(), QRect(360, row.top, 258, 21));
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_TRUE(line->font().bold());
    EXPECT_EQ(line->palette().color(QPalette::Base), QColor(192, 220, 192));
    // Tips are read-only red text at x 623, 434 wide.
    QLineEdit* tip = edit_at(623, row.top);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), QString::fromUtf16(row.tip));
    EXPECT_EQ(tip->geometry(), QRect(623, row.top, 434, 21));
    EXPECT_TRUE(tip->isReadOnly());
    EXPECT_EQ(tip->palette().color(QPalette::Text), QColor(Qt::red));
  }
  EXPECT_EQ(f.gb1->height(), 193);
  EXPECT_EQ(f.gb2->width(), 201);
}

TEST_F(ksEditorFrmTest, InputsRefreshTheirLines) {
  editor_->show();
  QLineEdit* version = editor_->EdParsersVersion;
  version->clear();
  // After "1.2" is typed the line reads v 1.2. The trailing "a" makes the text invalid, so the
  // line keeps the last valid version.
  QTest::keyClicks(version, QStringLiteral("1.2a"));
  EXPECT_EQ(editor_->Lines[0]->text(),
            QStringLiteral("Parsers Version = v 1.2 ;"));  // the last valid text
  version->clear();
  QTest::keyClicks(version, QStringLiteral("2.0"));
  EXPECT_EQ(editor_->Lines[0]->text(), QStringLiteral("Parsers Version = v 2.0 ;"));
  // "v3" is also invalid, so the input holds v3 while the line keeps v 2.0.
  version->setText(QStringLiteral("v3"));
  EXPECT_EQ(editor_->Lines[0]->text(), QStringLiteral("Parsers Version = v 2.0 ;"));

  editor_->cbEntryPoint->setCurrentIndex(
      editor_->cbEntryPoint->findText(QStringLiteral("NowDocunent")));
  EXPECT_EQ(editor_->Lines[4]->text(), QStringLiteral("Entry Point = NowDocunent ;"));
  // Index 7 is past the two items, so the combo keeps its current choice, True at index 1.
  editor_->SetList(editor_->cbNeedResult, 7);  // outside the items: selection stays
  EXPECT_EQ(editor_->cbNeedResult->currentIndex(), 1);
  // The typed X lands after the default name de_nowage, and the Name line follows it at once.
  QTest::keyClicks(editor_->EdName, QStringLiteral("X"));
  EXPECT_EQ(editor_->Lines[1]->text(), QStringLiteral("Name = de_nowageX ;"));

  // The composed text takes the lines, not the inputs.
  const std::u16string text = editor_->ComposeText();
  // Composed header lines are indented four spaces and end in CRLF. "v3" never appears, since the
  // text is built from the lines and not the inputs.
  EXPECT_NE(text.find(u"    Parsers Version = v 2.0 ;\r\n    Name = de_nowageX ;"),
            std::u16string::npos);
  EXPECT_EQ(text.find(u"v3"), std::u16string::npos);
}

TEST_F(ksEditorFrmTest, OpeningAndClosingGivesBackTheText) {
  TScriptHeader h;
  h.ParserVersion = u"2.0";
  h.Name = u"News_Article";
  h.MatchUrl = u"'http://Example.com/News*'";
  h.EntryPoint = TEntryPoint::NowDocunent;
  h.NeedResult = false;
  h.DefineVariant = u"s:string;";
  h.ScriptContent = u"s := url;\r\n\r\n  result := s;\r\n";
  // Text composed from a known header is the reference the editor must reproduce exactly.
  const std::u16string produced = ComposeScriptText(h);

  editor_->LoadFromText(produced);
  EXPECT_EQ(editor_->EdParsersVersion->text(), QStringLiteral("2.0"));
  EXPECT_EQ(editor_->EdName->text(), QStringLiteral("News_Article"));
  EXPECT_EQ(editor_->EdMatchUrl->text(), QStringLiteral("'http://Example.com/News*'"));
  // NowDocunent is item 1 of the entry-point list, and NeedResult false is item 0 of False/True.
  EXPECT_EQ(editor_->cbEntryPoint->currentIndex(), 1);
  EXPECT_EQ(editor_->cbNeedResult->currentIndex(), 0);
  EXPECT_TRUE(editor_->MatchUrlGiven());
  // The memo shows the content with LF breaks and no trailing break. Composing restores the CRLF
  // breaks and the final break, so the whole text comes back equal.
  EXPECT_EQ(editor_->MemoContent->toPlainText(), QStringLiteral("s := url;\n\n  result := s;"));
  EXPECT_EQ(editor_->ComposeText(), produced);

  // A line the user adds is the one change.
  editor_->MemoVariant->appendPlainText(QStringLiteral("n:integer;"));
  const std::u16string edited = editor_->ComposeText();
  EXPECT_NE(edited.find(u"    s:string;\r\n    n:integer;\r\n\r\n  [/Define Variant]"),
            std::u16string::npos);
  // Reloading the edited text and composing again gives the same text, so an edit also survives a
  // round trip.
  editor_->LoadFromText(edited);
  EXPECT_EQ(editor_->ComposeText(), edited);
}

}  // namespace
}  // namespace kovra
