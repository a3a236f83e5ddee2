// A PNG file read back into pixels, for the tests that look at a browser's rendering:
// 8-bit RGB or RGBA, not interlaced (what a browser's screenshot is).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rgb {
  int r = 0, g = 0, b = 0;
  static Rgb Of(std::uint32_t rgb) {
    return {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
            static_cast<int>(rgb & 0xFF)};
  }
  // The largest difference of one channel.
  int DistanceTo(const Rgb& other) const;
};

struct PngImage {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;  // row by row
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False with the reason when the file cannot be read or is no PNG of that kind.
[[nodiscard]] bool ReadPng(const std::string& path, PngImage& image, std::string& error);

}  // namespace testsupport
