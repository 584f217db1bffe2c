// The edit form's designed layout at 96 dpi, scaled on screens narrower than 1024 pixels; the
// window shape; and screenshots of the form's states worth seeing, each checked for what it
// must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>

#include "form_fixture.h"
#include "forms/ui/panels.h"
#include "transit/transit_blank.h"

namespace transit::testing {
namespace {

// The screen's ratio to the designed 1024 pixels, 1 on wider screens.
int Scaled(int designed) {
  const int width = ui::ScreenRect().Width;
  return width < 1024 ? ui::MulDiv(designed, width, 1024) : designed;
}

struct Placement {
  const char* name;
  tRect designed;  // in its parent, at 96 dpi on a screen 1024 pixels wide or more
};

void ExpectPlacements(ui::TForm& form, std::span<const Placement> placements) {
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.name);
    const ui::TControl* control = form.FindControl(p.name);
    ASSERT_NE(control, nullptr);
    const tRect& d = p.designed;
    EXPECT_EQ(control->Bounds(),
              (tRect{Scaled(d.Left), Scaled(d.Top), Scaled(d.Width), Scaled(d.Height)}));
  }
}

// The window as the window system draws it.
test::tImage Grab(const ui::TForm& form) {
  return test::Driver().Grab(form.WindowHandle());
}

bool ShapeContains(const std::vector<tRect>& shape, tPoint point) {
  for (const tRect& rect : shape) {
    if (rect.Contains(point)) return true;
  }
  return false;
}

TEST_F(EditFormTest, BaseFormLayoutScaledToTheScreen) {
  TfmCustomMTF base(TransitBlankClass());
  const Placement placements[] = {
      {"pnlBShadow", {0, 512, 439, 10}}, {"pnlRShadow", {431, 0, 8, 512}},
      {"MainPanel", {0, 0, 431, 512}},   {"pnlHeader", {4, 4, 423, 51}},
      {"pcPages", {4, 55, 423, 431}},    {"tbsPages", {4, 486, 423, 22}},
      {"lblSource", {1, 1, 28, 49}},     {"Panel2", {29, 1, 118, 49}},
      {"Panel6", {147, 1, 108, 49}},     {"pnlHdrFreeSpace", {255, 1, 167, 49}},
      {"lblDate", {0, 0, 118, 16}},
  };
  EXPECT_EQ(base.Width(), Scaled(439));
  EXPECT_EQ(base.Height(), Scaled(522));
  ExpectPlacements(base, placements);
  // Fonts are sized in pixels and scaled with the form.
  EXPECT_EQ(base.Font().Pixels, Scaled(11));
  EXPECT_EQ(base.FindControl("MainPanel")->Font().Pixels, Scaled(13));
  EXPECT_EQ(base.FindControl("lblNOrder")->Font().Pixels, Scaled(16));
  EXPECT_EQ(base.FindControl("lblSource")->Font().Pixels, Scaled(35));
  EXPECT_EQ(base.FindControl("lblSource")->Font().Family, tFont::tFamily::kSymbol);
  EXPECT_EQ(base.Font().Family, tFont::tFamily::kSans);
}

