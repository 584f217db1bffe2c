// The edit form's designed layout at 96 dpi, scaled on screens narrower than 1024 pixels; the
// window shape; and screenshots of the form's states worth seeing, each checked for what it
// must show.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QStackedWidget>
#include <cstdlib>

#include "form_fixture.h"
#include "forms/controls.h"
#include "forms/panels.h"

namespace transit::testing {
namespace {

// The screen's ratio to the designed 1024 pixels, 1 on wider screens.
int Scaled(int designed) {
  const int width = ScreenRect().width();
  return width < 1024 ? MulDiv(designed, width, 1024) : designed;
}

TEST_F(EditFormTest, DesignedLayoutScaledToTheScreen) {
  struct Placement {
    const char* name;
    QRect designed;  // in its parent, at 96 dpi on a screen 1024 pixels wide or more
  };
  const Placement placements[] = {
      {"pnlBShadow", {0, 512, 439, 10}}, {"pnlRShadow", {431, 0, 8, 512}},
      {"MainPanel", {0, 0, 431, 512}},   {"pnlHeader", {4, 4, 423, 51}},
      {"pcPages", {4, 55, 423, 431}},    {"tbsPages", {4, 486, 423, 22}},
      {"lblSource", {1, 1, 28, 49}},     {"Panel2", {29, 1, 118, 49}},
      {"Panel6", {147, 1, 108, 49}},     {"pnlHdrFreeSpace", {255, 1, 167, 49}},
      {"lblDate", {0, 0, 118, 16}},
  };
  EXPECT_EQ(form->size(), QSize(Scaled(439), Scaled(522)));
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.name);
    const QWidget* control = form->findChild<QWidget*>(p.name);
    ASSERT_NE(control, nullptr);
    const QRect& d = p.designed;
    EXPECT_EQ(control->geometry(),
              QRect(Scaled(d.x()), Scaled(d.y()), Scaled(d.width()), Scaled(d.height())));
  }
  // Fonts are sized in pixels and scaled with the form.
  EXPECT_EQ(form->font().pixelSize(), Scaled(11));
  EXPECT_EQ(form->findChild<QWidget*>("MainPanel")->font().pixelSize(), Scaled(13));
  EXPECT_EQ(form->findChild<QWidget*>("lblNOrder")->font().pixelSize(), Scaled(16));
  EXPECT_EQ(form->findChild<QWidget*>("lblSource")->font().pixelSize(), Scaled(35));
  EXPECT_EQ(form->font().family(), "Liberation Sans");
}

TEST_F(EditFormTest, WindowShapeIsTheBodyAndItsShadow) {
  // The body one pixel beyond the main panel, and the same area moved by the shadow's size.
  const QRegion expected = QRegion(0, 0, Scaled(439) - Scaled(8) + 1, Scaled(522) - Scaled(10) + 1)
                               .united(QRegion(Scaled(8), Scaled(10), Scaled(439) - Scaled(8),
                                               Scaled(522) - Scaled(10)));
  EXPECT_EQ(form->WindowShape(), expected);
  if (QGuiApplication::platformName() != "offscreen") {
    EXPECT_EQ(form->mask(), expected);
  }
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  // With a caption and a frame, those are cut away.
  const QRegion framed = FormWindowShape(100, 80, 8, 10, 20, 4, 3);
  EXPECT_TRUE(framed.contains(QPoint(4, 23)));
  EXPECT_FALSE(framed.contains(QPoint(3, 23)));
  EXPECT_FALSE(framed.contains(QPoint(4, 22)));
  EXPECT_TRUE(framed.contains(QPoint(95, 76)));   // shadow's last pixel
  EXPECT_FALSE(framed.contains(QPoint(96, 76)));  // right frame
  EXPECT_FALSE(framed.contains(QPoint(6, 76)));   // left of the shadow, under the body
}

// The share of pixels close to a colour (antialiased edges included) inside a widget's area of
// a screenshot.
double ColourShare(const QImage& shot, const QWidget* form, const QWidget* control,
                   const QColor& colour) {
  const QRect area(control->mapTo(form, QPoint(0, 0)), control->size());
  const auto near = [&colour](const QColor& c) {
    return std::abs(c.red() - colour.red()) < 60 && std::abs(c.green() - colour.green()) < 60 &&
           std::abs(c.blue() - colour.blue()) < 60;
  };
  int hits = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      hits += near(shot.pixelColor(x, y)) ? 1 : 0;
    }
  }
  return static_cast<double>(hits) / std::max(1, area.width() * area.height());
}

TEST_F(EditFormTest, ScreenshotsShowWhatTheStateSays) {
  const bool small = ScreenRect().width() < 1024;
  const std::string history =
      HistoryText({{EncodeDateTime(2026, 12, 14, 10, 15, 0, 0), "Создан оператором 12"_cp},
                   {EncodeDateTime(2026, 12, 14, 10, 16, 0, 0), "Отложен"_cp},
                   {EncodeDateTime(2026, 12, 15, 8, 30, 0, 0), "Взят оператором 12"_cp},
                   {EncodeDateTime(2026, 12, 16, 10, 0, 0, 0), "Архивирован"_cp}});
  // An open blank: the light yellow main panel and the black shadow.
  Show(Create(0x101, "1=77\r\n4=0\r\n99.-1=1\r\n"));
  QImage shot = form->grab().toImage();
  shot.save(test::ArtifactPath(small ? "edit_form_800x600.png" : "edit_form_open.png"));
  EXPECT_EQ(shot.pixelColor(form->width() / 2, form->height() - 2), QColor(Qt::black));
  EXPECT_GT(ColourShare(shot, form, form->MainFieldsPage(), QColor(0xFF, 0xFF, 0xE0)), 0.9);
  if (small) return;

  // An archived blank: the blue glyph and its history page with several days.
  Show(Create(0x102, "1=78\r\n4=0\r\n99.-1=5\r\n" + history, 0));
  form->Pages()->SetTabIndex(2);
  shot = form->grab().toImage();
  shot.save(test::ArtifactPath("edit_form_archived_history.png"));
  EXPECT_GT(ColourShare(shot, form, form->findChild<QWidget*>("lblSource"), QColor(Qt::blue)),
            0.01);
  EXPECT_GT(ColourShare(shot, form, form->HistoryEdit()->viewport(), QColor(0, 0, 0x80)), 0.001);

  // A preview: read-only, its history on the third page.
  Preview("1=79\r\n4=0\r\n99.-1=6\r\n" + history);
  form->Pages()->SetTabIndex(2);
  shot = form->grab().toImage();
  shot.save(test::ArtifactPath("edit_form_preview.png"));
  EXPECT_GT(ColourShare(shot, form, form->findChild<QWidget*>("lblSource"), QColor(Qt::red)), 0.01);
}

}  // namespace
}  // namespace transit::testing
