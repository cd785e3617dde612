// The hand-held scan's demonstration on a scene:
//   scene-demo FOLDER [--scene plane|sphere|step] [--patches N] [--seconds S]
//              [--rate IMAGES-PER-SECOND]
//   scene-demo --help
// Runs the scan as a client does, through the API's COM interfaces: the deliverables
// registered on a fresh platform root (a temporary folder, removed at the end), the arm and the
// scanner controller simulators playing the scene (default sphere) on 127.0.0.1, the profile of
// the Arvo driver and the line scanner, Connect, the hand-held scanning facet, N patches
// (default 1) of S seconds of the arm's path each (default 2.1, one sweep) started and stopped
// with the simulated buttons, the trigger cycles retrieved as they come. Writes into FOLDER the
// points ("points.txt"), a summary that judges them against the scene's true object
// ("summary.txt", also printed, whatever fails after it) and an inspection picture
// ("points.png": the points coloured by their distance to the true surface, beside a depth
// view). Exits with 2 for a wrong command line, with 1 when the folder or a file cannot be
// written, the scan fails or its points are outside the bounds.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demo_usage.h"  // generated from harness/scene/demo_usage.txt
#include "harness/scene/demo_picture.h"
#include "harness/scene/scene_accuracy.h"
#include "harness/scene/scene_api_scan.h"
#include "simulators/scene/scene_vec.h"

namespace {

using scene::Vec3;
using namespace scene::vec;

// The usage text, shared with scripts/demo (harness/scene/demo_usage.txt).
constexpr char kUsage[] = QUORIN_DEMO_USAGE;

struct Options {
  std::string folder;
  std::string scene = "sphere";
  double rate = 50;
  scene::ScanPlan plan;
};

// The whole of text as a number within [low, high].
bool Number(const char* text, double low, double high, double* value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !(v >= low && v <= high)) return false;
  *value = v;
  return true;
}

// 0: run; 1: --help asked; 2: refused (the reason in *error).
int Parse(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return 1;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      if (!options->folder.empty()) return *error = "one folder only: " + a, 2;
      options->folder = a;
      continue;
    }
    if (i + 1 >= argc) return *error = a + " needs a value", 2;
    const char* value = argv[++i];
    double n = 0;
    if (a == "--scene") {
      options->scene = value;
      if (!scene::Scene::Named(options->scene) || options->scene == "plate") {
        return *error = "unknown scene '" + options->scene + "' (plane, sphere or step)", 2;
      }
    } else if (a == "--patches") {
      if (!Number(value, 1, 20, &n) || n != std::floor(n)) {
        return *error = "--patches takes a whole number from 1 to 20, not '" + std::string(value) + "'", 2;
      }
      options->plan.patches = static_cast<int>(n);
    } else if (a == "--seconds") {
      if (!Number(value, 0.5, 30, &options->plan.seconds)) {
        return *error = "--seconds takes a number from 0.5 to 30, not '" + std::string(value) + "'", 2;
      }
    } else if (a == "--rate") {
      if (!Number(value, 5, 200, &options->rate)) {
        return *error = "--rate takes a number from 5 to 200, not '" + std::string(value) + "'", 2;
      }
    } else {
      return *error = "unknown option " + a, 2;
    }
  }
  if (options->folder.empty()) return *error = "no output folder", 2;
  return 0;
}

// The folder exists (made when missing) and takes files.
bool FolderWritable(const std::string& folder, std::string* reason) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string probe = folder + "/.scene-demo-" + std::to_string(getpid());
  FILE* file = std::fopen(probe.c_str(), "w");
  if (!file) {
    *reason = "cannot write into " + folder;
    return false;
  }
  std::fclose(file);
  std::remove(probe.c_str());
  return true;
}

