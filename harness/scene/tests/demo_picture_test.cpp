// The demonstration's inspection picture: points off the true surface are drawn in the
// diverging scale's colour for their side (red outside, blue inside), points on it near white,
// with a title; without points nothing is written.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness/scene/demo_picture.h"
#include "platform/ui/gdi/png.h"

namespace {

using scene::SceneObject;
using scene::Vec3;

struct Rgb {
  int r, g, b;
};

Rgb At(const platform::gdi::Surface& s, int x, int y) {
  const auto p = s.At(x, y);
  return {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)};
}

// A square grid on the plane z = 100 seen from the origin along +z: the left third 8 um in
// front of the plane (outside), the right third 8 um behind it (inside), the middle on it.
TEST(DemoPicture, ColoursEachPointByItsSideOfTheTrueSurface) {
  const SceneObject plane = SceneObject::Plane({0, 0, 100}, {0, 0, -1});
  scene::Inspection in;
  in.sceneName = "plane";
  in.object = &plane;
  for (int i = 0; i <= 90; ++i) {
    for (int j = 0; j <= 90; ++j) {
      const double x = -15 + i / 3.0, y = -15 + j / 3.0;
      const double off = x < -5 ? -0.008 : x > 5 ? 0.008 : 0.0;  // along +z is behind
      in.points.push_back({x, y, 100 + off});
      in.normals.push_back({0, 0, -1});
    }
  }
  const scene::Accuracy accuracy = scene::JudgeScan(plane, in.points);
  in.accuracy = &accuracy;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("demo-picture-" + std::to_string(::getpid()) + ".png")).string();
  std::string reason;
  ASSERT_TRUE(scene::WriteInspectionPicture(in, path, &reason)) << reason;
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  platform::gdi::Surface picture;
  ASSERT_TRUE(platform::gdi::DecodePng(bytes.data(), bytes.size(), &picture).ok);
  std::filesystem::remove(path);

  // The scan's RMS is 6.5 um, so the scale spans +-20 um and 8 um off is four tenths of its
  // colour. The left panel starts at x = 16 below the 92-pixel title, its 30 mm drawn on 540 pixels
  // (18 a millimetre) from 10 pixels in: x = -10, 0 and +10 mm lie at 16 + 10 + 18 * (5, 15, 25).
  const int y = 92 + 10 + 18 * 15;
  const Rgb outside = At(picture, 16 + 10 + 18 * 5, y);
  const Rgb on = At(picture, 16 + 10 + 18 * 15, y);
  const Rgb inside = At(picture, 16 + 10 + 18 * 25, y);
  EXPECT_GT(outside.r, outside.b + 50) << outside.r << " " << outside.g << " " << outside.b;
  EXPECT_GT(inside.b, inside.r + 50) << inside.r << " " << inside.g << " " << inside.b;
  EXPECT_GT(on.r, 230);
  EXPECT_GT(on.g, 230);
  EXPECT_GT(on.b, 230);
  // The title's letters: some pixels of its band carry the text colour.
  int inked = 0;
  for (int ty = 10; ty < 36; ++ty) {
    for (int tx = 16; tx < 300; ++tx) inked += At(picture, tx, ty).r > 200;
  }
  EXPECT_GT(inked, 100);
}

TEST(DemoPicture, NoPointsWriteNothing) {
  const SceneObject plane = SceneObject::Plane({0, 0, 100}, {0, 0, -1});
  const scene::Accuracy accuracy;
  scene::Inspection in;
  in.object = &plane;
  in.accuracy = &accuracy;
  std::string reason;
  EXPECT_FALSE(scene::WriteInspectionPicture(in, "/nonexistent/points.png", &reason));
  EXPECT_EQ(reason, "no points to draw");
}

}  // namespace
