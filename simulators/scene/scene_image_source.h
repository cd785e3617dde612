// The scanner controller simulator's images of a scene: each frame shows the laser line the scene's
// scanner sees at the frame's time plus the scene's exposure delay, as a Gaussian profile across
// the line over a background with noise, laid out as the sensor is read out (one block line per
// column, the window's x along the rows); the profile's peak follows the laser power and the
// exposure the controller was set to, and the pixels clip at 255. The frame's time, in seconds on
// the scene's path, is its time stamp (microseconds on the simulator's clock) plus a start offset,
// or the time a clock gives when the frame is rendered (so that a test can play both simulators on
// the arm simulator's clock). The noise is drawn from a table made from the scene's seed, at an
// offset given by the image number, so a frame rendered again at the same time is the same. The
// line is traced once per scene time: frames of a still scene reuse it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "simulators/scancontroller/image_source.h"
#include "simulators/scene/scene.h"

namespace scene {

class SceneImageSource : public scansim::ImageSource {
 public:
  explicit SceneImageSource(std::shared_ptr<const Scene> scene, double startSeconds = 0);
  SceneImageSource(std::shared_ptr<const Scene> scene, std::function<double()> clock);
  void Render(const scansim::FrameInfo& frame, std::vector<std::uint8_t>& block) override;
  // The scene time of a frame rendered now.
  double TimeOf(const scansim::FrameInfo& frame) const;

 private:
  std::shared_ptr<const Scene> m_scene;
  double m_start = 0;
  std::function<double()> m_clock;  // empty: the frames' time stamps
  std::vector<float> m_noise;         // grey levels
  std::vector<std::uint8_t> m_ground;  // the background with that noise, rounded
  double m_lineTime = std::numeric_limits<double>::quiet_NaN();
  std::vector<LinePoint> m_line;  // the laser line at m_lineTime
};

}  // namespace scene
