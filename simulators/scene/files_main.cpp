// Writes a scene's files for the system under test:
//   scene-files NAME CALIBRATION-FILE QUALIFICATION-FILE
// NAME is plane, sphere or step; a calibration file name ending in ".asc" gets tagged text.
#include <cstdio>
#include <string>

#include "framework/filers/mtaggedxmlfilertext.h"
#include "simulators/scene/scene_files.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: scene-files NAME CALIBRATION-FILE QUALIFICATION-FILE\n");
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
  return 0;
}
