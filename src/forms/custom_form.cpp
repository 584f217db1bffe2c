#include "forms/custom_form.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <string>

#include "base/cp1251.h"
#include "base/datetime.h"
#include "base/format.h"
#include "blank/blank.h"
#include "blank/history.h"
#include "forms/controls.h"
#include "forms/history_lines.h"
#include "forms/legacy_qt_lists.h"
#include "forms/message_dialog.h"
#include "forms/native_page.h"
#include "forms/panels.h"
#include "forms/qt/qt_text.h"
#include "forms/qt/qt_toolkit.h"
#include "forms/qt/virtual_keys.h"
#include "frame/activity.h"
#include "frame/host.h"
#include "frame/registry.h"
#include "frame/wrappers.h"
#include "log/log.h"

namespace transit {

namespace {

// The designed sizes, at 96 dpi.
constexpr int kShadowRight = 8;
constexpr int kShadowBottom = 10;
constexpr int kTabSetHeight = 22;

const QColor kLightYellow(0xFF, 0xFF, 0xE0);
const QColor kTabBackground(0xFF, 0xFF, 0xD0);
const QColor kOtherTab(0xEE, 0xEE, 0xEE);
const QColor kIvory(0xFF, 0xFF, 0xF0);
const QColor kNavy(0x00, 0x00, 0x80);

// The operations the status commands run.
void ArchiveOp(tRMTBlank& b) {
  b.Archive(false);
}
void AnnulOp(tRMTBlank& b) {
  b.Annul(false);
}
void PostponeOp(tRMTBlank& b) {
  b.Postpone();
}
void ExecuteOp(tRMTBlank& b) {
  b.Execute();
}
void DuplicateOp(tRMTBlank& b) {
  b.Duplicate();
}

}  // namespace

QString SourceGlyphText(std::uint8_t code) {
  const char32_t code_point = source_glyph::CodePoint(code);
  return code_point == 0 ? QString() : QString::fromUcs4(&code_point, 1);
}

QString SourceGlyphLetter(std::uint8_t code) {
  switch (code) {
    case source_glyph::kConnected:
      return FromCp1251("Р"_cp);  // разговор
    case source_glyph::kSessionCall:
      return FromCp1251("В"_cp);  // вызов
    case source_glyph::kCallBound:
      return FromCp1251("П"_cp);  // привязан
    case source_glyph::kSession:
      return FromCp1251("С"_cp);  // сеанс
    case source_glyph::kAnnulled:
      return FromCp1251("Х"_cp);
    case source_glyph::kArchived:
      return FromCp1251("А"_cp);  // архив
    default:
      return {};
  }
}

QString ShownSourceGlyph(std::uint8_t code, const QFont& font) {
  const QString glyph = SourceGlyphText(code);
  if (glyph.isEmpty()) return glyph;
  if (QFontMetrics(font).inFontUcs4(glyph.toUcs4().front())) return glyph;
  // Said once per glyph: the header is drawn on every state change.
  static std::uint32_t logged = 0;
  const std::uint32_t bit = 1u << (code % 32);
  if ((logged & bit) == 0) {
    logged |= bit;
    LogMessage(Format("Нет шрифта для значка %d заголовка бланка; показана буква"_cp,
                      {static_cast<int>(code)}));
  }
  return SourceGlyphLetter(code);
}

QRegion FormWindowShape(int width, int height, int shadow_right, int shadow_bottom, int caption,
                        int frame_x, int frame_y) {
  // Rectangles as (left, top, right, bottom) with right and bottom exclusive.
  const auto rect = [](int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
  };
  const QRegion body(rect(frame_x, caption + frame_y, width - shadow_right - frame_x + 1,
                          height - shadow_bottom - frame_y + 1));
  const QRegion shadow(rect(frame_x + shadow_right, caption + frame_y + shadow_bottom,
                            width - frame_x, height - frame_y));
  return body.united(shadow);
}

// ---- creation and destruction

TfmCustomMTF::TfmCustomMTF(const tBlankClass& blank_class) : TfmCustomMTF(blank_class, Layout()) {
  FinishCreate();
}

TfmCustomMTF::TfmCustomMTF(const tBlankClass& blank_class, const Layout& layout)
    : TForm(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("fmCustomMTF"));
  // The view blank: the blank class's constructor with no host handle, no id, no session.
  std::unique_ptr<tBlankObject> view = blank_class.Create(0, 0, -1, -1);
  view_blank_.reset(dynamic_cast<tRMTBlank*>(view.get()));
  if (view_blank_ != nullptr) (void)view.release();

