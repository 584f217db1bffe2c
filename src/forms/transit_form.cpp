#include "forms/transit_form.h"

#include <QAction>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <algorithm>
#include <optional>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "base/format.h"
#include "base/lists.h"
#include "base/numbers.h"
#include "forms/controls.h"
#include "forms/edit_routines.h"
#include "forms/legacy_qt_lists.h"
#include "forms/panels.h"
#include "forms/qt/qt_text.h"
#include "forms/transit_rules.h"
#include "frame/host.h"
#include "frame/registry.h"
#include "frame/wrappers.h"
#include "tariff/directory.h"
#include "transit/transit_blank.h"

namespace transit {

namespace {

const QColor kGreyText(0x80, 0x80, 0x80);

// The form's sizes where they differ from the base form's, at 96 dpi.
TfmCustomMTF::Layout TransitLayout() {
  return {QSize(444, 415), 42, 98, 180, QSize(426, 331)};
}

// The list boxes of the services and service notes: key-down, entering and leaving go to the
// form.
class TListBox : public QListWidget {
 public:
  using QListWidget::QListWidget;

  std::function<bool(QKeyEvent* event)> OnKeyDown;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (OnKeyDown && OnKeyDown(event)) {
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }
  // Entering selects the first item, leaving removes the selection. A popup or another window
  // taking the focus for a while does neither.
  void focusInEvent(QFocusEvent* event) override {
    QListWidget::focusInEvent(event);
    if (IsWindowChange(event->reason())) return;
    if (count() > 0) setCurrentRow(0);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QListWidget::focusOutEvent(event);
    if (IsWindowChange(event->reason())) return;
    clearSelection();
    setCurrentItem(nullptr);
  }

 private:
  static bool IsWindowChange(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
  }
};

std::string TextOf(const QLineEdit* edit) {
  return ToCp1251(edit->text());
}

std::string TrimmedOf(const QLineEdit* edit) {
  return std::string(Trim(TextOf(edit)));
}

// The order time the two masked edits give.
TDateTime OrderTimeOf(const TMaskEdit* date, const TMaskEdit* time) {
  return transit::OrderTimeOf(ToCp1251(date->EditText()), ToCp1251(time->EditText()), Today(),
                              TimeOf(Now()));
}

std::string ListText(const QListWidget* list) {
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(list->count()));
  for (int i = 0; i < list->count(); ++i) items.push_back(ToCp1251(list->item(i)->text()));
  return JoinCommaList(items);
}

void AddListItem(QListWidget* list, const QString& text) {
  auto* item = new QListWidgetItem(text, list);
  item->setSizeHint(QSize(0, 16));
}

// The look of the form's fields: no border (a line is drawn under them), white, bold 16 px.
template <typename Edit>
Edit* MakeField(QWidget* parent, const char* name, const QRect& bounds) {
  auto* edit = new Edit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setGeometry(bounds);
  edit->SetBorderless(true);
  edit->setFont(SansFont(16, true));
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, Qt::white);
  edit->setPalette(pal);
  return edit;
}

TEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width, int height) {
  TEdit* edit = MakeField<TEdit>(parent, name, QRect(left, top, width, height));
  edit->SetUpperCase(true);
  return edit;
}

TMaskEdit* MakeMaskEdit(QWidget* parent, const char* name, int left, int top, int width,
                        std::string_view mask) {
  auto* edit = MakeField<TMaskEdit>(parent, name, QRect(left, top, width, 20));
  edit->SetEditMask(mask);
  return edit;
}

}  // namespace

// ---- creation

TfmTransitMTF::TfmTransitMTF(const tBlankClass& blank_class)
    : TfmCustomMTF(blank_class, TransitLayout()) {
  setObjectName(QStringLiteral("fmTransitMTF"));
  CreateFields();
  n3_ = BlankMenu()->addSeparator();
  n3_->setObjectName(QStringLiteral("N3"));
  mi_print_ = BlankMenu()->addAction(FromCp1251("Печать"_cp));
  mi_print_->setObjectName(QStringLiteral("miPrint"));
  connect(mi_print_, &QAction::triggered, this, &TfmTransitMTF::DoPrint);
  RegisterExitHandlers();
  FinishCreate();

  // A little left of the screen's centre: the host's lists take the right.
  const QRect screen = ScreenRect();
  move(screen.x() + 2 * screen.width() / 5 - width() / 2,
       screen.y() + (screen.height() - height()) / 2);
}

QListWidget* TfmTransitMTF::MakeListBox(QWidget* parent, const char* name) {
  auto* list = new TListBox(parent);
  list->setObjectName(QLatin1String(name));
  list->setFrameShape(QFrame::NoFrame);
  list->setUniformItemSizes(true);
  list->setFocusPolicy(Qt::StrongFocus);
  list->OnKeyDown = [this, list](QKeyEvent* event) {
    if (EditedBlank() == nullptr) return false;
    ListBoxKeyDown(list, event);
    return event->isAccepted();
  };
  return list;
}

