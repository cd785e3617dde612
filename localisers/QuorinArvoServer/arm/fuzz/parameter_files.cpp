// Reads arbitrary bytes as a kinematic parameter file of a 6-axis and a 7-axis arm and as a
// forbidden-zone file, then runs the kinematics on what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/filers/fuzz/fuzz_input_file.h"
#include "localisers/QuorinArvoServer/arm/arvo_armfiles.h"
#include "localisers/QuorinArvoServer/arm/arvo_kinematics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "arvo_par");
  if (path.GetLength() == 0) return 0;
  for (int axes : {6, 7}) {
    arvo::cArvo_Parameters parameters;
    if (!arvo::ReadParameters(path, axes, &parameters)) continue;
    arvo::cArvo_KinematicModel model;
    model.model7 = axes == 7;
    model.blocks = parameters.blocks;
    double angles[arvo::kMaxAxes] = {10, 20, 30, 40, 50, 60, 70};
    arvo::cArvo_Pose pose;
    arvo::PointMethod(model, angles, {1, 2, 3}, &pose);
  }
  arvo::cArvo_Parameters zones;
  arvo::ReadZones(path, &zones);
  for (const auto& axis : zones.zones) {
    if (axis.size() > arvo::cArvo_Parameters::kMaxZones) std::abort();
  }
  return 0;
}