  CreateControls(layout);
  CreateMenu();
  const QString type_name = FromCp1251(blank_class.GetTypeName());
  lbl_paym_type_->setText(type_name);
  setWindowTitle(type_name);
}

void TfmCustomMTF::FinishCreate() {
  ClearControls();
  pc_pages_->setCurrentIndex(0);

  const int screen_width = ScreenRect().width();
  if (screen_width < 1024) ScaleControls(this, screen_width, 1024);
  shape_ = FormWindowShape(width(), height(), pnl_r_shadow_->width(), pnl_b_shadow_->height());
  // The offscreen platform has no window shapes.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) setMask(shape_);

  tbs_pages_->SetTabIndex(0);
  AdjustFormFonts(this, true);

  const QRect screen = ScreenRect();
  move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 2);
  SetKeyPreview(true);
  SetPopupMenu(blank_menu_);
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &TfmCustomMTF::OnFocusWindowChanged);
  winId();  // the native window exists from the start: its id is the host's window handle
}

TfmCustomMTF::~TfmCustomMTF() {
  destroying_ = true;
  disconnect(qApp, &QGuiApplication::focusWindowChanged, this, &TfmCustomMTF::OnFocusWindowChanged);
  // The blanks must not reach a form that is going; nothing is committed or announced now.
  if (blank_ != nullptr && blank_->Form() == this) blank_->SetForm(nullptr);
  blank_ = nullptr;
  if (view_blank_ != nullptr && view_blank_->Form() == this) view_blank_->SetForm(nullptr);
  hide();
}

