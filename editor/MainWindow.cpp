/*
 * The main editor window, which holds a rich-text box under a ruler, menus and a toolbar built
 * from one action table, a status bar, and file loading, saving and printing through a prompts
 * object. Editor signals run SelectionChange, which copies the format at the caret or selection
 * into the toolbar controls and the ruler. The updating_ flag is set meanwhile, so the font boxes
 * do not write that format back. Control changes go through MergeFormat and end in SelectionChange
 * again. New, Open, a dropped file and closing the window all ask CheckFileSave first, and
 * ResetDocument restores the text inset and bullet indent after each load, clear and resize.
 */
#include "MainWindow.h"

#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <vector>

#include "AboutBox.h"
#include "EditorIcons.h"
#include "EditorPrompts.h"
#include "EditorText.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "Ruler.h"
#include "RunScriptWindow.h"
#include "WindowPlacement.h"
#include "platform/CodePage.h"

namespace kovra {
namespace {

constexpr int kWidth = 908;
constexpr int kHeight = 612;
// The text area's inset from the editor's left and right edges.
constexpr int kGutter = 6;

// The first local file among the dropped items; empty when there is none.
QString DroppedFile(const QMimeData* source) {
  // Non-local URLs are skipped, and the first local file wins.
  if (source == nullptr || !source->hasUrls()) return {};
  for (const QUrl& url : source->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

std::u16string_view View(const QString& s) {
  // The view points into s's UTF-16 buffer, so it is valid only while s lives unchanged; at its
  // use the temporary text lasts until ToNarrow has returned.
  return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}

}  // namespace

bool TRichEditor::canInsertFromMimeData(const QMimeData* source) const {
  // A drop holding a local file is accepted even when the base class would refuse its type, so
  // insertFromMimeData can hand it on.
  return !DroppedFile(source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
}

void TRichEditor::insertFromMimeData(const QMimeData* source) {
  const QString file = DroppedFile(source);
  if (!file.isEmpty()) {
    // The file is not inserted as text. OpenDroppedFile receives it, asks about unsaved changes
    // and then opens it.
    emit FileDropped(file);
    return;
  }
  QTextEdit::insertFromMimeData(source);
}

TMainForm::TMainForm(TEditorPrompts* prompts, QWidget* parent) : QMainWindow(parent) {
  // Without a prompts object the window makes and owns a dialog-based one; prompts_ only points at
  // whichever is used.
  if (prompts == nullptr) {
    own_prompts_ = std::make_unique<TDialogPrompts>();
    prompts = own_prompts_.get();
  }
  prompts_ = prompts;
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Kovra Edit v1.0"));
  setWindowIcon(ProgramIcon());
  resize(kWidth, kHeight);
  CentreOnScreen(this);

  editor_ = new TRichEditor(this);
  editor_->setObjectName(QStringLiteral("Editor"));
  editor_->setFont(DefaultEditorFont());
  editor_->document()->setDefaultFont(DefaultEditorFont());
  editor_->setLineWrapMode(QTextEdit::WidgetWidth);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  InstallIndentOnEnter(editor_);

  ruler_ = new TRuler(this);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ruler_);
  layout->addWidget(editor_, 1);
  setCentralWidget(central);

  // The order matters: the toolbar uses the action members that CreateActions fills, and
  // SelectionChange below needs the toolbar controls and the status panels.
  CreateActions();
  CreateToolBar();
  CreateStatusBar();

  connect(editor_, &QTextEdit::cursorPositionChanged, this, &TMainForm::SelectionChange);
  connect(editor_, &QTextEdit::currentCharFormatChanged, this, &TMainForm::SelectionChange);
  connect(editor_, &QTextEdit::selectionChanged, this, &TMainForm::UpdateEditActions);
  connect(editor_, &QTextEdit::copyAvailable, this, &TMainForm::UpdateEditActions);
  connect(editor_, &QTextEdit::undoAvailable, this, &TMainForm::UpdateEditActions);
  connect(editor_->document(), &QTextDocument::modificationChanged, this, [this](bool modified) {
    panel_modified_->setText(modified ? QStringLiteral("Modified") : QString());
  });
  connect(editor_, &TRichEditor::FileDropped, this, &TMainForm::OpenDroppedFile);
  // Horizontal scrolling moves the text's origin, so the ruler is redrawn.
  connect(editor_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TMainForm::UpdateRuler);
  connect(ruler_, &TRuler::IndentsChanged, this, &TMainForm::ApplyIndents);
  // Paste's enabled state depends on the clipboard's content.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    connect(clipboard, &QClipboard::dataChanged, this, &TMainForm::UpdateEditActions);
  }

  ResetDocument();
  SetFileName(QString::fromLatin1(kUntitled));
  SelectionChange();
  UpdateEditActions();
}

TMainForm::~TMainForm() = default;

namespace {

// The values index kMenus and the menus vector built from it, so their order must match; kNone
// marks rows that appear only on the toolbar.
enum class TMenu : int8_t { kNone = -1, kFile, kView, kEdit, kScript, kHelp };

constexpr struct {
  const char* title;
  const char* name;
} kMenus[] = {{"&File", "FileMenu"},
              {"View", "View1"},
              {"&Edit", "EditMenu"},
              {"Script", "Script1"},
              {"&Help", "HelpMenu"}};

constexpr int kNoIcon = -1;
// A default combination that marks a row without a shortcut.
constexpr QKeyCombination kNoKey{};

// The window's actions in menu order; a row without an action is a
// separator line in its menu. Rows of kNone stand on the toolbar alone.
struct TActionRow {
  // Pointer to the member that receives the created action.
  QAction* TMainForm::*action;
  const char* caption;
  const char* name;
  QKeyCombination shortcut;
  int icon;  // a TToolIcon, or kNoIcon
  TMenu menu;
  const char* tip;
};

}  // namespace

// The rows name private members: the table is built inside the class.
void TMainForm::CreateActions() {
  const auto icon = [](TToolIcon kind) { return static_cast<int>(kind); };
  const TActionRow rows[] = {
      {&TMainForm::new_, "&New", "FileNewItem", Qt::CTRL | Qt::Key_N, icon(TToolIcon::kNew),
       TMenu::kFile, "Create a new file"},
      {&TMainForm::open_, "&Open...", "FileOpenItem", Qt::CTRL | Qt::Key_O, icon(TToolIcon::kOpen),
       TMenu::kFile, "Open an existing file"},
      {&TMainForm::save_, "&Save", "FileSaveItem", Qt::CTRL | Qt::Key_S, icon(TToolIcon::kSave),
       TMenu::kFile, "Save the current file"},
      {&TMainForm::save_as_, "Save &As...", "FileSaveAsItem", kNoKey, kNoIcon, TMenu::kFile,
       "Save the current file under a new name"},
      {nullptr, nullptr, nullptr, kNoKey, kNoIcon, TMenu::kFile, nullptr},
      {&TMainForm::print_, "&Print", "FilePrintItem", Qt::CTRL | Qt::Key_P, icon(TToolIcon::kPrint),
       TMenu::kFile, "Print the current file"},
      {nullptr, nullptr, nullptr, kNoKey, kNoIcon, TMenu::kFile, nullptr},
      {&TMainForm::exit_, "E&xit", "FileExitItem", Qt::ALT | Qt::Key_X, kNoIcon, TMenu::kFile,
       "Quit the editor"},
      {&TMainForm::word_wrap_, "Word Wrap", "WordWap1", kNoKey, kNoIcon, TMenu::kView,
       "Wrap lines at the window's edge"},
      {&TMainForm::undo_, "&Undo", "EditUndoItem", Qt::CTRL | Qt::Key_Z, icon(TToolIcon::kUndo),
       TMenu::kEdit, "Undo the last change"},
      {nullptr, nullptr, nullptr, kNoKey, kNoIcon, TMenu::kEdit, nullptr},
      {&TMainForm::cut_, "Cu&t", "EditCutItem", Qt::CTRL | Qt::Key_X, icon(TToolIcon::kCut),
       TMenu::kEdit, "Move the selection to the clipboard"},
      {&TMainForm::copy_, "&Copy", "EditCopyItem", Qt::CTRL | Qt::Key_C, icon(TToolIcon::kCopy),
       TMenu::kEdit, "Copy the selection to the clipboard"},
      {&TMainForm::paste_, "&Paste", "EditPasteItem", Qt::CTRL | Qt::Key_V, icon(TToolIcon::kPaste),
       TMenu::kEdit, "Insert the clipboard's content"},
      {nullptr, nullptr, nullptr, kNoKey, kNoIcon, TMenu::kEdit, nullptr},
      {&TMainForm::font_, "&Font...", "EditFontItem", kNoKey, kNoIcon, TMenu::kEdit,
       "Choose the font of the selection"},
      {&TMainForm::with_selection_, "with Selection...", "withSelection1", kNoKey, kNoIcon,
       TMenu::kScript, "Run a script over the selected text"},
      {&TMainForm::with_all_, "with All text...", "withAlltext1", kNoKey, kNoIcon, TMenu::kScript,
       "Run a script over the whole text"},
      {&TMainForm::about_, "&About...", "HelpAboutItem", kNoKey, kNoIcon, TMenu::kHelp,
       "Show the program's version and the memory"},
      {&TMainForm::bold_, "Bold", "BoldButton", Qt::CTRL | Qt::Key_B, icon(TToolIcon::kBold),
       TMenu::kNone, "Bold (Ctrl+B)"},
      {&TMainForm::italic_, "Italic", "ItalicButton", Qt::CTRL | Qt::Key_I,
       icon(TToolIcon::kItalic), TMenu::kNone, "Italic (Ctrl+I)"},
      {&TMainForm::underline_, "Underline", "UnderlineButton", Qt::CTRL | Qt::Key_U,
       icon(TToolIcon::kUnderline), TMenu::kNone, "Underline (Ctrl+U)"},
      {&TMainForm::align_left_, "Align left", "LeftAlign", kNoKey, icon(TToolIcon::kAlignLeft),
       TMenu::kNone, "Align left"},
      {&TMainForm::align_center_, "Centre", "CenterAlign", kNoKey, icon(TToolIcon::kAlignCenter),
       TMenu::kNone, "Centre"},
      {&TMainForm::align_right_, "Align right", "RightAlign", kNoKey, icon(TToolIcon::kAlignRight),
       TMenu::kNone, "Align right"},
      {&TMainForm::bullets_, "Bullets", "BulletsButton", kNoKey, icon(TToolIcon::kBullets),
       TMenu::kNone, "Bullets"},
  };

  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  std::vector<QMenu*> menus;
  for (const auto& m : kMenus) {
    menus.push_back(bar->addMenu(QString::fromUtf8(m.title)));
    menus.back()->setObjectName(QString::fromLatin1(m.name));
  }
  // For tooltips, "&" and "..." are stripped from the caption, for example "Save &As..." becomes
  // "Save As". Separator rows add a line only to a menu.
  for (const TActionRow& row : rows) {
    QMenu* menu = row.menu == TMenu::kNone ? nullptr : menus[static_cast<size_t>(row.menu)];
    if (row.action == nullptr) {
      if (menu != nullptr) menu->addSeparator();
      continue;
    }
    const QString caption = QString::fromUtf8(row.caption);
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(row.name));
    action->setStatusTip(QString::fromUtf8(row.tip));
    action->setToolTip(QString(caption).remove(u'&').remove(QStringLiteral("...")));
    if (row.shortcut != kNoKey) action->setShortcut(QKeySequence(row.shortcut));
    if (row.icon != kNoIcon) action->setIcon(ToolIcon(static_cast<TToolIcon>(row.icon)));
    if (menu != nullptr) {
      menu->addAction(action);
    } else {
      action->setCheckable(true);  // the toolbar's format toggles
    }
    this->*row.action = action;
  }
  // Starts checked to match the WidgetWidth wrap set in the constructor.
  word_wrap_->setCheckable(true);
  word_wrap_->setChecked(true);
  // The Tag tells ScriptClick, and through it the script window, whether the script runs over the
  // selection (1) or the whole text (0).
  with_selection_->setProperty("Tag", 1);
  with_all_->setProperty("Tag", 0);

