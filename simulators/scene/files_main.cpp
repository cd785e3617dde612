// Writes a scene's files for the system under test:
//   scene-files NAME CALIBRATION-FILE QUALIFICATION-FILE [SERVICE-CONFIGURATION]
// NAME is plane, sphere or step; a calibration file name ending in ".asc" gets tagged text. The
// scanner service's configuration names the calibration file, which must lie in its folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "framework/filers/mtaggedxmlfilertext.h"
#include "simulators/scene/scene_calibration.h"
#include "simulators/scene/scene_files.h"

int main(int argc, char** argv) {
  constexpr char kUsage[] =
      "usage: scene-files NAME CALIBRATION-FILE QUALIFICATION-FILE [SERVICE-CONFIGURATION]\n"
      "Writes the calibration and qualification files of the scene NAME (plane, sphere or\n"
      "step), and the scanner service's configuration naming the calibration beside it.\n";
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 4 && argc != 5) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const auto shared = scene::Scene::Named(argv[1]);
  if (!shared) {
    std::fprintf(stderr, "no scene %s\n", argv[1]);
    return 1;
  }
  if (!scene::WriteSceneFiles(*shared, MTaggedXmlFromUtf8(argv[2]), MTaggedXmlFromUtf8(argv[3]))) {
    std::fprintf(stderr, "cannot write %s or %s\n", argv[2], argv[3]);
    return 1;
  }
  if (argc == 5) {
    const std::string calibration = std::filesystem::path(argv[2]).filename().string();
    if (std::filesystem::absolute(argv[2]).parent_path() !=
        std::filesystem::absolute(argv[4]).parent_path()) {
      std::fprintf(stderr, "%s is not in the folder of %s\n", argv[2], argv[4]);
      return 1;
    }
    if (!scene::WriteServiceConfiguration(MTaggedXmlFromUtf8(argv[4]),
                                          MTaggedXmlFromUtf8(calibration))) {
      std::fprintf(stderr, "cannot write %s\n", argv[4]);
      return 1;
    }
  }
  return 0;
}
