// The registry and the script manager window, driven through the controls'
// object names: new scripts, reuse, windows filled from the library, the
// entry bar on the lists, saving, the header editor and the splitters.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QtTest/QTest>
#include <algorithm>
#include <optional>

#include "WindowsTestSupport.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"
#include "windows/AlignedLineEdit.h"
#include "windows/EntryBar.h"
#include "windows/HeaderEditorWindow.h"
#include "windows/HighlightMemo.h"
#include "windows/ManagerWindowRegistry.h"
#include "windows/ScriptManagerWindow.h"
#include "windows/WindowLook.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::TModalAnswerer;

// Reads the list through the window's own ListModel, so assertions compare plain UTF-16 vectors
// instead of item objects.
std::vector<std::u16string> Items(const QListWidget* list) {
  return TFrmScriptEditor::ListModel(list).items;
}

// Looks a child up by type and object name; a missing child records a non-fatal failure naming it
// and null is returned.
template <class T>
T* Find(const QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Fixture: each test gets a fresh temporary engine folder, and the library and registry are built
// only by Load, so a test can first place script files in the folder and have the library read
// them when it is built.
class ScriptEditorsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Called before the folder is made and before any window is created by a test.
    test::App();
    dir_ = test::TempEngineFolder();
  }
  void TearDown() override {
    // Torn down in the reverse order of Load, registry first, since it was built from the library
    // it refers to; the folder goes last, with any script files a test saved.
    editors_.reset();
    library_.reset();
    fs::remove_all(dir_);
  }
  void Load() {
    library_ = std::make_unique<TScriptLibrary>(dir_);
    editors_ = std::make_unique<TScriptEditors>(*library_);
  }
  // Writes an entry in the same format ComposeScriptFile gives the library to read, opened in
  // binary mode so no newline translation touches the CRLF line ends.
  void WriteScript(const std::string& file, const TScripts& entry) {
    std::ofstream(dir_ / "Scripts" / file, std::ios::binary) << ComposeScriptFile(entry);
  }

  fs::path dir_;
  std::unique_ptr<TScriptLibrary> library_;
  std::unique_ptr<TScriptEditors> editors_;
};

// Script ID 0 for a page: a visible window, a name taken from the host (here "example" for
// news.example.com), the page as a "[Match it]" entry, the target as a "[Filter]" entry and an
// empty script frame, all entered into the library in memory.
TEST_F(ScriptEditorsTest, NewScriptForAPageEntersTheLibraryAtOnce) {
  Load();
  const std::string page = "http://news.example.com/2024/a.html";
  // Arguments are the page, the navigation target and the script ID.
  editors_->OpenEditorForUrl(page, "about:blank", 0);
  ASSERT_EQ(editors_->FCount(), 1);
  const TFrmScriptEditor* w = editors_->Window(0);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("example - Kovra Script Manager v0.2 alpha"));
  EXPECT_EQ(Find<TMyEdit>(w, "EdName")->text(), QStringLiteral("example"));
  EXPECT_EQ(
      Items(Find<QListWidget>(w, "LUrlMatch")),
      (std::vector<std::u16string>{u"[Match it]        http://news.example.com/2024/a.html"}));
  EXPECT_EQ(Items(Find<QListWidget>(w, "Ln2")),
            (std::vector<std::u16string>{u"[Filter]    about:blank"}));
  // The new script's frame is the two tags around three blank lines; the library holds the same
  // lines joined and ended by CRLF.
  EXPECT_EQ(w->ScriptLines(),
            (std::vector<std::u16string>{u"[Script]", u"", u"", u"", u"[/Script]"}));

  ASSERT_EQ(library_->Count(), 1);
  const TScripts* e = library_->Entry(1);
  EXPECT_EQ(w->FScriptID, 1u);
  EXPECT_EQ(e->Name, "example");
  EXPECT_EQ(e->UrlMatch,
            (std::vector<std::string>{"[Match it]        http://news.example.com/2024/a.html"}));
  EXPECT_EQ(e->Navigate2Set, (std::vector<std::string>{"[Filter]    about:blank"}));
  EXPECT_EQ(e->Script, "[Script]\r\n\r\n\r\n\r\n[/Script]\r\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "Scripts"));  // nothing written before a save

  // ID 0 never reuses: a second window and a second entry.
  editors_->OpenEditorForUrl(page, "about:blank", 0);
  // Two windows now and two library entries, the second numbered 2.
  EXPECT_EQ(editors_->FCount(), 2);
  EXPECT_EQ(library_->Count(), 2);
  EXPECT_EQ(editors_->Window(1)->FScriptID, 2u);
  // ScriptIdForUrl answers through the out parameter and returns whether any window matched.
  uint32_t id = 0;
  ASSERT_TRUE(editors_->ScriptIdForUrl(page, id));
  EXPECT_EQ(id, 1u);  // the first window created wins
}