TEST_F(EditFormTest, TransitFormLayoutScaledToTheScreen) {
  const Placement placements[] = {
      // The base layout as the transit form changes it.
      {"pnlBShadow", {0, 405, 444, 10}},
      {"pnlRShadow", {436, 0, 8, 405}},
      {"MainPanel", {0, 0, 436, 405}},
      {"pnlHeader", {4, 4, 428, 42}},
      {"lblSource", {1, 1, 28, 40}},
      {"Panel2", {29, 1, 118, 40}},
      {"Panel6", {147, 1, 98, 40}},
      {"pnlHdrFreeSpace", {247, 1, 180, 40}},
      {"pcPages", {4, 46, 426, 331}},
      {"tbsPages", {4, 379, 428, 22}},
      {"edCategType", {54, 8, 122, 18}},
      // The main page's panels and fields.
      {"pnlCallingParty", {0, 0, 426, 70}},
      {"pnlCalledParty", {0, 70, 426, 127}},
      {"pnlServices", {0, 197, 426, 89}},
      {"pnlPayment", {0, 286, 426, 45}},
      {"edSourcePlace", {84, 18, 214, 20}},
      {"edSourceCode", {316, 18, 101, 20}},
      {"edSourceOper", {84, 42, 101, 20}},
      {"edSourceNOrder", {253, 42, 101, 20}},
      {"edDestPlace", {84, 17, 215, 20}},
      {"edDestCode", {316, 17, 101, 20}},
      {"edDestPhones", {84, 41, 321, 20}},
      {"edDestName", {84, 65, 321, 20}},
      {"EDDESTOPER", {83, 89, 101, 20}},
      {"EDDESTNORDER", {252, 89, 101, 20}},
      {"pnlOrderTime", {0, 13, 153, 76}},
      {"meOrderDate", {55, 5, 93, 20}},
      {"meOrderTime", {63, 29, 83, 20}},
      {"meZakDur", {53, 53, 93, 20}},
      {"gbSLNotes", {153, 13, 110, 76}},
      {"gbServices", {263, 13, 163, 76}},
      // The additional page.
      {"pnlAddFields", {0, 0, 426, 52}},
      {"pnlText", {0, 52, 426, 279}},
  };
  EXPECT_EQ(form->Width(), Scaled(444));
  EXPECT_EQ(form->Height(), Scaled(415));
  ExpectPlacements(*form, placements);
  // 2/5 of the screen's width, centred vertically.
  const tRect screen = ui::ScreenRect();
  EXPECT_EQ(form->Left(), 2 * screen.Width / 5 - form->Width() / 2);
  EXPECT_EQ(form->Top(), (screen.Height - form->Height()) / 2);
  for (const char* name : {"edSourcePlace", "meZakDur", "EDDESTNORDER"}) {
    SCOPED_TRACE(name);
    const tFont font = Control(name)->Font();
    EXPECT_EQ(font.Pixels, Scaled(16));
    EXPECT_TRUE(font.Bold);
  }
  EXPECT_EQ(Control("edCategType")->Font().Pixels, Scaled(13));
  EXPECT_EQ(Control("mmNotes")->Font().Pixels, Scaled(16));
  // The tab order of the main page, shown: the calling point, the called party, then the
  // services (the duration is disabled without an open tariff session).
  Show(Create(0x101, "4=0\r\n"));
  std::vector<std::string> order;
  const ui::TControl* first = form->FindNextControl(nullptr, true);
  for (const ui::TControl* c = first; c != nullptr && (order.empty() || c != first);
       c = form->FindNextControl(const_cast<ui::TControl*>(c), true)) {
    order.push_back(c->Name());
    if (order.size() > 40) break;
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       "edSourcePlace", "edSourceCode", "edSourceOper", "edSourceNOrder",
                       "edDestPlace", "edDestCode", "edDestPhones", "edDestName", "EDDESTOPER",
                       "EDDESTNORDER", "meOrderDate", "meOrderTime", "lbxSLNotes", "lbxServices"}));
}

TEST_F(EditFormTest, WindowShapeIsTheBodyAndItsShadow) {
  // The body one pixel beyond the main panel, and the same area moved by the shadow's size.
  const std::vector<tRect> expected = {
      {0, 0, Scaled(444) - Scaled(8) + 1, Scaled(415) - Scaled(10) + 1},
      {Scaled(8), Scaled(10), Scaled(444) - Scaled(8), Scaled(415) - Scaled(10)}};
  EXPECT_EQ(form->Shape(), expected);
  // With a caption and a frame, those are cut away.
  const std::vector<tRect> framed = FormWindowShape(100, 80, 8, 10, 20, 4, 3);
  EXPECT_TRUE(ShapeContains(framed, {4, 23}));
  EXPECT_FALSE(ShapeContains(framed, {3, 23}));
  EXPECT_FALSE(ShapeContains(framed, {4, 22}));
  EXPECT_TRUE(ShapeContains(framed, {95, 76}));   // shadow's last pixel
  EXPECT_FALSE(ShapeContains(framed, {96, 76}));  // right frame
  EXPECT_FALSE(ShapeContains(framed, {6, 76}));   // left of the shadow, under the body
}

