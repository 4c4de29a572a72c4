/*
 * Builds the script manager window: a name edit over a vertical splitter whose three panes are the
 * URL-match list with its address test, the navigation list, and the script memo beside a button
 * column and save status. Content and SetContent move the window's state to and from
 * TManagerContent. A save first copies that content into library entry FScriptID, then asks the
 * library to write it. A click, or Enter or Space, on a list row fills and places the entry bar
 * FEditForm; the bar is hidden when this window becomes active. Splitter moves pass through the
 * AfterSplitter limits.
 */
#include "windows/ScriptManagerWindow.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>

#include "library/ScriptLibrary.h"
#include "library/ScriptMatchExplain.h"
#include "platform/CodePage.h"
#include "windows/AlignedLineEdit.h"
#include "windows/EntryBar.h"
#include "windows/HeaderEditorWindow.h"
#include "windows/HighlightMemo.h"
#include "windows/ScreenPlacement.h"
#include "windows/WindowLook.h"

namespace kovra {
namespace {

// The tag names the list for OpenBarAt, which derives the bar's kinds and target list from it: the
// constructor gives 0 to the URL-match list and 1 to the navigation list.
QListWidget* EntryList(QWidget* parent, const char* name, int tag) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  SetTag(list, tag);
  // Entries line their values up with spaces: a fixed-pitch font is asked
  // for under the form's font name.
  list->setFont(CellFont(FixedPitchFont(), 18));
  // Every row is a single line in one font, so the view may size all rows from one.
  list->setUniformItemSizes(true);
  return list;
}

// A framed group whose caption stands inside the frame's top edge, clear of
// the window's edge.
QGroupBox* Group(QWidget* parent, const char* name, std::u16string_view caption, QWidget* content) {
  auto* group = new QGroupBox(QText(caption), parent);
  group->setObjectName(QString::fromLatin1(name));
  group->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 7px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"));
  auto* layout = new QVBoxLayout(group);
  // The top margin of 10 keeps the content below the caption, which the style sheet draws in the
  // 7-pixel band above the frame.
  layout->setContentsMargins(4, 10, 4, 4);
  // A null content leaves the layout empty for the caller to fill; the script group gets its memo
  // that way.
  if (content != nullptr) {
    content->setParent(group);
    layout->addWidget(content);
  }
  // Splitters may squeeze a group below its natural size; the limits after
  // a move put it back.
  group->setMinimumHeight(10);
  return group;
}

}  // namespace

