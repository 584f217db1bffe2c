// TfmCustomMTF: the operator's edit form for an order blank, the part every blank kind shares.
//
// The plug-in has one such form. It shows one blank at a time: the header (where the blank
// stands, its creation time, kind and order number), three pages chosen by a tab set (the main
// and additional fields of the blank kind, and the history), and a popup menu of status
// commands. A blank binds itself with SetBlank; hiding the form, Esc and another form of the
// plug-in taking the focus unbind it. A preview shows a blank given as data text, read-only.
//
// Everything runs on the host's user-interface thread. Every request to the host may re-enter
// the plug-in (the host may release, hide or show a blank before it answers), so after each one
// the form checks that the blank it works on is still the one bound.
#pragma once

#include <QColor>
#include <QFont>
#include <QRegion>
#include <QSize>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "blank/form.h"
#include "forms/form.h"
#include "forms/history_lines.h"
#include "forms/source_glyph.h"

class QAction;
class QMenu;
class QStackedWidget;
class QPlainTextEdit;

namespace transit {

class tBlankClass;
class tBlankHistory;
class tRMTBlank;
class TLabel;
class TPanel;
class TTabSet;

// The Unicode character that draws a header glyph code (source_glyph::CodePoint); empty for none.
QString SourceGlyphText(std::uint8_t code);
// The plain letter that stands for a header glyph when no font draws it.
QString SourceGlyphLetter(std::uint8_t code);
// What the header shows for a glyph code in `font`: the glyph, or its letter (said in the log)
// when the font and its fallbacks lack it.
QString ShownSourceGlyph(std::uint8_t code, const QFont& font);

// The history as the form shows it: a bold navy date line before the first entry and wherever
// the day changes, then "    HH:NN:SS text" per entry.
QString HistoryHtml(const tBlankHistory& history);

// The window region of a form of outer size (width, height) with shadow panels of width
// `shadow_right` and height `shadow_bottom`, given the caption height and the frame sizes.
QRegion FormWindowShape(int width, int height, int shadow_right, int shadow_bottom, int caption = 0,
                        int frame_x = 0, int frame_y = 0);

class TfmCustomMTF : public TForm, public tBlankForm {
  Q_OBJECT

 public:
  // The designed sizes a blank kind's form may change, at 96 dpi.
  struct Layout {
    QSize client{439, 522};  // with the shadows
    int header_height = 51;
    int order_panel_width = 0;  // 0: what the type and the free space leave
    int free_space_width = 167;
    QSize pages;  // empty: everything between the header and the tab set
  };

  // Creates the form hidden, with its view blank made by `blank_class`.
  explicit TfmCustomMTF(const tBlankClass& blank_class);
  ~TfmCustomMTF() override;

  // ---- tSharedForm
  void Hide() override;
  bool IsVisible() const override;
  WireHandle WindowHandle() const override;
  void ShowPreview(std::optional<std::string_view> data_text) override;
  Point GetScreenOrigin() override;

  // ---- tBlankForm
  void SetBlank(tRMTBlank* blank) override;
  tRMTBlank* Blank() const override { return blank_; }
  int UpdateCount() const override { return update_count_; }
  void CommitEdits() override;
  void RefreshView() override;
  void UpdateSourceIcon() override;
  void UpdateEnabling() override;
  void ApplyShowMode(std::int32_t mode) override;
  // The base form shows no talk; a blank kind's form does.
  void UpdateTalkInfo() override {}

  // ---- operations of the blank kinds' forms
  virtual void AfterActivate() {}
  // Whether a text edit of the form was changed by the operator while a blank is bound.
  bool IsEditModified(const QWidget* control) const;
  // Empties every text edit and list box of the form.
  virtual void ClearControls();
  virtual void ShowHistory(const tBlankHistory& history);
  virtual void LoadFromBlank();
  virtual void ClearFields();
  virtual void UpdateView();
  virtual void UpdateMenu() {}

  // ---- status commands: commit, ask the blank, confirm, run
  virtual void DoArchive();
  virtual void DoAnnul();
  virtual void DoPostpone();
  virtual void DoExecute();
  virtual void DoDuplicate();
  // Unbinds the blank and asks the host to put it back into the queue of open blanks.
  void DoReturnToOpenQueue();
  // Attaches the call selected in the host's current session to side 'A' or 'B'.
  void DoAttach(char side);

  // The page message: the next page (forward) or the previous one, wrapping around.
  void TurnPage(bool forward);
  // A page shown while the focus is elsewhere (on another page, in the header) gives the focus
  // to its first tab stop, so that typing goes on there.
  void FocusShownPage();

