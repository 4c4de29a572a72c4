// The Run Script window: a script over test data from the main editor (its
// whole text for Tag 0, the selection for Tag 1), run through the engine's
// ScriptDeData, its result shown below and put back by "OK". Its menus insert
// call templates for every built-in function and for idHttp.
//
// A run goes on a worker thread (TScriptRun): the window shows a busy bar and
// a Stop button meanwhile. Closing the window during a run stops the run
// first and closes once it has ended.
//
// Keys: Ctrl+Enter and F9 run; Esc stops a run, or closes the window when
// none goes on; Tab types a tab in the script boxes, Ctrl+Tab leaves them.
//
// A failed run is shown apart from a result: the error line above Result
// gives the line and column of the failing statement, and the caret of the
// script box goes there.
//
// A recorded page case of the script library can stand in for the data: its
// page text is then the data of every run, and each result is compared with
// the case's expected text.
#pragma once

#include <QDialog>
#include <QPoint>

class QAction;
class QLabel;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace kovra {

class TScriptRun;

class TScriptForm final : public QDialog {
  Q_OBJECT

 public:
  // main_editor is the main window's editor: the data comes from it and
  // "OK" writes the result into it.
  explicit TScriptForm(QTextEdit* main_editor, QWidget* parent = nullptr);
  ~TScriptForm() override;

  QTextEdit* Editor() const { return editor_; }
  QTextEdit* Result() const { return result_; }
  // The line above Result that tells a failed run; hidden after a result.
  QLabel* ErrorLine() const { return error_line_; }
  bool IsRunning() const;

  // The window's operations, as its buttons trigger them.
  void RunClick();
  void StopClick();
  void Button1Click();
  void ClearClick();
  void Button2Click();
  // Makes the recorded case in the folder (Scripts/tests/<script>/<case>)
  // the data of the next runs; false with the reason when it cannot be read.
  bool LoadCase(const QString& folder, QString* error);
  // The data comes from the main editor again.
  void DropCase();
  bool CaseLoaded() const { return !case_name_.isEmpty(); }

 signals:
  // A run has ended and its result is in Result.
  void RunFinished();

 public slots:
  void reject() override;  // ignored while a run goes on

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus(QMenuBar* bar);
  void fnClick(QAction* item);
  void idCmd(QAction* item);
  void RunDone(const QString& result);
  void SetRunning(bool running);
  void ShowResult(const QString& result);
  void LoadCaseClick();

  QTextEdit* main_editor_;
  QTextEdit* editor_;
  QTextEdit* result_;
  QPushButton* run_button_;
  QPushButton* stop_button_;
  QPushButton* ok_button_;
  QPushButton* close_button_;
  QProgressBar* busy_;
  QLabel* error_line_;
  QPushButton* case_button_;
  QLabel* case_status_;
  QString case_name_;  // "script/case"; empty when no case is loaded
  QString case_page_;
  QString case_expected_;
  TScriptRun* run_;
  bool close_after_run_ = false;
  bool placed_ = false;  // centred on its first showing; later ones keep the place
};

}  // namespace kovra
