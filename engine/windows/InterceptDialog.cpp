/*
 * Builds and runs the modal intercept dialog. The constructor lays out a bevelled button panel
 * over two address rows and wires each button to a modal result. "Add to black list" and "set
 * filters" call into the library or editor registry first. resizeEvent keeps the height fixed and
 * has PlaceButtons lay out the buttons for the new width through a TButtonRow. Its laid-out spans
 * and minimum widths are filled in one left-to-right order that PlaceButtons must repeat.
 * ShowInterceptDialog fills the addresses, centres the dialog and returns the exec result; an
 * environment variable can make it answer itself.
 */
#include "windows/InterceptDialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "library/EditorRegistry.h"
#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"
#include "windows/AlignedLineEdit.h"
#include "windows/GuiApplication.h"
#include "windows/ScreenPlacement.h"
#include "windows/WindowLook.h"

namespace kovra {
namespace {

// A panel with a lowered outer and a raised inner bevel: an etched box.
QFrame* Bevelled(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  // A sunken box frame draws the lowered outer and raised inner bevel.
  panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  panel->setLineWidth(1);
  panel->setAutoFillBackground(true);
  return panel;
}

// An address row: a captioned grey panel at the left, the edit beside it.
TMyEdit* AddressRow(QWidget* parent, QVBoxLayout* column, const char* row_name,
                    const char* caption_name, std::u16string_view caption, const char* edit_name) {
  QFrame* row = Bevelled(parent, row_name);
  row->setFixedHeight(24);
  QPalette grey = row->palette();
  grey.setColor(QPalette::Window, BarGrey());
  row->setPalette(grey);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  auto* label = new QLabel(QText(caption), row);
  label->setObjectName(QString::fromLatin1(caption_name));
  // The caption keeps a fixed 112 pixels, and the edit takes all remaining width through stretch
  // 1.
  label->setFixedWidth(112);
  label->setAlignment(Qt::AlignCenter);
  label->setFrameStyle(QFrame::Panel | QFrame::Raised);
  label->setAutoFillBackground(true);
  QPalette face = label->palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  label->setPalette(face);
  auto* edit = new TMyEdit(row);
  edit->setObjectName(QString::fromLatin1(edit_name));
  edit->setAlign(TMyEdit::alClient);
  edit->setFocusPolicy(Qt::ClickFocus);  // no tab stop
  layout->addWidget(label);
  layout->addWidget(edit, 1);
  column->addWidget(row);
  return edit;
}

// The notice keeps its place in the tab order, but arriving by Tab selects
// none of its text (a line edit selects all on Tab).
class NoticeEdit : public TMyEdit {
 public:
  using TMyEdit::TMyEdit;

 protected:
  void focusInEvent(QFocusEvent* e) override {
    TMyEdit::focusInEvent(e);
    deselect();
    setCursorPosition(0);
  }
};

// The panel's width as laid out: the dialog's 1035 pixels less its frame.
constexpr int kLaidOutWidth = 1027;

// Converts the UTF-16 text through ToNarrow, which is how the library and registry take addresses.
std::string Narrow(const QString& text) {
  return ToNarrow(text.toStdU16String());
}

}  // namespace

TFormUrlFilterMsg::TFormUrlFilterMsg(TScriptLibrary& library, TEditorRegistry& editors)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint),
      library_(library),
      editors_(editors) {
  setObjectName(QStringLiteral("FormUrlFilterMsg"));
  setWindowTitle(QText(kInterceptCaption));
  // With this off, closing this dialog never counts as the last window closing and so never quits
  // the host's application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(FormFont());
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QFrame* panel1 = Bevelled(this, "Panel1");
  panel1->setFixedHeight(93);
  column->addWidget(panel1);
  // Each button carries its modal result as a tag and is placed absolutely in panel1. PlaceButtons
  // later moves it sideways.
  auto button = [&](const char* name, std::u16string_view caption, QRect place, int result) {
    auto* b = new QPushButton(QText(caption), panel1);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(place);
    SetTag(b, result);
    return b;
  };
  btnOk = button("btnOk", kAllowCaption, QRect(296, 7, 177, 41), kModalAllow);
  btnCancel = button("btnCancel", kBlockCaption, QRect(27, 7, 169, 41), kModalBlock);
  btnSetFilters = button("btnSetFilters", kSetFiltersCaption, QRect(736, 7, 281, 41), kModalBlock);
  MyEdit3 = new NoticeEdit(panel1);
  MyEdit3->setObjectName(QStringLiteral("MyEdit3"));
  MyEdit3->setGeometry(8, 56, 1009, 21);
  MyEdit3->setReadOnly(true);
  MyEdit3->setFrame(false);
  MyEdit3->setText(QText(InterceptNotice()));
  MyEdit3->setCursorPosition(0);
  QFont bold = FormFont();
  bold.setBold(true);
  MyEdit3->setFont(bold);
  QPalette notice = MyEdit3->palette();
  notice.setColor(QPalette::Base, notice.color(QPalette::Button));
  notice.setColor(QPalette::Text, Qt::blue);
  MyEdit3->setPalette(notice);
  btnAddToBlackList =
      button("btnAddToBlackList", kAddToBlackListCaption, QRect(528, 7, 177, 41), kModalBlock);
  btnAddToBlackList->setFont(bold);
  setTabOrder(btnOk, btnCancel);
  setTabOrder(btnCancel, btnSetFilters);
  setTabOrder(btnSetFilters, MyEdit3);
  setTabOrder(MyEdit3, btnAddToBlackList);
  // Enter and Esc block: "阻止跳转" is the default button wherever the focus
  // is, and it takes the focus first. The other buttons answer only to a
  // click, Space or their own key.
  for (QPushButton* b : {btnOk, btnSetFilters, btnAddToBlackList}) b->setAutoDefault(false);
  btnCancel->setDefault(true);
  // The spans and minimum widths are listed left to right as Cancel, Ok, AddToBlackList,
  // SetFilters. That order must match the row array in PlaceButtons, or a button gets another's
  // span.
  button_row_.laid_out = {{27, 169}, {296, 177}, {528, 177}, {736, 281}};
  // Taken from the size hints before the dialog is shown, so the font set above is already in
  // effect.
  for (QPushButton* b : {btnCancel, btnOk, btnAddToBlackList, btnSetFilters})
    button_row_.min_widths.push_back(b->sizeHint().width());
  button_row_.laid_out_width = kLaidOutWidth;
  button_row_.min_gap = 6;

  EdSrc = AddressRow(this, column, "Panel2", "Panel4", kSourceCaption, "EdSrc");
  EdSrc->setReadOnly(true);
  EdBreak = AddressRow(this, column, "Panel3", "Panel5", kTargetCaption, "EdBreak");

  // Each click ends the dialog with its result. The two action buttons run their action first,
  // while the edits can still be read.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(kModalAllow); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(kModalBlock); });
  connect(btnAddToBlackList, &QPushButton::clicked, this, [this] {
    btnAddToBlackListClick();
    done(kModalBlock);
  });
  connect(btnSetFilters, &QPushButton::clicked, this, [this] {
    btnSetFiltersClick();
    done(kModalBlock);
  });

  resize(kLaidOutWidth, 141);
  // Kept so that resizeEvent can restore the height if the window system changes it.
  remembered_height_ = 141;
  setFixedHeight(remembered_height_);
  // Every button stays whole down to this width.
  setMinimumWidth(button_row_.RowMinimumWidth());
  // Focus starts on the default block button, so a stray Enter blocks the jump.
  btnCancel->setFocus();
}