void TfmCustomMTF::CreateControls(const Layout& layout) {
  setFont(SansFont(11));
  const int client_width = layout.client.width();
  const int client_height = layout.client.height();
  setFixedSize(client_width, client_height);

  pnl_b_shadow_ = MakePanel(this, "pnlBShadow",
                            QRect(0, client_height - kShadowBottom, client_width, kShadowBottom));
  pnl_b_shadow_->SetColor(Qt::black);
  pnl_r_shadow_ =
      MakePanel(this, "pnlRShadow",
                QRect(client_width - kShadowRight, 0, kShadowRight, client_height - kShadowBottom));
  pnl_r_shadow_->SetColor(Qt::black);

  main_panel_ = MakePanel(this, "MainPanel",
                          QRect(0, 0, client_width - kShadowRight, client_height - kShadowBottom));
  main_panel_->SetColor(kLightYellow);
  main_panel_->SetSingleBorder(true);
  main_panel_->SetBorderWidth(2);
  main_panel_->SetBevelInner(TBevel::kLowered);
  main_panel_->setFont(SansFont(13));
  const QRect inner = main_panel_->AlignRect();

  pnl_header_ = MakePanel(main_panel_, "pnlHeader",
                          QRect(inner.left(), inner.top(), inner.width(), layout.header_height));
  pnl_header_->SetColor(kLightYellow);
  pnl_header_->SetBorderWidth(1);
  const QRect head = pnl_header_->AlignRect();
  lbl_source_ =
      MakeLabel(pnl_header_, "lblSource", QRect(head.left(), head.top(), 28, head.height()),
                Qt::AlignLeft | Qt::AlignTop);
  QFont symbols;
  symbols.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Symbola")});
  symbols.setPixelSize(35);
  lbl_source_->setFont(symbols);
  SetTextColor(lbl_source_, Qt::black);

  panel2_ =
      MakePanel(pnl_header_, "Panel2", QRect(head.left() + 28, head.top(), 118, head.height()));
  panel2_->SetColor(kLightYellow);
  lbl_date_ = MakeLabel(panel2_, "lblDate", QRect(0, 0, 118, 16), Qt::AlignLeft | Qt::AlignVCenter);
  lbl_paym_type_ = MakeLabel(panel2_, "lblPaymType", QRect(0, 16, 118, head.height() - 16),
                             Qt::AlignLeft | Qt::AlignVCenter);
  lbl_paym_type_->setFont(SansFont(13, true));

  const int free_width = layout.free_space_width;
  pnl_hdr_free_space_ =
      MakePanel(pnl_header_, "pnlHdrFreeSpace",
                QRect(head.right() + 1 - free_width, head.top(), free_width, head.height()));
  pnl_hdr_free_space_->SetBorderWidth(1);
  pnl_hdr_free_space_->SetColor(kLightYellow);

  const int middle_left = head.left() + 28 + 118;
  const int middle_width = layout.order_panel_width > 0 ? layout.order_panel_width
                                                        : head.width() - 28 - 118 - free_width;
  panel6_ =
      MakePanel(pnl_header_, "Panel6", QRect(middle_left, head.top(), middle_width, head.height()));
  panel6_->SetColor(kLightYellow);
  panel7_ = MakePanel(panel6_, "Panel7", QRect(0, 0, middle_width, head.height()));
  panel7_->SetColor(kLightYellow);
  label17_ = MakeLabel(panel7_, "Label17", QRect(0, 0, 20, head.height()),
                       Qt::AlignLeft | Qt::AlignVCenter);
  label17_->SetCaption(FromCp1251("№"_cp));
  label17_->setFont(SansFont(16, true));
  label17_->adjustSize();
  label17_->setGeometry(0, 0, label17_->width(), head.height());
  lbl_n_order_ =
      MakeLabel(panel7_, "lblNOrder",
                QRect(label17_->width(), 0, middle_width - label17_->width(), head.height()),
                Qt::AlignLeft | Qt::AlignVCenter);
  lbl_n_order_->setFont(SansFont(16, true));
  // A closed blank disables the header; its labels still read as they are, not greyed.
  for (QWidget* label : {lbl_date_, lbl_paym_type_, label17_, lbl_n_order_}) {
    SetTextColor(label, Qt::black);
  }

  tbs_pages_ = new TTabSet(main_panel_);
  tbs_pages_->setObjectName(QStringLiteral("tbsPages"));
  tbs_pages_->setGeometry(inner.left(), inner.bottom() + 1 - kTabSetHeight, inner.width(),
                          kTabSetHeight);
  tbs_pages_->SetTabs(
      {FromCp1251(" Осн.поля"_cp), FromCp1251(" Доп.поля"_cp), FromCp1251(" История "_cp)});
  tbs_pages_->SetColors(kTabBackground, kLightYellow, kOtherTab);
  tbs_pages_->SetStartMargin(1);

  pc_pages_ = new QStackedWidget(main_panel_);
  pc_pages_->setObjectName(QStringLiteral("pcPages"));
  pc_pages_->setFocusPolicy(Qt::NoFocus);
  const QSize pages =
      layout.pages.isEmpty()
          ? QSize(inner.width(), inner.height() - layout.header_height - kTabSetHeight)
          : layout.pages;
  pc_pages_->setGeometry(inner.left(), inner.top() + layout.header_height, pages.width(),
                         pages.height());
  const auto add_page = [this](const char* name) {
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    pc_pages_->addWidget(page);
    return page;
  };
  ts_main_fields_ = add_page("tsMainFields");
  ts_add_fields_ = add_page("tsAddFields");
  ts_history_ = add_page("tsHistory");
  tbs_pages_->OnChange = [this](int index) {
    if (index < 0 || index >= pc_pages_->count()) return;
    pc_pages_->setCurrentIndex(index);
    FocusShownPage();
  };

  // A plain-text view lays out only the lines it shows, however long the history.
  ed_history_ = new QPlainTextEdit(ts_history_);
  ed_history_->setObjectName(QStringLiteral("edHistory"));
  ed_history_->setGeometry(0, 0, pc_pages_->width(), pc_pages_->height());
  ed_history_->setReadOnly(true);
  ed_history_->setFrameShape(QFrame::NoFrame);
  ed_history_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ed_history_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ed_history_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // With the bars always on, a range change needs no queued show-or-hide check: a host that runs
  // no loop would collect one per listing.
  for (QScrollBar* bar : {ed_history_->verticalScrollBar(), ed_history_->horizontalScrollBar()}) {
    QObject::disconnect(bar, &QAbstractSlider::rangeChanged, ed_history_, nullptr);
  }
  QPalette pal = ed_history_->palette();
  pal.setColor(QPalette::Base, kIvory);
  ed_history_->setPalette(pal);
}