void TfmTransitMTF::CreateFields() {
  const QColor page_color = MainPanel()->Color();

  // The header: the order category in the free space.
  TPanel* free_space = HeaderFreeSpace();
  free_space->SetBevelInner(TBevel::kRaised);
  free_space->SetBevelOuter(TBevel::kLowered);
  ed_categ_type_ = MakeEdit(free_space, "edCategType", 54, 8, 122, 18);
  ed_categ_type_->setFont(SansFont(13, true));
  ed_categ_type_->setReadOnly(true);
  ed_categ_type_->setFocusPolicy(Qt::ClickFocus);
  ed_categ_type_->OnKeyDown = [this](int& key, Qt::KeyboardModifiers) { CategTypeKeyDown(key); };
  TLabel* categ_label =
      MakeLabel(free_space, "lblCategType", QRect(6, 8, 46, 18), Qt::AlignLeft | Qt::AlignVCenter);
  categ_label->SetCaption(FromCp1251("&Катег."_cp));
  categ_label->SetFocusControl(ed_categ_type_);
  SetTextColor(categ_label, Qt::black);
  AddEditUnderline(ed_categ_type_);

  CreateMainPage();
  CreateAddPage();
  for (TPanel* panel : MainFieldsPage()->findChildren<TPanel*>()) panel->SetColor(page_color);
  for (TPanel* panel : AddFieldsPage()->findChildren<TPanel*>()) panel->SetColor(page_color);
}