// An entry read from shop.ks opens with both lists in reverse of their stored order, the name
// without its space ("Shop Site" becomes "ShopSite"), and the target appended to the navigation
// list as a "[Filter]" entry.
TEST_F(ScriptEditorsTest, LibraryEntryOpensReversedAndIsReusedWithTheAboutQuirk) {
  TScripts stored;
  stored.Name = "Shop Site";
  stored.UrlMatch = {"[Match it]            shop.test/item", "[Exact Match]   shop.test/cart"};
  stored.Navigate2Set = {"[ExUrl]   Default", "[Allow]   *.cdn.test"};
  stored.Script = "[Script]\r\n  body\r\n[/Script]\r\n";
  WriteScript("shop.ks", stored);
  Load();
  ASSERT_EQ(library_->Count(), 1);

  const std::string page = "http://shop.test/item/7";
  // ID 1 is the entry read from disk, the library's only one.
  editors_->OpenEditorForUrl(page, "about:blank", 1);
  ASSERT_EQ(editors_->FCount(), 1);
  TFrmScriptEditor* w = editors_->Window(0);
  QListWidget* ln2 = Find<QListWidget>(w, "Ln2");
  EXPECT_EQ(w->FScriptID, 1u);
  EXPECT_EQ(Find<TMyEdit>(w, "EdName")->text(), QStringLiteral("ShopSite"));
  EXPECT_EQ(Items(Find<QListWidget>(w, "LUrlMatch")),
            (std::vector<std::u16string>{u"[Exact Match]   shop.test/cart",
                                         u"[Match it]            shop.test/item"}));
  const std::vector<std::u16string> navigate = {u"[Allow]   *.cdn.test", u"[ExUrl]   Default",
                                                u"[Filter]    about:blank"};
  EXPECT_EQ(Items(ln2), navigate);
  // The appended "[Filter]" entry, the third row, is the selected one.
  EXPECT_EQ(ln2->currentRow(), 2);
  EXPECT_EQ(w->ScriptLines(), (std::vector<std::u16string>{u"[Script]", u"  body", u"[/Script]"}));

  // Again for the same page after the window was closed: "about" is
  // already in the list, which stays as it is, and the window comes back.
  w->close();
  EXPECT_FALSE(w->isVisible());
  editors_->OpenEditorForUrl(page, "about:blank", 1);
  // Still one window: the closed window is reused for the same ID and no entry is added.
  EXPECT_EQ(editors_->FCount(), 1);
  EXPECT_EQ(Items(ln2), navigate);
  EXPECT_TRUE(w->isVisible());
  w->close();
  // The ask step handing over a jump whose domain the list names already
  // leaves the closed window closed.
  editors_->HandOverToEditor(page, "http://img.cdn.test/a.png", 1);
  // The list is unchanged, and unlike OpenEditorForUrl this call did not show the window.
  EXPECT_EQ(Items(ln2), navigate);
  EXPECT_FALSE(w->isVisible());

  // A target from another domain: one more "[Filter]" entry, selected, and
  // the window comes back.
  editors_->OpenEditorForUrl(page, "http://pop.ads.test/x", 1);
  // The same window again, now with a fourth navigation entry.
  EXPECT_EQ(editors_->FCount(), 1);
  EXPECT_EQ(Items(ln2).back(), u"[Filter]    http://pop.ads.test/x");
  // Row 3 is the entry just appended after the three already there.
  EXPECT_EQ(ln2->currentRow(), 3);
  EXPECT_TRUE(w->isVisible());

  uint32_t id = 0;
  w->close();
  EXPECT_TRUE(editors_->ScriptIdForUrl(page, id));  // hidden windows count
  EXPECT_EQ(id, 1u);
  // A page that no window's list matches returns false.
  EXPECT_FALSE(editors_->ScriptIdForUrl("http://other.test/", id));
}

