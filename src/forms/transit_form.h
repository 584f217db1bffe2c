// TfmTransitMTF: the operator's edit form of the transit order blank.
//
// On the base form it shows, on the main page, the calling point (place, code, operator, order
// number), the called party (place, code, phones, name, operator, order number), the ordered
// date, time and duration, the service notes and services, and the talk held; on the
// additional page the free notes; in the header the order category.
//
// The operator's input reaches the blank field by field, when a field is left (its exit
// handler writes it through the blank's setter; codes and places are first looked up in the
// host's directory), and all at once in CommitEdits, which stores every field directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/custom_form.h"
#include "tariff/directory.h"

namespace transit {

class tTransitMTF;

namespace ui {
class TEdit;
class TListBox;
class TMaskEdit;
class TMemo;
class TMenuItem;
}  // namespace ui

class TfmTransitMTF : public TfmCustomMTF {
 public:
  explicit TfmTransitMTF(const tBlankClass& blank_class);
  ~TfmTransitMTF() override;

  void LoadFromBlank() override;
  void ApplyShowMode(std::int32_t mode) override;
  void ClearFields() override;
  void CommitEdits() override;
  void UpdateEnabling() override;
  // The talk labels: the bound blank's talk seconds and the start of its talk.
  void UpdateTalkInfo() override;

  ui::TMenuItem* PrintItem() const { return mi_print_; }
  // Prints the bound blank, committing the form first unless it shows a preview.
  void DoPrint();

 protected:
  // Del refuses an order without service notes while some are on offer, before it asks.
  bool FormAllowsAnnul(tRMTBlank& blank) override;
  void FormShow() override;
  // Tab in the duration edit first puts the caret at the start, with nothing selected.
  bool DialogKey(tKeyEvent& event) override;

 private:
  // The bound blank, when it is a transit blank and the fields show it.
  tTransitMTF* TransitBlank() const;
  // The same, when the form may write into it (see WritableBlank).
  tTransitMTF* EditedBlank() const;

  void CreateFields();
  void CreateMainPage();
  void CreateAddPage();
  void RegisterExitHandlers();
  ui::TListBox* MakeListBox(ui::TWinControl* parent, std::string_view name);

  // ---- exit handlers
  void CategTypeExit();
  void PlainFieldExit(ui::TEdit* edit, void (tTransitMTF::*setter)(std::string_view));
  void SourceCodeExit(bool silent, ui::TControl*& focus_to);
  void SourcePlaceExit(bool silent, ui::TControl*& focus_to);
  void DestCodeExit();
  void DestPlaceExit(bool silent, ui::TControl*& focus_to);
  void OrderDateExit(ui::TControl* sender);
  void ZakDurExit();
  void DestPhonesExit();

  // A code edit's trimmed text when the operator changed it and it wants a lookup; the
  // modified flag is cleared.
  std::optional<std::string> ChangedCode(ui::TEdit* code_edit, const ui::TEdit* place_edit,
                                         std::string_view stored) const;
  // The directory's answer for a code: the names of its first point and its details; CodeTag
  // is taken from it. None when the blank was let go meanwhile.
  struct CodeAnswer {
    std::string number;  // what was looked up: the long-distance prefix and the code
    std::vector<std::string> names;
    PointDetails details;
  };
  std::optional<CodeAnswer> LookUpCode(tTransitMTF* blank, std::string_view code,
                                       std::int32_t capacity);

  // The place and code edits of one side.
  struct PlaceFields {
    ui::TEdit* place;
    ui::TEdit* code;
  };
  // The place search of both sides: the directory's points whose names start with the
  // place's text; one is taken, or picked from a list.
  void PlaceSearch(const PlaceFields& fields, bool silent, ui::TControl*& focus_to);

  // ---- keys
  void CategTypeKeyDown(std::uint16_t& key);
  // Space or Alt+Down on a list box: the check list of what is on offer; Backspace: the
  // selected item goes. `key` becomes 0 when the list box acted on it.
  void ListBoxKeyDown(ui::TListBox* list, std::uint16_t& key, std::int32_t shift);
  void ListBoxChanged(ui::TListBox* list);

  // Every edit and the memo count as unchanged.
  void ClearModifiedFlags();
  // Whether the focus is (now) on a control of this form, not in another window.
  bool FocusInThisForm() const;
  // The caret at the end of the edit's text, nothing selected.
  static void CaretToEnd(ui::TEdit* edit);

  ui::TEdit* ed_categ_type_ = nullptr;
  ui::TEdit* ed_source_place_ = nullptr;
  ui::TEdit* ed_source_code_ = nullptr;
  ui::TEdit* ed_source_oper_ = nullptr;
  ui::TEdit* ed_source_norder_ = nullptr;
  ui::TEdit* ed_dest_place_ = nullptr;
  ui::TEdit* ed_dest_code_ = nullptr;
  ui::TEdit* ed_dest_phones_ = nullptr;
  ui::TEdit* ed_dest_name_ = nullptr;
  ui::TEdit* ed_dest_oper_ = nullptr;
  ui::TEdit* ed_dest_norder_ = nullptr;
  // The edits of the ten text fields, in the order of TransitTextFields().
  std::array<ui::TEdit*, 10> text_edits_{};
  ui::TMaskEdit* me_order_date_ = nullptr;
  ui::TMaskEdit* me_order_time_ = nullptr;
  ui::TMaskEdit* me_zak_dur_ = nullptr;
  ui::TListBox* lbx_sl_notes_ = nullptr;
  ui::TListBox* lbx_services_ = nullptr;
  ui::TLabel* lbl_talk_info_ = nullptr;
  ui::TLabel* lbl_talk_date_ = nullptr;
  ui::TMemo* mm_notes_ = nullptr;
  // The list box whose focus another window took for a while; it keeps its selection.
  ui::TListBox* list_in_other_window_ = nullptr;
  ui::TMenuItem* mi_print_ = nullptr;
  ui::TMenuItem* n3_ = nullptr;
};

}  // namespace transit