void TfmCustomMTF::CreateMenu() {
  blank_menu_ = new QMenu(this);
  blank_menu_->setObjectName(QStringLiteral("BlankMenu"));
  struct Item {
    const char* name;
    std::string_view caption;
    QKeySequence shortcut;
    void (TfmCustomMTF::*command)();
  };
  const Item items[] = {
      {"miDuplicate", "Дубль бланка"_cp, QKeySequence(Qt::Key_Insert), &TfmCustomMTF::DoDuplicate},
      {"miArchivate", "В архив"_cp, QKeySequence(Qt::Key_End), &TfmCustomMTF::DoArchive},
      {"miAnnulate", "Аннулировать"_cp, QKeySequence(Qt::Key_Delete), &TfmCustomMTF::DoAnnul},
      {"miPostpone", "Отложить"_cp, QKeySequence(Qt::Key_Home), &TfmCustomMTF::DoPostpone},
      {"miCancel", "В очередь открытых"_cp, QKeySequence(Qt::Key_Escape),
       &TfmCustomMTF::DoReturnToOpenQueue},
      {"N1", {}, {}, nullptr},
      {"miAttachAsA", "Привязать как А"_cp, QKeySequence(Qt::CTRL | Qt::Key_PageUp), nullptr},
      {"miAttachAsB", "Привязать как Б"_cp, QKeySequence(Qt::CTRL | Qt::Key_PageDown), nullptr},
      {"N2", {}, {}, nullptr},
      {"miExecute", "Исполнить"_cp, QKeySequence(Qt::Key_PageUp), &TfmCustomMTF::DoExecute},
  };
  for (const Item& item : items) {
    QAction* action = item.caption.empty() ? blank_menu_->addSeparator()
                                           : blank_menu_->addAction(FromCp1251(item.caption));
    action->setObjectName(QLatin1String(item.name));
    if (item.caption.empty()) continue;
    action->setShortcut(item.shortcut);
    action->setShortcutContext(Qt::WidgetShortcut);  // the form matches the shortcuts itself
    if (item.command != nullptr) {
      connect(action, &QAction::triggered, this, item.command);
    }
  }
  connect(
      blank_menu_->findChild<QAction*>(QStringLiteral("miAttachAsA"), Qt::FindDirectChildrenOnly),
      &QAction::triggered, this, [this] { DoAttach('A'); });
  connect(
      blank_menu_->findChild<QAction*>(QStringLiteral("miAttachAsB"), Qt::FindDirectChildrenOnly),
      &QAction::triggered, this, [this] { DoAttach('B'); });
}

// ---- the host's view of the form

void TfmCustomMTF::Hide() {
  hide();
}

bool TfmCustomMTF::IsVisible() const {
  return isVisible() && !hiding_;
}

WireHandle TfmCustomMTF::WindowHandle() const {
  return static_cast<WireHandle>(winId());
}

tSharedForm::Point TfmCustomMTF::GetScreenOrigin() {
  const QPoint origin = main_panel_->mapToGlobal(main_panel_->ClientOrigin() + QPoint(3, 3));
  return {origin.x(), origin.y()};
}

void TfmCustomMTF::ShowPreview(std::optional<std::string_view> data_text) {
  if (!data_text.has_value()) {
    // The bound blank stays bound (the host may still read it), but the emptied fields hold
    // nothing of it: until a blank is loaded again nothing is written back into it, and the
    // empty form is read-only and offers no command, as a preview.
    empty_preview_ = true;
    BeginUpdate();
    ClearFields();
    SetReadOnlyView(true);
    EndUpdate();
    show();
    return;
  }
  SetBlank(nullptr);
  if (view_blank_ == nullptr) return;
  view_blank_->SetDataText(*data_text);
  view_blank_->SetViewOnly(true);
  SetBlank(view_blank_.get());
}

// ---- binding

void TfmCustomMTF::SetBlank(tRMTBlank* blank) {
  if (blank_ != nullptr && blank_->Form() == this) {
    CommitEdits();
    // Hides the form while the blank is shown; the hide event unbinds once more (re-entry).
    if (blank_ != nullptr) blank_->SetForm(nullptr);
  }
  blank_ = blank;
  ++serial_;
  empty_preview_ = false;
  // Raised before the fields are cleared: clearing runs the blank's checks, and while the form
  // updates they keep the blank's last error text, which may be a refusal about to be shown.
  BeginUpdate();
  ClearFields();
  if (blank == nullptr) {
    EndUpdate();
    hide();
    return;
  }
  const std::uint64_t serial = serial_;
  const bool preview = blank == view_blank_.get();
  setEnabled(true);
  tbs_pages_->setEnabled(true);
  pc_pages_->setEnabled(true);
  SetReadOnlyView(preview);
  if (!tbs_pages_->isHidden()) tbs_pages_->SetTabIndex(0);
  blank->SetForm(this);

  lbl_n_order_->setText(QString::number(blank->GetOrderNumber()));
  if (!StillBound(blank, serial)) return EndUpdate();
  lbl_date_->setText(FromCp1251(FormatDateTime("DD.MM.YYYY HH:NN"_cp, blank->GetCreateTime())));
  if (!StillBound(blank, serial)) return EndUpdate();
  const QString type_name = FromCp1251(blank->GetTypeName());
  lbl_paym_type_->setText(type_name);
  setWindowTitle(type_name);
  UpdateView();
  if (StillBound(blank, serial)) UpdateMenu();
  EndUpdate();
  if (!StillBound(blank, serial)) return;
  show();
  raise();
  activateWindow();
}