// An ID the library does not hold acts like 0: a new entry, numbered 1, with its name from the
// host ("a.test" gives "a").
TEST_F(ScriptEditorsTest, UnknownScriptIdStartsANewEntry) {
  Load();
  editors_->OpenEditorForUrl("http://a.test/", "about:blank", 42);
  ASSERT_EQ(editors_->FCount(), 1);
  EXPECT_EQ(editors_->Window(0)->FScriptID, 1u);
  EXPECT_EQ(library_->Count(), 1);
  EXPECT_EQ(library_->Entry(1)->Name, "a");
}

// Clicks the entry at `row` of the list as the user would.
void ClickEntry(QListWidget* list, int row) {
  // The row is made current before the click at its centre, so the click lands on a selected row.
  list->setCurrentRow(row);
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// The entry bar takes its Tag from the clicked list (1 for the URL list, 2 for the navigation
// list) and offers two kinds for URL entries and three for navigation entries.
TEST_F(ScriptEditorsTest, EntryBarEditsTheClickedList) {
  Load();
  editors_->OpenEditorForUrl("http://www.site.test/", "http://pop.test/", 0);
  TFrmScriptEditor* w = editors_->Window(0);
  QListWidget* urls = Find<QListWidget>(w, "LUrlMatch");
  QListWidget* ln2 = Find<QListWidget>(w, "Ln2");
  TEditForm* bar = w->FEditForm;
  auto* box = Find<QComboBox>(bar, "Box");
  auto* value = Find<TMyEdit>(bar, "Value");
  auto* tips = Find<TMyEdit>(bar, "Tips");

  // SetListModel takes the entries and the current row; -1 leaves no row selected.
  TFrmScriptEditor::SetListModel(
      urls, {{u"[Match it]            a.test", u"[Exact Match]   b.test/x", u"c.test"}, -1});
  ClickEntry(urls, 1);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->property("Tag").toInt(), 1);
  EXPECT_EQ(box->count(), 2);
  // The box spells the kind with a lower-case "match"; OK rewrites the entry with the box's
  // spelling, as the list check after OK shows.
  EXPECT_EQ(box->currentText(), QStringLiteral("[Exact match]"));
  EXPECT_EQ(value->text(), QStringLiteral("b.test/x"));
  EXPECT_TRUE(tips->text().startsWith(QStringLiteral("[Exact match]，")));

  value->setText(QStringLiteral("b.test/y"));
  Find<QPushButton>(bar, "btnOk")->click();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(Items(urls), (std::vector<std::u16string>{u"[Match it]            a.test",
                                                      u"[Exact match]   b.test/y", u"c.test"}));
  // The edited row stays selected.
  EXPECT_EQ(urls->currentRow(), 1);

  // An entry without a kind: no kind chosen, empty value; "新增" adds the bare value.
  ClickEntry(urls, 2);
  // An entry with no kind prefix leaves the box with no kind chosen.
  EXPECT_EQ(box->currentIndex(), -1);
  EXPECT_EQ(value->text(), QString());
  value->setText(QStringLiteral("d.test"));
  Find<QPushButton>(bar, "btnAdd")->click();
  EXPECT_EQ(Items(urls).back(), u"d.test");
  // The bare value is appended as row 3, yet the selection stays on the clicked row 2.
  EXPECT_EQ(urls->currentRow(), 2);

  // "删除" on the selected entry selects the last one.
  ClickEntry(urls, 0);
  // Deleting row 0 leaves three entries, and the current row becomes 2, the last of them.
  Find<QPushButton>(bar, "btnDel")->click();
  EXPECT_EQ(Items(urls),
            (std::vector<std::u16string>{u"[Exact match]   b.test/y", u"c.test", u"d.test"}));
  EXPECT_EQ(urls->currentRow(), 2);

  // The navigation list: "[ExUrl]" chosen by hand resets the value.
  ClickEntry(ln2, 0);
  EXPECT_EQ(bar->property("Tag").toInt(), 2);
  EXPECT_EQ(box->count(), 3);
  // The value shows the target without its "[Filter]" prefix.
  EXPECT_EQ(value->text(), QStringLiteral("http://pop.test/"));
  box->setCurrentIndex(0);
  // BoxChange is run after choosing index 0 ("[ExUrl]"), and the value becomes "All Allow".
  bar->BoxChange();
  EXPECT_EQ(value->text(), QStringLiteral("All Allow"));
  Find<QPushButton>(bar, "btnCancel")->click();
  // Cancel leaves the entry as it was.
  EXPECT_EQ(Items(ln2), (std::vector<std::u16string>{u"[Filter]    http://pop.test/"}));
  ClickEntry(ln2, 0);
  box->setCurrentIndex(0);
  bar->BoxChange();
  QTest::keyClick(value, Qt::Key_Return);  // Enter is "确定"
  // Enter commits the choice, rewriting the entry as "[ExUrl]" with the new value, and hides the
  // bar.
  EXPECT_EQ(Items(ln2), (std::vector<std::u16string>{u"[ExUrl]   All Allow"}));
  EXPECT_FALSE(bar->isVisible());

  // No selection: no bar.
  ln2->setCurrentRow(-1);
  // L2Click on a list with no current row does not open the bar.
  w->L2Click(ln2);
  EXPECT_FALSE(bar->isVisible());

  // Each clear button empties its own list.
  Find<QPushButton>(w, "btnClearMatch")->click();
  Find<QPushButton>(w, "btnClearNavigate2Set")->click();
  EXPECT_EQ(urls->count(), 0);
  EXPECT_EQ(ln2->count(), 0);
}