void TfmTransitMTF::CreateMainPage() {
  QWidget* page = MainFieldsPage();
  const int width = PageControl()->width();
  const int height = PageControl()->height();
  constexpr int kCallingHeight = 70;
  constexpr int kServicesHeight = 89;
  constexpr int kPaymentHeight = 45;
  constexpr int kRuleHeight = 13;  // the line of hyphens at the top of a panel
  const QString hyphens(160, QLatin1Char('-'));

  const auto caption = [](QWidget* panel, const char* name, const QString& text) {
    TLabel* label = MakeLabel(panel, name, QRect(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop);
    label->SetCaption(text);
    label->setFont(SansFont(13, true));
    SetTextColor(label, kGreyText);
    label->adjustSize();
    return label;
  };
  const auto label = [](QWidget* panel, const char* name, const QString& text, int left, int top,
                        QWidget* focus) {
    TLabel* l = MakeLabel(panel, name, QRect(left, top, 0, 0), Qt::AlignLeft | Qt::AlignTop);
    l->SetCaption(text);
    l->adjustSize();
    l->SetFocusControl(focus);
    SetTextColor(l, Qt::black);
    return l;
  };

  // Created in the order of the accelerator search: calling, payment, services, called.
  TPanel* calling = MakePanel(page, "pnlCallingParty", QRect(0, 0, width, kCallingHeight));
  TPanel* payment =
      MakePanel(page, "pnlPayment", QRect(0, height - kPaymentHeight, width, kPaymentHeight));
  TPanel* services =
      MakePanel(page, "pnlServices",
                QRect(0, height - kPaymentHeight - kServicesHeight, width, kServicesHeight));
  TPanel* called = MakePanel(
      page, "pnlCalledParty",
      QRect(0, kCallingHeight, width, height - kCallingHeight - kServicesHeight - kPaymentHeight));
  SetTabOrder(calling, 0);
  SetTabOrder(called, 1);
  SetTabOrder(services, 2);
  SetTabOrder(payment, 3);

  // The calling point.
  caption(calling, "lblCallingCaption",
          FromCp1251("--Вызывающий пункт"_cp) + QString(69, QLatin1Char('-')));
  ed_source_place_ = MakeEdit(calling, "edSourcePlace", 84, 18, 214, 20);
  ed_source_code_ = MakeEdit(calling, "edSourceCode", 316, 18, 101, 20);
  ed_source_oper_ = MakeEdit(calling, "edSourceOper", 84, 42, 101, 20);
  ed_source_norder_ = MakeEdit(calling, "edSourceNOrder", 253, 42, 101, 20);
  label(calling, "lblSourcePlace", FromCp1251("&1.Нас.пункт"_cp), 4, 20, nullptr);
  label(calling, "lblSourceOper", FromCp1251("О&ператор"_cp), 4, 44, ed_source_oper_);
  label(calling, "lblSourceNOrder", FromCp1251("&Заказ №"_cp), 192, 44, ed_source_norder_);

  // The talk held.
  caption(payment, "lblPaymentRule", hyphens);
  lbl_talk_info_ = MakeLabel(payment, "lblTalkInfo", QRect(4, kRuleHeight + 4, 200, 18),
                             Qt::AlignLeft | Qt::AlignVCenter);
  lbl_talk_date_ = MakeLabel(payment, "lblTalkDate", QRect(208, kRuleHeight + 4, 180, 18),
                             Qt::AlignLeft | Qt::AlignVCenter);
  for (TLabel* l : {lbl_talk_info_, lbl_talk_date_}) {
    l->setFont(SansFont(13, true));
    SetTextColor(l, Qt::black);
  }
  payment->setEnabled(false);

  // Date, time, duration; service notes; services.
  caption(services, "lblServicesRule", hyphens);
  const int inner_height = kServicesHeight - kRuleHeight;
  TPanel* column = MakePanel(services, "pnlOrderTime", QRect(0, kRuleHeight, 153, inner_height));
  me_order_date_ = MakeMaskEdit(column, "meOrderDate", 55, 5, 93, "!99/99/9999;1; "_cp);
  me_order_time_ = MakeMaskEdit(column, "meOrderTime", 63, 29, 83, "!90:00;1; "_cp);
  me_zak_dur_ = MakeMaskEdit(column, "meZakDur", 53, 53, 93, "!999м.99с.;1; "_cp);
  label(column, "lblOrderDate", FromCp1251("&7.Дата"_cp), 2, 8, me_order_date_);
  label(column, "lblOrderTime", FromCp1251("&8.Время"_cp), 2, 32, me_order_time_);
  label(column, "lblZakDur", FromCp1251("&9.Длит."_cp), 2, 56, me_zak_dur_);
  me_zak_dur_->OnEnter = [this] { me_zak_dur_->selectAll(); };

  const auto group = [&](const char* name, std::string_view title, int left, int group_width) {
    auto* box = new QGroupBox(FromCp1251(title), services);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(left, kRuleHeight, group_width, inner_height);
    return box;
  };
  QGroupBox* notes_box = group("gbSLNotes", "&Отметки"_cp, 153, 110);
  QGroupBox* services_box = group("gbServices", "&Услуги"_cp, 263, width - 263);
  lbx_sl_notes_ = MakeListBox(notes_box, "lbxSLNotes");
  lbx_services_ = MakeListBox(services_box, "lbxServices");
  for (QGroupBox* box : {notes_box, services_box}) {
    box->findChild<QListWidget*>()->setGeometry(3, 17, box->width() - 6, box->height() - 20);
  }

  // The called party.
  caption(called, "lblCalledCaption",
          FromCp1251("--Вызываемая сторона"_cp) + QString(69, QLatin1Char('-')));
  ed_dest_place_ = MakeEdit(called, "edDestPlace", 84, 17, 215, 20);
  ed_dest_code_ = MakeEdit(called, "edDestCode", 316, 17, 101, 20);
  ed_dest_phones_ = MakeEdit(called, "edDestPhones", 84, 41, 321, 20);
  ed_dest_name_ = MakeEdit(called, "edDestName", 84, 65, ed_dest_phones_->width(), 20);
  ed_dest_oper_ = MakeEdit(called, "EDDESTOPER", 83, 89, 101, 20);
  ed_dest_norder_ = MakeEdit(called, "EDDESTNORDER", 252, 89, 101, 20);
  label(called, "lblDestPlace", FromCp1251("&4.Нас.пункт"_cp), 4, 19, nullptr);
  label(called, "lblDestPhones", FromCp1251("Телефон"_cp), 4, 43, ed_dest_phones_);
  label(called, "lblDestName", FromCp1251("Фамилия"_cp), 4, 67, ed_dest_name_);
  label(called, "lblDestOper", FromCp1251("О&ператор"_cp), 4, 91, ed_dest_oper_);
  label(called, "lblDestNOrder", FromCp1251("&Заказ №"_cp), 191, 91, ed_dest_norder_);
  ed_dest_phones_->OnEnter = [this] { PhonesEnter(ed_dest_phones_); };
  ed_dest_phones_->OnKeyDown = [this](int& key, Qt::KeyboardModifiers) {
    PhonesKeyDown(ed_dest_phones_, key);
  };
  ed_dest_phones_->OnKeyPress = [this](char& ch) { PhonesKeyPress(ed_dest_phones_, ch); };

  const auto fields = TransitTextFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    text_edits_[i] = findChild<TEdit*>(QLatin1String(fields[i].Control));
    AddEditUnderline(text_edits_[i]);
  }
  for (QLineEdit* edit : {me_order_date_, me_order_time_, me_zak_dur_}) AddEditUnderline(edit);
}