void TfmCustomMTF::SetReadOnlyView(bool read_only) {
  pnl_header_->setEnabled(!read_only);
  ts_main_fields_->setEnabled(!read_only);
  ts_add_fields_->setEnabled(!read_only);
  ts_history_->setEnabled(true);
  SetPopupMenu(read_only ? nullptr : blank_menu_);
}

tRMTBlank* TfmCustomMTF::WritableBlank() const {
  if (blank_ == nullptr || empty_preview_) return nullptr;
  const std::int32_t status = blank_->GetStatus();
  return status == blank_status::kArchived || status == blank_status::kAnnulled ? nullptr : blank_;
}

void TfmCustomMTF::CommitEdits() {
  if (blank_ != nullptr && WritableBlank() == nullptr) return;
  TForm::CommitEdits();
}

void TfmCustomMTF::ApplyShowMode(std::int32_t) {}

// ---- view updates

void TfmCustomMTF::UpdateView() {
  if (empty_preview_) return;
  BeginUpdate();
  const tRMTBlank* blank = blank_;
  const std::uint64_t serial = serial_;
  UpdateSourceIcon();
  if (StillBound(blank, serial)) LoadFromBlank();
  if (StillBound(blank, serial)) UpdateEnabling();
  EndUpdate();
}

void TfmCustomMTF::RefreshView() {
  BeginUpdate();
  const tRMTBlank* blank = blank_;
  const std::uint64_t serial = serial_;
  UpdateView();
  if (StillBound(blank, serial)) UpdateMenu();
  EndUpdate();
}

void TfmCustomMTF::LoadFromBlank() {
  if (blank_ != nullptr && !empty_preview_) ShowHistory(blank_->History());
}

void TfmCustomMTF::ClearFields() {
  ed_history_->clear();
  history_shown_ = nullptr;
}

void TfmCustomMTF::ClearControls() {
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    if (auto* masked = qobject_cast<TMaskEdit*>(edit)) {
      masked->SetEditText({});
    } else {
      edit->clear();
    }
  }
  for (QListWidget* list : findChildren<QListWidget*>()) list->clear();
}

bool TfmCustomMTF::IsEditModified(const QWidget* control) const {
  const auto* edit = qobject_cast<const QLineEdit*>(control);
  return edit != nullptr && edit->isModified() && blank_ != nullptr;
}

void TfmCustomMTF::UpdateSourceIcon() {
  tRMTBlank* blank = blank_;
  if (blank == nullptr || empty_preview_) return;
  const std::uint64_t serial = serial_;
  // Every question below is a request that may re-enter; a blank gone meanwhile changes nothing.
  const auto bound = [&] { return StillBound(blank, serial); };
  std::uint8_t glyph = source_glyph::kNone;
  QColor color = Qt::black;
  if (blank->GetSession() != nullptr && bound()) {
    if (blank->GetConn() != nullptr) {
      glyph = source_glyph::kConnected;
    } else if (bound() && blank->GetSessionCall() != nullptr) {
      glyph = source_glyph::kSessionCall;
    } else if (bound() &&
               (blank->GetCall('A') != nullptr || (bound() && blank->GetCall('B') != nullptr))) {
      glyph = source_glyph::kCallBound;
    } else {
      glyph = source_glyph::kSession;
    }
  } else if (bound()) {
    const std::int32_t status = blank->GetStatus();
    if (status == blank_status::kAnnulled) {
      glyph = source_glyph::kAnnulled;
      color = Qt::red;
    } else if (status == blank_status::kArchived) {
      glyph = source_glyph::kArchived;
      color = Qt::blue;
    }
  }
  if (!bound()) return;
  source_glyph_ = glyph;
  lbl_source_->setText(ShownSourceGlyph(glyph, lbl_source_->font()));
  if (glyph != source_glyph::kNone) SetTextColor(lbl_source_, color);
}

QColor TfmCustomMTF::SourceColor() const {
  return lbl_source_->palette().color(QPalette::WindowText);
}