// The unit normal of each point, from its neighbours on its line and the nearest point of the
// next (or previous) line, turned towards the scanner of its cycle; the direction to the scanner
// where the neighbours do not span a surface. (The API's normals are not computed.)
std::vector<Vec3> EstimateNormals(const scene::ScanRun& run) {
  std::vector<Vec3> normals;
  for (std::size_t l = 0; l < run.cycles.size(); ++l) {
    const scene::ScanCycle& c = run.cycles[l];
    const Vec3 scanner{c.toolPose.position[0], c.toolPose.position[1], c.toolPose.position[2]};
    const scene::ScanCycle* other = nullptr;
    for (std::size_t k = l + 1; k < run.cycles.size() && !other; ++k) {
      if (run.cycles[k].points.size() >= 3) other = &run.cycles[k];
    }
    for (std::size_t k = l; k-- > 0 && !other;) {
      if (run.cycles[k].points.size() >= 3) other = &run.cycles[k];
    }
    const std::size_t n = c.points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec3 p{c.points[i].position[0], c.points[i].position[1], c.points[i].position[2]};
      Vec3 towards = Sub(scanner, p);
      Vec3 normal = Norm(towards) > 1e-9 ? Unit(towards) : Vec3{0, 0, 1};
      if (n >= 3 && other) {
        const auto& a = c.points[i == 0 ? 0 : i - 1].position;
        const auto& b = c.points[i + 1 < n ? i + 1 : n - 1].position;
        const Vec3 along{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double best = 1e300;
        Vec3 across{};
        for (const ScanPoint3D& q : other->points) {
          const Vec3 d{q.position[0] - p[0], q.position[1] - p[1], q.position[2] - p[2]};
          if (Dot(d, d) < best) {
            best = Dot(d, d);
            across = d;
          }
        }
        const Vec3 cross = Cross(along, across);
        if (Norm(cross) > 1e-9) {
          const Vec3 u = Unit(cross);
          normal = Dot(u, towards) >= 0 ? u : Scale(u, -1);
        }
      }
      normals.push_back(normal);
    }
  }
  return normals;
}

bool WritePoints(const std::string& path, const scene::ScanRun& run,
                 const std::vector<Vec3>& normals) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return false;
  std::fprintf(out,
               "# x y z nx ny nz intensity: the point in millimetres in the arm's frame, its unit "
               "normal estimated from neighbouring points, the intensity the API gives\n");
  std::size_t at = 0;
  for (const scene::ScanCycle& cycle : run.cycles) {
    for (const ScanPoint3D& p : cycle.points) {
      const Vec3& n = normals[at++];
      std::fprintf(out, "%.4f %.4f %.4f %.5f %.5f %.5f %.4f\n", p.position[0], p.position[1],
                   p.position[2], n[0], n[1], n[2], p.intensity);
    }
  }
  return std::fclose(out) == 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

std::string Summary(const Options& options, const scene::ScanRun& run,
                    const scene::Accuracy& accuracy) {
  std::vector<double> latencies;
  for (const scene::ScanCycle& c : run.cycles) {
    if (c.latency >= 0) latencies.push_back(c.latency);
  }
  char text[1024];
  std::snprintf(
      text, sizeof(text),
      "scene: %s\npatches: %d\n"
      "scanner frames up to each patch's stop: %zu (each frame triggers one arm pose)\n"
      "trigger cycles retrieved: %zu, one per arm pose: %zu with the frame's laser line (the "
      "scanner's run ends a few frames after the stop), %zu poses after the run's last line; "
      "%zu frames up to the stop without a cycle, %zu cycles out of order\n"
      "points: %zu\nscan time: %.2f s\nmedian latency from capture to retrieval: %.1f ms\n",
      options.scene.c_str(), run.Patches(), run.Frames(), run.cycles.size(), run.Lines(),
      run.cycles.size() - run.Lines(), run.Lost(), run.OutOfOrder(), run.Points(), run.seconds,
      Median(latencies) * 1000);
  return text + accuracy.Text();
}

