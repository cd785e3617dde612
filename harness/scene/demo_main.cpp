// The hand-held scan's demonstration on a scene:
//   scene-demo FOLDER [--scene plane|sphere|step] [--patches N] [--seconds S]
// Runs the scan as a client does, through the API's COM interfaces: the deliverables
// registered on a fresh platform root (a temporary folder, removed at the end), the arm and the
// scanner controller simulators playing the scene (default sphere) on 127.0.0.1, the profile of
// the Arvo driver and the line scanner, Connect, the hand-held scanning facet, N patches
// (default 1) of S seconds of the arm's path each (default 2.1, one sweep) started and stopped
// with the simulated buttons, the trigger cycles retrieved as they come. Writes into FOLDER the
// points ("points.txt": one "x y z nx ny nz intensity" line per point, millimetres in the
// arm's frame), a shaded depth view ("points.png") and a summary ("summary.txt", also printed):
// points, cycles, patches, the fit of the object. Exits with 1 when the scan fails or gives
// no points; a fit outside the bounds is reported, not fatal.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "harness/scene/demo_picture.h"
#include "harness/scene/scene_api_scan.h"
#include "simulators/scene/scene_fit.h"

namespace {

using scene::Vec3;

constexpr double kRadiusBound = 0.02;  // mm: the fitted radius off the true one
constexpr double kRmsBound = 0.02;     // mm: the points' RMS distance to the fitted sphere

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Options {
  std::string folder;
  std::string scene = "sphere";
  scene::ScanPlan plan;
};

int Usage() {
  std::fprintf(stderr,
               "usage: scene-demo FOLDER [--scene plane|sphere|step] [--patches N] [--seconds S]\n");
  return 2;
}

bool Parse(int argc, char** argv, Options* options) {
  if (argc < 2) return false;
  options->folder = argv[1];
  for (int i = 2; i < argc; i += 2) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    if (a == "--scene") {
      options->scene = argv[i + 1];
    } else if (a == "--patches") {
      options->plan.patches = std::atoi(argv[i + 1]);
    } else if (a == "--seconds") {
      options->plan.seconds = std::atof(argv[i + 1]);
    } else {
      return false;
    }
  }
  return options->plan.patches >= 1 && options->plan.patches <= 20 &&
         options->plan.seconds > 0 && options->plan.seconds <= 30;
}

// The point's normal as the API gives it, else the direction to the scanner of its cycle.
Vec3 NormalOf(const ScanPoint3D& p, const CycleItem6D& tool) {
  Vec3 n{p.normal[0], p.normal[1], p.normal[2]};
  if (!(Dot(n, n) > 1e-12)) n = Sub({tool.position[0], tool.position[1], tool.position[2]},
                                    {p.position[0], p.position[1], p.position[2]});
  const double length = std::sqrt(Dot(n, n));
  if (!(length > 1e-12)) return {0, 0, 1};
  return {n[0] / length, n[1] / length, n[2] / length};
}

bool WritePoints(const std::string& path, const scene::ScanRun& run, std::vector<Vec3>* points,
                 std::vector<Vec3>* normals) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return false;
  for (const scene::ScanCycle& cycle : run.cycles) {
    for (const ScanPoint3D& p : cycle.points) {
      const Vec3 n = NormalOf(p, cycle.toolPose);
      std::fprintf(out, "%.4f %.4f %.4f %.5f %.5f %.5f %.4f\n", p.position[0], p.position[1],
                   p.position[2], n[0], n[1], n[2], p.intensity);
      points->push_back({p.position[0], p.position[1], p.position[2]});
      normals->push_back(n);
    }
  }
  return std::fclose(out) == 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

