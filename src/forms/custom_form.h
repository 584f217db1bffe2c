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

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "blank/form.h"
#include "forms/history_lines.h"
#include "forms/source_glyph.h"
#include "forms/ui/form.h"

namespace transit {

class tBlankClass;
class tBlankHistory;
class tRMTBlank;

namespace ui {
class THistoryView;
class TLabel;
class TPageArea;
class TPanel;
class TPopupMenu;
class TTabSet;
}  // namespace ui

// The window region of a form of outer size (width, height) with shadow panels of width
// `shadow_right` and height `shadow_bottom`, given the caption height and the frame sizes: the
// body and the body moved by the shadow's size, as rectangles.
std::vector<tRect> FormWindowShape(int width, int height, int shadow_right, int shadow_bottom,
                                   int caption = 0, int frame_x = 0, int frame_y = 0);

class TfmCustomMTF : public ui::TForm, public tBlankForm {
 public:
  // The designed sizes a blank kind's form may change, at 96 dpi.
  struct Layout {
    int client_width = 439;  // with the shadows
    int client_height = 522;
    int header_height = 51;
    int order_panel_width = 0;  // 0: what the type and the free space leave
    int free_space_width = 167;
    int pages_width = 0;  // 0: everything between the header and the tab set
    int pages_height = 0;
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
  bool IsEditModified(const ui::TControl* control) const;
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
  tColor SourceColor() const;
  ui::TPopupMenu* BlankMenu() const { return blank_menu_.get(); }
  ui::TTabSet* Pages() const { return tbs_pages_; }
  ui::TPageArea* PageControl() const { return pc_pages_; }
  ui::THistoryView* HistoryEdit() const { return ed_history_; }
  // The pages that hold the blank kind's main and additional fields.
  ui::TPanel* MainFieldsPage() const { return ts_main_fields_; }
  ui::TPanel* AddFieldsPage() const { return ts_add_fields_; }

 protected:
  // Creates the window `name` and the controls of `layout` only: the derived form adds its own
  // controls and then calls FinishCreate.
  TfmCustomMTF(std::string_view name, const tBlankClass& blank_class, const Layout& layout);
  // Scales the form to the screen, gives it its shape, fonts and place, and makes its native
  // window.
  void FinishCreate();
  // Lets go of the blanks and hides the window without committing or announcing anything. A
  // blank kind's form calls it first in its destructor, so that no exit handler of its own runs
  // on a form partly destroyed; later calls do nothing.
  void ReleaseBeforeDestroy();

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

  ui::TPanel* HeaderFreeSpace() const { return pnl_hdr_free_space_; }
  ui::TLabel* OrderNumberLabel() const { return lbl_n_order_; }
  ui::TPanel* MainPanel() const { return main_panel_; }

  void FormKeyDown(tKeyEvent& event) override;
  void FormKeyUp(tKeyEvent& event) override;
  void FormShow() override;
  void FormHide() override;
  void FormActivate() override;
  void FormDeactivate() override;
  void FormPageMessage(bool forward) override;
  void FormContextMenu(tPoint screen) override;

 private:
  void CreateControls(const Layout& layout);
  void CreateMenu();
  // Opens the popup menu at a screen point, when a blank is bound. From the keyboard a preview
  // gets it too, with what it offers (printing); the mouse opens it only where commands are.
  void PopupBlankMenu(tPoint at, bool from_key);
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
  bool empty_preview_ = false;
  std::uint8_t source_glyph_ = source_glyph::kNone;

  ui::TPanel* pnl_r_shadow_ = nullptr;
  ui::TPanel* pnl_b_shadow_ = nullptr;
  ui::TPanel* main_panel_ = nullptr;
  ui::TPanel* pnl_header_ = nullptr;
  ui::TLabel* lbl_source_ = nullptr;
  ui::TPanel* panel2_ = nullptr;
  ui::TLabel* lbl_date_ = nullptr;
  ui::TLabel* lbl_paym_type_ = nullptr;
  ui::TPanel* panel6_ = nullptr;
  ui::TPanel* panel7_ = nullptr;
  ui::TLabel* label17_ = nullptr;
  ui::TLabel* lbl_n_order_ = nullptr;
  ui::TPanel* pnl_hdr_free_space_ = nullptr;
  ui::TTabSet* tbs_pages_ = nullptr;
  ui::TPageArea* pc_pages_ = nullptr;
  ui::TPanel* ts_main_fields_ = nullptr;
  ui::TPanel* ts_add_fields_ = nullptr;
  ui::TPanel* ts_history_ = nullptr;
  ui::THistoryView* ed_history_ = nullptr;
  // What the history view lists: whose history, in which binding, and how far.
  const tBlankHistory* history_shown_ = nullptr;
  std::uint64_t history_serial_ = 0;
  tHistoryListing history_listing_;
  std::unique_ptr<ui::TPopupMenu> blank_menu_;
};

}  // namespace transit