  connect(new_, &QAction::triggered, this, &TMainForm::FileNew);
  connect(open_, &QAction::triggered, this, &TMainForm::FileOpen);
  connect(save_, &QAction::triggered, this, [this] { FileSave(); });
  connect(save_as_, &QAction::triggered, this, [this] { FileSaveAs(); });
  connect(print_, &QAction::triggered, this, &TMainForm::FilePrint);
  // Goes through closeEvent, so a running script or a refused save still stops the exit.
  connect(exit_, &QAction::triggered, this, &QWidget::close);
  connect(word_wrap_, &QAction::toggled, this, [this](bool on) {
    editor_->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    UpdateRuler();
  });
  connect(undo_, &QAction::triggered, editor_, &QTextEdit::undo);
  connect(cut_, &QAction::triggered, editor_, &QTextEdit::cut);
  connect(copy_, &QAction::triggered, editor_, &QTextEdit::copy);
  connect(paste_, &QAction::triggered, editor_, &QTextEdit::paste);
  connect(font_, &QAction::triggered, this, &TMainForm::EditFont);
  for (QAction* item : {with_selection_, with_all_}) {
    connect(item, &QAction::triggered, this,
            [this, item] { ScriptClick(item->property("Tag").toInt()); });
  }
  connect(about_, &QAction::triggered, this, &TMainForm::ShowAbout);
}

void TMainForm::CreateToolBar() {
  font_name_ = new QFontComboBox(this);
  font_name_->setObjectName(QStringLiteral("FontName"));
  font_name_->setStatusTip(QStringLiteral("Font name"));
  font_name_->setToolTip(QStringLiteral("Font name"));
  font_name_->setMinimumWidth(160);
  font_name_->setMaxVisibleItems(16);
  font_size_ = new QSpinBox(this);
  font_size_->setObjectName(QStringLiteral("FontSize"));
  font_size_->setStatusTip(QStringLiteral("Font size"));
  font_size_->setToolTip(QStringLiteral("Font size"));
  // With keyboard tracking off, valueChanged comes after the typed value is finished, not at each
  // keystroke.
  font_size_->setRange(1, 1638);
  font_size_->setKeyboardTracking(false);
  // Wraps a widget in an action, so the items table below can hold the two font boxes.
  const auto box = [this](QWidget* widget) {
    auto* action = new QWidgetAction(this);
    action->setDefaultWidget(widget);
    return action;
  };
  QAction* const font_name = box(font_name_);
  QAction* const font_size = box(font_size_);
  // The group is exclusive, so the single setChecked in SelectionChange unchecks the other two
  // alignments.
  auto* alignment = new QActionGroup(this);
  alignment->addAction(align_left_);
  alignment->addAction(align_center_);
  alignment->addAction(align_right_);

  // Null: a separator.
  QAction* const items[] = {
      new_,    open_,       save_,         print_,       nullptr, cut_,    copy_,   paste_,
      undo_,   nullptr,     font_name,     font_size,    nullptr, bold_,   italic_, underline_,
      nullptr, align_left_, align_center_, align_right_, nullptr, bullets_};
  QToolBar* bar = addToolBar(QStringLiteral("Tools"));
  bar->setObjectName(QStringLiteral("StandardToolBar"));
  bar->setMovable(false);
  bar->setIconSize(QSize(16, 16));
  for (QAction* item : items) {
    if (item == nullptr) {
      bar->addSeparator();
    } else {
      bar->addAction(item);
    }
  }

  // textActivated fires only on the user's choice. Afterwards the focus goes back to the editor,
  // so typing can continue.
  connect(font_name_, &QComboBox::textActivated, this, [this](const QString& family) {
    if (updating_ || family.isEmpty()) return;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    MergeFormat(f);
    editor_->setFocus();
  });
  connect(font_size_, &QSpinBox::valueChanged, this, [this](int size) {
    if (updating_) return;
    QTextCharFormat f;
    f.setFontPointSize(size);
    MergeFormat(f);
  });
  // triggered carries the toggle's new checked state, which decides the weight.
  connect(bold_, &QAction::triggered, this, [this](bool on) {
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    MergeFormat(f);
  });
  connect(italic_, &QAction::triggered, this, [this](bool on) {
    QTextCharFormat f;
    f.setFontItalic(on);
    MergeFormat(f);
  });
  connect(underline_, &QAction::triggered, this, [this](bool on) {
    QTextCharFormat f;
    f.setFontUnderline(on);
    MergeFormat(f);
  });
  connect(align_left_, &QAction::triggered, this, [this] { editor_->setAlignment(Qt::AlignLeft); });
  connect(align_center_, &QAction::triggered, this,
          [this] { editor_->setAlignment(Qt::AlignHCenter); });
  connect(align_right_, &QAction::triggered, this,
          [this] { editor_->setAlignment(Qt::AlignRight); });
  connect(bullets_, &QAction::triggered, this, &TMainForm::SetBullets);
}

void TMainForm::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  const auto panel = [bar](const QString& name, int width, Qt::Alignment align) {
    auto* label = new QLabel(bar);
    label->setObjectName(name);
    label->setFixedWidth(width);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    bar->addWidget(label);
    return label;
  };
  // The position panel is filled by SelectionChange and the modified panel by the
  // modificationChanged lambda.
  panel_position_ = panel(QStringLiteral("Panel1"), 120, Qt::AlignLeft);
  panel_modified_ = panel(QStringLiteral("Panel2"), 60, Qt::AlignHCenter);
  panel_spare_ = panel(QStringLiteral("Panel3"), 50, Qt::AlignLeft);
}