  // ---- state worth seeing from outside
  tRMTBlank* ViewBlank() const { return view_blank_.get(); }
  std::uint8_t SourceGlyph() const { return source_glyph_; }
  QColor SourceColor() const;
  QMenu* BlankMenu() const { return blank_menu_; }
  TTabSet* Pages() const { return tbs_pages_; }
  QStackedWidget* PageControl() const { return pc_pages_; }
  QPlainTextEdit* HistoryEdit() const { return ed_history_; }
  // The pages that hold the blank kind's main and additional fields.
  QWidget* MainFieldsPage() const { return ts_main_fields_; }
  QWidget* AddFieldsPage() const { return ts_add_fields_; }
  // The window region the form was given.
  const QRegion& WindowShape() const { return shape_; }

 protected:
  // Creates the window and the controls of `layout` only: the derived form adds its own
  // controls and then calls FinishCreate.
  TfmCustomMTF(const tBlankClass& blank_class, const Layout& layout);
  // Scales the form to the screen, gives it its shape, fonts and place, and makes its native
  // window.
  void FinishCreate();

  // Raised around view updates; never below 0.
  void BeginUpdate() { ++update_count_; }
  void EndUpdate() {
    if (update_count_ > 0) --update_count_;
  }
  // The bound blank when the form's fields hold it and it may still be changed: none while an
  // empty preview stands in front of it, and none once it is archived or annulled. Commits and
  // exit handlers write only into this blank.
  tRMTBlank* WritableBlank() const;
  // An empty preview is shown: the fields hold nothing of the bound blank.
  bool EmptyPreview() const { return empty_preview_; }
  // A form's own check before the annulment is confirmed; it stores its refusal as the blank's
  // last error text.
  virtual bool FormAllowsAnnul(tRMTBlank& /*blank*/) { return true; }

  // Whether `blank` is still bound since the binding numbered `serial`.
  bool StillBound(const tRMTBlank* blank, std::uint64_t serial) const {
    return blank != nullptr && blank_ == blank && serial_ == serial;
  }
  std::uint64_t BindingSerial() const { return serial_; }

  TPanel* HeaderFreeSpace() const { return pnl_hdr_free_space_; }
  TLabel* OrderNumberLabel() const { return lbl_n_order_; }
  TPanel* MainPanel() const { return main_panel_; }

  bool FormKeyDown(QKeyEvent* event) override;
  bool FormKeyUp(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void CreateControls(const Layout& layout);
  void CreateMenu();
  void FormShow();
  void FormHide();
  void FormActivate();
  void FormDeactivate();
  void OnFocusWindowChanged(QWindow* window);
  // Opens the popup menu at a screen point, when a blank is bound. From the keyboard a preview
  // gets it too, with what it offers (printing); the mouse opens it only where commands are.
  void PopupBlankMenu(const QPoint& at, bool from_key);
  // Offers a key to the host; answers whether it handled it. `key` receives the host's code.
  bool OfferKey(std::uint16_t& key, std::int32_t shift);
  // One status command. `question` empty: no confirmation.
  using BlankCheck = bool (tRMTBlank::*)();
  using FormCheck = bool (TfmCustomMTF::*)(tRMTBlank&);
  void StatusCommand(BlankCheck allowed, std::string_view question,
                     void (*operation)(tRMTBlank& blank), FormCheck form_check = nullptr);
  // Header, pages and menu as a blank that may or may not be changed allows.
  void SetReadOnlyView(bool read_only);

  tRMTBlank* blank_ = nullptr;
  int update_count_ = 0;
  std::unique_ptr<tRMTBlank> view_blank_;
  // Counts bindings, so that a command notices a re-binding to the same blank.
  std::uint64_t serial_ = 0;
  // FormHide is running: the form no longer counts as visible.
  bool hiding_ = false;
  bool destroying_ = false;
  bool active_ = false;
  bool empty_preview_ = false;
  std::uint8_t source_glyph_ = source_glyph::kNone;
  QRegion shape_;

  TPanel* pnl_r_shadow_ = nullptr;
  TPanel* pnl_b_shadow_ = nullptr;
  TPanel* main_panel_ = nullptr;
  TPanel* pnl_header_ = nullptr;
  TLabel* lbl_source_ = nullptr;
  TPanel* panel2_ = nullptr;
  TLabel* lbl_date_ = nullptr;
  TLabel* lbl_paym_type_ = nullptr;
  TPanel* panel6_ = nullptr;
  TPanel* panel7_ = nullptr;
  TLabel* label17_ = nullptr;
  TLabel* lbl_n_order_ = nullptr;
  TPanel* pnl_hdr_free_space_ = nullptr;
  TTabSet* tbs_pages_ = nullptr;
  QStackedWidget* pc_pages_ = nullptr;
  QWidget* ts_main_fields_ = nullptr;
  QWidget* ts_add_fields_ = nullptr;
  QWidget* ts_history_ = nullptr;
  QPlainTextEdit* ed_history_ = nullptr;
  // What the history view lists: whose history, in which binding, and how far.
  const tBlankHistory* history_shown_ = nullptr;
  std::uint64_t history_serial_ = 0;
  tHistoryListing history_listing_;
  QMenu* blank_menu_ = nullptr;
};

}  // namespace transit
