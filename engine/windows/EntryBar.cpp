/*
 * Builds the entry bar: a grip label, a kind box, a value edit with two host buttons, a read-only
 * tip line and four result buttons in a frameless tool window. Choosing a kind shows its tip, and
 * the host buttons rewrite the value through the 8-bit URL routines. Each result button carries a
 * Tag that ResultClick turns into a TBarButton. It hands that to ApplyBarButton with the formatted
 * entry, working on a copy of the target list's model that is then written back. The bar's own Tag
 * picks the list: with a Tag other than 1 or 2, the buttons only hide the bar.
 */
#include "windows/EntryBar.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/CodePage.h"
#include "textlib/UrlRoutines.h"
#include "windows/AlignedLineEdit.h"
#include "windows/ScriptManagerWindow.h"
#include "windows/WindowLook.h"
#include "windows/logic/EntryBarLogic.h"

namespace kovra {
namespace {

// Gives the frame a sunken 2-pixel panel border over a filled background, and returns the same
// frame so that a fresh widget can be wrapped inline.
QFrame* BevelPanel(QFrame* frame) {
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame->setLineWidth(2);
  frame->setAutoFillBackground(true);
  return frame;
}

// The entry logic and the code page routines take UTF-16 text, so every widget text passes through
// here first.
std::u16string Wide(const QString& s) {
  return s.toStdU16String();
}

}  // namespace

TEditForm::TEditForm(TFrmScriptEditor* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), FOwnerEditor(owner) {
  setObjectName(QStringLiteral("EditForm"));
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(FormFont());
  setFixedSize(866, 58);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, BarGrey());
  setPalette(grey);
  setAutoFillBackground(true);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  // Panel3 is the grip; eventFilter receives its mouse events and moves the bar.
  Panel3 = new QLabel(QStringLiteral("||"), this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  BevelPanel(Panel3);
  Panel3->setAlignment(Qt::AlignCenter);
  Panel3->setFixedWidth(19);
  Panel3->setCursor(Qt::SizeAllCursor);
  Panel3->installEventFilter(this);
  row->addWidget(Panel3);

  auto* centre = BevelPanel(new QFrame(this));
  centre->setObjectName(QStringLiteral("Panel2"));
  QPalette face = centre->palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  centre->setPalette(face);
  auto* centre_layout = new QVBoxLayout(centre);
  centre_layout->setContentsMargins(2, 2, 2, 2);
  centre_layout->setSpacing(0);
  auto* inputs = new QHBoxLayout;
  inputs->setSpacing(1);
  Box = new QComboBox(centre);
  Box->setObjectName(QStringLiteral("Box"));
  Box->setEditable(false);
  Box->setFixedSize(99, 26);
  // Kinds are chosen, never typed: no input method on the box.
  Box->setAttribute(Qt::WA_InputMethodEnabled, false);
  // The filter lets eventFilter intercept double clicks on the value before the edit selects a
  // word.
  Value = new TMyEdit(centre);
  Value->setObjectName(QStringLiteral("Value"));
  Value->setFixedSize(361, 26);
  Value->installEventFilter(this);
  btnGetDomain = new QPushButton(QText(u"截取域名"), centre);
  btnGetDomain->setObjectName(QStringLiteral("btnGetDomain"));
  btnGetDomain->setFixedSize(83, 26);
  btnFullName = new QPushButton(QText(u"完整域名"), centre);
  btnFullName->setObjectName(QStringLiteral("btnFullName"));
  btnFullName->setFixedSize(83, 26);
  inputs->addWidget(Box);
  inputs->addWidget(Value);
  inputs->addWidget(btnGetDomain);
  inputs->addWidget(btnFullName);
  inputs->addStretch(1);
  centre_layout->addLayout(inputs);
  centre_layout->addStretch(1);
  Tips = new TMyEdit(centre);
  Tips->setObjectName(QStringLiteral("Tips"));
  Tips->setAlign(TMyEdit::alBottom);
  Tips->setReadOnly(true);
  Tips->setFocusPolicy(Qt::NoFocus);
  Tips->setFrame(false);
  QPalette tips = Tips->palette();
  tips.setColor(QPalette::Base, tips.color(QPalette::Button));
  tips.setColor(QPalette::Text, Qt::blue);
  Tips->setPalette(tips);
  centre_layout->addWidget(Tips);
  row->addWidget(centre, 1);

  auto* buttons = BevelPanel(new QFrame(this));
  buttons->setObjectName(QStringLiteral("Panel1"));
  buttons->setFixedWidth(212);
  auto* buttons_layout = new QHBoxLayout(buttons);
  buttons_layout->setContentsMargins(2, 2, 2, 2);
  buttons_layout->setSpacing(1);
  // Creates one result button, stores it in the member passed by reference and sets its Tag. The
  // Tag is the number ResultClick casts to TBarButton, so Cancel 2, Delete 4, Add 3 and Ok 1 must
  // match that enum. The slot captures the created pointer itself.
  auto add_button = [&](QPushButton*& button, const char* name, std::u16string_view caption,
                        int tag) {
    button = new QPushButton(QText(caption), buttons);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(51, 50);
    SetTag(button, tag);
    buttons_layout->addWidget(button);
    QPushButton* self = button;
    connect(button, &QPushButton::clicked, this, [this, self] { ResultClick(self); });
  };
  add_button(btnCancel, "btnCancel", u"取消", 2);
  add_button(btnDel, "btnDel", u"删除", 4);
  add_button(btnAdd, "btnAdd", u"新增", 3);
  add_button(btnOk, "btnOk", u"确定", 1);
  row->addWidget(buttons);

  // activated fires only on a choice by the user, so setting Box from code neither changes the tip
  // nor resets the value.
  connect(Box, &QComboBox::activated, this, [this] { BoxChange(); });
  // Enter in the value acts as the Ok button.
  connect(Value, &QLineEdit::returnPressed, this, [this] { ResultClick(btnOk); });
  connect(btnGetDomain, &QPushButton::clicked, this, [this] { btnGetDomainClick(); });
  connect(btnFullName, &QPushButton::clicked, this, [this] { btnFullNameClick(); });
}

void TEditForm::BoxChange() {
  // The kind is looked up by its visible text; kEntryTips and kEntryKinds are indexed alike, so
  // the box texts must match the kind table.
  const int32_t index = EntryKindIndex(Wide(Box->currentText()));
  if (index < 0) return;
  Tips->setText(QText(kEntryTips[static_cast<size_t>(index)]));
  // Position 0 shows the start of a tip that is longer than the line.
  Tips->setCursorPosition(0);
  if (kEntryKinds[static_cast<size_t>(index)] == u"[ExUrl]")
    Value->setText(QStringLiteral("All Allow"));
}

bool TEditForm::ValueDblClick() {
  // The return value goes back through eventFilter, so a false lets the double click reach the
  // edit.
  auto next = NextExUrlValue(Wide(Value->text()));
  if (!next) return false;
  Value->setText(QText(*next));
  Value->selectAll();
  return true;
}

void TEditForm::btnGetDomainClick() {
  // The value is narrowed to the engine code page, because MainDomain scans 8-bit bytes; its
  // lower-case result is widened again.
  Value->setText(QText(ToWide(MainDomain(ToNarrow(Wide(Value->text()))))));
}

void TEditForm::btnFullNameClick() {
  Value->setText(QText(ToWide(HostOf(ToNarrow(Wide(Value->text()))))));
}

// Tag 1 selects the URL-match list and Tag 2 the navigation list. Any other Tag, or a bar without
// owner, gives null.
QListWidget* TEditForm::TargetList() const {
  if (FOwnerEditor == nullptr) return nullptr;
  const int target = Tag(this);
  if (target == 1) return FOwnerEditor->LUrlMatch;
  if (target == 2) return FOwnerEditor->Ln2;
  return nullptr;
}

void TEditForm::ResultClick(QPushButton* button) {
  if (FOwnerEditor == nullptr) return;
  if (QListWidget* list = TargetList()) {
    const std::u16string kind = Wide(Box->currentText());
    // The entry is laid out with the column width of its kind before the button is applied.
    const std::u16string entry = FormatEntry(EntryWidth(kind), kind, Wide(Value->text()));
    TEntryList model = TFrmScriptEditor::ListModel(list);
    ApplyBarButton(model, static_cast<TBarButton>(Tag(button)), entry);
    TFrmScriptEditor::SetListModel(list, model);
  }
  // The bar hides even when no list was changed.
  hide();
  // The keyboard goes back to the list the bar edited.
  if (QListWidget* list = TargetList()) {
    // The list lives in the owner window, so that window is activated first; otherwise setFocus
    // would not move the keyboard out of the bar.
    FOwnerEditor->activateWindow();
    list->setFocus(Qt::OtherFocusReason);
  }
}

void TEditForm::keyPressEvent(QKeyEvent* e) {
  // Only a bare Esc cancels; Esc with a modifier and every other key go to the default handling.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    ResultClick(btnCancel);
    return;
  }
  QWidget::keyPressEvent(e);
}

bool TEditForm::event(QEvent* e) {
  // Each time the bar becomes active, typing goes straight into the value.
  if (e->type() == QEvent::WindowActivate) Value->setFocus();
  return QWidget::event(e);
}

bool TEditForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Value && e->type() == QEvent::MouseButtonDblClick) {
    // A new value is selected whole; any other value gets the edit's own
    // double click (a word selected).
    return ValueDblClick();
  }
  if (watched != Panel3) return QWidget::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(e);
      if (mouse->button() != Qt::LeftButton) break;
      // The window system moves the bar when it can; otherwise the bar
      // follows the pointer until the button is released.
      if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return true;
      dragging_ = true;
      // This keeps the pointer's offset from the frame's corner. Pressing at (500,300) with the
      // frame at (420,280) stores (80,20), so a later pointer at (600,310) moves the bar to
      // (520,290).
      drag_offset_ = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
      return true;
    }
    case QEvent::MouseMove:
      if (dragging_) {
        move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - drag_offset_);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (dragging_) {
        // Release ends the hand drag; a release with no drag falls through to the default filter.
        dragging_ = false;
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace kovra