// The share of pixels close to a colour (antialiased edges included) inside a widget's area of
// a screenshot.
double ColourShare(const test::tImage& shot, const ui::TForm* form, const ui::TControl* control,
                   std::uint32_t colour) {
  const tPoint at = control->ClientToScreen({0, 0});
  const tPoint origin = form->ClientToScreen({0, 0});
  const int left = at.X - origin.X;
  const int top = at.Y - origin.Y;
  const auto channel = [](std::uint32_t rgb, int shift) {
    return static_cast<int>((rgb >> shift) & 0xFF);
  };
  const auto near = [&](std::uint32_t c) {
    for (const int shift : {16, 8, 0}) {
      if (std::abs(channel(c, shift) - channel(colour, shift)) >= 60) return false;
    }
    return true;
  };
  int hits = 0;
  for (int y = top; y < top + control->Height(); ++y) {
    for (int x = left; x < left + control->Width(); ++x) hits += near(shot.At(x, y)) ? 1 : 0;
  }
  return static_cast<double>(hits) / std::max(1, control->Width() * control->Height());
}

TEST_F(EditFormTest, ScreenshotsShowWhatTheStateSays) {
  const bool small = ui::ScreenRect().Width < 1024;
  const std::string history =
      HistoryText({{EncodeDateTime(2026, 12, 14, 10, 15, 0, 0), "Создан оператором 12"_cp},
                   {EncodeDateTime(2026, 12, 14, 10, 16, 0, 0), "Отложен"_cp},
                   {EncodeDateTime(2026, 12, 15, 8, 30, 0, 0), "Взят оператором 12"_cp},
                   {EncodeDateTime(2026, 12, 16, 10, 0, 0, 0), "Архивирован"_cp}});
  // An open blank: the light yellow main panel and the black shadow.
  Show(Create(0x101, std::string("1=77\r\n4=1\r\n99.-1=1\r\n5=ТВЕРЬ\r\n6=4822\r\n"
                                 "7=ИВАНОВА\r\n8=115\r\n10=495\r\n11=МОСКВА\r\n"
                                 "12=4951234567,4957654321\r\n13=ПЕТРОВ\r\n14=600\r\n"_cp)));
  test::tImage shot = Grab(*form);
  EXPECT_TRUE(
      test::Driver().SaveImage(shot, small ? "edit_form_800x600.png" : "edit_form_open.png"));
  EXPECT_EQ(shot.At(form->Width() / 2, form->Height() - 2), 0x000000u);
  EXPECT_GT(ColourShare(shot, form, form->MainFieldsPage(), 0xFFFFE0), 0.5);
  if (small) return;

  // An archived blank: the blue glyph and its history page with several days.
  Show(Create(0x102, "1=78\r\n4=0\r\n99.-1=5\r\n" + history, 0));
  form->Pages()->SetTabIndex(2);
  shot = Grab(*form);
  EXPECT_TRUE(test::Driver().SaveImage(shot, "edit_form_archived_history.png"));
  EXPECT_GT(ColourShare(shot, form, Control("lblSource"), 0x0000FF), 0.01);
  EXPECT_GT(ColourShare(shot, form, form->HistoryEdit(), 0x000080), 0.001);

  // A preview: read-only, its history on the third page.
  Preview("1=79\r\n4=0\r\n99.-1=6\r\n" + history);
  form->Pages()->SetTabIndex(2);
  shot = Grab(*form);
  EXPECT_TRUE(test::Driver().SaveImage(shot, "edit_form_preview.png"));
  EXPECT_GT(ColourShare(shot, form, Control("lblSource"), 0xFF0000), 0.01);
}

}  // namespace
}  // namespace transit::testing
