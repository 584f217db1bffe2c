// Screenshots under Wine: the whole screen read through the screen's display context (a shaped
// window must be seen as the screen shows it, not as its own client area), pixel reads, and PNG
// files for people to look at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace transit::win32::test {

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom

  // The colour at screen point (x, y), as a COLORREF; CLR_INVALID outside the image.
  [[nodiscard]] COLORREF At(int x, int y) const;
};

// Empty when `image` has `expected` at screen point (x, y); else what it has there instead, for
// a failure message:  EXPECT_EQ(CheckColour(screen, x, y, kBody), "") << "the body";
[[nodiscard]] std::string CheckColour(const ScreenImage& image, int x, int y, COLORREF expected);

// Lets pending paints happen, then copies the screen (the root window: a shaped window shows as
// its region leaves it, with what lies behind it).
[[nodiscard]] ScreenImage CaptureScreen();

// The part of `image` inside a screen rectangle.
[[nodiscard]] ScreenImage Crop(const ScreenImage& image, const RECT& part);

// Writes `image` as a PNG into the tests' artifact folder (TRANSIT_ARTIFACTS) under `name`;
// the path written, or an empty text when it could not be written.
std::string SaveArtifact(const ScreenImage& image, const std::string& name);

// Dispatches the messages waiting in this thread's queue, and those that arrive within
// `milliseconds`; a quit message ends it and is posted again for the loop around it.
void PumpMessages(int milliseconds = 0);

}  // namespace transit::win32::test