void TfmTransitMTF::CreateAddPage() {
  QWidget* page = AddFieldsPage();
  const int width = PageControl()->width();
  const int height = PageControl()->height();
  MakePanel(page, "pnlAddFields", QRect(0, 0, width, 52));
  TPanel* text = MakePanel(page, "pnlText", QRect(0, 52, width, height - 52));
  auto* box = new QGroupBox(FromCp1251("&Заметки"_cp), text);
  box->setObjectName(QStringLiteral("gbNotes"));
  box->setGeometry(0, 0, text->width(), text->height());
  mm_notes_ = new TMemo(box);
  mm_notes_->setObjectName(QStringLiteral("mmNotes"));
  mm_notes_->setGeometry(3, 17, box->width() - 6, box->height() - 20);
  mm_notes_->setFrameShape(QFrame::NoFrame);
  mm_notes_->setFont(SansFont(16));
}

void TfmTransitMTF::RegisterExitHandlers() {
  RegisterExitProc(ed_categ_type_, [this](QWidget*, bool, QWidget*&) { CategTypeExit(); });
  const auto fields = TransitTextFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    TEdit* edit = text_edits_[i];
    const tTransitTextField& field = fields[i];
    switch (field.Lookup) {
      case tFieldLookup::kNone:
        RegisterExitProc(edit, [this, edit, &field](QWidget*, bool, QWidget*&) {
          PlainFieldExit(edit, field.Set);
        });
        break;
      case tFieldLookup::kSourceCode:
        RegisterExitProc(edit, [this](QWidget*, bool silent, QWidget*& focus_to) {
          SourceCodeExit(silent, focus_to);
        });
        break;
      case tFieldLookup::kSourcePlace:
        RegisterExitProc(edit, [this](QWidget*, bool silent, QWidget*& focus_to) {
          SourcePlaceExit(silent, focus_to);
        });
        break;
      case tFieldLookup::kDestCode:
        RegisterExitProc(edit, [this](QWidget*, bool, QWidget*&) { DestCodeExit(); });
        break;
      case tFieldLookup::kDestPlace:
        RegisterExitProc(edit, [this](QWidget*, bool silent, QWidget*& focus_to) {
          DestPlaceExit(silent, focus_to);
        });
        break;
      case tFieldLookup::kDestPhones:
        RegisterExitProc(edit, [this](QWidget*, bool, QWidget*&) { DestPhonesExit(); });
        break;
    }
  }
  for (TMaskEdit* edit : {me_order_date_, me_order_time_}) {
    RegisterExitProc(edit, [this](QWidget* sender, bool, QWidget*&) { OrderDateExit(sender); });
  }
  RegisterExitProc(me_zak_dur_, [this](QWidget*, bool, QWidget*&) { ZakDurExit(); });
}

tTransitMTF* TfmTransitMTF::TransitBlank() const {
  return EmptyPreview() ? nullptr : dynamic_cast<tTransitMTF*>(Blank());
}

tTransitMTF* TfmTransitMTF::EditedBlank() const {
  return dynamic_cast<tTransitMTF*>(WritableBlank());
}

// ---- filling, clearing, committing

void TfmTransitMTF::LoadFromBlank() {
  TfmCustomMTF::LoadFromBlank();
  tTransitMTF* blank = TransitBlank();
  if (blank == nullptr) return;
  const std::uint64_t serial = BindingSerial();
  const std::int32_t number = blank->GetOrderNumber();
  if (!StillBound(blank, serial)) return;
  OrderNumberLabel()->setText(QString::number(number));

  ed_categ_type_->setText(FromCp1251(CategoryText(blank->GetCategType())));
  const auto fields = TransitTextFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    text_edits_[i]->setText(FromCp1251(ShownFieldText(*blank, fields[i])));
  }

  const TDateTime order_time = blank->GetOrderTime();
  me_order_date_->SetEditText(FromCp1251(FormatDateTime("DD.MM.YYYY"_cp, order_time)));
  me_order_time_->SetEditText(FromCp1251(FormatDateTime("HH:NN"_cp, order_time)));
  me_zak_dur_->SetEditText(FromCp1251(DurationText(blank->GetOrderedDuration())));

  const auto load_list = [](QListWidget* list, std::string_view items) {
    const int selected = list->currentRow();
    list->clear();
    for (const std::string& item : ParseCommaList(items)) AddListItem(list, FromCp1251(item));
    // Only the list the operator is in shows a selection; one left shows none.
    if (!list->hasFocus()) return;
    const int index = std::min(std::max(selected, 0), list->count() - 1);
    list->setCurrentRow(index);
  };
  load_list(lbx_sl_notes_, blank->GetServNotes());
  load_list(lbx_services_, blank->GetServices());

  std::string notes = blank->GetNotes();
  std::erase(notes, '\r');
  mm_notes_->setPlainText(FromCp1251(notes));
  UpdateTalkInfo();

  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setModified(false);
  mm_notes_->SetModified(false);
}

