// The depth picture, written with libpng.
#include "harness/scene/demo_picture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace scene {
namespace {

constexpr int kLongSide = 900;  // pixels
constexpr int kSplat = 2;       // each point covers the pixels this far around its own
constexpr int kStrip = 54;      // pixels below the view for the scale bar and the legend
constexpr int kGlyph = 3;       // pixels per dot of the legend's 3 x 5 letters

// The letters the legend writes, 3 x 5 dots, rows from the top, the high bit on the left.
struct Glyph {
  char c;
  unsigned char rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}},
    {'3', {7, 1, 7, 1, 7}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}},
    {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}}, {'8', {7, 5, 7, 5, 7}},
    {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'m', {0, 0, 7, 7, 5}},
    {'n', {0, 0, 6, 5, 5}}, {'e', {0, 7, 7, 4, 7}}, {'a', {0, 7, 1, 7, 7}},
    {'r', {0, 0, 6, 4, 4}}, {'f', {3, 4, 6, 4, 4}}, {' ', {0, 0, 0, 0, 0}},
};

struct Raster {
  int width = 0, height = 0;
  std::vector<double> depth;
  std::vector<png_byte> rgb;
};

bool WritePng(const Raster& r, const std::string& path, std::string* reason) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *reason = "cannot open " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;  // libpng's errors come back here
  if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < r.height; ++y) {
      png_write_row(png, r.rgb.data() + static_cast<size_t>(y) * r.width * 3);
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) *reason = "cannot write " + path;
  return ok;
}

// The colour of a point from near (1) to far (0): warm to cool.
void Colour(double near, double rgb[3]) {
  rgb[0] = 60 + 195 * near;
  rgb[1] = 90 + 80 * (1 - std::fabs(2 * near - 1));
  rgb[2] = 255 - 195 * near;
}

void Put(Raster& r, int x, int y, const double rgb[3]) {
  if (x < 0 || y < 0 || x >= r.width || y >= r.height) return;
  const size_t at = (static_cast<size_t>(y) * r.width + x) * 3;
  for (int c = 0; c < 3; ++c) r.rgb[at + c] = static_cast<png_byte>(rgb[c]);
}

void Box(Raster& r, int x0, int y0, int x1, int y1, const double rgb[3]) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) Put(r, x, y, rgb);
  }
}

// Writes text with its top left at (x, y); the x after it.
int Write(Raster& r, int x, int y, const std::string& text) {
  constexpr double kWhite[3] = {235, 235, 235};
  for (char c : text) {
    for (const Glyph& g : kGlyphs) {
      if (g.c != c) continue;
      for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
          if (g.rows[row] & (4 >> col)) {
            Box(r, x + col * kGlyph, y + row * kGlyph, x + (col + 1) * kGlyph,
                y + (row + 1) * kGlyph, kWhite);
          }
        }
      }
    }
    x += 4 * kGlyph;
  }
  return x;
}

std::string Millimetres(double mm) {
  char text[32];
  std::snprintf(text, sizeof(text), mm >= 10 ? "%.0f mm" : "%.1f mm", mm);
  return text;
}

// Below the view: a bar of a round length near a fifth of the width, and the colours from near
// to far with the depth they span.
void DrawScaleAndLegend(Raster& r, double pixelsPerMm, double depthRange) {
  constexpr double kWhite[3] = {235, 235, 235};
  const int top = r.height - kStrip + 10;
  const double wanted = r.width / 5.0 / pixelsPerMm;
  const double base = std::pow(10.0, std::floor(std::log10(wanted)));
  double length = base;
  for (double step : {2.0, 5.0}) {
    if (base * step <= wanted) length = base * step;
  }
  const int bar = std::max(1, static_cast<int>(length * pixelsPerMm));
  Box(r, 10, top + 6, 10 + bar, top + 10, kWhite);
  Box(r, 10, top, 12, top + 16, kWhite);
  Box(r, 8 + bar, top, 10 + bar, top + 16, kWhite);
  Write(r, 10, top + 20, Millimetres(length));

  const int ramp = std::min(200, r.width / 3);
  const int left = r.width - ramp - 10;
  for (int x = 0; x < ramp; ++x) {
    double rgb[3];
    Colour(1 - static_cast<double>(x) / (ramp - 1), rgb);
    Box(r, left + x, top, left + x + 1, top + 16, rgb);
  }
  Write(r, left, top + 20, "near");
  const std::string far = "far " + Millimetres(depthRange);
  Write(r, r.width - 10 - static_cast<int>(far.size()) * 4 * kGlyph, top + 20, far);
}

}  // namespace

bool WriteDepthPicture(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
                       const Rigid& view, const std::string& path, std::string* reason) {
  if (points.empty()) {
    *reason = "no points to draw";
    return false;
  }
  const Rigid toViewer = view.Inverse();
  std::vector<Vec3> seen(points.size());
  Vec3 low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
  for (size_t i = 0; i < points.size(); ++i) {
    seen[i] = toViewer.Apply(points[i]);
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], seen[i][k]);
      high[k] = std::max(high[k], seen[i][k]);
    }
  }
  const double extent = std::max({high[0] - low[0], high[1] - low[1], 1e-6});
  const double scale = (kLongSide - 21) / extent;  // pixels per mm, with a margin of 10
  Raster r;
  r.width = static_cast<int>((high[0] - low[0]) * scale) + 21;
  r.height = static_cast<int>((high[1] - low[1]) * scale) + 21 + kStrip;
  r.depth.assign(static_cast<size_t>(r.width) * r.height, std::numeric_limits<double>::infinity());
  r.rgb.assign(static_cast<size_t>(r.width) * r.height * 3, 40);
  const Vec3 light = [] {
    const double n = std::sqrt(0.3 * 0.3 + 0.4 * 0.4 + 1.0);
    return Vec3{0.3 / n, -0.4 / n, -1.0 / n};  // towards the viewer, from the upper left
  }();
  const double range = std::max(high[2] - low[2], 1e-6);
  for (size_t i = 0; i < seen.size(); ++i) {
    const int cx = static_cast<int>((seen[i][0] - low[0]) * scale) + 10;
    const int cy = static_cast<int>((seen[i][1] - low[1]) * scale) + 10;
    const Vec3 n = toViewer.Turn(normals[i]);
    const double shade =
        0.2 + 0.8 * std::max(0.0, n[0] * light[0] + n[1] * light[1] + n[2] * light[2]);
    const double near = (high[2] - seen[i][2]) / range;  // 1 nearest, 0 farthest
    double rgb[3];
    Colour(near, rgb);
    for (int y = cy - kSplat; y <= cy + kSplat; ++y) {
      for (int x = cx - kSplat; x <= cx + kSplat; ++x) {
        if (x < 0 || y < 0 || x >= r.width || y >= r.height - kStrip) continue;
        const size_t at = static_cast<size_t>(y) * r.width + x;
        if (seen[i][2] >= r.depth[at]) continue;
        r.depth[at] = seen[i][2];
        for (int c = 0; c < 3; ++c) r.rgb[3 * at + c] = static_cast<png_byte>(rgb[c] * shade);
      }
    }
  }
  DrawScaleAndLegend(r, scale, range);
  return WritePng(r, path, reason);
}

}  // namespace scene