// Saving writes "<name>.ks" into Scripts, with tabs between kind and value, blank lines padding
// the sections and CRLF line ends; reading the file back gives the kinds space-padded, as the
// lists show them.
TEST_F(ScriptEditorsTest, SaveWritesTheFileAndReadsBack) {
  Load();
  editors_->OpenEditorForUrl("http://www.site.test/p", "about:blank", 0);
  TFrmScriptEditor* w = editors_->Window(0);
  Find<TMyEdit>(w, "EdName")->setText(QStringLiteral("站点 one"));
  // Current row 0 here, so the first navigation entry is selected.
  TFrmScriptEditor::SetListModel(
      w->Ln2, {{u"[ExUrl]   All Filter", u"[Allow]   *.ok.test", u"[Filter]    bad.test"}, 0});
  w->SetScriptLines({u"[Script]", u"  result := '标题';", u"[/Script]"});
  fs::remove_all(dir_ / "Scripts");  // made again by the save
  Find<QPushButton>(w, "btnSave")->click();

  // ToNarrow turns the UTF-16 name into the narrow string the path and the expected bytes are
  // built from.
  const fs::path file = dir_ / "Scripts" / ToNarrow(u"站点 one.ks");
  ASSERT_TRUE(fs::exists(file));
  const std::string bytes = test::ReadBytes(file);
  EXPECT_EQ(bytes,
            ToNarrow(u"[Name]\r\n\t站点 one\r\n\r\n\r\n\r\n[Url Match]\r\n\r\n"
                     u"\t[Match it]\thttp://www.site.test/p\r\n\r\n[/Url Match]\r\n\r\n\r\n\r\n"
                     u"[Navigate2 Set]\r\n\r\n\t[ExUrl]\t\tAll Filter\r\n\t[Allow]\t\t*.ok.test\r\n"
                     u"\t[Filter]\tbad.test\r\n\r\n[/Navigate2 Set]\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                     u"[Script]\r\n  result := '标题';\r\n[/Script]\r\n\r\n"));
  // ReadScriptFile turns the tab separators back into the space-padded spellings.
  const TScripts back = ReadScriptFile(bytes);
  EXPECT_EQ(back.UrlMatch,
            (std::vector<std::string>{"[Match it]            http://www.site.test/p"}));
  EXPECT_EQ(back.Navigate2Set,
            (std::vector<std::string>{"[ExUrl]   All Filter", "[Allow]   *.ok.test",
                                      "[Filter]    bad.test"}));
  // The save also carries the new name into the library entry.
  EXPECT_EQ(library_->Entry(1)->Name, ToNarrow(u"站点 one"));

  // "Clear_Match" then "保存": an empty "[Url Match]" section.
  Find<QPushButton>(w, "btnClearMatch")->click();
  // Saving through "保存并退出" writes the file again and hides the window.
  Find<QPushButton>(w, "btnSaveAndExit")->click();
  // An empty section keeps the blank lines between its opening and closing tags.
  EXPECT_NE(test::ReadBytes(file).find("[Url Match]\r\n\r\n\r\n[/Url Match]"), std::string::npos);
  EXPECT_FALSE(w->isVisible());
}

// Each of these names is refused: empty, "." and "..", names with a path separator of either kind,
// and a name with a tab.
TEST_F(ScriptEditorsTest, UnsafeNamesAreRefusedAndTheEditsKept) {
  Load();
  editors_->OpenEditorForUrl("http://www.site.test/", "about:blank", 0);
  TFrmScriptEditor* w = editors_->Window(0);
  const std::string bad_names[] = {"",      "../escape", "a/b", "..", ".", std::string("tab\tname"),
                                   "sub\\x"};
  for (const std::string& name : bad_names) {
    SCOPED_TRACE(name);
    Find<TMyEdit>(w, "EdName")->setText(QString::fromStdString(name));
    w->SetScriptLines({u"[Script]", u"edited", u"[/Script]"});
    QString message;
    // The callback gets the modal that the save opens; accepting the box lets the click return so
    // the checks can run.
    TModalAnswerer answer([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->objectName(), QStringLiteral("SaveFailure"));
      message = box->text();
      box->accept();
    });
    Find<QPushButton>(w, "btnSaveAndExit")->click();
    EXPECT_EQ(answer.seen, 1);
    EXPECT_TRUE(message.startsWith(QString::fromUtf16(u"脚本没有保存："))) << message.toStdString();
    EXPECT_EQ(w->SaveStatus->text(), QString::fromUtf16(u"脚本没有保存！"));
    EXPECT_TRUE(w->isVisible());  // the window stays with its content
    EXPECT_EQ(w->ScriptLines()[1], u"edited");
    // The library entry in memory still takes the edited script even though nothing was written.
    EXPECT_EQ(library_->Entry(1)->Script, "[Script]\r\nedited\r\n[/Script]\r\n");
  }
  // No file was written for any name, and none outside the Scripts folder either.
  EXPECT_TRUE(fs::is_empty(dir_ / "Scripts"));
  EXPECT_FALSE(fs::exists(dir_ / "escape.ks"));
}

// When the write fails, the message names the relative path and a reason, SaveScript returns
// false, and the edits stay both in the window and in the library.
TEST_F(ScriptEditorsTest, FailedWriteShowsTheReasonAndLosesNothing) {
  Load();
  editors_->OpenEditorForUrl("http://www.site.test/", "about:blank", 0);
  TFrmScriptEditor* w = editors_->Window(0);
  // A file where the Scripts folder should be: no script can be written.
  fs::remove_all(dir_ / "Scripts");
  // A plain file named Scripts stands where the folder would be.
  std::ofstream(dir_ / "Scripts") << "not a folder";
  w->SetScriptLines({u"[Script]", u"kept", u"[/Script]"});
  QString message;
  TModalAnswerer answer([&](QWidget* modal) {
    message = qobject_cast<QMessageBox*>(modal)->text();
    modal->close();
  });
  EXPECT_FALSE(w->SaveScript());
  EXPECT_EQ(answer.seen, 1);
  EXPECT_TRUE(message.startsWith(
      QString::fromUtf16(u"脚本没有保存：无法写入脚本文件 Scripts/site.ks。\n原因：cannot write")))
      << message.toStdString();
  EXPECT_EQ(library_->Entry(1)->Script, "[Script]\r\nkept\r\n[/Script]\r\n");
  EXPECT_EQ(w->ScriptLines()[1], u"kept");
  // The file blocking the folder is left untouched.
  EXPECT_EQ(test::ReadBytes(dir_ / "Scripts"), "not a folder");
}

// The header editor is filled from the manager's name and a match address, and the text it gives
// back replaces the script memo.
TEST_F(ScriptEditorsTest, HeaderEditorTakesTheNameAndMatchAddressAndGivesTheTextBack) {
  Load();
  editors_->OpenEditorForUrl("http://www.site.test/", "about:blank", 0);
  TFrmScriptEditor* w = editors_->Window(0);
  TFrmScriptEditor::SetListModel(
      w->LUrlMatch,
      {{u"[Match it]            first.test", u"[Match it]            last.test"}, -1});
  bool manager_hidden = false;
  QString name, match_url;
  {
    TModalAnswerer answer([&](QWidget* modal) {
      auto* editor = qobject_cast<TksEditorFrm*>(modal);
      ASSERT_NE(editor, nullptr);
      // Read inside the callback: the manager is hidden while the header editor is open and shown
      // again after it closes.
      manager_hidden = !w->isVisible();
      name = editor->EdName->text();
      match_url = editor->EdMatchUrl->text();
      // Entry point index 1 is chosen before closing; the text given back names it on its own
      // header line.
      editor->SetList(editor->cbEntryPoint, 1);
      editor->close();
    });
    Find<QPushButton>(w, "btnScriptEditor")->click();
    EXPECT_EQ(answer.seen, 1);
    EXPECT_TRUE(manager_hidden);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(name, QStringLiteral("site"));
    EXPECT_EQ(match_url, QStringLiteral("'last.test'"));  // none selected: the last entry
    const std::vector<std::u16string> lines = w->ScriptLines();
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[0], u"[Script]");
    // In the composed text, the header lines sit at fixed positions after the "[Script]" tag.
    EXPECT_EQ(lines[5], u"    Name = site ;");
    EXPECT_EQ(lines[6], u"    Match Url = 'last.test' ;");
    EXPECT_EQ(lines[8], u"    Entry Point = NowDocunent ;");
    EXPECT_EQ(lines.back(), u"[/Script]");
  }

  // A header that names its match address keeps it.
  TFrmScriptEditor::SetListModel(w->LUrlMatch, {{u"[Match it]            other.test"}, 0});
  TModalAnswerer again([&](QWidget* modal) {
    match_url = qobject_cast<TksEditorFrm*>(modal)->EdMatchUrl->text();
    modal->close();
  });
  w->EditWithHeaderEditor();
  // The script's header already names 'last.test' from the first round, so a different selected
  // entry does not replace it.
  EXPECT_EQ(match_url, QStringLiteral("'last.test'"));
}

