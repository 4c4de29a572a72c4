/*
 * A stay-on-top dialog for writing a script in one text box, running it through TScriptRun and
 * showing the returned text in a second box. The script's data comes from a loaded recorded case
 * if there is one; otherwise it comes from the main editor, either the whole text or the
 * selection, chosen by the dialog's Tag property, which also decides how OK writes the result
 * back. Runs are asynchronous: RunClick starts one and SetRunning locks the buttons, and
 * TScriptRun::Finished arrives in RunDone, which shows the result, marks an error's place in the
 * script and completes a close that was asked for during the run. The menus only insert text
 * templates at the caret.
 */
#include "RunScriptWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

#include "EditorText.h"
#include "ScriptRunner.h"
#include "WindowPlacement.h"
#include "library/RecordedCaseFiles.h"
#include "platform/CodePage.h"

namespace kovra {
namespace {

// Window size and the fixed height of the script box row; kErrorLineLength caps how many
// characters of an error message are shown above Result.
constexpr int kWidth = 621;
constexpr int kHeight = 533;
constexpr int kEditorAreaHeight = 265;
constexpr qsizetype kErrorLineLength = 160;

struct TItem {
  const char* caption;  // null: a separator line
  int tag;
};

// The function menus; a negative tag marks a procedure, its size is the
// argument count.
constexpr TItem kPos[] = {{"PosCharA", 3},
                          {"PosChar", 3},
                          {"PosIgnChar", 2},
                          {"PosIgnCharA", 3},
                          {"PosRIgnChar", 2},
                          {"PosLongChar", 4},
                          {"PosLongCharC", 4},
                          {"PosForwardChar", 3},
                          {"PosForwardLongChar", 3},
                          {"PosForwardLongCharA", 3},
                          {"PosE", 3},
                          {"PosA", 3},
                          {nullptr, 0},
                          {"PosMatchLongChar", -5},
                          {"PosMaybeLongCharA", -5},
                          {"PosLongChar_IgnSepLongChar", -6}};
constexpr TItem kCopy[] = {{"CopyC", 3},        {"CopyQi", 3},       {"CopyQs", 3},
                           {"CopyQsIn", 4},     {"CopyQs_Match", 4}, {"CopyQs_Htm", 2},
                           {"CopyQs_HtmIn", 3}, {nullptr, 0},        {"CopyQs_IgnA", -8}};
constexpr TItem kTrim[] = {
    {"TrimCharA", 2},         {"TrimSpace", 1}, {"TrimLRSpace", 1},        {"TrimEReturn", 1},
    {"TrimLREReturn", 1},     {"TrimTab", 1},   {"TrimLRSpaceEReturn", 1}, {"TrimWithKovra", 1},
    {"TrimLRBracketsChr", 3}, {"TrimLeft", 1},  {"TrimRight", 1},          {"TrimSub", 3},
    {"TrimMatchSub", 3},      {"TrimHtm", 1}};
constexpr TItem kIs[] = {{"IsMatch", 2},      {"IsPosAt", 3},     {"IsCharIn", 2},
                         {"IsLongCharIn", 2}, {"FnOneDomain", 2}, {"FnItMatch", 2}};
constexpr TItem kGetData[] = {{"FnDeDomain", 1}, {"FnFullDomain", 1}, {"ExchangeLongChar", 5}};
constexpr TItem kX2Y[] = {{"FnIntTostr", 1}, {"FnStrToInt", 1}};
constexpr TItem kCase[] = {{"FnLowerCase", 1}, {"FnUpCase", 1}};
constexpr TItem kCalc[] = {{"inc", 1}, {"dec", 1}};

// The property menus under "Property Read/Write": every item carries its
// submenu's tag.
constexpr TItem kBool[] = {{"HandleRedirects", 0}, {"AllowCookies", 0}};
constexpr TItem kInteger[] = {{"Authretries", 1}, {"RedirectMaximum", 1}, {nullptr, 0},
                              {"Port", 1},        {"BoundPort", 1},       {"BoundPortMax", 1},
                              {"BoundPortMin", 1}};
constexpr TItem kString[] = {{"Request.Referer", 2},
                             {"Request.ContentType", 2},
                             {"Request.Customheaders.Text", 2},
                             {"Request.Accept", 2},
                             {"Request.AcceptCharset", 2},
                             {"Request.AcceptEncoding", 2},
                             {"Request.AcceptLanguage", 2},
                             {"Request.ProxyConnection", 2},
                             {"Request.Pragma", 2},
                             {nullptr, 0},
                             {"Request.Host", 2},
                             {"Request.From", 2},
                             {"Request.UserAgent", 2},
                             {"Request.Password", 2},
                             {"Request.UserName", 2},
                             {nullptr, 0},
                             {"Host", 2},
                             {"BoundIP", 2}};
constexpr TItem kXString[] = {{"HttpOptions", 3}, {"ProtocolVersion", 3}};

// Adds one action per entry, using the caption as both its text and object name and storing the
// tag in the "Tag" property that fnClick and idCmd read back. click is captured by value, so the
// handler outlives the caller's std::function, and menu is the connection's context, so the
// connection ends with the menu.
template <size_t N>
void AddItems(QMenu* menu, const TItem (&items)[N], const std::function<void(QAction*)>& click) {
  for (const TItem& item : items) {
    if (item.caption == nullptr) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromLatin1(item.caption));
    action->setObjectName(QString::fromLatin1(item.caption));
    action->setProperty("Tag", item.tag);
    QObject::connect(action, &QAction::triggered, menu, [click, action] { click(action); });
  }
}

// Not auto-default, so a focused button does not become the dialog's default and Enter does not
// press it.
QPushButton* Button(const QString& caption, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->setMinimumWidth(84);
  return button;
}

// Plain text only and unwrapped, so each script line stays on one row. The editor font is set as
// the document's default as well as on the widget.
QTextEdit* ScriptBox(const QString& name, QWidget* parent) {
  auto* box = new QTextEdit(parent);
  box->setObjectName(name);
  box->setAcceptRichText(false);
  box->setLineWrapMode(QTextEdit::NoWrap);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setFont(DefaultEditorFont());
  box->document()->setDefaultFont(DefaultEditorFont());
  InstallIndentOnEnter(box);
  return box;
}

}  // namespace

