// The simulated arm's answers and stream frames.
#include "simulators/arvo/arm_model.h"

#include <cmath>

namespace arvosim {
namespace {

// Writes the low byte first. The shifts work on the unsigned value, so negative counts come out in
// two's complement: -2 becomes FE FF FF FF. The caller must have sized b.
void PutInt32(Bytes& b, size_t at, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}
void PutUInt16(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr std::uint8_t kNak = 0x15;
// Bounds the frames kept for AnglesOfFrame and TimeOfFrame.
constexpr size_t kHistory = 4096;

}  // namespace

// The probe fields are read from m_arm because the parameter has been moved from by then.
ArmModel::ArmModel(ArmDescription arm, std::shared_ptr<const ArmPath> path)
    : m_arm(std::move(arm)), m_path(std::move(path)),
      m_probeSerial(m_arm.probeSerial), m_probeType(m_arm.probeType) {
  // -1 means a command is answered without limit; see Refuse.
  m_answersLeft.fill(-1);
}

// Callers hold m_lock. Besides computing angles, this carries out a pending probe change once t
// reaches its time, so it must run before a reply or frame that reports the probe is built.
JointAngles ArmModel::AnglesAt(double t) {
  if (m_mounting && t >= m_mountAt) {
    m_probeSerial = m_mountSerial;
    m_probeType = m_mountType;
    m_mounting = false;
  }
  JointAngles angles = m_path->At(t);
  // Whole turns leave the pose alone but shift the counts: 10 turns add 3600 degrees, which is
  // 360000 counts at 36000 pulses a turn.
  for (size_t joint = 0; joint < m_turns.size(); ++joint) angles[joint] += 360.0 * m_turns[joint];
  return angles;
}

Mode ArmModel::mode() const {
  std::lock_guard guard(m_lock);
  return m_mode;
}

// Joint counts as encoder words: each axis's words carry the same count, so that the mean of
// a pair is the count. Written into out from byte `at` on (4 bytes a word).
void ArmModel::PutWords(const JointAngles& angles, Bytes& out, size_t at) const {
  std::int32_t c[7];
  for (int a = 0; a < 7; ++a) {
    // With 36000 pulses a turn, 90 degrees gives 9000 counts.
    c[a] = static_cast<std::int32_t>(std::llround(angles[a] * m_arm.pulses[a] / 360.0));
  }
  const int w = m_arm.words();
  std::array<std::int32_t, kMaxWords> d{};
  if (!m_arm.doubleEncoder) {
    for (int a = 0; a < 6; ++a) d[a] = c[a];
  } else {
    const std::string& cfg = m_arm.encoderConfiguration;
    d[0] = c[0];
    d[1] = c[1];
    // Axes 3 and 4 have both words of their pair side by side, while the second word of other
    // pairs follows after word 7.
    d[2] = d[3] = c[2];
    d[4] = d[5] = c[3];
    d[6] = c[4];
    d[7] = c[5];
    // This is the default for word 8; the two tests below must come later because they replace it
    // for 9EZ and 9PZ.
    if (w >= 9) d[8] = c[1];                          // 9B, 9BZ: axis 2 pairs words 1 and 8
    if (cfg.rfind("9EZ", 0) == 0) d[8] = c[5];        // axis 6 pairs words 7 and 8
    if (cfg.rfind("9PZ", 0) == 0) d[8] = c[6];        // axis 7
    if (w == 10) d[9] = c[5];                         // 10E, 10EZ: axis 6 pairs 7 and 9
  }
  for (int i = 0; i < w; ++i) PutInt32(out, at + static_cast<size_t>(4 * i), d[i]);
}

Bytes ArmModel::CountsReply(const JointAngles& angles) const {
  Bytes reply(static_cast<size_t>(4 * m_arm.words()));
  PutWords(angles, reply, 0);
  const auto& f = m_arm.firmware;
  // The version is packed a byte per part, so 3.4.5 and later add the probe's three bytes: 27
  // bytes in all for six words, against 24 for 3.4.4. This depends on the firmware alone, not on
  // extension().
  if ((f[0] << 16 | f[1] << 8 | f[2]) >= 0x030405) {
    reply.push_back(static_cast<std::uint8_t>(m_probeSerial));
    reply.push_back(static_cast<std::uint8_t>(m_probeSerial >> 8));
    reply.push_back(static_cast<std::uint8_t>(m_probeType));
  }
  return reply;
}

// Answers one command byte with its arguments. A case that finds its arguments wrong breaks out of
// the switch and ends in the NAK at the bottom. No value means that nothing is sent back at once,
// because the command started a stream that DueFrames delivers.
std::optional<Bytes> ArmModel::Handle(const Bytes& command, double t) {
  std::lock_guard guard(m_lock);
  if (command.empty()) return Bytes{kNak};
  int& left = m_answersLeft[command[0]];
  if (left == 0) return Bytes{kNak};
  // The allowance is used up before the arguments are checked, so a malformed command counts too.
  // With 2 left, two more are handled and the third gets a NAK.
  if (left > 0) --left;
  const size_t args = command.size() - 1;
  JointAngles now = AnglesAt(t);
  switch (command[0]) {
    case 'A': {
      if (args != 0) break;
      // One bit for each encoder word: 6 words give 0x3F, 10 words give 0x3FF, sent as FF 03.
      unsigned mask = (1u << m_arm.words()) - 1;
      return Bytes{m_ref0, m_ref1, 0, 0, static_cast<std::uint8_t>(mask),
                   static_cast<std::uint8_t>(mask >> 8)};
    }
    case 'B':
      if (args != 0) break;
      return Bytes{m_latchFlags, m_latchedMask};
    case 'C': {
      if (args != 0) break;
      Bytes reply(4);
      for (int i = 0; i < 4; ++i) reply[i] = static_cast<std::uint8_t>(m_inputs >> (8 * i));
      return reply;
    }
    case 'D':
      if (args != 0) break;
      // Leaving the stream modes here is what stops a running stream, since DueFrames builds
      // nothing in command mode.
      m_mode = Mode::kCommand;
      return CountsReply(now);
    case 'E': {
      if (args != 1 || command[1] > 6) break;
      Bytes reply{0};
      Bytes counts = CountsReply(m_latched);
      reply.insert(reply.end(), counts.begin(), counts.end());
      // The counts come from the moment of Latch, not from now. Clearing the mask makes a later
      // 'B' report nothing latched until the next Latch.
      m_latchedMask = 0;
      return reply;
    }
    case 'H':
      if (args != 3 || command[2] != 0x00 || command[3] != 0xFF) break;
      m_mode = Mode::kSlave;
      // Triggers not yet served are dropped so that they cannot produce frames in the new stream.
      m_triggers = 0;
      m_counter = 0;  // the slave stream counts its frames from 0
      return std::nullopt;
    case 'I':
      // A period of 0 is refused because the catch-up loop in DueFrames would never get past t.
      if (args != 2 || command[1] == 0) break;
      m_mode = Mode::kAuto;
      // The argument is in milliseconds. The first frame is due at t itself, and the frame counter
      // carries on from its current value, unlike with 'H'.
      m_period = command[1] / 1000.0;
      m_streamStart = t;
      m_framesSent = 0;
      return std::nullopt;
    case 'J':
      if (args != 0 && args != 2) break;
      return Bytes{static_cast<std::uint8_t>(m_arm.firmware[0]),
                   static_cast<std::uint8_t>(m_arm.firmware[1]),
                   static_cast<std::uint8_t>(m_arm.firmware[2])};
    case 'M': {
      if (args != 3 || command[1] != 0 || command[2] != 0 || command[3] != 6) break;
      Bytes reply(6);
      int serial = m_arm.serial;
      // Digits are filled from the right, so 1234 is sent as "001234".
      for (int i = 5; i >= 0; --i, serial /= 10) reply[i] = static_cast<std::uint8_t>('0' + serial % 10);
      return reply;
    }
    case 'N': {
      if (args != 0) break;
      Bytes reply(6, 0);
      PutUInt16(reply, 0, static_cast<unsigned>(m_arm.temperature1));
      PutUInt16(reply, 2, static_cast<unsigned>(m_arm.temperature2));
      return reply;
    }
    default:
      break;
  }
  return Bytes{kNak};
}

// The frame is 13 bytes longer than the words, plus the extension: 24 + 13 + 3 = 40 bytes for six
// words. The probe takes the last three bytes, which exist only when x is not 0.
void ArmModel::SlaveFrame(const JointAngles& angles, Bytes& frame) const {
  const size_t w4 = static_cast<size_t>(4 * m_arm.words());
  const size_t x = static_cast<size_t>(m_arm.extension());
  frame.assign(x + w4 + 13, 0);
  PutWords(angles, frame, 0);
  frame[w4] = m_latchFlags;
  for (int i = 0; i < 4; ++i) frame[w4 + 1 + i] = static_cast<std::uint8_t>(m_inputs >> (8 * i));
  PutUInt16(frame, w4 + 5, m_counter);
  PutUInt16(frame, w4 + 9, static_cast<unsigned>(m_arm.temperature1));
  PutUInt16(frame, w4 + 11, static_cast<unsigned>(m_arm.temperature2));
  if (x) {
    PutUInt16(frame, x + w4 + 10, static_cast<unsigned>(m_probeSerial));
    frame[x + w4 + 12] = static_cast<std::uint8_t>(m_probeType);
  }
}

void ArmModel::AutoFrame(const JointAngles& angles, Bytes& frame) const {
  const size_t w4 = static_cast<size_t>(4 * m_arm.words());
  const size_t x = static_cast<size_t>(m_arm.extension());
  frame.assign(x + w4 + 20, 0);
  frame[0] = m_ref0;
  frame[1] = m_ref1;
  PutWords(angles, frame, 4);
  // Byte w4 + 3 is the top byte of the last encoder word, so PutWords has to run first.
  frame[w4 + 4] = frame[w4 + 3];  // the latch byte
  frame[w4 + 5] = m_latchFlags;
  for (int i = 0; i < 4; ++i) frame[w4 + 6 + i] = static_cast<std::uint8_t>(m_inputs >> (8 * i));
  PutUInt16(frame, w4 + 10, static_cast<unsigned>(m_arm.temperature1));
  PutUInt16(frame, w4 + 12, static_cast<unsigned>(m_arm.temperature2));
  PutUInt16(frame, w4 + 18, m_counter);
  if (x) {
    PutUInt16(frame, x + w4 + 17, static_cast<unsigned>(m_probeSerial));
    frame[x + w4 + 19] = static_cast<std::uint8_t>(m_probeType);
  }
}

// Once kHistory frames are held, each new one replaces the oldest, and m_oldest moves on, from
// 4095 back to 0.
void ArmModel::Remember(std::uint16_t counter, const JointAngles& angles, double t) {
  const Sent sent{counter, angles, t};
  if (m_history.size() < kHistory) {
    m_history.push_back(sent);
    return;
  }
  m_history[m_oldest] = sent;
  m_oldest = (m_oldest + 1) % kHistory;
}

// Searches from the newest frame back, so a counter that occurs twice gives the later frame. The
// pointer leads into m_history, so callers copy from it while they still hold m_lock.
const ArmModel::Sent* ArmModel::Recent(std::uint16_t counter) const {
  const size_t n = m_history.size();
  for (size_t k = 0; k < n; ++k) {
    // Adding n keeps the unsigned index from going below zero: with a full ring and m_oldest at 5,
    // the search starts in slot 4.
    const Sent& sent = m_history[(m_oldest + n - 1 - k) % n];
    if (sent.counter == counter) return &sent;
  }
  return nullptr;
}

// Builds the frames due up to t. The span views m_due, whose slots the next call overwrites, so
// the frames must be used before then.
std::span<const Bytes> ArmModel::DueFrames(double t) {
  std::lock_guard guard(m_lock);
  size_t due = 0;
  // The next frame's storage: the frames of earlier calls keep theirs for reuse.
  auto next = [&]() -> Bytes& {
    if (due == m_due.size()) m_due.emplace_back();
    return m_due[due++];
  };
  if (m_mode == Mode::kSlave) {
    // Triggers that piled up since the last call each get a frame, all with the pose at t.
    for (; m_triggers > 0; --m_triggers) {
      JointAngles angles = AnglesAt(t);
      SlaveFrame(angles, next());
      Remember(m_counter, angles, t);
      ++m_counter;
      ++m_streamFrames;
    }
  } else if (m_mode == Mode::kAuto) {
    // Due times are computed from the start rather than summed, so rounding does not build up.
    // With a start of 1.0 s and a period of 10 ms, a call at 1.025 yields the frames for 1.000,
    // 1.010 and 1.020.
    while (m_streamStart + static_cast<double>(m_framesSent) * m_period <= t) {
      ++m_framesSent;
      // The schedule moves on during a hold but the counter does not, so releasing it brings
      // neither a burst of old frames nor a gap in the numbering.
      if (m_held) continue;
      double at = m_streamStart + static_cast<double>(m_framesSent - 1) * m_period;
      JointAngles angles = AnglesAt(at);
      AutoFrame(angles, next());
      Remember(m_counter, angles, at);
      ++m_counter;
      ++m_streamFrames;
    }
  }
  if (due) m_built.notify_all();
  return {m_due.data(), due};
}

void ArmModel::Trigger() {
  std::lock_guard guard(m_lock);
  if (m_mode == Mode::kSlave) ++m_triggers;
  // The listener is told in every mode, though only slave mode counts the trigger. It runs under
  // m_lock, so other threads' calls that need the lock wait until it returns.
  if (m_triggerListener) m_triggerListener();
}

void ArmModel::SetTriggerListener(std::function<void()> listener) {
  std::lock_guard guard(m_lock);
  m_triggerListener = std::move(listener);
}

void ArmModel::SetInputs(std::uint32_t bits) {
  std::lock_guard guard(m_lock);
  // Replaces the whole word, including bits set through SetButton.
  m_inputs = bits;
}

bool ArmModel::SetButton(int button, bool pressed) {
  int bit = 0;
  bool setWhenPressed = true;
  if (!m_arm.ButtonInput(button, &bit, &setWhenPressed)) return false;
  std::lock_guard guard(m_lock);
  const std::uint32_t mask = 1u << bit;
  // A "D" address sets its bit on a press, a "U" address clears it, and a release does the
  // opposite. Other inputs keep their state.
  m_inputs = pressed == setWhenPressed ? m_inputs | mask : m_inputs & ~mask;
  return true;
}

void ArmModel::HoldStream(bool held) {
  std::lock_guard guard(m_lock);
  m_held = held;
}

std::uint64_t ArmModel::streamFrames() const {
  std::lock_guard guard(m_lock);
  return m_streamFrames;
}

// n is a running total that no mode change resets, so to wait for new frames add to
// streamFrames(). The result is false if the total is still short when the time is up.
bool ArmModel::WaitForStreamFrames(std::uint64_t n,
                                   std::chrono::steady_clock::duration timeout) const {
  std::unique_lock lock(m_lock);
  return m_built.wait_for(lock, timeout, [&] { return m_streamFrames >= n; });
}

void ArmModel::SetLatchFlags(std::uint8_t byte) {
  std::lock_guard guard(m_lock);
  m_latchFlags = byte;
}

void ArmModel::Latch(std::uint8_t mask, double t) {
  std::lock_guard guard(m_lock);
  m_latchedMask = mask;
  m_latched = AnglesAt(t);
}

void ArmModel::WindJoint(int joint, int turns) {
  std::lock_guard guard(m_lock);
  // Sets the turns rather than adding to earlier ones; at() throws for a joint out of range.
  m_turns.at(static_cast<size_t>(joint)) = turns;
}

// Only notes the change, which AnglesAt carries out. A second call before that replaces the first.
void ArmModel::MountProbe(double t, int serial, int type) {
  std::lock_guard guard(m_lock);
  m_mountAt = t;
  m_mountSerial = serial;
  m_mountType = type;
  m_mounting = true;
}

void ArmModel::JumpCounter(int by) {
  std::lock_guard guard(m_lock);
  // The cast wraps at 16 bits: 65530 moved by 10 becomes 4.
  m_counter = static_cast<std::uint16_t>(m_counter + by);
}

void ArmModel::SetReferenceBits(std::uint8_t b0, std::uint8_t b1) {
  std::lock_guard guard(m_lock);
  // These bits show in the reply to 'A' and in auto frames; slave frames do not carry them.
  m_ref0 = b0;
  m_ref1 = b1;
}

// 0 refuses from the next command on, and a negative number lifts the limit.
void ArmModel::Refuse(std::uint8_t command, int answeredFirst) {
  std::lock_guard guard(m_lock);
  m_answersLeft[command] = answeredFirst;
}

// Empty when the frame was never built or has already dropped out of the history.
std::optional<JointAngles> ArmModel::AnglesOfFrame(std::uint16_t counter) const {
  std::lock_guard guard(m_lock);
  if (const Sent* sent = Recent(counter)) return sent->angles;
  return std::nullopt;
}

std::optional<double> ArmModel::TimeOfFrame(std::uint16_t counter) const {
  std::lock_guard guard(m_lock);
  // For an auto frame this is its scheduled time, for a slave frame the time passed to DueFrames.
  if (const Sent* sent = Recent(counter)) return sent->time;
  return std::nullopt;
}

}  // namespace arvosim
