// The script manager window's address test beside its URL-match list.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

#include "WindowsTestSupport.h"
#include "library/ScriptHeader.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"
#include "windows/ScriptManagerWindow.h"

namespace kovra {
namespace {

// Builds a whole script text from only a name and a URL pattern, so the scripts in this test
// differ in just those two header fields; ComposeScriptText supplies every other field.
std::u16string HeaderText(std::u16string_view name, std::u16string_view match_url) {
  TScriptHeader h;
  h.Name = name;
  h.MatchUrl = match_url;
  return ComposeScriptText(h);
}

TEST(AddressTestField, EnterShowsWhatTheAddressMeetsAsTheWindowStands) {
  test::App();
  const std::filesystem::path dir = test::TempEngineFolder();
  {
    TScriptLibrary library(dir);
    library.ImportScriptText(ToNarrow(HeaderText(u"news", u"'*.site.com/news/*'")));
    TFrmScriptEditor window(library);
    // The window edits a new entry from AddEntry, so its patterns come from the memo text that
    // SetContent passes in, not from a stored script.
    window.FScriptID = library.AddEntry();
    TManagerContent content;
    content.name = u"mine";
    content.url_match.items = {u"[Match it]            site.com"};
    content.script_lines = TextLines(HeaderText(u"mine", u"'www.site.com/news/*'"));
    window.SetContent(content);

    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("EdTestUrl"));
    auto* shown = window.findChild<QLabel*>(QStringLiteral("LTestUrl"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(window.GBurlMatch->isAncestorOf(edit));

    edit->setText(QStringLiteral("http://www.site.com/news/1"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(shown->text(),
              QStringLiteral("Patterns of this script that match: www.site.com/news/* (19).\n"
                             "This script serves the page.\n"
                             "URL-match entries covering it: site.com."));

    // An edit of the memo counts at the next test, unsaved.
    content.script_lines = TextLines(HeaderText(u"mine", u"'site.com/news/*'"));
    window.SetContent(content);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(shown->text(),
              QStringLiteral("Patterns of this script that match: site.com/news/* (15).\n"
                             "Served by news (script 1), pattern *.site.com/news/* (17): longer.\n"
                             "URL-match entries covering it: site.com."));

    // An empty address clears the report and tests nothing.
    edit->clear();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(shown->text().isEmpty());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kovra
