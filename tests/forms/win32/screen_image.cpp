/*
 * Captures the whole screen into 0x00RRGGBB pixels, reads and crops them, checks colours at
 * points, and saves PNG files. CaptureScreen first pumps this thread's messages so pending paints
 * land, then copies the screen's display context into a top-down 32-bit DIB section. SaveArtifact
 * builds the PNG by hand: unfiltered RGB rows in a zlib stream of stored blocks, each chunk closed
 * by a CRC-32, so no compression library is needed. At, Crop and EncodePng all read the pixel
 * layout CaptureScreen fills.
 */
#include "screen_image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace transit::win32::test {
namespace {

// The standard CRC-32 that PNG uses (reflected polynomial 0xEDB88320); the table is built once, on
// the first call.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, as PNG requires: 0x00000100 gives 00 00 01 00.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& body) {
  PutBigEndian(out, static_cast<std::uint32_t>(body.size()));
  // The CRC covers the type and the body but not the length, hence this separate buffer.
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBigEndian(out, Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) blocks: large files, but no compressor needed.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
  // The zlib header: deflate with a 32K window; 0x7801 = 30721 = 31 × 991, the multiple of 31 its
  // check bits need.
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t at = 0;
  // A do-while, so an empty input still yields one final block of length 0.
  do {
    // 65535 is the largest length a stored block holds: 70000 bytes become a block of 65535, then
    // a final one of 4465.
    const std::size_t size = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + size == raw.size();
    // Bit 0 marks the final block; block type 00 means stored.
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(size & 0xFF));
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    // LEN is followed by NLEN, its ones' complement, both little-endian.
    out.push_back(static_cast<std::uint8_t>(~size & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~size >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes, modulo 65521, appended big-endian as zlib's trailer.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(out, (b << 16) | a);
  return out;
}

std::vector<std::uint8_t> EncodePng(const ScreenImage& image) {
  std::vector<std::uint8_t> raw;
  // Each row is one filter byte plus three bytes per pixel.
  raw.reserve(static_cast<std::size_t>(image.height) *
              (1 + 3 * static_cast<std::size_t>(image.width)));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      raw.push_back(static_cast<std::uint8_t>(p >> 16));
      raw.push_back(static_cast<std::uint8_t>(p >> 8));
      raw.push_back(static_cast<std::uint8_t>(p));
    }
  }
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(image.width));
  PutBigEndian(header, static_cast<std::uint32_t>(image.height));
  // Bit depth 8, colour type 2 (truecolour), then default compression, filter and no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", StoredZlib(raw));
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

COLORREF ScreenImage::At(int x, int y) const {
  // Every real pixel has a zero top byte, so it can never equal CLR_INVALID; CheckColour relies on
  // this.
  if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
  const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

std::string CheckColour(const ScreenImage& image, int x, int y, COLORREF expected) {
  const COLORREF seen = image.At(x, y);
  if (seen == expected) return {};
  char text[96];
  // COLORREF keeps red in the low byte; this reorders it so the message reads #RRGGBB.
  const auto hex = [](COLORREF c) {
    return static_cast<unsigned>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  };
  if (seen == CLR_INVALID) {
    std::snprintf(text, sizeof text, "(%d, %d) lies outside the screen", x, y);
  } else {
    std::snprintf(text, sizeof text, "(%d, %d) is #%06X, not #%06X", x, y, hex(seen),
                  hex(expected));
  }
  return text;
}

ScreenImage Crop(const ScreenImage& image, const RECT& part) {
  ScreenImage cropped;
  // The rectangle is clipped to the image; one lying wholly outside gives a 0 × 0 image.
  const int left = std::max<int>(part.left, 0);
  const int top = std::max<int>(part.top, 0);
  const int right = std::min<int>(part.right, image.width);
  const int bottom = std::min<int>(part.bottom, image.height);
  if (right <= left || bottom <= top) return cropped;
  cropped.width = right - left;
  cropped.height = bottom - top;
  for (int y = top; y < bottom; ++y) {
    const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
    cropped.pixels.insert(cropped.pixels.end(), row + left, row + right);
  }
  return cropped;
}

void PumpMessages(int milliseconds) {
  // The unsigned subtraction below stays right across GetTickCount's wrap; the LONG cast makes an
  // overdue end negative.
  const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The quit belongs to the loop around this one.
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const auto left = static_cast<LONG>(end - GetTickCount());
    if (left <= 0) return;
    // With no handles, this sleeps until input arrives or the time left runs out.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

ScreenImage CaptureScreen() {
  // Dispatches pending WM_PAINTs and flushes batched GDI calls before the copy.
  PumpMessages(50);
  GdiFlush();
  ScreenImage image;
  image.width = GetSystemMetrics(SM_CXSCREEN);
  image.height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr && bits != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, image.width, image.height, screen, 0, 0, SRCCOPY);
    // The DIB's memory is only certain to hold the copy once GDI's batch is flushed.
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    image.pixels.assign(source, source + static_cast<std::size_t>(image.width) * image.height);
    // The top byte of a 32-bit DIB pixel is undefined; clearing it keeps comparisons exact.
    for (std::uint32_t& p : image.pixels) p &= 0x00FFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
  } else {
    // On failure the image is empty, so SaveArtifact writes nothing.
    image.width = image.height = 0;
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return image;
}

std::string SaveArtifact(const ScreenImage& image, const std::string& name) {
  const char* folder = std::getenv("TRANSIT_ARTIFACTS");
  if (folder == nullptr || *folder == '\0' || image.width == 0) return {};
  std::string path = folder;
  // A Unix path of the build folder is drive Z: under Wine.
  if (path.front() == '/') path = "Z:" + path;
  // A failure here, such as an existing folder, is ignored; only fopen decides.
  CreateDirectoryA(path.c_str(), nullptr);
  path += "/" + name + ".png";
  const std::vector<std::uint8_t> png = EncodePng(image);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return {};
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // The path comes back only when every byte was written and the close succeeded.
  return std::fclose(file) == 0 && written ? path : std::string{};
}

}  // namespace transit::win32::test
