// The simulated arm without any link: it answers command payloads, keeps the stream state and
// builds stream frames from the joint angles of its path. Time is given by the caller.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "simulators/arvo/arm_description.h"
#include "simulators/arvo/arm_path.h"
#include "simulators/arvo/sim_codec.h"

namespace arvosim {

enum class Mode { kCommand, kSlave, kAuto };

class ArmModel {
 public:
  ArmModel(ArmDescription arm, std::shared_ptr<const ArmPath> path);

  // The reply payload to a command at time t, or none (a stream start).
  std::optional<Bytes> Handle(const Bytes& command, double t);
  // Stream frames due up to time t, valid until the next call (their storage is reused).
  std::span<const Bytes> DueFrames(double t);

  // Inputs the test drives.
  void Trigger();                        // one external trigger in slave mode
  // Called after each trigger, under the model's lock (it must not call the model), so that
  // once it is replaced no call of the old one is under way: the link's server wakes to send
  // the frame.
  void SetTriggerListener(std::function<void()> listener);
  void SetInputs(std::uint32_t bits);    // the 32 input bits ('C' and frames)
  // Presses or releases a button (0 to 3, the driver's numbers) through its input bit;
  // false for a button without an address. On machine types 6 and 10 the arm reports
  // button 0 in its latch flags instead (SetLatchFlags).
  bool SetButton(int button, bool pressed);
  // While held, the automatic stream sends nothing (its schedule goes on).
  void HoldStream(bool held);
  void SetLatchFlags(std::uint8_t byte); // the latch flag byte ('B' byte 0, frames)
  void Latch(std::uint8_t mask, double t);  // a latch input fires: its counts are kept
  void JumpCounter(int by);              // the next frame's counter jumps
  void SetReferenceBits(std::uint8_t b0, std::uint8_t b1);
  // Adds whole turns to one joint (0 for axis 1) in every angle the arm reports from now on.
  void WindJoint(int joint, int turns);
  // From time t on the arm reports this probe (serial and type) as the mounted one.
  void MountProbe(double t, int serial, int type);
  // The command with this letter is answered `answeredFirst` more times, then only with a
  // NAK (a fault of the arm).
  void Refuse(std::uint8_t command, int answeredFirst = 0);

  Mode mode() const;
  // Stream frames built since the model was made, in both stream modes.
  std::uint64_t streamFrames() const;
  // Waits until n stream frames have been built, at most `timeout`; false when they have not.
  bool WaitForStreamFrames(std::uint64_t n, std::chrono::steady_clock::duration timeout) const;
  // The joint angles that went into the frame with this counter (recent frames only).
  std::optional<JointAngles> AnglesOfFrame(std::uint16_t counter) const;
  // The time on the path of the angles of that frame (recent frames only).
  std::optional<double> TimeOfFrame(std::uint16_t counter) const;
  const ArmDescription& arm() const { return m_arm; }
  std::shared_ptr<const ArmPath> path() const { return m_path; }

 private:
  static constexpr int kMaxWords = 16;  // encoder words of a frame, at most
  void PutWords(const JointAngles& angles, Bytes& out, size_t at) const;
  Bytes CountsReply(const JointAngles& angles) const;
  void SlaveFrame(const JointAngles& angles, Bytes& frame) const;
  void AutoFrame(const JointAngles& angles, Bytes& frame) const;
  void Remember(std::uint16_t counter, const JointAngles& angles, double t);
  // The path's angles at t with the wound turns; the mounted probe at t.
  JointAngles AnglesAt(double t);

  const ArmDescription m_arm;
  const std::shared_ptr<const ArmPath> m_path;
  mutable std::mutex m_lock;
  mutable std::condition_variable m_built;  // a stream frame was built
  std::function<void()> m_triggerListener;
  Mode m_mode = Mode::kCommand;
  double m_streamStart = 0;
  double m_period = 0;
  std::uint64_t m_framesSent = 0;
  std::uint64_t m_streamFrames = 0;
  bool m_held = false;
  int m_triggers = 0;
  std::uint16_t m_counter = 0;
  std::uint32_t m_inputs = 0;
  std::uint8_t m_latchFlags = 0;
  std::uint8_t m_latchedMask = 0;
  std::uint8_t m_ref0 = 0xFF, m_ref1 = 0xFF;
  std::array<int, 7> m_turns{};
  int m_probeSerial = 0, m_probeType = 0;
  double m_mountAt = 0;
  int m_mountSerial = 0, m_mountType = 0;
  bool m_mounting = false;
  std::array<int, 256> m_answersLeft;  // before a refusal; -1: never refused
  JointAngles m_latched{};
  struct Sent {
    std::uint16_t counter;
    JointAngles angles;
    double time;
  };
  // The newest remembered frame with this counter, or null.
  const Sent* Recent(std::uint16_t counter) const;
  // A ring: the newest frame last until it is full, then before m_oldest.
  std::vector<Sent> m_history;
  size_t m_oldest = 0;
  std::vector<Bytes> m_due;  // DueFrames' frames, their storage kept
};

}  // namespace arvosim