void TfmCustomMTF::UpdateEnabling() {
  tRMTBlank* blank = blank_;
  if (blank == nullptr || empty_preview_) return;
  const std::uint64_t serial = serial_;
  bool closed = blank == view_blank_.get();
  if (!closed) {
    const std::int32_t status = blank->GetStatus();
    if (!StillBound(blank, serial)) return;
    closed = status == blank_status::kArchived || status == blank_status::kAnnulled;
  }
  tbs_pages_->setEnabled(true);
  pc_pages_->setEnabled(true);
  pnl_header_->setEnabled(!closed);
  ts_main_fields_->setEnabled(!closed);
  ts_add_fields_->setEnabled(!closed);
  ts_history_->setEnabled(true);
  for (QAction* action : blank_menu_->actions()) {
    action->setEnabled(!closed);
    action->setVisible(!closed);
  }
}

QString HistoryHtml(const tBlankHistory& history) {
  QString html;
  html.reserve(history.Count() * 96 + 64);
  html += QStringLiteral("<html><body style=\"white-space:pre\">");
  const QString date_start =
      QStringLiteral("<p style=\"margin:0\"><b><font color=\"%1\">").arg(kNavy.name());
  double last_day = std::floor(Now());
  TDateTime time = 0;
  std::string text;
  for (int i = 0; i < history.Count(); ++i) {
    if (!history.GetEntry(i, time, text)) continue;
    const double day = std::floor(time);
    if (i == 0 || day != last_day) {
      html += date_start;
      html += FromCp1251(FormatDateTime("DD MMMM YYYY"_cp, time)).toHtmlEscaped();
      html += QStringLiteral("</font></b></p>");
      last_day = day;
    }
    html += QStringLiteral("<p style=\"margin:0\">");
    html += FromCp1251(FormatDateTime("    HH:NN:SS "_cp, time)).toHtmlEscaped();
    html += FromCp1251(text).toHtmlEscaped();
    html += QStringLiteral("</p>");
  }
  html += QStringLiteral("</body></html>");
  return html;
}

void TfmCustomMTF::ShowHistory(const tBlankHistory& history) {
  // The same binding's history that only grew gets its new entries appended: the listing is
  // laid out once, and a new line costs one line.
  const bool same = history_shown_ == &history && history_serial_ == serial_;
  const int from = same ? HistoryContinuesAt(history, history_listing_) : 0;
  ed_history_->setUpdatesEnabled(false);
  if (from == 0) ed_history_->clear();
  AppendTextLines(ed_history_->document(), HistoryLines(history, from, history_listing_));
  history_shown_ = &history;
  history_serial_ = serial_;
  // The caret at the end, scrolled into view: the latest entries are what the operator reads.
  ed_history_->moveCursor(QTextCursor::End);
  ed_history_->ensureCursorVisible();
  // Always back on: a page switch disables the pages' updates for a moment, and a listing made
  // then must not keep that state for good.
  ed_history_->setUpdatesEnabled(true);
}

// ---- status commands

void TfmCustomMTF::StatusCommand(BlankCheck allowed, std::string_view question,
                                 void (*operation)(tRMTBlank& blank), FormCheck form_check) {
  tRMTBlank* blank = blank_;
  if (blank == nullptr || blank->ViewOnly() || empty_preview_) return;
  // A release by the host meanwhile unbinds the blank at once; it is destroyed after this.
  const BusyGuard busy(blank);
  const std::uint64_t serial = serial_;
  CommitEdits();
  if (!StillBound(blank, serial)) return;
  // A refusal shows this command's reason, never one an earlier check left behind.
  blank->SetLastErrorText({});
  bool ok = (blank->*allowed)();
  if (!StillBound(blank, serial)) return;
  if (ok && form_check != nullptr) {
    ok = (this->*form_check)(*blank);
    if (!StillBound(blank, serial)) return;
  }
  if (!ok) {
    blank->ShowLastError();
    return;
  }
  if (!question.empty() &&
      MessageDialog(question, DialogType::kWarning, dialog_button::kOk | dialog_button::kCancel, 10,
                    modal_result::kCancel) != modal_result::kOk) {
    return;
  }
  if (!StillBound(blank, serial)) return;
  operation(*blank);
  // The same blank still bound shows what the operation made of it: a closed blank read-only,
  // the new history line.
  if (StillBound(blank, serial)) RefreshView();
}

