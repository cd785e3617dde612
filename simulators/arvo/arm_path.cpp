// Keyframe paths.
#include "simulators/arvo/arm_path.h"

#include <fstream>
#include <sstream>

namespace arvosim {

// Loads keyframe lists from text and interpolates the joint angles between them. At searches the
// list in order and divides by the time between neighbours, so it relies on strictly growing
// times. Load enforces that; the constructor takes its list unchecked, so its caller must keep the
// order.
KeyframePath::KeyframePath(std::vector<Keyframe> keyframes) : m_keyframes(std::move(keyframes)) {}

std::unique_ptr<KeyframePath> KeyframePath::Load(const std::string& path, std::string* reason) {
  std::ifstream in(path);
  if (!in) {
    *reason = "cannot open " + path;
    return nullptr;
  }
  std::vector<Keyframe> keyframes;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    Keyframe k{};
    // A line that does not begin with a number, blank and comment-only lines included, is skipped
    // without an error.
    if (!(words >> k.seconds)) continue;
    bool ok = true;
    for (double& a : k.angles) ok = ok && static_cast<bool>(words >> a);
    if (!ok || (!keyframes.empty() && k.seconds <= keyframes.back().seconds)) {
      *reason = path + ":" + std::to_string(number) + ": not a keyframe after the one before";
      return nullptr;
    }
    keyframes.push_back(k);
  }
  return std::make_unique<KeyframePath>(std::move(keyframes));
}

JointAngles KeyframePath::At(double seconds) const {
  if (m_keyframes.empty()) return JointAngles{};
  if (seconds <= m_keyframes.front().seconds) return m_keyframes.front().angles;
  for (size_t i = 1; i < m_keyframes.size(); ++i) {
    const Keyframe& a = m_keyframes[i - 1];
    const Keyframe& b = m_keyframes[i];
    if (seconds <= b.seconds) {
      // The divisor is positive because times grow. With keyframes at 2 s and 4 s, 2.5 s gives f =
      // 0.25, so an axis going from 10 to 30 degrees stands at 15.
      double f = (seconds - a.seconds) / (b.seconds - a.seconds);
      JointAngles result;
      for (size_t k = 0; k < result.size(); ++k) {
        result[k] = a.angles[k] + f * (b.angles[k] - a.angles[k]);
      }
      return result;
    }
  }
  return m_keyframes.back().angles;
}

}  // namespace arvosim
