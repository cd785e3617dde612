// The scanner's road below the COM interfaces, for a scene: each frame the controller
// simulator would send is rendered, taken through the system's laser-line extraction (the
// column-based interpolator with the built-in processing settings) and the calibration file
// the scene wrote, as the system reads it, and posed by the scene's arm and qualification.
// What it does not hold yet is the scanner server and the API between these stages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/scandata/mcalibrationevaluatorset.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscanimage.h"
#include "scanserver/KeskDscanner/acquisition/mcolumninterpolator.h"
#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"
#include "simulators/scene/scene_fit.h"
#include "simulators/scene/scene_image_source.h"

namespace scene {

// A point of a frame's stripe in the arm frame, with the sensor column it was found in and its
// intensity.
struct ScanPoint {
  int column = 0;
  Vec3 point{};
  double intensity = 0;
};

// Frame `number` of the whole sensor at time t, as the controller simulator renders it into
// block (laser regulated, as the scanner's default laser profile has it) and the capture
// thread lays it out in image: the block's lines are the frame's columns.
void RenderScanImage(SceneImageSource& source, const Scene& scene, std::uint32_t number, double t,
                     std::vector<std::uint8_t>& block, MScanImage& image);

class ScanRoad {
 public:
  explicit ScanRoad(std::shared_ptr<const Scene> scene);
  ScanRoad(const ScanRoad&) = delete;
  ScanRoad& operator=(const ScanRoad&) = delete;

  // Writes the scene's calibration file and reads it back as the scanner's calibration.
  bool LoadCalibration(const MString& file);
  // The points of the frame with this number at time t (seconds on the scene's path), in
  // column order; false when the extraction or a conversion fails.
  bool Frame(std::uint32_t number, double t, std::vector<ScanPoint>& points);

  const Scene& scene() const { return *m_scene; }

 private:
  std::shared_ptr<const Scene> m_scene;
  SceneImageSource m_source;
  MQuorinScanner m_calibration;
  MCalibrationEvaluatorSet m_evaluators;
  MColumnInterpolatorWeighedAverage m_wa;
  MImageInterpolatorColumnBased m_column;
  std::vector<std::uint8_t> m_block;
  MScanImage m_image;
};

}  // namespace scene