// Tag starts at 0, so by default a run reads the whole main text and OK replaces it. The busy
// bar's range of 0..0 makes it Qt's endless busy indicator; it stays hidden and Stop stays
// disabled until SetRunning(true).
TScriptForm::TScriptForm(QTextEdit* main_editor, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      main_editor_(main_editor),
      run_(new TScriptRun(this)) {
  setObjectName(QStringLiteral("ScriptForm"));
  setWindowTitle(QStringLiteral("Run Script"));
  setProperty("Tag", 0);
  resize(kWidth, kHeight);

  auto* menu_bar = new QMenuBar(this);
  menu_bar->setObjectName(QStringLiteral("MainMenu1"));
  BuildMenus(menu_bar);

  editor_ = ScriptBox(QStringLiteral("Editor"), this);
  editor_->setPlainText(StartingLines().join(u'\n'));
  result_ = ScriptBox(QStringLiteral("Result"), this);

  // Both boxes are filtered so that eventFilter sees Ctrl+Tab and Ctrl+Enter before QTextEdit
  // does.
  editor_->installEventFilter(this);
  result_->installEventFilter(this);

  // Alt plus the underlined letter presses a button.
  run_button_ = Button(QStringLiteral("&Run"), QStringLiteral("Run"), this);
  run_button_->setToolTip(QStringLiteral("Run the script (Ctrl+Enter, F9)"));
  stop_button_ = Button(QStringLiteral("&Stop"), QStringLiteral("Stop"), this);
  stop_button_->setToolTip(QStringLiteral("Stop the run (Esc)"));
  ok_button_ = Button(QStringLiteral("&OK"), QStringLiteral("Button1"), this);
  close_button_ = Button(QStringLiteral("&Close"), QStringLiteral("Close"), this);
  auto* clear = Button(QStringLiteral("<< Cl&ear"), QStringLiteral("Clear"), this);
  auto* clear_result = Button(QStringLiteral("Cle&ar"), QStringLiteral("Button2"), this);
  error_line_ = new QLabel(this);
  error_line_->setObjectName(QStringLiteral("ErrorLine"));
  error_line_->setWordWrap(true);
  error_line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette error_colours = error_line_->palette();
  error_colours.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
  error_line_->setPalette(error_colours);
  error_line_->setVisible(false);
  case_button_ = Button(QStringLiteral("Case..."), QStringLiteral("LoadCase"), this);
  case_button_->setToolTip(QStringLiteral("Run over the page of a recorded case"));
  case_status_ = new QLabel(this);
  case_status_->setObjectName(QStringLiteral("CaseStatus"));
  case_status_->setWordWrap(true);
  case_status_->setVisible(false);
  busy_ = new QProgressBar(this);
  busy_->setObjectName(QStringLiteral("Busy"));
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setMaximumWidth(84);
  busy_->setFixedHeight(12);
  stop_button_->setEnabled(false);
  busy_->setVisible(false);

  auto* editor_buttons = new QVBoxLayout;
  editor_buttons->addWidget(run_button_);
  editor_buttons->addWidget(stop_button_);
  editor_buttons->addWidget(busy_, 0, Qt::AlignHCenter);
  editor_buttons->addSpacing(8);
  editor_buttons->addWidget(ok_button_);
  editor_buttons->addWidget(close_button_);
  editor_buttons->addStretch();
  editor_buttons->addWidget(clear);

  auto* upper = new QWidget(this);
  upper->setFixedHeight(kEditorAreaHeight);
  auto* upper_layout = new QHBoxLayout(upper);
  upper_layout->setContentsMargins(0, 0, 0, 0);
  upper_layout->addWidget(editor_, 1);
  upper_layout->addLayout(editor_buttons);

  auto* result_buttons = new QVBoxLayout;
  result_buttons->addWidget(clear_result);
  result_buttons->addWidget(case_button_);
  result_buttons->addStretch();
  auto* result_area = new QVBoxLayout;
  result_area->setSpacing(2);
  result_area->addWidget(error_line_);
  result_area->addWidget(result_, 1);
  auto* lower = new QHBoxLayout;
  lower->addLayout(result_area, 1);
  lower->addLayout(result_buttons);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menu_bar);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(upper);
  layout->addWidget(case_status_);
  layout->addLayout(lower, 1);

  connect(run_button_, &QPushButton::clicked, this, &TScriptForm::RunClick);
  connect(stop_button_, &QPushButton::clicked, this, &TScriptForm::StopClick);
  // OK writes the result into the main editor before the dialog is accepted.
  connect(ok_button_, &QPushButton::clicked, this, [this] {
    Button1Click();
    accept();
  });
  // Close goes through the overridden reject, which refuses while a run is going.
  connect(close_button_, &QPushButton::clicked, this, &TScriptForm::reject);
  connect(clear, &QPushButton::clicked, this, &TScriptForm::ClearClick);
  connect(clear_result, &QPushButton::clicked, this, &TScriptForm::Button2Click);
  connect(case_button_, &QPushButton::clicked, this, &TScriptForm::LoadCaseClick);
  // RunDone handles the end of each run: it restores the buttons and shows the result.
  connect(run_, &TScriptRun::Finished, this, &TScriptForm::RunDone);
}

