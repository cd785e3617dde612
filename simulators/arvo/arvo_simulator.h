// The Arvo arm simulator's server: the arm model on a pseudo-terminal (registered as a COM
// port) and on a TCP port of 127.0.0.1, with faults injected on request. One thread serves
// both; it waits in poll with a bounded time-out, is woken at once by a trigger of the model
// (so that a triggered frame leaves without waiting for the time-out) and stops on an atomic
// flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/pseudo_terminal.h"
#include "simulators/arvo/arm_model.h"

namespace arvosim {

enum class Fault {
  kBadChecksum,   // the frame's checksum is off by one
  kStrayBytes,    // bytes outside any frame before it
  kSplitFrame,    // the frame in two writes 20 ms apart
  kPartialFrame,  // only the first half of the frame
  kSilence,       // nothing instead of the frame
  kCounterJump,   // the stream counter jumps by 100 before the frame
  kWrongLength,   // one byte more in the payload
  kNak,           // a NAK instead of the frame
  kAckFrame,      // an acknowledgement frame before it
  kDropLink,      // the link drops instead of the frame
};

struct SimulatorOptions {
  bool pty = true;
  bool tcp = true;
  std::uint16_t tcpPort = 0;  // 0: a port the system chooses, on 127.0.0.1
};

class ArvoSimulator {
 public:
  ArvoSimulator(ArmDescription arm, std::shared_ptr<const ArmPath> path,
                SimulatorOptions options = {});
  ~ArvoSimulator();
  ArvoSimulator(const ArvoSimulator&) = delete;
  ArvoSimulator& operator=(const ArvoSimulator&) = delete;

  bool Start(std::string* reason);
  void Stop();

  const std::string& ptyPath() const;
  std::uint16_t tcpPort() const { return m_tcpPort; }
  ArmModel& model() { return m_model; }

  // Faults, applied in order to the next frames sent (replies and stream frames).
  void Inject(Fault fault);
  // From now on every n-th frame gets a fault drawn from `seed` (n 0: none).
  void InjectSeeded(std::uint32_t seed, unsigned everyN);
  // Sends bytes on the links as they are (from the serving thread).
  void SendRaw(const Bytes& bytes);

  // Command payloads received, in order; frames sent and bytes dropped by the reader.
  std::vector<Bytes> Received() const;
  std::size_t framesSent() const { return m_framesSent; }
  std::size_t badCommandFrames() const;
  // Seconds on the simulator's clock, which paths are read on.
  double Now() const;

 private:
  void Run();
  void OnBytes(const std::uint8_t* bytes, size_t count);
  void Send(const Bytes& payload);
  void Write(const Bytes& wire);
  bool NextFault(Fault* fault);
  void DropLink();

  ArmModel m_model;
  SimulatorOptions m_options;
  std::unique_ptr<platform::serial::PseudoTerminal> m_pty;
  int m_listener = -1;
  int m_client = -1;
  int m_wake = -1;  // an event counter the model's triggers count up
  std::uint16_t m_tcpPort = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::chrono::steady_clock::time_point m_epoch;
  FrameReader m_reader;
  mutable std::mutex m_lock;  // faults, log, reader counts
  std::deque<Fault> m_faults;
  std::uint32_t m_seed = 0;
  unsigned m_everyN = 0;
  std::uint64_t m_frameNumber = 0;
  std::vector<Bytes> m_received;
  std::deque<Bytes> m_raw;      // SendRaw's bytes, written by the serving thread
  std::deque<Bytes> m_writing;  // the serving thread's: SendRaw's bytes being written
  Bytes m_wire;                 // the serving thread's: the frame being sent
  std::atomic<std::size_t> m_framesSent{0};
};

}  // namespace arvosim