void TfmCustomMTF::DoArchive() {
  StatusCommand(&tRMTBlank::CanArchive, "Архивировать бланк?"_cp, &ArchiveOp);
}
void TfmCustomMTF::DoAnnul() {
  StatusCommand(&tRMTBlank::CanAnnul, "Аннулировать заказ?"_cp, &AnnulOp,
                &TfmCustomMTF::FormAllowsAnnul);
}
void TfmCustomMTF::DoPostpone() {
  StatusCommand(&tRMTBlank::CanPostpone, "Отложить заказ?"_cp, &PostponeOp);
}
void TfmCustomMTF::DoExecute() {
  StatusCommand(&tRMTBlank::CanExecute, {}, &ExecuteOp);
}
void TfmCustomMTF::DoDuplicate() {
  StatusCommand(&tRMTBlank::CanDuplicate, "Создать дубль бланка?"_cp, &DuplicateOp);
}

void TfmCustomMTF::DoReturnToOpenQueue() {
  tRMTSession* session = blank_ != nullptr ? blank_->GetSession() : nullptr;
  const WireHandle handle = session != nullptr ? session->Handle() : 0;
  SetBlank(nullptr);
  if (handle == 0) return;
  // Unbinding sent requests: take the session's wrapper again rather than trust the pointer.
  tObjectManager* manager = ObjectManager();
  if (auto* again =
          manager != nullptr ? manager->FindObject(ObjectKind::kSession, handle) : nullptr) {
    static_cast<tRMTSession*>(again)->ReturnToOpenQueue();
  }
}

void TfmCustomMTF::DoAttach(char side) {
  tRMTBlank* blank = blank_;
  if (blank == nullptr) return;
  const BusyGuard busy(blank);
  const std::uint64_t serial = serial_;
  tRMTSession* current = GetCurrentSession();
  if (!StillBound(blank, serial)) return;
  tRMTCall* call = current != nullptr ? current->SelectedCall() : nullptr;
  if (!StillBound(blank, serial)) return;
  if (call == nullptr) {
    blank->ShowHostText("Не указан вызов для привязки!"_cp);
    return;
  }
  const WireHandle call_handle = call->Handle();
  blank->SetLastErrorText({});
  const bool can = blank->CanAttach(side);
  if (!StillBound(blank, serial)) return;
  if (!can) {
    blank->ShowLastError();
    return;
  }
  tRMTSession* session = blank->GetSession();
  if (session == nullptr || !StillBound(blank, serial)) return;
  // The call's wrapper may have gone with the requests above; the registry hands it out again.
  tObjectManager* manager = ObjectManager();
  if (tRMTCall* again = manager != nullptr ? manager->CallFor(call_handle) : nullptr) {
    session->AttachCall(again, side);
  }
}

// ---- pages

void TfmCustomMTF::FocusShownPage() {
  QWidget* page = pc_pages_->currentWidget();
  const QWidget* focus = focusWidget();
  if (page == nullptr || (focus != nullptr && page->isAncestorOf(focus))) return;
  // The page's first tab stop in the form's tab order.
  QWidget* const first = FindNextControl(nullptr, true);
  for (QWidget* control = first; control != nullptr;) {
    if (page->isAncestorOf(control)) {
      SetActiveControl(control, Qt::OtherFocusReason);
      return;
    }
    control = FindNextControl(control, true);
    if (control == first) return;
  }
}

void TfmCustomMTF::TurnPage(bool forward) {
  const int count = tbs_pages_->Tabs().size();
  if (count < 2) return;
  const int index = tbs_pages_->TabIndex();
  tbs_pages_->SetTabIndex(forward ? (index + 1) % count : (index - 1 + count) % count);
}

bool TfmCustomMTF::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
  std::optional<bool> forward = PageMessageDirection(type, message, WindowHandle());
  if (forward.has_value()) {
    TurnPage(*forward);
    return true;
  }
  return TForm::nativeEvent(type, message, result);
}

// ---- form events

void TfmCustomMTF::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  if (!event->spontaneous() && !destroying_) FormShow();
}

void TfmCustomMTF::hideEvent(QHideEvent* event) {
  TForm::hideEvent(event);
  // A hide the window system makes on its own (minimising) neither unbinds nor notifies.
  if (event->spontaneous() || destroying_) return;
  // Showing posted a repaint to every widget; hidden, they would paint nothing, and a host that
  // runs no loop for a while would keep all of them, show after show.
  QCoreApplication::removePostedEvents(this, QEvent::UpdateLater);
  for (QWidget* widget : findChildren<QWidget*>()) {
    QCoreApplication::removePostedEvents(widget, QEvent::UpdateLater);
  }
  FormHide();
}