// A run still going is stopped here, while the window is whole: the worker
// may wait for a msg box that only this thread can answer.
TScriptForm::~TScriptForm() {
  run_->StopAndWait();
}

// The function menus route to fnClick and the IdHttp property submenus to idCmd; both build a
// template from the action's text and Tag. Each property submenu's own action also carries the tag
// that its items hold.
void TScriptForm::BuildMenus(QMenuBar* bar) {
  const auto fn = [this](QAction* item) { fnClick(item); };
  const auto id = [this](QAction* item) { idCmd(item); };
  const auto menu = [bar](const char* title) {
    QMenu* m = bar->addMenu(QString::fromLatin1(title));
    m->setObjectName(QString::fromLatin1(title));
    return m;
  };
  AddItems(menu("Pos"), kPos, fn);
  AddItems(menu("Copy"), kCopy, fn);
  AddItems(menu("Trim"), kTrim, fn);
  AddItems(menu("is"), kIs, fn);
  AddItems(menu("GetData"), kGetData, fn);
  AddItems(menu("X2Y"), kX2Y, fn);
  AddItems(menu("Case"), kCase, fn);
  AddItems(menu("calc"), kCalc, fn);

  QMenu* http = menu("IdHttp");
  QMenu* properties = http->addMenu(QStringLiteral("Property Read/Write"));
  properties->setObjectName(QStringLiteral("PropertyReadWrite"));
  const auto submenu = [properties](const char* title, int tag) {
    QMenu* m = properties->addMenu(QString::fromLatin1(title));
    m->setObjectName(QString::fromLatin1(title));
    m->menuAction()->setProperty("Tag", tag);
    return m;
  };
  AddItems(submenu("Bool", 0), kBool, id);
  AddItems(submenu("Integer", 1), kInteger, id);
  AddItems(submenu("String", 2), kString, id);
  AddItems(submenu("xString", 3), kXString, id);
  QAction* get = http->addAction(QStringLiteral("Get"));
  get->setObjectName(QStringLiteral("Get1"));
  // Get and Post insert fixed templates and carry no Tag.
  connect(get, &QAction::triggered, this, [this] { InsertAtCaret(editor_, GetTemplate()); });
  QAction* post = http->addAction(QStringLiteral("Post"));
  post->setObjectName(QStringLiteral("Post1"));
  connect(post, &QAction::triggered, this, [this] { InsertAtCaret(editor_, PostTemplate()); });
}

