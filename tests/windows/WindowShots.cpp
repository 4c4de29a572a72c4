// kovra_window_shots OUTPUT_FOLDER: shows each of the engine's windows with
// typical content and saves it as a PNG (tools/screenshots runs it under
// Xvfb). The engine folder is a temporary one, removed at the end.
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdio>
#include <filesystem>

#include "library/ScriptHeader.h"
#include "library/ScriptLibrary.h"
#include "windows/AlignedLineEdit.h"
#include "windows/EntryBar.h"
#include "windows/HeaderEditorWindow.h"
#include "windows/HighlightMemo.h"
#include "windows/InterceptDialog.h"
#include "windows/ManagerWindowRegistry.h"
#include "windows/ScriptManagerWindow.h"
#include "windows/WindowLook.h"

namespace {

// Shows the window, runs the event loop five times so layout and painting settle, then grabs the
// widget and saves it; QPixmap::save picks the format from the file suffix, and a line reports the
// result.
bool Save(QWidget* window, const std::filesystem::path& file) {
  window->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const bool ok = window->grab().save(QString::fromStdString(file.string()));
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Without an output folder it prints the usage and exits with 2.
  if (argc < 2) {
    std::fprintf(stderr, "usage: kovra_window_shots OUTPUT_FOLDER\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  // A temporary engine folder, named with the process ID so that runs at the same time do not
  // share it.
  const std::filesystem::path engine =
      std::filesystem::temp_directory_path() / ("kovra_window_shots_" + std::to_string(getpid()));
  // The Scripts folder is made before the library is built.
  std::filesystem::create_directories(engine / "Scripts");
  bool ok = true;
  {
    // The library, the registry and the dialog live in this block so they are gone before the
    // engine folder is removed.
    kovra::TScriptLibrary library(engine);
    kovra::TScriptEditors editors(library);
    using kovra::QText;

    editors.OpenEditorForUrl("http://news.example.com.cn/world/2010/07/story.html", "about:blank",
                             0);
    kovra::TFrmScriptEditor* w = editors.Window(0);
    // Four navigation entries, with the last one, row 3, selected.
    kovra::TFrmScriptEditor::SetListModel(
        w->Ln2, {{u"[ExUrl]   Default", u"[Allow]   *.example.com.cn", u"[Filter]    *.ads.test",
                  u"[Filter]    about:blank"},
                 3});
    w->SetScriptLines({u"[Script]",
                       u"",
                       u"  [Header Message]",
                       u"",
                       u"    Name = news ;",
                       u"    Match Url = 'news.example.com.cn/world/*' ;",
                       u"",
                       u"  [/Header Message]",
                       u"",
                       u"  [Script Content]",
                       u"",
                       u"    title := fncopybetween(result, '<title>', '</title>');",
                       u"    if title = '' then begin",
                       u"      result := '没有标题';",
                       u"    end",
                       u"    else result := title + 12;",
                       u"",
                       u"  [/Script Content]",
                       u"",
                       u"[/Script]"});
    // Selects block 11, the "title :=" line, from offset 4 (past its four-space indent) to offset
    // 30, so the shot shows a selection.
    QTextCursor cursor = w->FScriptMemo->textCursor();
    cursor.setPosition(w->FScriptMemo->document()->findBlockByNumber(11).position() + 4);
    cursor.setPosition(w->FScriptMemo->document()->findBlockByNumber(11).position() + 30,
                       QTextCursor::KeepAnchor);
    w->FScriptMemo->setTextCursor(cursor);
    // The result is ignored; the save runs only so the status line shows in the shot.
    w->SaveScript();  // the status under the buttons
    ok &= Save(w, out / "script_manager.png");

    // Row 0 made current and L2Click run open the entry bar for the first navigation entry; it is
    // moved to the origin for its own shot and then hidden.
    w->Ln2->setCurrentRow(0);
    w->L2Click(w->Ln2);
    w->FEditForm->move(0, 0);
    ok &= Save(w->FEditForm, out / "entry_bar.png");
    w->FEditForm->hide();

    // The window's own header editor, loaded with text composed from a header built here.
    kovra::TksEditorFrm* header = w->FHeaderEditor;
    kovra::TScriptHeader h;
    h.Name = u"news";
    h.MatchUrl = u"'news.example.com.cn/world/*'";
    h.DefineVariant = u"title:string;\r\nn:integer;";
    h.ScriptContent = u"title := fncopybetween(result, '<title>', '</title>');\r\nresult := title;";
    header->LoadFromText(kovra::ComposeScriptText(h));
    ok &= Save(header, out / "header_editor.png");
    header->hide();

    // The intercept dialog gets a source page and a blocked address, then a second shot at its
    // minimum width.
    kovra::TFormUrlFilterMsg dialog(library, editors);
    dialog.EdSrc->setText(QStringLiteral("http://news.example.com.cn/world/2010/07/story.html"));
    dialog.EdBreak->setText(QStringLiteral("http://pop.ads.test/banner?id=42"));
    ok &= Save(&dialog, out / "intercept_dialog.png");
    dialog.resize(dialog.minimumWidth(), dialog.height());
    ok &= Save(&dialog, out / "intercept_dialog_narrowest.png");
  }
  std::filesystem::remove_all(engine);
  // Exits with 1 if any shot failed to save.
  return ok ? 0 : 1;
}