void TMainForm::SetFileName(const QString& name) {
  file_name_ = name;
  // The title shows only the file name, not its folder.
  setWindowTitle(
      QStringLiteral("%1 - %2").arg(QFileInfo(name).fileName(), QLatin1String(kAppTitle)));
}

// Settings a fresh document needs: the text inset and the bullet indent.
// Setting them is no edit of the user's: it leaves no undo step behind.
void TMainForm::ResetDocument() {
  QTextDocument* doc = editor_->document();
  // This returns at once when both settings already hold, which keeps the call on each resize
  // cheap.
  if (doc->documentMargin() == kGutter && doc->indentWidth() == kBulletIndentPixels) return;
  // The modified flag is saved and restored so that these settings do not mark the text as
  // changed.
  const bool modified = doc->isModified();
  doc->setUndoRedoEnabled(false);
  doc->setIndentWidth(kBulletIndentPixels);
  doc->setDocumentMargin(kGutter);
  doc->setUndoRedoEnabled(true);
  doc->setModified(modified);
}

bool TMainForm::CheckFileSave() {
  if (!editor_->document()->isModified()) return true;
  // Yes returns the save's own result, No lets the text go, and Cancel keeps it.
  switch (prompts_->Confirm(this, QStringLiteral("Save changes to %1?").arg(file_name_))) {
    case TEditorPrompts::TAnswer::kYes:
      // A save that did not happen (cancelled or failed) keeps the text.
      return FileSave();
    case TEditorPrompts::TAnswer::kNo:
      return true;
    case TEditorPrompts::TAnswer::kCancel:
      break;
  }
  return false;
}