void TfmTransitMTF::UpdateTalkInfo() {
  tTransitMTF* blank = TransitBlank();
  if (blank == nullptr) return;
  // Runs on every tick of a talk: a label is set (and repainted) only when its text changes.
  const auto show = [](QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
  };
  const std::int32_t seconds = blank->GetTalkSeconds();
  show(lbl_talk_info_, FromCp1251(TalkInfoText(seconds)));
  show(lbl_talk_date_, FromCp1251(TalkDateText(seconds, seconds < 1 ? 0 : blank->GetTalkStart())));
}

void TfmTransitMTF::ClearFields() {
  TfmCustomMTF::ClearFields();
  for (TEdit* edit : findChildren<TEdit*>()) {
    if (qobject_cast<TMaskEdit*>(edit) == nullptr) edit->clear();
  }
  const TDateTime now = Now();
  me_order_date_->SetEditText(FromCp1251(FormatDateTime("DD.MM.YYYY"_cp, now)));
  me_order_time_->SetEditText(FromCp1251(FormatDateTime("HH:NN"_cp, now)));
  me_zak_dur_->SetEditText(FromCp1251(DurationText(-1)));
  lbx_sl_notes_->clear();
  lbx_services_->clear();
  lbl_talk_info_->clear();
  lbl_talk_date_->clear();
  mm_notes_->clear();
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setModified(false);
  mm_notes_->SetModified(false);
  UpdateEnabling();
}

void TfmTransitMTF::CommitEdits() {
  TfmCustomMTF::CommitEdits();
  tTransitMTF* blank = EditedBlank();
  if (blank == nullptr) return;

  const int category = CategoryIndexOf(TextOf(ed_categ_type_));
  if (category >= 0) blank->SetCategType(category);
  // The setters of these fields only cut to the bounds; the phones are stored trimmed.
  const auto fields = TransitTextFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string text = fields[i].Lookup == tFieldLookup::kDestPhones
                                 ? TrimmedOf(text_edits_[i])
                                 : TextOf(text_edits_[i]);
    (blank->*fields[i].Set)(text);
  }

  // The ordered duration never drops below the talk already held.
  const int duration = ParseDuration(ToCp1251(me_zak_dur_->EditText()));
  if (CommitsOrderedDuration(duration, blank->GetTalkSeconds())) {
    blank->StoreOrderedDuration(duration);
  }

  blank->SetOrderTime(OrderTimeOf(me_order_date_, me_order_time_));
  blank->SetServNotes(ListText(lbx_sl_notes_));
  blank->SetServices(ListText(lbx_services_));
  blank->SetNotes(ToCp1251(mm_notes_->toPlainText()));
}

// ---- enabling and show mode

void TfmTransitMTF::UpdateEnabling() {
  TfmCustomMTF::UpdateEnabling();
  tRMTBlank* bound = Blank();
  if (bound == nullptr || EmptyPreview()) return;
  const std::uint64_t serial = BindingSerial();
  const auto still = [&] { return StillBound(bound, serial); };

  // Print follows the host's current operator in every state.
  const bool operator_known = bound->GetCurOper() >= 0;
  if (!still()) return;
  mi_print_->setEnabled(operator_known);
  mi_print_->setVisible(operator_known);
  n3_->setVisible(operator_known && mi_print_->isVisible() &&
                  BlankMenu()->actions().front()->isVisible());

  if (bound == ViewBlank()) return;
  const std::int32_t status = bound->GetStatus();
  if (!still() || status == blank_status::kArchived || status == blank_status::kAnnulled) return;
  auto* blank = dynamic_cast<tTransitMTF*>(bound);
  if (blank == nullptr) return;

  tTransitEditState state;
  state.NoTalk = blank->GetTalkSeconds() == 0;
  state.NoConn = blank->GetConn() == nullptr;
  if (!still()) return;
  if (tRMTCall* called = blank->GetCall('B'); called != nullptr && still()) {
    const std::optional<DialAddressEntry> entry = called->GetAddress();
    state.FreeB = !entry.has_value() || entry->Kind() != PT_DIAL_KIND_PHONE;
  }
  if (!still()) return;
  state.NoCost = blank->GetAccumCost().IsZero();
  state.TariffOpen = blank->TarSession().State() != session_state::kClosed;
  // The rest is asked only as far as the duration still may be enabled, in this order.
  state.CalledNumber = state.TariffOpen && !blank->GetCalledNumber().empty() && still();
  state.CanExecute = state.CalledNumber && blank->CanExecute() && still();
  if (state.CanExecute && !state.NoConn) {
    tRMTConn* conn = blank->GetConn();
    if (!still()) return;
    state.ConnTalking = conn != nullptr && conn->GetConnState() == PT_CONN_STATE_TALKING;
  }
  if (!still()) return;
  const tTransitEnabling enabling = TransitEnabling(state);

  ed_categ_type_->setEnabled(enabling.Category);
  const auto fields = TransitTextFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    TEdit* edit = text_edits_[i];
    if (fields[i].Calling) {
      edit->setEnabled(enabling.Source);
    } else if (fields[i].Lookup == tFieldLookup::kDestCode ||
               fields[i].Lookup == tFieldLookup::kDestPlace) {
      edit->setEnabled(enabling.DestPoint);
    } else {
      edit->setEnabled(true);
    }
  }
  ed_dest_phones_->setReadOnly(enabling.PhonesReadOnly);
  SetTextColor(ed_dest_phones_, enabling.PhonesReadOnly ? kGreyText : QColor(Qt::black));
  me_order_date_->setEnabled(enabling.OrderTime);
  me_order_time_->setEnabled(enabling.OrderTime);
  me_zak_dur_->setEnabled(enabling.Duration);
}