// The groups with their captions and the button column, top to bottom, with
// the Tags the buttons dispatch on.
TEST_F(ScriptEditorsTest, GroupsAndButtonColumn) {
  Load();
  editors_->OpenEditorForUrl("http://www.site.test/", "about:blank", 0);
  TFrmScriptEditor* w = editors_->Window(0);
  // The queued events are run so that layouts are applied before any geometry is read.
  QApplication::processEvents();
  const std::pair<const char*, const char16_t*> groups[] = {
      {"GBname", u"[ Name ]  配置脚本名称"},
      {"GBurlMatch", u"[ URL_Match ]  当前脚本适用的网址"},
      {"GBn2", u"[Navigate2 Set]  网址拦截设置"},
      {"GBscript", u"[ Script ]  网页解析脚本"}};
  int top = -1;
  // Each group must start lower than the one before and to the right of the window's left edge.
  for (auto [name, caption] : groups) {
    SCOPED_TRACE(name);
    auto* group = Find<QGroupBox>(w, name);
    EXPECT_EQ(group->title(), QString::fromUtf16(caption));
    const QPoint corner = group->mapTo(w, QPoint(0, 0));
    EXPECT_GT(corner.y(), top);
    EXPECT_GT(corner.x(), 0);  // the caption clear of the window's edge
    top = corner.y();
  }
  // The name edit gets its whole height, descenders included.
  EXPECT_GE(w->GBname->height(), 42);
  EXPECT_GE(w->EdName->height(), w->EdName->sizeHint().height());
  EXPECT_TRUE(w->GBname->contentsRect().contains(w->EdName->geometry()));
  // The lists carry Tags 0 (URL matches) and 1 (navigation).
  EXPECT_EQ(Tag(w->LUrlMatch), 0);
  EXPECT_EQ(Tag(w->Ln2), 1);

  struct Button {
    const char16_t* caption;
    std::optional<int> tag;  // none for the two clear buttons
    bool enabled;
  };
  const Button buttons[] = {
      {u"脚本库", -1, false},           {u"脚本编辑器", 3, true}, {u"保存", 1, true},
      {u"保存并退出", 2, true},         {u"退出", 0, true},       {u"Clear_Match", {}, true},
      {u"Clear_Navigate2Set", {}, true}};
  // The panel's buttons are sorted by their y position so they can be compared with the expected
  // column from top to bottom.
  QList<QPushButton*> column = w->Panel1->findChildren<QPushButton*>();
  std::sort(column.begin(), column.end(),
            [](const QPushButton* a, const QPushButton* b) { return a->y() < b->y(); });
  // Exactly seven buttons, no more.
  ASSERT_EQ(column.size(), static_cast<qsizetype>(std::size(buttons)));
  for (size_t i = 0; i < std::size(buttons); ++i) {
    SCOPED_TRACE(i);
    const QPushButton* b = column[static_cast<qsizetype>(i)];
    EXPECT_EQ(b->text(), QString::fromUtf16(buttons[i].caption));
    if (buttons[i].tag) {
      EXPECT_EQ(Tag(b), *buttons[i].tag);
    }
    EXPECT_EQ(b->isEnabled(), buttons[i].enabled);
    // Every button is 113 by 41, in a panel 127 wide.
    EXPECT_EQ(b->size(), QSize(113, 41));
  }
  EXPECT_EQ(w->Panel1->width(), 127);
  // The keyword list starts hidden and holds five keywords.
  EXPECT_FALSE(w->KeywordList->isVisible());
  QStringList keywords;
  for (int i = 0; i < w->KeywordList->count(); ++i) keywords << w->KeywordList->item(i)->text();
  EXPECT_EQ(keywords, (QStringList{"begin", "end", "Result", "True", "False"}));
}

