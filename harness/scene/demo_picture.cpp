// The depth picture, written with libpng.
#include "harness/scene/demo_picture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace scene {
namespace {

constexpr int kLongSide = 900;  // pixels
constexpr int kSplat = 2;       // each point covers the pixels this far around its own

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
  r.height = static_cast<int>((high[1] - low[1]) * scale) + 21;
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
    const double rgb[3] = {60 + 195 * near, 90 + 80 * (1 - std::fabs(2 * near - 1)),
                           255 - 195 * near};
    for (int y = cy - kSplat; y <= cy + kSplat; ++y) {
      for (int x = cx - kSplat; x <= cx + kSplat; ++x) {
        if (x < 0 || y < 0 || x >= r.width || y >= r.height) continue;
        const size_t at = static_cast<size_t>(y) * r.width + x;
        if (seen[i][2] >= r.depth[at]) continue;
        r.depth[at] = seen[i][2];
        for (int c = 0; c < 3; ++c) r.rgb[3 * at + c] = static_cast<png_byte>(rgb[c] * shade);
      }
    }
  }
  return WritePng(r, path, reason);
}

}  // namespace scene
