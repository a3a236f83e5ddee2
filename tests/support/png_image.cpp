/*
 * Decodes a PNG file into rows of RGB pixels. ReadPng walks the chunks, taking the size and format
 * from IHDR and joining the IDAT pieces, inflates them with zlib in one call, then undoes the row
 * filters from top to bottom, since a row may be predicted from the one above it.
 */
#include "tests/support/png_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

// Each byte is widened before its shift because it would otherwise be promoted to int, where 0x89
// << 24 does not fit. The bytes 0, 0, 1, 0 give 256.
std::uint32_t BigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 12 the estimate is 18, the distances are 8, 2 and 6, and b is returned.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

// Between (10, 20, 30) and (12, 15, 30) the differences are 2, 5 and 0, so the result is 5.
int Rgb::DistanceTo(const Rgb& other) const {
  return std::max({std::abs(r - other.r), std::abs(g - other.g), std::abs(b - other.b)});
}

bool ReadPng(const std::string& path, PngImage& image, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  static const std::uint8_t kMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(kMagic, kMagic + 8, file.begin())) {
    error = path + ": not a PNG file";
    return false;
  }
  int channels = 0;
  std::vector<std::uint8_t> compressed;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = BigEndian(&file[at]);
    // The 12 bytes are the chunk's length, type and checksum; the checksum is not compared. A
    // chunk that runs past the end of the file stops the walk, and any image data lost with it
    // shows up when inflating.
    if (at + 12 + length > file.size()) break;
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                           file.begin() + static_cast<std::ptrdiff_t>(at) + 8);
    const std::uint8_t* data = &file[at + 8];
    if (type == "IHDR") {
      image.width = static_cast<int>(BigEndian(data));
      image.height = static_cast<int>(BigEndian(data + 4));
      const int depth = data[8], color = data[9], interlace = data[12];
      channels = color == 2 ? 3 : color == 6 ? 4 : 0;
      if (depth != 8 || channels == 0 || interlace != 0) {
        error = path + ": a PNG of a kind this reader does not take";
        return false;
      }
    } else if (type == "IDAT") {
      compressed.insert(compressed.end(), data, data + length);
    }
    at += 12 + length;
  }
  const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
  // Each row has one filter byte before its pixels: a 2 by 2 RGB image has a stride of 6 and
  // inflates to 14 bytes. Any other size is refused below.
  std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(image.height));
  uLongf raw_size = raw.size();
  if (channels == 0 ||
      uncompress(raw.data(), &raw_size, compressed.data(), compressed.size()) != Z_OK ||
      raw_size != raw.size()) {
    error = path + ": its image data cannot be read";
    return false;
  }
  std::vector<std::uint8_t> previous(stride, 0), row(stride);
  image.pixels.clear();
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* line = &raw[static_cast<std::size_t>(y) * (stride + 1)];
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = Paeth(a, b, c);
          break;
        default:
          break;
      }
      // The sum wraps modulo 256, as PNG filters require: 200 + 100 is stored as 44. The
      // predictions above are computed in int, so averaging 200 and 100 gives 150.
      row[i] = static_cast<std::uint8_t>(line[1 + i] + predicted);
    }
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = &row[static_cast<std::size_t>(x) * channels];
      image.pixels.push_back({p[0], p[1], p[2]});
    }
    previous = row;
  }
  return true;
}

}  // namespace testsupport