void TfmTransitMTF::ApplyShowMode(std::int32_t mode) {
  if (mode == 2 && CanFocus(ed_dest_phones_)) SetActiveControl(ed_dest_phones_);
}

void TfmTransitMTF::showEvent(QShowEvent* event) {
  TfmCustomMTF::showEvent(event);
  if (ActiveControl() == ed_dest_phones_) PhonesEnter(ed_dest_phones_);
}

bool TfmTransitMTF::DialogKey(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab && ActiveControl() == me_zak_dur_) {
    me_zak_dur_->deselect();
    me_zak_dur_->home(false);
  }
  return TfmCustomMTF::DialogKey(event);
}

// ---- print

void TfmTransitMTF::DoPrint() {
  tRMTBlank* blank = Blank();
  if (blank == nullptr) return;
  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  // A preview's blank has no host handle and nothing to commit.
  if (blank->Handle() != 0) {
    CommitEdits();
    if (!StillBound(blank, serial)) return;
  }
  blank->Print();
}

// ---- exit handlers

void TfmTransitMTF::PlainFieldExit(TEdit* edit, void (tTransitMTF::*setter)(std::string_view)) {
  tTransitMTF* blank = EditedBlank();
  if (edit->isModified() && blank != nullptr) (blank->*setter)(TextOf(edit));
  edit->setModified(false);
}

void TfmTransitMTF::CategTypeExit() {
  tTransitMTF* blank = EditedBlank();
  if (ed_categ_type_->isModified() && blank != nullptr) {
    blank->SetCategType(CategoryIndexOf(TextOf(ed_categ_type_)));
  }
  ed_categ_type_->setModified(false);
}

void TfmTransitMTF::CategTypeKeyDown(int& key) {
  if (key != Qt::Key_Space) return;
  key = 0;
  const int current = CategoryIndexOf(TextOf(ed_categ_type_));
  const int chosen = ShowPickList(ed_categ_type_, 0, 0, -2, -1, CategoryList(), current, nullptr);
  if (chosen < 0 || chosen >= static_cast<int>(CategoryList().size())) return;
  ed_categ_type_->setText(FromCp1251(CategoryList()[static_cast<std::size_t>(chosen)]));
  ed_categ_type_->setModified(true);
}

std::optional<std::string> TfmTransitMTF::ChangedCode(TEdit* code_edit, const TEdit* place_edit,
                                                      std::string_view stored) const {
  const bool modified = code_edit->isModified();
  code_edit->setModified(false);
  return CodeToLookUp(modified, TextOf(code_edit), stored, TextOf(place_edit));
}

std::optional<TfmTransitMTF::CodeAnswer> TfmTransitMTF::LookUpCode(tTransitMTF* blank,
                                                                   std::string_view code,
                                                                   std::int32_t capacity) {
  const std::uint64_t serial = BindingSerial();
  const std::string number = LongDistancePrefix() + std::string(code);
  const std::int32_t database = blank->GetDatabaseIndex();
  if (!StillBound(blank, serial)) return std::nullopt;
  CodeAnswer answer;
  answer.number = number;
  const std::int32_t status =
      QueryPointByCode(database, number, &answer.names, capacity, answer.details);
  if (!StillBound(blank, serial)) return std::nullopt;
  if (status == 0) blank->SetCodeTag(answer.details.code_tag);
  return answer;
}