void TScriptForm::fnClick(QAction* item) {
  InsertAtCaret(editor_, FunctionTemplate(item->text(), item->property("Tag").toInt()));
}

void TScriptForm::idCmd(QAction* item) {
  InsertAtCaret(editor_, PropertyTemplate(item->text(), item->property("Tag").toInt()));
}

bool TScriptForm::IsRunning() const {
  return run_->IsRunning();
}

// A loaded case takes priority over the Tag, and the selector -1 picks the case's page. Tag 0
// takes the whole main text and 1 its selection; any other value runs with empty data.
void TScriptForm::RunClick() {
  if (run_->IsRunning()) return;
  QString test_data;
  switch (CaseLoaded() ? -1 : property("Tag").toInt()) {
    case -1:
      test_data = case_page_;
      break;
    case 0:
      test_data = DocumentText(*main_editor_->document());
      break;
    case 1:
      test_data = SelectedText(main_editor_->textCursor());
      break;
    default:
      break;
  }
  // The previous result goes first, so that nothing old stands there while
  // the run goes on.
  ShowResult(QString());
  // If Start returns false, the buttons stay enabled, though the result box has already been
  // cleared.
  if (run_->Start(DocumentText(*editor_->document()), test_data)) SetRunning(true);
}

void TScriptForm::StopClick() {
  run_->Stop();
}

