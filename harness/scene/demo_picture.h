// The scan as an inspection report draws it, as a PNG picture: a title with the scene, the RMS
// and the verdict; on the left the points coloured by their signed distance to the scene's true
// surface on a diverging scale centred at 0 (legend in micrometres, the RMS bound marked), on
// the right the same points shaded by their normals and coloured near to far; under each the
// view's axes and a scale bar. Text in the platform's proportional FreeType faces.
#pragma once

#include <string>
#include <vector>

#include "harness/scene/scene_accuracy.h"
#include "simulators/scene/scene.h"

namespace scene {

struct Inspection {
  std::string sceneName;
  const SceneObject* object = nullptr;  // the true object
  std::vector<Vec3> points, normals;    // millimetres, the arm's frame
  Rigid view;                           // from the viewer's frame (looking along +z) to the arm's
  const Accuracy* accuracy = nullptr;
};

// False, with a reason, when there are no points or the file cannot be written.
bool WriteInspectionPicture(const Inspection& inspection, const std::string& path,
                            std::string* reason);

}  // namespace scene