TFrmScriptEditor::TFrmScriptEditor(TScriptLibrary& library) : QWidget(nullptr), library_(library) {
  setObjectName(QStringLiteral("FrmScriptEditor"));
  setWindowTitle(QText(kManagerTitle));
  // Closing this window does not count toward ending the application when it is the last one open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(FormFont());
  // The size is set before the splitter sizes, which are derived from height() further down.
  resize(949, 656);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 2, 4, 4);
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel"));
  root->addWidget(panel);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  EdName = new TMyEdit;
  EdName->setObjectName(QStringLiteral("EdName"));
  EdName->setAlign(TMyEdit::alClient);
  EdName->setFont(CellFont(FormFont(), 18));
  GBname = Group(panel, "GBname", u"[ Name ]  配置脚本名称", EdName);
  // Tall enough for the edit's whole line, descenders included.
  GBname->setFixedHeight(std::max(42, GBname->sizeHint().height()));
  // The window title follows the name as it is typed, through ManagerCaption.
  connect(EdName, &QLineEdit::textChanged, this, [this](const QString& name) {
    setWindowTitle(QText(ManagerCaption(name.toStdU16String())));
  });
  column->addWidget(GBname);

  Splitters = new QSplitter(Qt::Vertical, panel);
  Splitters->setObjectName(QStringLiteral("Splitters"));
  Splitters->setHandleWidth(3);
  // No pane can be dragged down to nothing; the panes' own minimum heights of 10 still apply.
  Splitters->setChildrenCollapsible(false);
  column->addWidget(Splitters, 1);

  // The list is made without a parent and Group reparents it into its frame. AddAddressTest must
  // follow at once, since it takes LUrlMatch back out of that frame's layout.
  LUrlMatch = EntryList(nullptr, "LUrlMatch", 0);
  GBurlMatch = Group(Splitters, "GBurlMatch", u"[ URL_Match ]  当前脚本适用的网址", LUrlMatch);
  AddAddressTest();
  Ln2 = EntryList(nullptr, "Ln2", 1);
  GBn2 = Group(Splitters, "GBn2", u"[Navigate2 Set]  网址拦截设置", Ln2);

  auto* bottom = new QWidget(Splitters);
  bottom->setMinimumHeight(10);
  auto* bottom_row = new QHBoxLayout(bottom);
  bottom_row->setContentsMargins(0, 0, 0, 0);
  bottom_row->setSpacing(0);
  GBscript = Group(bottom, "GBscript", u"[ Script ]  网页解析脚本", nullptr);
  // The keyword list stays hidden; it is only handed to the memo, holding the five words added
  // here.
  KeywordList = new QListWidget(GBscript);
  KeywordList->setObjectName(QStringLiteral("KeywordList"));
  KeywordList->addItems({"begin", "end", "Result", "True", "False"});
  KeywordList->hide();
  FScriptMemo = new TMyMemo(GBscript, KeywordList);
  FScriptMemo->setObjectName(QStringLiteral("ScriptMemo"));
  GBscript->layout()->addWidget(FScriptMemo);
  bottom_row->addWidget(GBscript, 1);

  Panel1 = new QWidget(bottom);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  // 127 pixels less the 7-pixel margins on both sides leaves 113, the width of each button and of
  // SaveStatus.
  Panel1->setFixedWidth(127);
  auto* buttons = new QVBoxLayout(Panel1);
  buttons->setContentsMargins(7, 7, 7, 7);
  buttons->setSpacing(6);
  auto add_button = [&](const char* name, std::u16string_view caption) {
    auto* button = new QPushButton(QText(caption), Panel1);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(113, 41);
    buttons->addWidget(button);
    return button;
  };
  // The tag picks the case in btnScriptEditorClick: 3 opens the header editor, 1 saves, 2 saves
  // and closes, 0 closes.
  auto tagged = [&](const char* name, std::u16string_view caption, int tag) {
    QPushButton* button = add_button(name, caption);
    SetTag(button, tag);
    return button;
  };
  // Tag -1 matches no case of btnScriptEditorClick; the button is disabled and not connected.
  tagged("btnScriptLibrary", u"脚本库", -1)->setEnabled(false);
  // The buttons are created in list order, which is their order in the column; each click passes
  // its own button, so one slot serves all four.
  for (QPushButton* button :
       {tagged("btnScriptEditor", u"脚本编辑器", 3), tagged("btnSave", u"保存", 1),
        tagged("btnSaveAndExit", u"保存并退出", 2), tagged("btnExit", u"退出", 0)}) {
    connect(button, &QPushButton::clicked, this, [this, button] { btnScriptEditorClick(button); });
  }
  QPushButton* clear_match = add_button("btnClearMatch", u"Clear_Match");
  QPushButton* clear_navigate = add_button("btnClearNavigate2Set", u"Clear_Navigate2Set");
  // These empty the list widgets only; the library entry takes the change at the next save, which
  // reads the lists through Content.
  connect(clear_match, &QPushButton::clicked, LUrlMatch, &QListWidget::clear);
  connect(clear_navigate, &QPushButton::clicked, Ln2, &QListWidget::clear);
  // The stretch keeps SaveStatus at the foot of the button column.
  buttons->addStretch(1);
  SaveStatus = new QLabel(Panel1);
  SaveStatus->setObjectName(QStringLiteral("SaveStatus"));
  SaveStatus->setWordWrap(true);
  SaveStatus->setFixedWidth(113);
  buttons->addWidget(SaveStatus);
  bottom_row->addWidget(Panel1);

  // This order fixes pane indexes 0, 1 and 2, on which the stretch factors, the handle names,
  // GroupHeights and the splitterMoved handler below all rely.
  Splitters->addWidget(GBurlMatch);
  Splitters->addWidget(GBn2);
  Splitters->addWidget(bottom);
  // Only the script area grows or shrinks with the window.
  Splitters->setStretchFactor(0, 0);
  Splitters->setStretchFactor(1, 0);
  Splitters->setStretchFactor(2, 1);
  // Handle 1 lies between the URL-match and navigation groups, handle 2 between the navigation
  // group and the script area.
  Splitters->handle(1)->setObjectName(QStringLiteral("Splitter2"));
  Splitters->handle(2)->setObjectName(QStringLiteral("Splitter1"));
  for (int i : {1, 2}) {
    QSplitterHandle* handle = Splitters->handle(i);
    QPalette grey = handle->palette();
    grey.setColor(QPalette::Window, BarGrey());
    handle->setPalette(grey);
    handle->setAutoFillBackground(true);
  }
  // The script area gets what the name group, the lists' 106 and 114 and 12 more pixels leave: a
  // 656-high window with a 42-high name group gives 656 - 42 - 106 - 114 - 12 = 382; 100 or less
  // gives 100.
  const int rest = height() - GBname->height() - 106 - 114 - 12;
  Splitters->setSizes({106, 114, rest > 100 ? rest : 100});
  // The handler gets the moved handle's index: 1, named Splitter2, calls Splitter2Moved; 2, named
  // Splitter1, calls Splitter1Moved.
  connect(Splitters, &QSplitter::splitterMoved, this, [this](int, int index) {
    if (index == 1) Splitter2Moved();
    if (index == 2) Splitter1Moved();
  });

  // One bar serves both lists; it stays hidden until OpenBarAt fills it.
  FEditForm = new TEditForm(this);
  FEditForm->hide();
  FHeaderEditor = new TksEditorFrm(this);

  // A click opens the bar at the mouse pointer's position as read when the slot runs.
  connect(LUrlMatch, &QListWidget::itemClicked, this, [this] { L2Click(LUrlMatch); });
  connect(Ln2, &QListWidget::itemClicked, this, [this] { L2Click(Ln2); });
  // Enter or Space on a row opens the bar as a click does.
  LUrlMatch->installEventFilter(this);
  Ln2->installEventFilter(this);
  // The standard save key sequence saves, as the save button does.
  auto* save = new QShortcut(QKeySequence::Save, this);
  connect(save, &QShortcut::activated, this, [this] { SaveScript(); });
  // The save status speaks of the content as saved: any edit clears it.
  auto clear_status = [this] { SaveStatus->clear(); };
  connect(EdName, &QLineEdit::textChanged, SaveStatus, clear_status);
  connect(FScriptMemo, &QPlainTextEdit::textChanged, SaveStatus, clear_status);
  // Row insertions, removals and changed rows in either list also clear the status.
  for (QListWidget* list : {LUrlMatch, Ln2}) {
    const QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, SaveStatus, clear_status);
    connect(model, &QAbstractItemModel::rowsRemoved, SaveStatus, clear_status);
    connect(model, &QAbstractItemModel::dataChanged, SaveStatus, clear_status);
  }
  CentreOnScreen(this);
}

