// A shaded depth view of a point cloud, as a PNG picture: the points seen along the view's z
// axis, coloured from near (warm) to far (cool) and shaded by their normals, the nearest point
// of each pixel kept; below them a scale bar and the colours' legend with the depth they span.
#pragma once

#include <string>
#include <vector>

#include "simulators/scene/scene.h"

namespace scene {

// view: from the viewer's frame (looking along +z) to the points' frame. False, with a reason,
// when there are no points or the file cannot be written.
bool WriteDepthPicture(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
                       const Rigid& view, const std::string& path, std::string* reason);

}  // namespace scene