// Enter or Space on a row opens the bar under the row, Esc closes it
// without a change and gives the keyboard back to the list; Ctrl+S saves
// and the status says so.
TEST_F(ScriptEditorsTest, KeyboardOpensTheBarAndSaves) {
  Load();
  editors_->OpenEditorForUrl("http://www.site.test/", "http://pop.test/", 0);
  TFrmScriptEditor* w = editors_->Window(0);
  // The window must be active for the key clicks to reach the focused list.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  TEditForm* bar = w->FEditForm;
  const std::vector<std::u16string> urls = Items(w->LUrlMatch);
  const std::vector<std::u16string> navigate = Items(w->Ln2);

  const std::pair<QListWidget*, Qt::Key> keys[] = {
      {w->LUrlMatch, Qt::Key_Return}, {w->LUrlMatch, Qt::Key_Enter}, {w->Ln2, Qt::Key_Space}};
  for (auto [list, key] : keys) {
    SCOPED_TRACE(list->objectName().toStdString() + " " + std::to_string(key));
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, key);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(Tag(bar), list == w->LUrlMatch ? 1 : 2);
    const QRect row = list->visualItemRect(list->item(0));
    // The bar sits 10 pixels below the bottom of row 0, in global coordinates.
    EXPECT_EQ(bar->y(), list->viewport()->mapToGlobal(row.bottomLeft()).y() + 10);
    bar->Value->setText(QStringLiteral("changed"));
    // Esc drops the typed "changed"; neither list differs from the copy taken before.
    QTest::keyClick(bar->Value, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(Items(w->LUrlMatch), urls);
    EXPECT_EQ(Items(w->Ln2), navigate);
    // The keyboard focus is back on the list that opened the bar.
    EXPECT_EQ(w->focusWidget(), list);
  }

  EXPECT_TRUE(w->SaveStatus->text().isEmpty());
  // Ctrl+S in the memo saves to Scripts/site.ks, named after the host, and the window stays open.
  QTest::keyClick(w->FScriptMemo, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(fs::exists(dir_ / "Scripts" / "site.ks"));
  EXPECT_TRUE(w->SaveStatus->text().startsWith(QString::fromUtf16(u"已保存：Scripts/site.ks（")))
      << w->SaveStatus->text().toStdString();
  EXPECT_TRUE(w->isVisible());
  // An edit after the save: the status no longer claims it is saved.
  QTest::keyClicks(w->FScriptMemo, QStringLiteral("x"));
  // Typing into the memo empties the status again.
  EXPECT_TRUE(w->SaveStatus->text().isEmpty());
}

// Windows for different pages cascade, each with its script's name in the
// caption, and each fits into the screen's available area.
TEST_F(ScriptEditorsTest, WindowsCascadeNamedAndInsideTheScreen) {
  // Two pages and ID 0 give two windows.
  Load();
  editors_->OpenEditorForUrl("http://www.first.test/", "about:blank", 0);
  editors_->OpenEditorForUrl("http://www.second.test/", "about:blank", 0);
  TFrmScriptEditor* a = editors_->Window(0);
  TFrmScriptEditor* b = editors_->Window(1);
  EXPECT_EQ(a->windowTitle(), QStringLiteral("first - Kovra Script Manager v0.2 alpha"));
  EXPECT_EQ(b->windowTitle(), QStringLiteral("second - Kovra Script Manager v0.2 alpha"));
  // One step down, and to the right as far as the screen has room.
  EXPECT_EQ(b->y() - a->y(), 28);
  // The second window is never to the left of the first.
  EXPECT_GE(b->x(), a->x());
  const QRect area = a->screen()->availableGeometry();
  // Each frame, title bar included, must lie within the screen's available area.
  for (const TFrmScriptEditor* w : {a, b}) {
    const QRect f = w->frameGeometry();
    EXPECT_TRUE(area.contains(f)) << f.x() << "," << f.y() << " " << f.width() << "x" << f.height()
                                  << " in " << area.width() << "x" << area.height();
  }
  // A screen smaller than the window's 949 by 656 pixels makes it smaller.
  if (area.width() < 949 || area.height() < 656) {
    EXPECT_TRUE(a->width() < 949 || a->height() < 656);
  }
  // The title follows the name field; a name of only spaces gives the bare title.
  b->EdName->setText(QStringLiteral("news_article"));
  EXPECT_EQ(b->windowTitle(), QStringLiteral("news_article - Kovra Script Manager v0.2 alpha"));
  b->EdName->setText(QStringLiteral("  "));
  EXPECT_EQ(b->windowTitle(), QStringLiteral("Kovra Script Manager v0.2 alpha"));
}

// "脚本编辑器" and back without an edit gives the memo the same text, round
// after round; only the first round adds the header block.
TEST_F(ScriptEditorsTest, HeaderEditorRoundTripChangesNothing) {
  Load();
  editors_->OpenEditorForUrl("http://www.site.test/News/Index.html", "about:blank", 0);
  TFrmScriptEditor* w = editors_->Window(0);
  // The answerer closes each header editor at once, so every round gives back the text it was
  // loaded with.
  TModalAnswerer answer([](QWidget* modal) { modal->close(); });
  // A line typed into the new script's frame becomes the body.
  w->SetScriptLines({u"[Script]", u"", u"result := 'typed';", u"", u"[/Script]"});
  // The first round wraps the frame in the header block; the typed line comes back as body,
  // indented by four.
  w->EditWithHeaderEditor();
  std::vector<std::u16string> lines = w->ScriptLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"    result := 'typed';"), lines.end());
  // Body lines as the composer writes them: every line indented by four.
  lines.insert(lines.end() - 4, {u"    result := 'a';", u"    ", u"      if x then y;"});
  w->SetScriptLines(lines);
  // Three more rounds, each giving back exactly the same lines.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    w->EditWithHeaderEditor();
    EXPECT_EQ(w->ScriptLines(), lines);
  }
  // Four header editors in all: the first round plus the three in the loop.
  EXPECT_EQ(answer.seen, 4);
  // The header's match address is the whole page address, in quotes.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      u"    Match Url = 'http://www.site.test/News/Index.html' ;"),
            lines.end());
}

