// The Run Script window over the page of a recorded page case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <filesystem>

#include "EditorText.h"
#include "RunScriptWindow.h"
#include "editor/QtTestApp.h"
#include "library/RecordedCaseFiles.h"

namespace kovra {
namespace {

TEST(ScriptFormCase, ACaseIsTheDataAndEachResultIsComparedWithItsExpectedText) {
  test::TestApp();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("kovra_edit_case_" + std::to_string(getpid())) /
                                       "shop_list" / "shop";
  TRecordedCase recorded;
  recorded.url = "http://127.0.0.1:8731/shop.html";
  recorded.expected = "PAGE TEXT";
  TRecordedExchange page;
  page.url = recorded.url;
  page.response.ok = true;
  page.response.body = u"page text";
  recorded.exchanges = {page};
  std::string error;
  ASSERT_TRUE(WriteRecordedCase(folder, recorded, true, &error)) << error;

  QTextEdit main_editor;
  main_editor.setPlainText(QStringLiteral("the editor's text"));
  TScriptForm form(&main_editor);
  auto* status = form.findChild<QLabel*>(QStringLiteral("CaseStatus"));
  auto* button = form.findChild<QPushButton*>(QStringLiteral("LoadCase"));
  ASSERT_NE(status, nullptr);
  ASSERT_NE(button, nullptr);

  QString why;
  EXPECT_FALSE(form.LoadCase(QString::fromStdString((folder / "none").string()), &why));
  EXPECT_EQ(why.toStdString(), "cannot read " + (folder / "none" / "url.txt").string());
  EXPECT_FALSE(form.CaseLoaded());

  ASSERT_TRUE(form.LoadCase(QString::fromStdString(folder.string()), &why));
  EXPECT_EQ(status->text(), QStringLiteral("Data: the page of the recorded case shop_list/shop "
                                           "(http://127.0.0.1:8731/shop.html)."));
  EXPECT_EQ(button->text(), QStringLiteral("No Case"));

  auto run = [&](const char* script) {
    form.Editor()->setPlainText(QString::fromLatin1(script));
    form.RunClick();
    EXPECT_TRUE(test::WaitForSignal(&form, &TScriptForm::RunFinished));
    return DocumentText(*form.Result()->document());
  };
  EXPECT_EQ(run("[script]\r\nresult := fnupcase(result);\r\n[/script]"),
            QStringLiteral("PAGE TEXT"));
  EXPECT_EQ(status->text(), QStringLiteral("Data: the page of the recorded case shop_list/shop. "
                                           "The result equals its expected.txt."));
  EXPECT_EQ(run("[script]\r\nresult := result;\r\n[/script]"), QStringLiteral("page text"));
  EXPECT_EQ(status->text(), QStringLiteral("Data: the page of the recorded case shop_list/shop. "
                                           "The result differs from its expected.txt."));

  // Without the case, the main editor gives the data again.
  button->click();
  EXPECT_FALSE(form.CaseLoaded());
  EXPECT_TRUE(status->isHidden());
  EXPECT_EQ(run("[script]\r\nresult := fnupcase(result);\r\n[/script]"),
            QStringLiteral("THE EDITOR'S TEXT"));
  std::filesystem::remove_all(folder.parent_path().parent_path());
}

}  // namespace
}  // namespace kovra
