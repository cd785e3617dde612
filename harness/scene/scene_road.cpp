// The scanner's road for a scene.
#include "harness/scene/scene_road.h"

#include <cmath>

#include "framework/scandata/mprocessingsettings.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"
#include "simulators/scene/scene_calibration.h"

namespace scene {

// Renders a scene frame into a pixel block, finds the laser line in it by column, converts the
// found pixels through the calibration and moves them by the scanner's pose. LoadCalibration must
// succeed before Frame is called, since only there do the evaluators get their scanner. Block and
// image are members that every Frame call overwrites.
ScanRoad::ScanRoad(std::shared_ptr<const Scene> scene)
    : m_scene(std::move(scene)), m_source(m_scene) {
  m_wa.SetRowMargin(0);
  m_column.SetColumnInterpolator(&m_wa);
  m_wa.SetOwner(&m_column);
  m_column.SetSettings(GetDefaultProcessingSettings().GetInterpolatorSettings());
}

bool ScanRoad::LoadCalibration(const MString& file) {
  if (!WriteCalibration(*m_scene, file) || !m_calibration.ReadFile(file)) return false;
  m_evaluators.SetScanner(m_calibration);
  return true;
}

void RenderScanImage(SceneImageSource& source, const Scene& scene, std::uint32_t number, double t,
                     std::vector<std::uint8_t>& block, MScanImage& image) {
  scansim::FrameInfo info;
  info.imageNumber = number;
  info.dlpcEnabled = true;
  info.timestamp = static_cast<std::uint32_t>(std::lround(t * 1e6));
  // x2 and y2 are inclusive: 480 rows give x2 = 479, and SetFormat below adds the 1 back.
  info.x2 = static_cast<std::uint16_t>(scene.scanner().rows - 1);
  info.y2 = static_cast<std::uint16_t>(scene.scanner().columns - 1);
  source.Render(info, block);
  image.SetFormat(info.x2 - info.x1 + 1, info.y2 - info.y1 + 1, 1, false, false);
  image.Image.SetPixels(block.data() + scansim::TestPatternSource::kHeaderSize);
}

bool ScanRoad::Frame(std::uint32_t number, double t, std::vector<ScanPoint>& points) {
  RenderScanImage(m_source, *m_scene, number, t, m_block, m_image);
  MScanStripePixel pixels;
  m_column.SetScanImage(&m_image);
  m_column.SetOutput(&pixels);
  if (!m_column.Execute()) return false;
  pixels.SetChannelNumber(0);
  MScanStripe2D stripe;
  const int n = pixels.GetPixels().GetSize();
  // Pixels and converted points are paired by index below, so a differing count fails the frame.
  if (m_evaluators.ConvertStripe(pixels, stripe, kFovCheckNone) != n) return false;
  scansim::FrameInfo info;
  // The same rounding to whole microseconds as in RenderScanImage, so the pose belongs to the
  // stamp the frame was rendered with, not to the unrounded t.
  info.timestamp = static_cast<std::uint32_t>(std::lround(t * 1e6));
  const Rigid pose = m_scene->ScannerPose(m_source.TimeOf(info));
  for (int i = 0; i < n; ++i) {
    const MPoint3D& p = stripe[i].GetCoordinate();
    // Appends without clearing, so a caller can gather several frames in one vector.
    points.push_back({static_cast<int>(std::lround(pixels.GetPixels()[i].GetCoordinate().x)),
                      pose.Apply({p.x, p.y, p.z}), stripe[i].GetIntensity()});
  }
  return true;
}

}  // namespace scene