void TScriptForm::RunDone(const QString& result) {
  ShowResult(result);
  // The result must match expected.txt exactly, character for character.
  if (CaseLoaded()) {
    case_status_->setText(QStringLiteral("Data: the page of the recorded case %1. The result %2 "
                                         "its expected.txt.")
                              .arg(case_name_, result == case_expected_
                                                   ? QStringLiteral("equals")
                                                   : QStringLiteral("differs from")));
  }
  // The buttons are restored before the error handling below, so if SetRunning puts the focus on
  // Run, it is then moved to the script box when an error is found.
  SetRunning(false);
  if (const std::optional<TRunError> error = ParseRunError(result)) {
    // Position 1 is the body's first character; a statement nested in a
    // control statement counts from its part, which starts further on, so
    // the place found is at or before the failing statement.
    const QString script = DocumentText(*editor_->document());
    const qsizetype body = ScriptBodyStart(script);
    QString where;
    if (body >= 0 && error->position > 0) {
      // The position is 1-based from the start of the body: body 12 and position 5 give index 16,
      // clamped to the script's end.
      qsizetype index = std::min<qsizetype>(body + error->position - 1, script.size());
      // An unknown statement's position is just behind its word: the first
      // such word from there on is the one (exactly there at the top level).
      static const QString kInvalid = QStringLiteral("无效语句：");
      if (error->message.startsWith(kInvalid) && error->message.size() > kInvalid.size()) {
        const QString word = error->message.sliced(kInvalid.size());
        // The search starts at index minus the word's length, so it finds the word when the
        // position is just behind it. It never looks before the body.
        const qsizetype found = script.indexOf(word, std::max<qsizetype>(body, index - word.size()),
                                               Qt::CaseInsensitive);
        if (found >= 0) index = found + word.size();
      }
      const QStringView before = QStringView(script).first(index);
      const qsizetype line_breaks = before.count(QStringLiteral("\r\n"));
      const qsizetype line_start = before.lastIndexOf(u'\n') + 1;
      where =
          QStringLiteral("line %1, column %2: ").arg(line_breaks + 1).arg(index - line_start + 1);
      QTextCursor caret(editor_->document());
      // characterCount includes the final paragraph separator, so count - 1 is the last caret
      // position.
      caret.setPosition(static_cast<int>(
          std::min<qsizetype>(index - line_breaks, editor_->document()->characterCount() - 1)));
      editor_->setTextCursor(caret);
      editor_->ensureCursorVisible();
      editor_->setFocus();
    }
    // The message's first line, cut short: a condition quoted in it may be
    // long; Result below holds the whole text.
    QString message = error->message.section(QStringLiteral("\r\n"), 0, 0);
    // A line longer than kErrorLineLength keeps its first 160 characters plus an ellipsis.
    if (message.size() > kErrorLineLength) message = message.first(kErrorLineLength) + u'…';
    error_line_->setText(QStringLiteral("Error at %1%2").arg(where, message));
    error_line_->setVisible(true);
    // The result text turns dark red; ShowResult resets the colour for the next run.
    QPalette colours = result_->palette();
    colours.setColor(QPalette::Text, QColor(0xB0, 0, 0));
    result_->setPalette(colours);
  }
  // A close asked for during the run (closeEvent) happens now. The flag is cleared first so that a
  // later run does not close the dialog again, and QDialog::reject is called directly, bypassing
  // the IsRunning check in this class's reject.
  if (close_after_run_) {
    close_after_run_ = false;
    QDialog::reject();
  }
  // Emitted last, after the result, the case status and any close.
  emit RunFinished();
}

// Plain result text in the box's own colours; the error line hidden.
void TScriptForm::ShowResult(const QString& result) {
  error_line_->setVisible(false);
  error_line_->clear();
  // A default QPalette undoes the red text that RunDone set.
  result_->setPalette(QPalette());
  result_->setPlainText(result);
}

void TScriptForm::SetRunning(bool running) {
  // The focus moves only off a button that is disabled: a run started from
  // the script box leaves the caret there.
  const bool focus_on_button = run_button_->hasFocus() || stop_button_->hasFocus();
  run_button_->setEnabled(!running);
  stop_button_->setEnabled(running);
  ok_button_->setEnabled(!running);
  close_button_->setEnabled(!running);
  busy_->setVisible(running);
  // After the swap, the focus goes to whichever of Run and Stop is now enabled.
  if (focus_on_button) (running ? stop_button_ : run_button_)->setFocus();
}

// One edit block: a single undo takes the main text back.
void TScriptForm::Button1Click() {
  const QString text = DocumentText(*result_->document());
  // Tag 0 replaces the whole main text and 1 only its selection; other tags leave the main editor
  // alone.
  switch (property("Tag").toInt()) {
    case 0: {
      QTextCursor all(main_editor_->document());
      all.select(QTextCursor::Document);
      all.beginEditBlock();
      all.insertText(text);
      all.endEditBlock();
      break;
    }
    case 1: {
      QTextCursor selection = main_editor_->textCursor();
      selection.beginEditBlock();
      selection.insertText(text);
      selection.endEditBlock();
      // After the insert the cursor sits just behind the new text, and the main editor's caret is
      // moved there.
      main_editor_->setTextCursor(selection);
      break;
    }
    default:
      break;
  }
}

// Replacing through a cursor rather than setPlainText keeps the change on the undo stack, because
// setPlainText clears the history.
void TScriptForm::ClearClick() {
  QTextCursor all(editor_->document());
  all.select(QTextCursor::Document);
  all.insertText(StartingLines().join(u'\n'));
}

