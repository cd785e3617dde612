// The path the simulated arm's joints follow: an input the simulator is given. KeyframePath is
// the simple form (joint angles at times, linear between them, held after the last); a shared
// scene can provide its own path through the same interface.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace arvosim {

using JointAngles = std::array<double, 7>;  // degrees of axes 1..7

class ArmPath {
 public:
  virtual ~ArmPath() = default;
  virtual JointAngles At(double seconds) const = 0;
};

class KeyframePath : public ArmPath {
 public:
  struct Keyframe {
    double seconds;
    JointAngles angles;
  };
  explicit KeyframePath(std::vector<Keyframe> keyframes);
  // Lines of eight numbers: seconds, then axes 1..7; '#' starts a comment. Times must grow.
  static std::unique_ptr<KeyframePath> Load(const std::string& path, std::string* reason);
  JointAngles At(double seconds) const override;

 private:
  std::vector<Keyframe> m_keyframes;
};

}  // namespace arvosim