// However the program ends (an interrupt, a kill), the temporary machine root goes with it: a
// watcher process, forked before any thread starts, waits for this process's end (its pipe
// closes) and removes the folder.
void RemoveWhenEnded(const std::string& root) {
  int ended[2];
  if (pipe2(ended, O_CLOEXEC) != 0) return;
  const pid_t watcher = fork();
  if (watcher == 0) {
    close(ended[1]);
    char byte;
    while (read(ended[0], &byte, 1) > 0) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    _exit(0);
  }
  close(ended[0]);  // the write end stays open until this process ends
}

int Run(const Options& options) {
  std::string reason;
  if (!FolderWritable(options.folder, &reason)) {
    std::fprintf(stderr, "demo: %s\n", reason.c_str());
    return 1;
  }
  const auto shared = std::make_shared<scene::Scene>(*scene::Scene::Named(options.scene));
  scene::MachineRoot root;
  if (!root.made()) {
    std::fprintf(stderr, "demo: cannot make a temporary machine root\n");
    return 1;
  }
  RemoveWhenEnded(root.path());
  scene::Apartment apartment;
  scene::ApiScan scan(shared, options.rate);
  const scene::Deliverables deliverables{QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER,
                                         QUORIN_SCANNER_SERVICE, QUORIN_SCANNER_DRIVER,
                                         QUORIN_CTRLS_LIBRARY};
  std::printf("scene %s: registering the deliverables, starting the simulators\n",
              options.scene.c_str());
  std::fflush(stdout);
  if (!scan.Start(deliverables, &reason)) {
    std::fprintf(stderr, "demo: the road does not start: %s\n", reason.c_str());
    return 1;
  }
  std::printf("the arm and the scanner controller simulators run on 127.0.0.1\n");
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

  // The summary is printed whatever fails to be written after it.
  const std::vector<Vec3> normals = EstimateNormals(run);
  std::vector<Vec3> points;
  for (const scene::ScanCycle& cycle : run.cycles) {
    for (const ScanPoint3D& p : cycle.points) {
      points.push_back({p.position[0], p.position[1], p.position[2]});
    }
  }
  const scene::Accuracy accuracy = scene::JudgeScan(shared->object(), points);
  const std::string summary = Summary(options, run, accuracy);
  std::printf("%s", summary.c_str());
  std::fflush(stdout);

  bool written = true;
  const std::string pointsFile = options.folder + "/points.txt";
  if (!WritePoints(pointsFile, run, normals)) {
    std::fprintf(stderr, "demo: cannot write %s\n", pointsFile.c_str());
    written = false;
  }
  const std::string picture = options.folder + "/points.png";
  scene::Inspection inspection;
  inspection.sceneName = options.scene;
  inspection.object = &shared->object();
  inspection.points = points;
  inspection.normals = normals;
  inspection.view = shared->ScannerPose(shared->duration() / 2);
  inspection.accuracy = &accuracy;
  if (!scene::WriteInspectionPicture(inspection, picture, &reason)) {
    std::fprintf(stderr, "demo: %s\n", reason.c_str());
    written = false;
  }
  const std::string summaryFile = options.folder + "/summary.txt";
  FILE* file = std::fopen(summaryFile.c_str(), "w");
  bool summaryPut = file && std::fputs(summary.c_str(), file) >= 0;
  if (file && std::fclose(file) != 0) summaryPut = false;
  if (!summaryPut) {
    std::fprintf(stderr, "demo: cannot write %s\n", summaryFile.c_str());
    written = false;
  }
  if (written) {
    std::printf("written: %s, %s, %s\n", pointsFile.c_str(), picture.c_str(), summaryFile.c_str());
  }
  if (!accuracy.Within()) {
    std::fprintf(stderr, "demo: the points are outside the bounds\n");
    return 1;
  }
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  switch (Parse(argc, argv, &options, &error)) {
    case 1:
      std::fputs(kUsage, stdout);
      return 0;
    case 2:
      std::fprintf(stderr, "scene-demo: %s\n%s", error.c_str(), kUsage);
      return 2;
  }
  return Run(options);
}