TFrmScriptEditor::~TFrmScriptEditor() = default;

void TFrmScriptEditor::AddAddressTest() {
  // The list keeps the group's width but for a column on its right.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  // The cast relies on Group having given the frame a QVBoxLayout; LUrlMatch leaves that layout
  // for the row, which is added back to the same layout at the end.
  static_cast<QVBoxLayout*>(GBurlMatch->layout())->removeWidget(LUrlMatch);
  row->addWidget(LUrlMatch, 1);
  auto* column_widget = new QWidget(GBurlMatch);
  column_widget->setObjectName(QStringLiteral("PTestUrl"));
  // The test column is 320 pixels wide; the list takes the rest of the row through its stretch of
  // 1.
  column_widget->setFixedWidth(320);
  auto* column = new QVBoxLayout(column_widget);
  column->setContentsMargins(4, 0, 0, 0);
  column->setSpacing(2);
  EdTestUrl = new QLineEdit(column_widget);
  EdTestUrl->setObjectName(QStringLiteral("EdTestUrl"));
  EdTestUrl->setPlaceholderText(QStringLiteral("test an address (Enter)"));
  // The group is low: the answer scrolls when it needs more lines.
  auto* scroll = new QScrollArea(column_widget);
  scroll->setObjectName(QStringLiteral("STestUrl"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The label gets its parent from the scroll area's setWidget.
  LTestUrl = new QLabel;
  LTestUrl->setObjectName(QStringLiteral("LTestUrl"));
  LTestUrl->setWordWrap(true);
  LTestUrl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LTestUrl->setTextInteractionFlags(Qt::TextSelectableByMouse);
  scroll->setWidget(LTestUrl);
  column->addWidget(EdTestUrl);
  column->addWidget(scroll, 1);
  row->addWidget(column_widget);
  static_cast<QVBoxLayout*>(GBurlMatch->layout())->addLayout(row);
  // A scan of the whole library: on Enter, not on every key.
  connect(EdTestUrl, &QLineEdit::returnPressed, this, [this] { TestAddress(); });
}

void TFrmScriptEditor::TestAddress() {
  // The address is trimmed first; a blank entry only clears the answer.
  const std::string url = ToNarrow(EdTestUrl->text().trimmed().toStdU16String());
  if (url.empty()) {
    LTestUrl->clear();
    return;
  }
  // The unsaved memo text and URL-match entries go to DescribeAddressTest, so an edit can be
  // tested before it is saved.
  LTestUrl->setText(QText(DescribeAddressTest(library_, FScriptID, LinesText(ScriptLines()),
                                              ListModel(LUrlMatch).items, url)));
}

TEntryList TFrmScriptEditor::ListModel(const QListWidget* list) {
  TEntryList model;
  model.items.reserve(static_cast<size_t>(list->count()));
  for (int i = 0; i < list->count(); ++i)
    model.items.push_back(list->item(i)->text().toStdU16String());
  const QListWidgetItem* current = list->currentItem();
  // A current row that is not selected counts as none: with the selection cleared and the current
  // row still 2, selected is -1.
  model.selected = current != nullptr && current->isSelected() ? list->currentRow() : -1;
  return model;
}

void TFrmScriptEditor::SetListModel(QListWidget* list, const TEntryList& model) {
  list->clear();
  for (const std::u16string& item : model.items) list->addItem(QText(item));
  // An index past the list's end, or -1, leaves no current row.
  if (model.selected >= 0 && model.selected < list->count()) {
    list->setCurrentRow(model.selected);
  } else {
    list->setCurrentRow(-1);
  }
}

std::vector<std::u16string> TFrmScriptEditor::ScriptLines() const {
  return MemoLines(FScriptMemo);
}

void TFrmScriptEditor::SetScriptLines(const std::vector<std::u16string>& lines) {
  SetMemoLines(FScriptMemo, lines);
}

TManagerContent TFrmScriptEditor::Content() const {
  TManagerContent c;
  c.name = EdName->text().toStdU16String();
  c.url_match = ListModel(LUrlMatch);
  c.navigate = ListModel(Ln2);
  c.script_lines = ScriptLines();
  return c;
}

void TFrmScriptEditor::SetContent(const TManagerContent& c) {
  EdName->setText(QText(c.name));
  SetListModel(LUrlMatch, c.url_match);
  SetListModel(Ln2, c.navigate);
  SetScriptLines(c.script_lines);
}

void TFrmScriptEditor::SetupForUrl(std::string_view url, std::string_view filter_url,
                                   uint32_t script_id) {
  // An ID that no library entry bears starts a new entry as ID 0 does.
  FScriptID = library_.Entry(script_id) != nullptr ? script_id : library_.AddEntry();
  // Even an entry found by its ID has its content replaced by the new script's content.
  SetContent(NewScriptContent(url, filter_url));
  // The library holds the new content at once, before any save: for ID 5, index 4 goes to
  // CopyToLibraryEntry, which adds 1 back.
  CopyToLibraryEntry(FScriptID - 1);
}

void TFrmScriptEditor::CopyToLibraryEntry(uint32_t index) {
  // In uint32_t arithmetic FScriptID 0 gives index 4294967295, and adding 1 wraps back to ID 0, so
  // the - 1 and + 1 pair up for any ID.
  library_.UpdateEntry(index + 1, LibraryFields(Content()));
}

bool TFrmScriptEditor::SaveScript() {
  // The library entry takes the window's content first, so the write stores what the window shows;
  // after a failed write the entry keeps that content.
  CopyToLibraryEntry(FScriptID - 1);
  std::string error;
  const std::u16string name = EdName->text().toStdU16String();
  if (library_.SaveEntry(FScriptID, ToNarrow(name), &error)) {
    // A red style left by an earlier failure is dropped before this save's time, as HH:mm:ss, is
    // shown.
    SaveStatus->setStyleSheet(QString());
    SaveStatus->setText(QText(SaveSuccessText(
        name, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdU16String())));
    return true;
  }
  ReportSaveFailure(SaveFailureText(name, error));
  return false;
}

void TFrmScriptEditor::ReportSaveFailure(const std::u16string& text) {
  // The status keeps a short red notice while the box gives the full text; exec blocks until the
  // box is closed.
  SaveStatus->setStyleSheet(QStringLiteral("color: red;"));
  SaveStatus->setText(QText(u"脚本没有保存！"));
  QMessageBox box(QMessageBox::Warning, windowTitle(), QText(text), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("SaveFailure"));
  box.exec();
}

void TFrmScriptEditor::EditWithHeaderEditor() {
  // The window stays hidden while the header editor is open and is shown again only after the
  // composed text has come back.
  hide();
  FHeaderEditor->LoadFromText(LinesText(ScriptLines()));
  // Set after LoadFromText, the name edit's text takes the place of any name the loaded text gave.
  FHeaderEditor->SetEdit(FHeaderEditor->EdName, EdName->text());
  // A header that names no match address takes the page's from the list.
  if ((FHeaderEditor->EdMatchUrl->text().isEmpty() || !FHeaderEditor->MatchUrlGiven()) &&
      LUrlMatch->count() > 0) {
    FHeaderEditor->SetEdit(FHeaderEditor->EdMatchUrl,
                           QText(HeaderEditorMatchUrl(ListModel(LUrlMatch))));
  }
  FHeaderEditor->ShowModal();
  // ComposeText is read after ShowModal returns and replaces every memo line.
  SetScriptLines(TextLines(FHeaderEditor->ComposeText()));
  show();
}

void TFrmScriptEditor::L2Click(QListWidget* list) {
  // QCursor::pos() is read when the slot runs, right after the click.
  OpenBarAt(list, QCursor::pos());
}

void TFrmScriptEditor::OpenBarAt(QListWidget* list, QPoint pointer) {
  const QListWidgetItem* current = list->currentItem();
  // The bar opens only for a current row that is also selected; otherwise nothing changes.
  if (current == nullptr || !current->isSelected()) return;
  const std::vector<std::u16string> kinds = BarKindItems(Tag(list));
  FEditForm->Box->clear();
  for (const std::u16string& kind : kinds) FEditForm->Box->addItem(QText(kind));
  // The bar's tag tells it which list its buttons act on.
  SetTag(FEditForm, BarTarget(Tag(list)));
  const TBarEntry entry = SplitEntryForBar(current->text().toStdU16String());
  // An entry without a kind leaves the box on no item (-1); otherwise FindKindItem's index is used
  // as it returns it.
  FEditForm->Box->setCurrentIndex(entry.has_kind ? FindKindItem(kinds, entry.kind) : -1);
  // BoxChange runs for the chosen kind before the entry's value is written into Value.
  FEditForm->BoxChange();
  FEditForm->Value->setText(QText(entry.value));

  // The screen under the pointer, else the primary one, gives the right edge PlaceBar keeps the
  // bar within; with no screen at all the edge is taken a fixed distance right of the pointer.
  const QScreen* screen = QGuiApplication::screenAt(pointer);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const int screen_right =
      screen != nullptr ? screen->geometry().x() + screen->geometry().width() : pointer.x() + 866;
  const TBarPlace place = PlaceBar(pointer.x(), pointer.y(), FEditForm->width(), screen_right);
  FEditForm->move(place.left, place.top);
  // The bar is raised and activated so that keys go to it.
  FEditForm->show();
  FEditForm->raise();
  FEditForm->activateWindow();
}

TGroupHeights TFrmScriptEditor::GroupHeights() const {
  const QList<int> sizes = Splitters->sizes();
  // QList::value gives 0 for an index the splitter lacks.
  return {sizes.value(0), sizes.value(1), sizes.value(2)};
}

void TFrmScriptEditor::SetGroupHeights(const TGroupHeights& h) {
  Splitters->setSizes({h[0], h[1], h[2]});
}

void TFrmScriptEditor::Splitter2Moved() {
  const TGroupHeights h = GroupHeights();
  const TGroupHeights limited = AfterSplitter2Moved(h);
  // The sizes are set again only when the limits changed them.
  if (limited != h) SetGroupHeights(limited);
}

void TFrmScriptEditor::Splitter1Moved() {
  const TGroupHeights h = GroupHeights();
  const TGroupHeights limited = AfterSplitter1Moved(h);
  if (limited != h) SetGroupHeights(limited);
}

void TFrmScriptEditor::btnScriptEditorClick(QPushButton* button) {
  switch (Tag(button)) {
    case 3:
      EditWithHeaderEditor();
      break;
    case 1:
      SaveScript();
      break;
    case 2:
      // A script that was not saved keeps its window open.
      if (SaveScript()) close();
      break;
    case 0:
      close();
      break;
    default:
      break;
  }
}

bool TFrmScriptEditor::eventFilter(QObject* watched, QEvent* e) {
  auto* list = qobject_cast<QListWidget*>(watched);
  // Only key presses on the two lists are handled here; every other event goes on to the base
  // class.
  if ((list == LUrlMatch || list == Ln2) && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      if (QListWidgetItem* current = list->currentItem()) {
        // The row is selected first, since OpenBarAt acts only on a selected current row.
        current->setSelected(true);
        // The bar opens under the row, as it would under the pointer.
        const QRect row = list->visualItemRect(current);
        // Row coordinates are the viewport's: the point 20 pixels in from the row's left edge, at
        // its bottom, is mapped to the screen.
        OpenBarAt(list, list->viewport()->mapToGlobal(QPoint(row.left() + 20, row.bottom())));
      }
      // Return, Enter and Space are consumed even with no current row, so the list never acts on
      // them itself.
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void TFrmScriptEditor::changeEvent(QEvent* e) {
  // When this window becomes the active one, as on a click back into it, the open bar is hidden.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) FEditForm->hide();
  QWidget::changeEvent(e);
}

}  // namespace kovra