// Returns false and fills *error, if given, when the folder cannot be read; the earlier case state
// is then left untouched. The case name is made of the last two folder names, so
// .../tests/login/case1 gives login/case1.
bool TScriptForm::LoadCase(const QString& folder, QString* error) {
  TRecordedCase recorded;
  std::string why;
  if (!ReadRecordedCase(folder.toStdString(), recorded, &why)) {
    if (error != nullptr) *error = QString::fromStdString(why);
    return false;
  }
  const QDir dir(folder);
  QDir parent = dir;
  parent.cdUp();
  case_name_ = parent.dirName() + u'/' + dir.dirName();
  // The page becomes the data that runs use, and the expected text is compared in RunDone.
  case_page_ = QString::fromStdU16String(CasePageText(recorded));
  case_expected_ = QString::fromStdU16String(ToWide(recorded.expected));
  case_status_->setText(QStringLiteral("Data: the page of the recorded case %1 (%2).")
                            .arg(case_name_, QString::fromStdU16String(ToWide(recorded.url))));
  case_status_->setVisible(true);
  // The Case button becomes a toggle: LoadCaseClick drops the case on the next press.
  case_button_->setText(QStringLiteral("No Case"));
  case_button_->setToolTip(QStringLiteral("Run over the main editor's text again"));
  return true;
}

// Undoes what LoadCase set, and the button offers loading again.
void TScriptForm::DropCase() {
  case_name_.clear();
  case_page_.clear();
  case_expected_.clear();
  case_status_->clear();
  case_status_->setVisible(false);
  case_button_->setText(QStringLiteral("Case..."));
  case_button_->setToolTip(QStringLiteral("Run over the page of a recorded case"));
}

void TScriptForm::LoadCaseClick() {
  // A second press drops the loaded case. An empty folder means the dialog was cancelled.
  if (CaseLoaded()) return DropCase();
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("A recorded case (Scripts/tests/<script>/<case>)"));
  if (folder.isEmpty()) return;
  QString error;
  if (!LoadCase(folder, &error)) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("The case was not loaded: %1").arg(error));
  }
}

// Only the result box is emptied; the error line is left as it is.
void TScriptForm::Button2Click() {
  result_->clear();
}

// Close, Esc and the dialog's other reject paths do nothing while a run is going. Esc is first
// caught by keyPressEvent, which stops the run instead.
void TScriptForm::reject() {
  if (run_->IsRunning()) return;
  QDialog::reject();
}

// The title bar's close button and Alt+F4 during a run: the run is stopped
// and the window closes when it has ended.
void TScriptForm::closeEvent(QCloseEvent* event) {
  // The close is refused for now and is completed by RunDone through close_after_run_.
  if (run_->IsRunning()) {
    close_after_run_ = true;
    run_->Stop();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TScriptForm::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The keypad flag is stripped so that the keypad's Enter counts the same as Return.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (key == Qt::Key_F9 && modifiers == Qt::NoModifier) {
    RunClick();
    return;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::ControlModifier) {
    RunClick();
    return;
  }
  // Esc stops a running script instead of reaching reject.
  if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && run_->IsRunning()) {
    StopClick();
    return;
  }
  QDialog::keyPressEvent(event);  // Esc when idle closes
}

// The script boxes keep Tab for typing; Ctrl+Tab (Ctrl+Shift+Tab) moves on
// (back), and Ctrl+Enter runs instead of breaking the line.
bool TScriptForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == editor_ || watched == result_)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        (modifiers & Qt::ControlModifier)) {
      // Qt reports Shift+Tab as Backtab, so either Backtab or a Shift modifier means backwards.
      // Returning true keeps the key from reaching the box.
      const bool back = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
      focusNextPrevChild(!back);
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        modifiers == Qt::ControlModifier) {
      RunClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TScriptForm::showEvent(QShowEvent* event) {
  // Qt keeps a hidden window's place: centring it again on every showing
  // would put it lower each time by the height of the title bar.
  if (!placed_) {
    placed_ = true;
    // Fitting comes before centring, so the centring uses the fitted size.
    FitIntoScreen(this);
    CentreOnScreen(this);
  }
  QDialog::showEvent(event);
}

}  // namespace kovra