void TMainForm::FileNew() {
  if (!CheckFileSave()) return;
  editor_->clear();
  // A file opened read-only leaves the box read-only, so a new document makes it writable again.
  editor_->setReadOnly(false);
  ResetDocument();
  SetFileName(QString::fromLatin1(kUntitled));
  editor_->document()->setModified(false);
  SelectionChange();
  UpdateEditActions();
}

void TMainForm::FileOpen() {
  if (!CheckFileSave()) return;
  QString name;
  bool read_only = false;
  if (!prompts_->ChooseOpenFile(this, &name, &read_only)) return;
  OpenFile(name, read_only);
}

void TMainForm::OpenDroppedFile(const QString& path) {
  if (!CheckFileSave()) return;
  OpenFile(path, false);
}

bool TMainForm::OpenFile(const QString& path, bool read_only) {
  QFile file(path);
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  // If the file cannot be opened or read, an error is shown and the current document stays
  // untouched.
  if (!file.isOpen() || file.error() != QFileDevice::NoError) {
    prompts_->ShowError(this, QStringLiteral("Cannot open file \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(path), file.errorString()));
    return false;
  }
  QTextDocument* doc = editor_->document();
  if (LooksLikeRtf(bytes)) {
    ReadRtf(bytes, doc);
  } else {
    // Bytes that are not RTF are converted by ToWide; undo is off meanwhile, so the load is no
    // undo step.
    const std::u16string text =
        ToWide(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    doc->setUndoRedoEnabled(false);
    doc->setPlainText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    doc->setUndoRedoEnabled(true);
  }
  ResetDocument();
  editor_->setReadOnly(read_only);
  // Puts the caret at the start of the loaded text.
  editor_->setTextCursor(QTextCursor(doc));
  SetFileName(path);
  doc->setModified(false);
  SelectionChange();
  UpdateEditActions();
  return true;
}

// Plain text for the extension ".txt" exactly, rich text for any other name.
bool TMainForm::WriteFile(const QString& path) {
  const QTextDocument& doc = *editor_->document();
  QByteArray bytes;
  // suffix() is the text after the last dot, compared with case: "a.TXT" is written as RTF.
  if (QFileInfo(path).suffix() == QLatin1String("txt")) {
    const std::string text = ToNarrow(View(DocumentText(doc)));
    bytes = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
  } else {
    bytes = WriteRtf(doc);
  }
  // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as it
  // was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    prompts_->ShowError(this, QStringLiteral("Cannot create file \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(path), file.errorString()));
    return false;
  }
  editor_->document()->setModified(false);
  return true;
}

bool TMainForm::FileSave() {
  // A document that still has the untitled name has never been saved, so it needs a name first.
  if (file_name_ == QLatin1String(kUntitled)) return FileSaveAs();
  return WriteFile(file_name_);
}

bool TMainForm::FileSaveAs() {
  QString chosen;
  // Filter 2 means text, and any other value means RTF. Example: "notes" with filter 2 becomes
  // "notes.txt", while "a.rtf" with filter 1 stays as it is.
  int filter = 1;
  if (!prompts_->ChooseSaveFile(this, file_name_, &chosen, &filter) || chosen.isEmpty())
    return false;
  // The chosen filter's extension is added, unless the name ends with it
  // already (in any letter case).
  const QString extension = filter == 2 ? QStringLiteral(".txt") : QStringLiteral(".RTF");
  QString target = chosen;
  if (!target.endsWith(extension, Qt::CaseInsensitive)) target += extension;
  // When the file exists, any answer but Yes cancels the save.
  if (QFileInfo::exists(target) &&
      prompts_->Confirm(this, QStringLiteral("OK to overwrite %1").arg(target)) !=
          TEditorPrompts::TAnswer::kYes) {
    return false;
  }
  if (!WriteFile(target)) return false;
  // The window takes the new name only after the write succeeded.
  SetFileName(target);
  return true;
}

void TMainForm::FilePrint() {
  QPrinter printer(QPrinter::HighResolution);
  // The job is named by the file name alone; the print dialog makes the
  // file it proposes for printing to PDF from this name too.
  const QFileInfo file(file_name_);
  printer.setDocName(file.fileName());
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    // No printer: the PDF goes beside the document (an unsaved one: into
    // the home folder).
    const QString folder =
        file_name_ == QLatin1String(kUntitled) ? QDir::homePath() : file.absolutePath();
    printer.setOutputFileName(
        QDir(folder).filePath(file.completeBaseName() + QStringLiteral(".pdf")));
  }
  // A cancelled printer setup prints nothing.
  if (!prompts_->SetUpPrinter(this, &printer)) return;
  editor_->print(&printer);
}

void TMainForm::ShowAbout() {
  TAboutBox box(this);
  box.exec();
}

void TMainForm::EditFont() {
  // Unset properties of the typing format are filled from the document default, so the dialog
  // starts at the font actually shown.
  QFont font = editor_->currentCharFormat().font().resolve(editor_->document()->defaultFont());
  if (!prompts_->ChooseFont(this, &font)) return;
  QTextCharFormat f;
  f.setFont(font);
  MergeFormat(f);
}

void TMainForm::MergeFormat(const QTextCharFormat& format) {
  // This applies to the selection, or without one to the typing format; the controls are then
  // refreshed.
  editor_->mergeCurrentCharFormat(format);
  SelectionChange();
}

void TMainForm::SetBullets(bool on) {
  QTextCursor cursor = editor_->textCursor();
  // One edit block makes turning bullets on or off a single undo step.
  cursor.beginEditBlock();
  if (on) {
    // Only a paragraph outside any list gets a new disc list.
    if (cursor.currentList() == nullptr) {
      QTextListFormat list;
      list.setStyle(QTextListFormat::ListDisc);
      list.setIndent(1);
      cursor.createList(list);
    }
  } else {
    const QTextBlock last = editor_->document()->findBlock(cursor.selectionEnd());
    // Every paragraph from the selection's first to its last leaves its list and loses its indent
    // level; the break at last stops the walk there.
    for (QTextBlock block = editor_->document()->findBlock(cursor.selectionStart());
         block.isValid(); block = block.next()) {
      if (QTextList* list = block.textList()) {
        list->remove(block);
        QTextBlockFormat format = block.blockFormat();
        format.setIndent(0);
        QTextCursor(block).setBlockFormat(format);
      }
      if (block == last) break;
    }
  }
  cursor.endEditBlock();
  SelectionChange();
}

void TMainForm::ApplyIndents(int first, int left, int right) {
  QTextCursor cursor = editor_->textCursor();
  // The ruler measures the left indent including the list's indent, so that part is subtracted.
  // Example: with list indent 1 and ruler left 40, the margin becomes 40 minus
  // kBulletIndentPixels, clamped at 0. A first-line value of 20 gives a text indent of -20.
  const int list_indent = cursor.currentList() != nullptr
                              ? cursor.currentList()->format().indent() * kBulletIndentPixels
                              : 0;
  QTextBlockFormat format;
  format.setLeftMargin(std::max(0, left - list_indent));
  format.setTextIndent(first - left);
  format.setRightMargin(std::max(0, right));
  cursor.mergeBlockFormat(format);
  SelectionChange();
}

void TMainForm::UpdateRuler() {
  const QTextDocument* doc = editor_->document();
  const int margin = static_cast<int>(doc->documentMargin());
  const QWidget* viewport = editor_->viewport();
  // The origin is where the text starts in the ruler's coordinates: the editor and viewport
  // offsets plus the document margin, minus the horizontal scroll. The text area is as wide as the
  // viewport less both margins.
  const int origin = editor_->geometry().x() - ruler_->geometry().x() + viewport->geometry().x() +
                     margin - editor_->horizontalScrollBar()->value();
  ruler_->SetTextArea(origin, origin + viewport->width() - 2 * margin);

  const QTextCursor cursor = editor_->textCursor();
  const QTextBlockFormat format = cursor.blockFormat();
  // The reverse of ApplyIndents: margin plus block and list indent levels, each worth indentWidth,
  // which ResetDocument keeps at kBulletIndentPixels.
  int left = static_cast<int>(format.leftMargin()) +
             format.indent() * static_cast<int>(doc->indentWidth());
  if (const QTextList* list = cursor.currentList())
    left += list->format().indent() * static_cast<int>(doc->indentWidth());
  ruler_->SetIndents(left + static_cast<int>(format.textIndent()), left,
                     static_cast<int>(format.rightMargin()));
}

// The format a selection shows is its first character's and its first
// paragraph's, whichever end the caret is at; without a selection, the
// typing format and the caret's paragraph.
void TMainForm::SelectionChange() {
  // While this is set, the font boxes' change signals do not write formats back.
  updating_ = true;
  const QTextCursor cursor = editor_->textCursor();
  QTextCursor first(editor_->document());
  first.setPosition(cursor.selectionStart());
  QTextCharFormat chars = editor_->currentCharFormat();
  if (cursor.hasSelection()) {
    first.movePosition(QTextCursor::NextCharacter);  // the format before the position
    chars = first.charFormat();
  }
  const QFont font = chars.font().resolve(editor_->document()->defaultFont());
  font_name_->setCurrentFont(QFont(font.family()));
  // A font sized in pixels has no point size; it is shown at 0.75 point per pixel, so 16 px shows
  // 12.
  const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
  font_size_->setValue(qRound(points));
  bold_->setChecked(font.bold());
  italic_->setChecked(font.italic());
  underline_->setChecked(font.underline());
  // Right is tested before centre; justified or unset alignment shows as left.
  const Qt::Alignment align = first.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
  if (align & Qt::AlignRight) {
    align_right_->setChecked(true);
  } else if (align & Qt::AlignHCenter) {
    align_center_->setChecked(true);
  } else {
    align_left_->setChecked(true);
  }
  bullets_->setChecked(first.currentList() != nullptr);
  UpdateRuler();
  // Line and column are counted from 1.
  panel_position_->setText(QString::asprintf("Line: %3d   Col: %3d", cursor.blockNumber() + 1,
                                             cursor.positionInBlock() + 1));
  updating_ = false;
}

void TMainForm::UpdateEditActions() {
  // Copy stays available in a read-only box, while cut, undo and paste need a writable one.
  const bool writable = !editor_->isReadOnly();
  const bool selected = editor_->textCursor().hasSelection();
  cut_->setEnabled(selected && writable);
  copy_->setEnabled(selected);
  undo_->setEnabled(writable && editor_->document()->isUndoAvailable());
  paste_->setEnabled(writable && editor_->canPaste());
}

// The red of the selection is a marking laid over the text, not a format
// of it: showing and closing the window leaves no undo step and keeps the
// modified flag and the text's own colours. "OK" is the one edit.
void TMainForm::ScriptClick(int tag) {
  // exec runs a nested event loop, so script_shown_ keeps a second click from opening the window
  // again.
  if (script_form_ == nullptr || script_shown_) return;
  const QTextCursor selection = editor_->textCursor();
  const QPalette colours = editor_->palette();
  if (selection.hasSelection()) {
    QTextEdit::ExtraSelection marking;
    marking.cursor = selection;
    marking.format.setForeground(QColor(Qt::red));
    editor_->setExtraSelections({marking});
    // The selection's own highlight would cover the red.
    QPalette marked = colours;
    // Both colour groups are changed, because the editor's window is inactive while the script
    // window has the focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      marked.setColor(group, QPalette::Highlight, colours.color(group, QPalette::Base));
      marked.setColor(group, QPalette::HighlightedText, QColor(Qt::red));
    }
    editor_->setPalette(marked);
  }
  // The script window reads the Tag to know whether it works on the selection or on the whole
  // text.
  script_form_->setProperty("Tag", tag);
  script_shown_ = true;
  script_form_->exec();
  script_shown_ = false;
  editor_->setExtraSelections({});
  editor_->setPalette(colours);
  // The markings and colours are removed, and the caret goes to the document's start, which drops
  // the selection.
  editor_->setTextCursor(QTextCursor(editor_->document()));
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Closing is refused while a script runs, or when a save was cancelled or failed.
  if ((script_form_ != nullptr && script_form_->IsRunning()) || !CheckFileSave()) {
    event->ignore();
    return;
  }
  event->accept();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  ResetDocument();
  UpdateRuler();
}

void TMainForm::showEvent(QShowEvent* event) {
  // Fitting and centring happen only at the first show, so later shows keep where the user moved
  // the window.
  if (!placed_) {
    // At a large font scale the window's least size passes the screen's.
    placed_ = true;
    FitIntoScreen(this);
    CentreOnScreen(this);
  }
  QMainWindow::showEvent(event);
  // The ruler needs the final geometry, which is known only once the window is shown.
  UpdateRuler();
}

}  // namespace kovra
