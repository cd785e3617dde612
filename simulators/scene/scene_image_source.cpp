// Scene frames for the scanner controller simulator.
#include "simulators/scene/scene_image_source.h"

#include <algorithm>
#include <cmath>

#include "simulators/scancontroller/image_block_encoder.h"

namespace scene {
namespace {

constexpr std::size_t kNoiseSize = std::size_t{1} << 21;  // more than a whole sensor frame

// Advances the caller's state, so the order of calls decides which values come out.
std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits plus a half, over 2^53: the result is never 0, which keeps the logarithm in the
// constructor finite.
double Uniform(std::uint64_t& state) {
  return (static_cast<double>(SplitMix(state) >> 11) + 0.5) / 9007199254740992.0;
}

// Clamps before narrowing, as the cast alone would wrap: 300 gives 255, not 44.
std::uint8_t Grey(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

SceneImageSource::SceneImageSource(std::shared_ptr<const Scene> scene, double startSeconds)
    : m_scene(std::move(scene)), m_start(startSeconds), m_noise(kNoiseSize), m_ground(kNoiseSize) {
  const ScannerModel& m = m_scene->scanner();
  std::uint64_t state = m_scene->seed();
  for (std::size_t i = 0; i < kNoiseSize; i += 2) {
    // Box-Muller: two normal values from two uniform ones.
    const double r = std::sqrt(-2 * std::log(Uniform(state))), a = 2 * M_PI * Uniform(state);
    m_noise[i] = static_cast<float>(m.noise * r * std::cos(a));
    m_noise[i + 1] = static_cast<float>(m.noise * r * std::sin(a));
  }
  // Rounded once here, so that Render can copy the background instead of computing each pixel.
  for (std::size_t i = 0; i < kNoiseSize; ++i) m_ground[i] = Grey(m.background + m_noise[i]);
}

// The noise tables are built by the other constructor; an empty clock leaves TimeOf on the time
// stamps.
SceneImageSource::SceneImageSource(std::shared_ptr<const Scene> scene,
                                   std::function<double()> clock)
    : SceneImageSource(std::move(scene)) {
  m_clock = std::move(clock);
}

double SceneImageSource::TimeOf(const scansim::FrameInfo& frame) const {
  return m_clock ? m_clock() : m_start + frame.timestamp * 1e-6;
}

void SceneImageSource::Render(const scansim::FrameInfo& frame, std::vector<std::uint8_t>& block) {
  const std::size_t header = scansim::TestPatternSource::kHeaderSize;
  // The window's x runs along a block line (the rows), its y across the lines (the columns).
  const int rows = frame.x2 >= frame.x1 ? frame.x2 - frame.x1 + 1 : 0;
  // Both corners are inclusive: y1 = 0 and y2 = 9 give 10 columns, and a reversed window gives
  // none.
  const int columns = frame.y2 >= frame.y1 ? frame.y2 - frame.y1 + 1 : 0;
  const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  block.resize(header + pixels);
  scansim::ImageBlockEncoder::WriteHeader1(frame, scansim::BlockLayout::Raw1,
                                           static_cast<std::uint32_t>(block.size()), block.data());
  std::uint8_t* image = block.data() + header;
  // The state is local, so a frame's noise does not depend on the frames rendered before it.
  std::uint64_t state = m_scene->seed() ^ (std::uint64_t{frame.imageNumber} << 32);
  const std::size_t offset = SplitMix(state) % kNoiseSize;
  auto noiseAt = [&](std::size_t i) { return (offset + i) % kNoiseSize; };
  for (std::size_t i = 0; i < pixels;) {
    // A run stops at the table's end and the next starts at its beginning: from offset 2097000 the
    // first run has at most 152 pixels.
    const std::size_t run = std::min(pixels - i, kNoiseSize - noiseAt(i));
    std::copy_n(m_ground.data() + noiseAt(i), run, image + i);
    i += run;
  }
  const ScannerModel& m = m_scene->scanner();
  const double peak = m.PeakAt(frame.laserPower, frame.integrationLines, frame.dlpcEnabled);
  // At 5 sigma the profile has fallen to about 4e-6 of its peak, so rows beyond can be left out.
  const double reach = 5 * m.sigma;
  const double t = TimeOf(frame) + m_scene->exposureDelay();
  // m_lineTime starts as NaN, which equals nothing, so the first frame traces the line.
  if (!(t == m_lineTime)) {
    m_scene->LaserLine(t, m_line);
    m_lineTime = t;
  }
  for (const LinePoint& p : m_line) {
    const int column = p.column - frame.y1;
    if (column < 0 || column >= columns) continue;
    const double row = p.row - frame.x1;
    // With row 100.3 and a reach of 10, rows 91 to 110 are drawn, cut to the window.
    const int first = std::max(0, static_cast<int>(std::ceil(row - reach)));
    const int last = std::min(rows - 1, static_cast<int>(std::floor(row + reach)));
    for (int r = first; r <= last; ++r) {
      const std::size_t i = static_cast<std::size_t>(column) * rows + r;
      const double d = (r - row) / m.sigma;
      // Replaces the copied background, using the same noise value unrounded; where two points
      // cover a pixel, the later one stands.
      image[i] = Grey(m.background + m_noise[noiseAt(i)] + peak * std::exp(-0.5 * d * d));
    }
  }
}

}  // namespace scene
