// The scan road's demonstration on a scene:
//   scene-demo FOLDER [--scene NAME] [--frames N]
// Renders N frames (default 200) of the first sweep of the scene (plane, sphere or step; default
// sphere) as the controller simulator sends them, takes them through the system's laser-line
// extraction and the calibration file the scene writes into FOLDER, poses them with the scene's
// arm and qualification, and writes into FOLDER the points ("points.txt": one
// "x y z nx ny nz intensity" line per point, millimetres in the arm's frame, the normal
// estimated from the neighbouring points), a shaded depth view ("points.png") and a summary
// ("summary.txt", also printed): points, frames, the fit of the object.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/filers/mtaggedxmlfilertext.h"
#include "simulators/scene/demo_picture.h"
#include "simulators/scene/scene_road.h"

namespace {

using scene::ScanPoint;
using scene::Vec3;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct Stripe {
  double time = 0;
  std::vector<ScanPoint> points;
  std::vector<int> byColumn;  // index of the column's point, or -1
};

const ScanPoint* At(const Stripe& s, int column) {
  if (column < 0 || column >= static_cast<int>(s.byColumn.size())) return nullptr;
  const int i = s.byColumn[column];
  return i < 0 ? nullptr : &s.points[i];
}

// The difference between the nearest neighbours on both sides that exist (or zero).
template <class Get>
Vec3 Across(const Vec3& here, Get neighbour) {
  const ScanPoint* before = neighbour(-1);
  const ScanPoint* after = neighbour(1);
  if (before && after) return Sub(after->point, before->point);
  if (after) return Sub(after->point, here);
  if (before) return Sub(here, before->point);
  return {0, 0, 0};
}

// The normal of point i of stripe k from its neighbours along the line and in the stripes
// before and after, turned towards the scanner; the direction to the scanner where the
// neighbours leave it undefined.
Vec3 Normal(const std::vector<Stripe>& stripes, size_t k, size_t i, const scene::Scene& s) {
  const ScanPoint& p = stripes[k].points[i];
  const Vec3 along = Across(p.point, [&](int d) { return At(stripes[k], p.column + d); });
  const Vec3 across = Across(p.point, [&](int d) {
    const long j = static_cast<long>(k) + d;
    return j >= 0 && j < static_cast<long>(stripes.size()) ? At(stripes[j], p.column) : nullptr;
  });
  const Vec3 toScanner = Sub(s.ScannerPose(stripes[k].time).translation, p.point);
  Vec3 n = Cross(along, across);
  double length = std::sqrt(Dot(n, n));
  if (!(length > 1e-12)) {
    n = toScanner;
    length = std::sqrt(Dot(n, n));
  }
  const double sign = Dot(n, toScanner) < 0 ? -1 : 1;
  return {sign * n[0] / length, sign * n[1] / length, sign * n[2] / length};
}

int Usage() {
  std::fprintf(stderr, "usage: scene-demo FOLDER [--scene plane|sphere|step] [--frames N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string folder = argv[1];
  std::string name = "sphere";
  int frames = 200;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--scene") {
      name = argv[++i];
    } else if (a == "--frames") {
      frames = std::atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  const auto chosen = scene::Scene::Named(name);
  if (!chosen || frames < 2) return Usage();
  const auto shared = std::make_shared<scene::Scene>(*chosen);

  scene::ScanRoad road(shared);
  const std::string calibration = folder + "/calibration.asc";
  if (!road.LoadCalibration(MTaggedXmlFromUtf8(calibration))) {
    std::fprintf(stderr, "cannot write or read %s\n", calibration.c_str());
    return 1;
  }
  std::printf("scene %s: calibration written to and read from %s\n", name.c_str(),
              calibration.c_str());
  std::vector<Stripe> stripes(static_cast<size_t>(frames));
  size_t total = 0;
  for (int k = 0; k < frames; ++k) {
    Stripe& s = stripes[k];
    s.time = shared->duration() * k / (frames - 1);
    if (!road.Frame(static_cast<std::uint32_t>(k + 1), s.time, s.points)) {
      std::fprintf(stderr, "frame %d: the extraction or the conversion failed\n", k + 1);
      return 1;
    }
    s.byColumn.assign(static_cast<size_t>(shared->scanner().columns), -1);
    for (size_t i = 0; i < s.points.size(); ++i) {
      s.byColumn[s.points[i].column] = static_cast<int>(i);
    }
    total += s.points.size();
    if ((k + 1) % 50 == 0 || k + 1 == frames) {
      std::printf("frame %d/%d: %zu points so far\n", k + 1, frames, total);
      std::fflush(stdout);
    }
  }

  std::vector<Vec3> points, normals;
  const std::string pointsFile = folder + "/points.txt";
  FILE* out = std::fopen(pointsFile.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", pointsFile.c_str());
    return 1;
  }
  for (size_t k = 0; k < stripes.size(); ++k) {
    for (size_t i = 0; i < stripes[k].points.size(); ++i) {
      const ScanPoint& p = stripes[k].points[i];
      const Vec3 n = Normal(stripes, k, i, *shared);
      std::fprintf(out, "%.4f %.4f %.4f %.5f %.5f %.5f %.1f\n", p.point[0], p.point[1], p.point[2],
                   n[0], n[1], n[2], p.intensity);
      points.push_back(p.point);
      normals.push_back(n);
    }
  }
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", pointsFile.c_str());
    return 1;
  }
  std::string reason;
  const std::string picture = folder + "/points.png";
  if (!scene::WriteDepthPicture(points, normals, shared->ScannerPose(shared->duration() / 2),
                                picture, &reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }

  const scene::SceneObject& object = shared->object();
  double sum = 0;
  for (const Vec3& p : points) sum += object.SurfaceDistance(p) * object.SurfaceDistance(p);
  char summary[512];
  int length = std::snprintf(summary, sizeof(summary),
                             "scene: %s\nframes: %d\npatches: 1\npoints: %zu\n"
                             "rms distance to the object: %.4f mm\n",
                             name.c_str(), frames, points.size(),
                             std::sqrt(sum / static_cast<double>(points.size())));
  if (object.kind() == scene::SceneObject::Kind::kSphere) {
    const scene::SphereFit fit = scene::FitSphere(points, object.point());
    std::snprintf(summary + length, sizeof(summary) - static_cast<size_t>(length),
                  "fitted sphere radius: %.4f mm (true %.4f mm), centre off by %.4f mm\n",
                  fit.radius, object.radius(),
                  std::sqrt(Dot(Sub(fit.centre, object.point()), Sub(fit.centre, object.point()))));
  }
  std::printf("%s", summary);
  std::printf("written: %s, %s\n", pointsFile.c_str(), picture.c_str());
  FILE* file = std::fopen((folder + "/summary.txt").c_str(), "w");
  if (!file || std::fputs(summary, file) < 0 || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s/summary.txt\n", folder.c_str());
    return 1;
  }
  return 0;
}