void TfmCustomMTF::FormShow() {
  const std::uint64_t serial = serial_;
  NotifyFormShown();
  if (serial != serial_ || !isVisible()) return;
  tbs_pages_->SetTabIndex(0);
  // The first tab stop of the shown page, else the form itself, so that keys reach the form.
  if (QWidget* first = FindNextControl(nullptr, true)) {
    SetActiveControl(first, Qt::OtherFocusReason);
  } else {
    setFocus(Qt::OtherFocusReason);
  }
}

void TfmCustomMTF::FormHide() {
  const bool was_hiding = hiding_;
  hiding_ = true;
  SetBlank(nullptr);
  hiding_ = was_hiding;
  NotifyFormHidden();
}

void TfmCustomMTF::OnFocusWindowChanged(QWindow* window) {
  if (destroying_) return;
  const bool now_active = window != nullptr && window == windowHandle();
  if (now_active && !active_) {
    active_ = true;
    FormActivate();
    return;
  }
  if (now_active || window == nullptr) return;
  active_ = false;
  // Another form of the plug-in took the focus: that unbinds. The form's own modal dialogs and
  // pick lists, and windows of the host, do not.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() != window) continue;
    const auto* form = qobject_cast<const TForm*>(top);
    if (form != nullptr && form != this && form->windowModality() == Qt::NonModal &&
        !top->isModal() && (top->windowFlags() & Qt::Popup) != Qt::Popup) {
      FormDeactivate();
    }
    break;
  }
}

void TfmCustomMTF::FormActivate() {
  if (IsActivationRefused()) {
    QThread::yieldCurrentThread();
    return;
  }
  if (!isVisible()) return;
  raise();
  AfterActivate();
}

void TfmCustomMTF::FormDeactivate() {
  if (blank_ != nullptr) SetBlank(nullptr);
}

// ---- keys and the popup menu

bool TfmCustomMTF::OfferKey(std::uint16_t& key, std::int32_t shift) {
  return ForwardKey(key, shift);
}

bool TfmCustomMTF::FormKeyDown(QKeyEvent* event) {
  const int qt_key = event->key();
  switch (qt_key) {
    case Qt::Key_Pause:
    case Qt::Key_Menu:
      PopupBlankMenu(pnl_header_->mapToGlobal(QPoint(0, pnl_header_->height())), true);
      return true;
    case Qt::Key_Alt:
      return true;
    case Qt::Key_Escape:
      SetBlank(nullptr);
      return true;
    default:
      break;
  }
  const std::uint16_t original = VirtualKeyOf(qt_key);
  if (original == 0) return false;
  std::uint16_t key = original;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const std::int32_t shift = ShiftFlagsOf(modifiers, QGuiApplication::mouseButtons());
  const std::uint64_t serial = serial_;
  const QPointer<TfmCustomMTF> self = this;
  if (key >= PT_VK_F1 && key <= PT_VK_F24) {
    if (OfferKey(key, shift)) return true;
    // The host re-entered and bound another blank or hid the form: the key is spent.
    if (self == nullptr || serial != serial_) return true;
  }
  if (!(modifiers & Qt::AltModifier)) {
    if (OfferKey(key, shift)) return true;
    if (self == nullptr || serial != serial_) return true;
  }
  if (key == original) return false;
  // The host gave another key: the form goes on with that one.
  const int replaced = QtKeyOf(key);
  if (replaced != 0) ReplayKey(replaced, modifiers);
  return true;
}

bool TfmCustomMTF::FormKeyUp(QKeyEvent* event) {
  return event->key() == Qt::Key_Alt;
}

void TfmCustomMTF::contextMenuEvent(QContextMenuEvent* event) {
  PopupBlankMenu(event->globalPos(), false);
  event->accept();
}

void TfmCustomMTF::PopupBlankMenu(const QPoint& at, bool from_key) {
  if (blank_ == nullptr || empty_preview_) return;
  const bool preview = blank_ == view_blank_.get();
  if (PopupMenu() == nullptr && !(from_key && preview)) return;
  UpdateMenu();
  if (blank_ == nullptr) return;
  const ActivityScope active;  // the menu runs a loop of its own, as a modal window does
  const QList<QAction*> actions = blank_menu_->actions();
  const bool offers = std::any_of(actions.begin(), actions.end(), [](const QAction* action) {
    return action->isVisible() && action->isEnabled() && !action->isSeparator();
  });
  if (offers) blank_menu_->exec(at);
}

}  // namespace transit