void TFormUrlFilterMsg::btnAddToBlackListClick() {
  std::string error;
  // On success nothing is shown. On failure, the library's error text goes into a warning box
  // owned by this dialog.
  if (library_.AddToBlackList(Narrow(EdBreak->text()), &error)) return;
  QMessageBox box(QMessageBox::Warning, QText(kInterceptCaption),
                  QText(u"黑名单文件没有写入：%1。\n这个网址在本次运行中仍被拦截，引擎卸载后失效。")
                      .arg(QString::fromStdU16String(ToWide(error))),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("BlackListFailure"));
  box.exec();
}

void TFormUrlFilterMsg::btnSetFiltersClick() {
  // Passes the page address, the target the user may have edited, and the script ID the caller
  // set.
  editors_.OpenEditorForUrl(Narrow(EdSrc->text()), Narrow(EdBreak->text()), ScriptId);
}

void TFormUrlFilterMsg::reject() {
  // Takes the place of QDialog's Rejected (0), so the title bar and Esc return the block result.
  done(kModalBlock);
}

void TFormUrlFilterMsg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Snaps any height change back, then lays the buttons out for the new width.
  if (e->size().height() != remembered_height_) resize(e->size().width(), remembered_height_);
  PlaceButtons(e->size().width());
}

void TFormUrlFilterMsg::PlaceButtons(int width) {
  // Narrower than laid out, the buttons and the gaps between them shrink
  // together; from the laid-out width on everything stands where laid out.
  const std::vector<TSpan> spans = button_row_.Spans(width);
  QPushButton* const row[] = {btnCancel, btnOk, btnAddToBlackList, btnSetFilters};
  for (size_t i = 0; i < spans.size(); ++i) {
    // Only left and width change; each button keeps its top and height.
    QRect place = row[i]->geometry();
    place.setLeft(spans[i].left);
    place.setWidth(spans[i].width);
    row[i]->setGeometry(place);
  }
  // The notice width is the window width less 18, clamped to 40..1009. For example, 1027 gives
  // 1009, 600 gives 582 and 50 gives 40.
  MyEdit3->setGeometry(8, 56, std::min(1009, std::max(width - 18, 40)), 21);
  // When narrower than laid out, the notice may be cut, so its full text is offered as a tooltip.
  MyEdit3->setToolTip(width < kLaidOutWidth ? MyEdit3->text() : QString());
}

int32_t ShowInterceptDialog(TScriptLibrary& library, TEditorRegistry& editors,
                            const TInterceptQuestion& question) {
  // Without a usable GUI on this thread no dialog is built, and 0 tells the caller that nothing
  // was asked.
  if (!GuiReady()) return 0;
  TFormUrlFilterMsg dialog(library, editors);
  dialog.EdSrc->setText(QString::fromStdU16String(ToWide(question.source)));
  dialog.EdBreak->setText(QString::fromStdU16String(ToWide(question.target)));
  // Long addresses show from their start rather than from their end.
  dialog.EdSrc->setCursorPosition(0);
  dialog.EdBreak->setCursorPosition(0);
  dialog.ScriptId = question.script_id;
  CentreOnScreen(&dialog);
  if (const char* answer = std::getenv("KOVRA_TEST_DIALOG_ANSWER");
      answer != nullptr && *answer != '\0') {
    const QString name = QString::fromLocal8Bit(answer);
    // The zero-delay timer fires once exec's event loop runs, so the dialog is already showing.
    // Capturing the dialog by reference holds, because exec blocks inside this scope.
    QTimer::singleShot(0, &dialog, [&dialog, name] {
      // The button is found by object name, so the names set in the constructor are the test
      // interface.
      auto* b = dialog.findChild<QPushButton*>(name);
      if (b != nullptr) {
        b->click();
      } else {
        dialog.close();  // "close", and any name that is no button
      }
    });
  }
  return dialog.exec();
}

}  // namespace kovra
