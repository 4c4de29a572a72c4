// Renders KovraEdit's windows into PNG files for tools/screenshots-editor:
// the main window, the Run Script window with its menus open, during a run,
// after Stop, with an error and over a selection, the print dialog and the
// About box. Runs on a real display (Xvfb);
// not a test.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPrintDialog>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>

#include <cstdio>

#include "AboutBox.h"
#include "MainWindow.h"
#include "RunScriptWindow.h"

namespace {

// Spins a nested event loop for ms milliseconds so that pending paints and layouts finish before a
// grab. The loop runs the whole time, not only until the queue is empty.
void Settle(int ms = 400) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The output folder, which main sets before the first Shoot.
QString g_out;

void Shoot(const QString& name) {
  Settle();
  const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
  // grabWindow(0) captures the whole screen, so menus and dialogs open on top of the windows are
  // in the picture. The path is printed on stdout whether or not the save worked.
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  if (!screen.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

void FillMainEditor(QTextEdit* editor) {
  QTextCursor c(editor->document());
  QTextCharFormat title;
  title.setFontPointSize(14);
  title.setFontWeight(QFont::Bold);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  c.setBlockFormat(centred);
  c.insertText(QStringLiteral("脚本测试页 Script test page"), title);
  QTextCharFormat plain;
  c.insertBlock(QTextBlockFormat(), plain);
  c.insertText(QStringLiteral("<div class=\"price\">价格：128 元</div>"), plain);
  c.insertBlock();
  c.insertText(QStringLiteral("<a href=\"http://www.example.com/item?id=42\">商品详情</a>"));
  c.insertBlock();
  QTextCharFormat red = plain;
  red.setForeground(QColor(0xC0, 0x20, 0x20));
  c.insertText(QStringLiteral("Bullets:"), plain);
  c.insertBlock();
  c.insertText(QStringLiteral("first point"));
  QTextListFormat list;
  list.setStyle(QTextListFormat::ListDisc);
  list.setIndent(1);
  // Turns the current block, "first point", into a disc list item; the next insertBlock continues
  // the list.
  c.createList(list);
  c.insertBlock();
  c.insertText(QStringLiteral("second point, "));
  c.insertText(QStringLiteral("in colour"), red);
  c.insertBlock(QTextBlockFormat(), plain);
  QTextBlockFormat indented;
  indented.setLeftMargin(48);
  indented.setTextIndent(24);
  c.setBlockFormat(indented);
  c.insertText(
      QStringLiteral("An indented paragraph with a first-line indent, long enough to wrap "
                     "over more than one line of the window so that the ruler markers show "
                     "where the first line and the other lines begin."));
  // Resets the modified flag so that the filled text counts as unmodified.
  editor->document()->setModified(false);
}

void PopUp(QMenu* menu, const QPoint& at) {
  // popup() does not block, unlike exec(), so the code continues and can shoot while the menu
  // stays open.
  menu->popup(at);
  Settle(200);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The first argument is the output folder; without one, the current directory is used.
  g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(g_out);

  kovra::TMainForm main_form;
  kovra::TScriptForm script_form(main_form.Editor(), &main_form);
  // The script form is built on the main editor, and the main window is given the form as well.
  main_form.SetScriptForm(&script_form);
  FillMainEditor(main_form.Editor());
  main_form.show();
  QTextCursor caret(main_form.Editor()->document());
  caret.movePosition(QTextCursor::End);
  main_form.Editor()->setTextCursor(caret);
  Shoot(QStringLiteral("editor-main"));

  QMenu* file_menu = main_form.menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu"));
  // Places the menu at the bottom-left of its menu-bar entry, mapped to screen coordinates.
  PopUp(file_menu, main_form.mapToGlobal(
                       main_form.menuBar()->actionGeometry(file_menu->menuAction()).bottomLeft()));
  Shoot(QStringLiteral("editor-main-file-menu"));
  file_menu->hide();

  script_form.Editor()->setPlainText(QStringLiteral(
      "var\ns1:string;\nendvar\n\n[script]\n    s1 := copyqs( result , '价格：' , ' 元' );\n"
      "    result := '价格是 ' + s1;\n[/script]"));
  script_form.Result()->setPlainText(QStringLiteral("价格是 128"));
  script_form.show();
  Shoot(QStringLiteral("editor-script"));

  QMenuBar* bar = script_form.findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
  for (const char* name : {"Pos", "Trim", "calc"}) {
    QMenu* menu = bar->findChild<QMenu*>(QString::fromLatin1(name));
    PopUp(menu, bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).bottomLeft()));
    Shoot(QStringLiteral("editor-script-menu-") + QString::fromLatin1(name));
    menu->hide();
  }
  QMenu* http = bar->findChild<QMenu*>(QStringLiteral("IdHttp"));
  PopUp(http, bar->mapToGlobal(bar->actionGeometry(http->menuAction()).bottomLeft()));
  QMenu* properties = http->findChild<QMenu*>(QStringLiteral("PropertyReadWrite"));
  // Submenus open at the top-right of their parent entry, so the chain opens sideways.
  PopUp(properties, http->mapToGlobal(http->actionGeometry(properties->menuAction()).topRight()));
  QMenu* strings = properties->findChild<QMenu*>(QStringLiteral("String"));
  PopUp(strings,
        properties->mapToGlobal(properties->actionGeometry(strings->menuAction()).topRight()));
  Shoot(QStringLiteral("editor-script-menu-IdHttp"));
  // Closes the innermost menu first, the reverse of the opening order.
  strings->hide();
  properties->hide();
  http->hide();

  script_form.Editor()->setPlainText(QStringLiteral(
      "var\ni:integer;\nendvar\n[script]\nwhile true do begin inc(i); end;\n[/script]"));
  // The endless loop keeps the run going so that the shot shows the running state.
  script_form.RunClick();
  Shoot(QStringLiteral("editor-script-running"));
  script_form.StopClick();
  QEventLoop wait;
  // Connected before checking IsRunning, so a run that ends during the check still quits the loop.
  // If the run has already finished, exec is skipped, because the signal would not come again. The
  // same loop is reused for the error run below.
  QObject::connect(&script_form, &kovra::TScriptForm::RunFinished, &wait, &QEventLoop::quit);
  if (script_form.IsRunning()) wait.exec();
  Shoot(QStringLiteral("editor-script-stopped"));

  // A failing statement on line 6: the error line above the result, the
  // caret at the statement.
  script_form.Editor()->setPlainText(QStringLiteral(
      "var\ns1:string;\nendvar\n[script]\n    s1 := copyqs( result , '价格：' , ' 元' );\n"
      "    nosuchcall( s1 );\n    result := s1;\n[/script]"));
  script_form.RunClick();
  if (script_form.IsRunning()) wait.exec();
  Shoot(QStringLiteral("editor-script-error"));
  script_form.hide();

  // "Script" → "with Selection...": the selection marked red in the main
  // window while the Run Script window shows (again at its first place).
  QTextCursor selection(main_form.Editor()->document());
  selection.setPosition(main_form.Editor()->document()->findBlockByNumber(1).position());
  selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  main_form.Editor()->setTextCursor(selection);
  // Queued before ScriptClick(1) so that it fires once events are processed while the window is
  // up. reject() closes that window and lets ScriptClick return.
  QTimer::singleShot(0, &script_form, [&] {
    Shoot(QStringLiteral("editor-script-with-selection"));
    script_form.reject();
  });
  main_form.ScriptClick(1);

  // The print dialog for a saved document: a short job name, and the PDF
  // proposed beside the document.
  QTemporaryDir folder;
  const QString document = folder.filePath(QStringLiteral("doc1.txt"));
  QFile file(document);
  // Written with a CRLF line end.
  if (file.open(QIODevice::WriteOnly)) file.write("printed text\r\n");
  file.close();
  main_form.OpenFile(document, false);
  // The same pattern as for the selection shot: after the shot, any top-level QPrintDialog is
  // rejected so that FilePrint returns.
  QTimer::singleShot(0, &main_form, [] {
    Shoot(QStringLiteral("editor-print-dialog"));
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QPrintDialog*>(window)) dialog->reject();
    }
  });
  main_form.FilePrint();

  kovra::TAboutBox about(&main_form);
  about.show();
  Shoot(QStringLiteral("editor-about"));
  about.hide();
  // Returns 0 even when a save failed; failures only appear on stderr.
  return 0;
}