void TfmTransitMTF::SourceCodeExit(bool silent, QWidget*& focus_to) {
  tTransitMTF* blank = EditedBlank();
  const std::optional<std::string> changed =
      blank != nullptr ? ChangedCode(ed_source_code_, ed_source_place_, blank->GetSourceCode())
                       : std::nullopt;
  if (!changed) return;
  const std::string& code = *changed;
  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  std::optional<CodeAnswer> answer = LookUpCode(blank, code, 2);
  if (!answer) return;
  const std::vector<std::string>& names = answer->names;

  std::optional<std::string> taken;
  if (names.empty()) {
    blank->ShowHostText(CodeNotFoundText(answer->number));
    if (!StillBound(blank, serial)) return;
  } else if (names.size() == 1) {
    taken = names.front();
  } else {
    if (!silent) {
      const int chosen = ShowPickList(ed_source_code_, ed_source_code_->height(), 0,
                                      ed_source_place_->width() + ed_source_code_->width(), -1,
                                      names, -1, nullptr);
      if (!StillBound(blank, serial)) return;
      if (chosen >= 0 && chosen < static_cast<int>(names.size())) taken = names[chosen];
    }
    if (!taken) {
      focus_to = ed_source_code_;
      ed_source_code_->deselect();
      ed_source_code_->end(false);
    }
  }
  if (taken) {
    ed_source_place_->setText(FromCp1251(*taken));
    ed_source_code_->setText(FromCp1251(code));
  } else {
    // The town of another code never stays beside this one.
    ed_source_place_->clear();
  }
  ed_source_code_->setModified(false);
  ed_source_place_->setModified(false);
  blank->SetSourceCode(TextOf(ed_source_code_));
  blank->SetSourcePlace(TextOf(ed_source_place_));
  blank->NotifyChanged();
}

void TfmTransitMTF::SourcePlaceExit(bool silent, QWidget*& focus_to) {
  PlaceSearch({ed_source_place_, ed_source_code_}, silent, focus_to);
}

void TfmTransitMTF::DestPlaceExit(bool silent, QWidget*& focus_to) {
  PlaceSearch({ed_dest_place_, ed_dest_code_}, silent, focus_to);
}

void TfmTransitMTF::PlaceSearch(const PlaceFields& fields, bool silent, QWidget*& focus_to) {
  tTransitMTF* blank = EditedBlank();
  const bool calling = fields.place == ed_source_place_;
  const bool modified = fields.place->isModified();
  if (!modified && !TrimmedOf(fields.code).empty()) return;
  if (blank == nullptr) return;
  fields.place->setModified(false);
  const std::string name = TrimmedOf(fields.place);
  const std::string& stored = calling ? blank->GetSourcePlace() : blank->GetDestPlace();
  if (!PlaceNeedsSearch(modified, name, stored, TextOf(fields.code))) return;

  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  if (!calling) blank->SetCodeListsStale(true);
  const std::int32_t database = blank->GetDatabaseIndex();
  if (!StillBound(blank, serial)) return;
  std::vector<std::string> lines;
  (void)FindPointsByName(database, name, &lines);
  if (!StillBound(blank, serial)) return;

  std::optional<std::size_t> taken;
  if (lines.empty()) {
    fields.code->clear();
    blank->ShowHostText(PlaceNotFoundText());
    if (!StillBound(blank, serial)) return;
  } else if (lines.size() == 1) {
    taken = 0;
  } else {
    if (!silent) {
      const std::vector<std::string> rows = PlaceRows(lines);
      const int chosen =
          ShowPickList(fields.place, fields.place->height(), 0,
                       fields.place->width() + fields.code->width(), -1, rows, -1, nullptr);
      if (!StillBound(blank, serial)) return;
      if (chosen >= 0 && chosen < static_cast<int>(lines.size())) {
        taken = static_cast<std::size_t>(chosen);
      }
    }
    if (!taken) {
      focus_to = fields.place;
      fields.place->deselect();
      fields.place->end(false);
    }
  }
  if (taken) {
    if (const std::optional<tPlaceAndCode> found = PlaceOfLine(lines[*taken])) {
      fields.place->setText(FromCp1251(found->Place));
      fields.code->setText(FromCp1251(found->Code));
    } else {
      fields.place->clear();
      fields.code->clear();
    }
  }
  fields.place->setModified(false);
  fields.code->setModified(false);
  if (calling) {
    blank->SetSourcePlace(TextOf(fields.place));
    blank->SetSourceCode(TextOf(fields.code));
  } else {
    blank->SetDestPlace(TextOf(fields.place));
    blank->SetDestCode(TextOf(fields.code));
  }
  blank->NotifyChanged();
}

void TfmTransitMTF::DestCodeExit() {
  tTransitMTF* blank = EditedBlank();
  const std::optional<std::string> changed =
      blank != nullptr ? ChangedCode(ed_dest_code_, ed_dest_place_, blank->GetDestCode())
                       : std::nullopt;
  if (!changed) return;
  const std::string& code = *changed;
  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  blank->SetCodeListsStale(true);
  std::optional<CodeAnswer> answer = LookUpCode(blank, code, 1);
  if (!answer) return;
  const std::vector<std::string>& names = answer->names;
  if (names.empty()) {
    blank->SetCodeNumberLists({});
    blank->ShowHostText(CodeNotFoundText(answer->number));
    if (!StillBound(blank, serial)) return;
    // The town of another code never stays beside this one.
    ed_dest_place_->clear();
  } else {
    blank->SetCodeNumberLists(answer->details.service_lists);
    blank->SetCodeListsStale(false);
    ed_dest_place_->setText(FromCp1251(names.front()));
    ed_dest_code_->setText(FromCp1251(code));
  }
  ed_dest_code_->setModified(false);
  ed_dest_place_->setModified(false);
  blank->SetDestCode(TextOf(ed_dest_code_));
  blank->SetDestPlace(TextOf(ed_dest_place_));
  blank->NotifyChanged();
}