std::string Summary(const Options& options, const scene::Scene& s, const scene::ScanRun& run,
                    const std::vector<Vec3>& points) {
  std::vector<double> latencies;
  for (const scene::ScanCycle& c : run.cycles) {
    if (c.latency >= 0) latencies.push_back(c.latency);
  }
  const scene::SceneObject& object = s.object();
  double sum = 0;
  for (const Vec3& p : points) sum += object.SurfaceDistance(p) * object.SurfaceDistance(p);
  char text[1024];
  int length = std::snprintf(
      text, sizeof(text),
      "scene: %s\npatches: %d\nframes: %zu\ncycles: %zu (%zu with a line, the rest poses after "
      "the last line; %zu frames without a cycle, %zu cycles out of order)\npoints: %zu\n"
      "scan time: %.2f s\nmedian latency from capture to retrieval: %.1f ms\n"
      "rms distance to the object: %.4f mm\n",
      options.scene.c_str(), run.Patches(), run.Frames(), run.cycles.size(), run.Lines(), run.Lost(),
      run.OutOfOrder(),
      points.size(), run.seconds, Median(latencies) * 1000,
      std::sqrt(sum / static_cast<double>(points.size())));
  if (object.kind() == scene::SceneObject::Kind::kSphere) {
    const scene::SphereFit fit = scene::FitSphere(points, object.point());
    double rms = 0;
    for (const Vec3& p : points) {
      const double d = std::sqrt(Dot(Sub(p, fit.centre), Sub(p, fit.centre))) - fit.radius;
      rms += d * d;
    }
    rms = std::sqrt(rms / static_cast<double>(points.size()));
    const bool within = std::fabs(fit.radius - object.radius()) <= kRadiusBound && rms < kRmsBound;
    std::snprintf(text + length, sizeof(text) - static_cast<size_t>(length),
                  "fitted sphere radius: %.4f mm (true %.4f mm), centre off by %.4f mm, "
                  "rms distance to the fitted sphere %.4f mm\n"
                  "fit: %s (radius within %.2f mm, rms under %.2f mm)\n",
                  fit.radius, object.radius(),
                  std::sqrt(Dot(Sub(fit.centre, object.point()), Sub(fit.centre, object.point()))),
                  rms, within ? "within the bounds" : "OUT OF THE BOUNDS", kRadiusBound,
                  kRmsBound);
  }
  return text;
}

int Run(const Options& options) {
  const auto chosen = scene::Scene::Named(options.scene);
  if (!chosen) return Usage();
  const auto shared = std::make_shared<scene::Scene>(*chosen);
  scene::MachineRoot root;
  if (!root.made()) {
    std::fprintf(stderr, "demo: cannot make a temporary machine root\n");
    return 1;
  }
  scene::Apartment apartment;
  scene::ApiScan scan(shared);
  std::string reason;
  const scene::Deliverables deliverables{QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER,
                                         QUORIN_SCANNER_SERVICE, QUORIN_SCANNER_DRIVER};
  if (!scan.Start(deliverables, &reason)) {
    std::fprintf(stderr, "demo: the road does not start: %s\n", reason.c_str());
    return 1;
  }
  std::printf("scene %s: the arm and the scanner controller simulators run on 127.0.0.1\n",
              options.scene.c_str());
  scene::ScanPlan plan = options.plan;
  plan.progress = [](const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  };
  scene::ScanRun run;
  const bool scanned = scan.Scan(plan, &run, &reason);
  scan.Stop();
  if (!scanned) {
    std::fprintf(stderr, "demo: the scan failed: %s\n", reason.c_str());
    return 1;
  }
  if (run.cycles.empty() || run.Points() == 0) {
    std::fprintf(stderr, "demo: the scan failed: %s\n",
                 run.cycles.empty() ? "no trigger cycle came" : "the trigger cycles hold no point");
    return 1;
  }

  std::vector<Vec3> points, normals;
  const std::string pointsFile = options.folder + "/points.txt";
  if (!WritePoints(pointsFile, run, &points, &normals)) {
    std::fprintf(stderr, "demo: cannot write %s\n", pointsFile.c_str());
    return 1;
  }
  const std::string picture = options.folder + "/points.png";
  if (!scene::WriteDepthPicture(points, normals, shared->ScannerPose(shared->duration() / 2),
                                picture, &reason)) {
    std::fprintf(stderr, "demo: %s\n", reason.c_str());
    return 1;
  }
  const std::string summary = Summary(options, *shared, run, points);
  std::printf("%s", summary.c_str());
  const std::string summaryFile = options.folder + "/summary.txt";
  FILE* file = std::fopen(summaryFile.c_str(), "w");
  if (!file || std::fputs(summary.c_str(), file) < 0 || std::fclose(file) != 0) {
    std::fprintf(stderr, "demo: cannot write %s\n", summaryFile.c_str());
    return 1;
  }
  std::printf("written: %s, %s, %s\n", pointsFile.c_str(), picture.c_str(), summaryFile.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) return Usage();
  return Run(options);
}