TEST_F(ScriptEditorsTest, SplittersKeepTheGroupsVisible) {
  Load();
  editors_->OpenEditorForUrl("http://www.site.test/", "about:blank", 0);
  TFrmScriptEditor* w = editors_->Window(0);
  QApplication::processEvents();
  auto* splitters = Find<QSplitter>(w, "Splitters");
  // Handle 1 is Splitter2 and handle 2 is Splitter1, so their order differs from the numbers in
  // their names.
  EXPECT_EQ(splitters->handle(1)->objectName(), QStringLiteral("Splitter2"));
  EXPECT_EQ(splitters->handle(2)->objectName(), QStringLiteral("Splitter1"));
  const TGroupHeights start = w->GroupHeights();
  // Starting heights: 106 for the URL-match group and 114 for the navigation group.
  EXPECT_EQ(start[0], 106);
  EXPECT_EQ(start[1], 114);

  // Dragging Splitter2 up so that the URL-match group would be 40 high.
  QSplitterHandle* handle = splitters->handle(1);
  const QPoint grip(handle->width() / 2, 1);
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip - QPoint(0, 66));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 66));
  // The drag asked for 40 but the group stays at 55.
  EXPECT_EQ(w->GroupHeights()[0], 55);

  // The third group grows by the amount the second shrinks (114 - 50 = 64), so the total stays the
  // same; 50 is kept as it is.
  w->SetGroupHeights({106, 50, start[2] + 64});
  w->Splitter1Moved();
  EXPECT_EQ(w->GroupHeights()[1], 50);
  // Asking for 40 the same way (114 - 40 = 74) brings the group back to 55.
  w->SetGroupHeights({106, 40, start[2] + 74});
  w->Splitter1Moved();
  EXPECT_EQ(w->GroupHeights()[1], 55);
}

}  // namespace
}  // namespace kovra