void TfmTransitMTF::OrderDateExit(QWidget* sender) {
  auto* edit = qobject_cast<TMaskEdit*>(sender);
  tTransitMTF* blank = EditedBlank();
  if (edit == nullptr || !edit->isModified() || blank == nullptr) return;
  edit->setModified(false);
  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  TDateTime order_time = OrderTimeOf(me_order_date_, me_order_time_);
  // An order cannot be for a time before the blank was created.
  const TDateTime created = blank->GetCreateTime();
  if (!StillBound(blank, serial)) return;
  order_time = OrderTimeNotBefore(order_time, created);
  if (order_time == blank->GetOrderTime()) return;
  blank->SetOrderTime(order_time);
  blank->NotifyChanged();
}

void TfmTransitMTF::ZakDurExit() {
  tTransitMTF* blank = EditedBlank();
  if (!me_zak_dur_->isModified() || blank == nullptr) return;
  me_zak_dur_->setModified(false);
  const int duration = ParseDuration(ToCp1251(me_zak_dur_->EditText()));
  if (duration >= 0) blank->SetOrderedDuration(duration);
  // Also for a text that cannot be read: the edit shows the blank's value again.
  blank->NotifyChanged();
}

void TfmTransitMTF::DestPhonesExit() {
  PhonesExit(ed_dest_phones_);
  tTransitMTF* blank = EditedBlank();
  if (!ed_dest_phones_->isModified() || blank == nullptr) return;
  ed_dest_phones_->setModified(false);
  const std::string text = TextOf(ed_dest_phones_);
  if (blank->GetDestPhones() == text) return;
  blank->SetDestPhones(PhonesToStore(text));
  blank->NotifyChanged();
}

bool TfmTransitMTF::FormAllowsAnnul(tRMTBlank& bound) {
  auto* blank = dynamic_cast<tTransitMTF*>(&bound);
  // A talk is the first reason not to annul; the blank itself gives it.
  if (blank == nullptr || blank->GetTalkSeconds() > 0 || !blank->LacksServNotes()) return true;
  blank->SetLastErrorText(std::string(kNoServNotesToAnnul));
  return false;
}

// ---- the list boxes

void TfmTransitMTF::ListBoxKeyDown(QListWidget* list, QKeyEvent* event) {
  event->ignore();
  tTransitMTF* blank = EditedBlank();
  if (blank == nullptr) return;
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool open = (event->key() == Qt::Key_Space && modifiers == Qt::NoModifier) ||
                    (event->key() == Qt::Key_Down && modifiers == Qt::AltModifier);
  const bool remove = event->key() == Qt::Key_Backspace && list->currentRow() >= 0 &&
                      list->currentItem() != nullptr && list->currentItem()->isSelected();
  if (!open && !remove) return;
  event->accept();

  const BusyGuard busy(blank);
  const std::uint64_t serial = BindingSerial();
  const bool notes = list == lbx_sl_notes_;
  if (open) {
    std::vector<std::string> names;
    if (notes) {
      blank->GetServNoteChoices(&names);
    } else {
      blank->GetServiceChoices(&names);
    }
    if (!StillBound(blank, serial)) return;
    std::vector<TCheckItem> items;
    items.reserve(names.size());
    for (std::string& name : names) items.push_back({std::move(name), 0});
    if (!ShowCheckList(list, 0, 0, -2, -3, items, nullptr) || !StillBound(blank, serial)) return;
    blank->CommitFormEdit();
    if (!StillBound(blank, serial)) return;
    for (const TCheckItem& item : items) {
      if (item.value == 1) AddListItem(list, FromCp1251(item.text));
    }
  } else {
    const int row = list->currentRow();
    blank->CommitFormEdit();
    if (!StillBound(blank, serial)) return;
    delete list->takeItem(row);
    list->setCurrentRow(std::min(row, list->count() - 1));
  }
  ListBoxChanged(list);
}

void TfmTransitMTF::ListBoxChanged(QListWidget* list) {
  tTransitMTF* blank = EditedBlank();
  if (blank == nullptr) return;
  if (list == lbx_sl_notes_) {
    blank->SetServNotes(ListText(list));
  } else {
    blank->SetServices(ListText(list));
  }
  blank->NotifyChanged();
}

}  // namespace transit
