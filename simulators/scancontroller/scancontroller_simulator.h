// The scanner controller simulator's server: the controller model behind a control and a data
// TCP port of 127.0.0.1. It answers every command, runs the progress exchanges, exchanges
// lifeticks, streams image data messages from its image source while capturing, logs what it
// received, and injects the faults a test asks for. While triggering is on, the images pulse
// the sync output (the trigger of the localiser) and carry the pulse's number. One thread
// serves everything; it waits in poll with a bounded time-out and stops on an atomic flag.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulators/scancontroller/controller_model.h"
#include "simulators/scancontroller/image_source.h"
#include "simulators/scancontroller/sim_frame.h"

namespace scansim {

// Faults of the answer to a command: applied to the first frame the answer sends.
enum class Fault {
  kDelay,           // sent `value` ms late
  kDrop,            // not sent at all
  kWrongReference,  // with a reference that answers nothing
  kWrongClass,      // as a frame of class `value` (0: an acknowledgment) with the same body
  kSplit,           // in two writes `value` ms apart
  kCoalesce,        // in one write behind a stray frame
  kBadLength,       // with `value` added to its length field
  kCloseMidFrame,   // half of it, then the control connection closes
  kStray,           // after a stray frame of its class written on its own
  kStatus,          // with the status `value` (a controller error code)
};

struct FaultRule {
  Fault kind;
  std::uint16_t commandClass = 0;  // the command it applies to; 0: the next one
  int value = 0;
};

struct SimulatorOptions {
  std::uint16_t controlPort = 0;   // 0: a port the system chooses, on 127.0.0.1
  std::uint16_t dataPort = 0;
  bool refuseDataPort = false;     // nothing listens on the data port
  double imagesPerSecond = 100;    // 0: as fast as the connection takes them; the frame rate
                                   // the controller reports otherwise
  std::uint32_t imageLimit = 0;    // images per capture; 0: no limit
  std::uint32_t lifetickRequestMs = 0;  // the controller's own requests; 0: none
};

struct LoggedCommand {
  std::uint16_t classId = 0;
  std::uint16_t sequence = 0;
  std::uint16_t reference = 0;
  Bytes body;
};

class ScanControllerSimulator {
 public:
  explicit ScanControllerSimulator(SimulatorOptions options = {},
                                   std::unique_ptr<ImageSource> source = nullptr);
  ~ScanControllerSimulator();
  ScanControllerSimulator(const ScanControllerSimulator&) = delete;
  ScanControllerSimulator& operator=(const ScanControllerSimulator&) = delete;

  bool Start(std::string* reason);
  void Stop();
  std::uint16_t ControlPort() const { return m_controlPort; }
  std::uint16_t DataPort() const { return m_dataPort; }

  // Runs f on the model under the simulator's lock.
  template <class F>
  auto WithModel(F f) {
    std::lock_guard lock(m_lock);
    return f(m_model);
  }
  void Inject(FaultRule rule);
  // No lifetick answers, requests or images on the data connection.
  void SetDataSilent(bool silent);
  void SetImageRate(double imagesPerSecond, std::uint32_t limit = 0);
  // Bytes written as they are on the control or the data connection.
  void SendRawControl(Bytes bytes);
  void SendRawData(Bytes bytes);
  // Closes both connections (the listeners stay).
  void DropConnections();

  // The commands received on the control connection, in order.
  std::vector<LoggedCommand> Commands() const;
  // The class ids received on the data connection, in order.
  std::vector<std::uint16_t> DataReceived() const;
  std::size_t ImagesSent() const { return m_imagesSent.load(); }
  std::size_t ControlConnections() const { return m_controlConnections.load(); }
  // Waits (bounded) until n commands, or n data messages, have been received.
  bool WaitForCommands(std::size_t n, int timeoutMs) const;
  bool WaitForData(std::size_t n, int timeoutMs) const;
  // Waits (bounded) until n raw byte runs have been put on their connections, ahead of every
  // reply the simulator makes later.
  bool WaitForRawSent(std::size_t n, int timeoutMs) const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    // The image message's header and block size, sent ahead of bytes (its block) from the
    // same write: the block is the source's buffer, never copied.
    std::array<std::uint8_t, kHeaderSize + 4> head{};
    std::size_t headSize = 0;
    Bytes bytes;
    std::size_t offset = 0;  // of head and bytes together
    Clock::time_point due;
    bool closeAfter = false;
  };
  // The frames waiting to leave, oldest first. Its slots stay from one frame to the next
  // (a deque would free and make a node every few frames).
  class Outgoing {
   public:
    bool empty() const { return m_first == m_items.size(); }
    std::size_t size() const { return m_items.size() - m_first; }
    Pending& front() { return m_items[m_first]; }
    const Pending& front() const { return m_items[m_first]; }
    const Pending& back() const { return m_items.back(); }
    void push_back(Pending pending) { m_items.push_back(std::move(pending)); }
    void pop_front() {
      m_items[m_first] = Pending();
      if (++m_first == m_items.size()) {
        clear();
      } else if (m_first >= 64 && 2 * m_first >= m_items.size()) {
        m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_first));
        m_first = 0;
      }
    }
    void clear() {
      m_items.clear();
      m_first = 0;
    }

   private:
    std::vector<Pending> m_items;
    std::size_t m_first = 0;
  };
  struct Connection {
    int fd = -1;
    FrameReader reader{1 << 21};
    Outgoing out;
    std::uint16_t sequence = 1;
    bool open() const { return fd >= 0; }
  };
  // A progress exchange waiting for the driver's confirmation.
  struct Awaiting {
    bool active = false;
    std::uint16_t commandSequence = 0;
    std::uint16_t progressSequence = 0;
    std::deque<Reply> progress;
    Reply final;
  };

  void Run();
  void Accept(int listener, Connection& connection);
  void Read(Connection& connection, bool control);
  void Write(Connection& connection);
  void Close(Connection& connection);
  void OnCommand(const Frame& frame);
  void OnData(const Frame& frame);
  // Queues the answer frames of an exchange; the lock is held.
  void SendExchange(const Frame& command, Exchange exchange);
  void SendNextOfAwaiting();
  std::uint16_t NextSequence(Connection& connection);
  Bytes FrameBytes(Connection& connection, std::uint16_t classId, std::uint16_t reference,
                   const Bytes& body);
  void Queue(Connection& connection, Bytes bytes, Clock::duration delay = {},
             bool closeAfter = false);
  void Queue(Connection& connection, Pending pending);
  void QueueWithFault(Connection& connection, std::uint16_t classId, std::uint16_t reference,
                      const Bytes& body, std::uint16_t commandClass);
  void StreamImages(Clock::time_point now);
  std::uint32_t SyncPulse();
  // How long the loop may wait in poll: to the next due frame or image, at most 20 ms; to the
  // microsecond, so that images a millisecond or less apart leave on time without spinning.
  Clock::duration PollTimeout(Clock::time_point now) const;

  SimulatorOptions m_options;
  std::unique_ptr<ImageSource> m_source;
  ControllerModel m_model;
  int m_controlListener = -1;
  int m_dataListener = -1;
  std::uint16_t m_controlPort = 0;
  std::uint16_t m_dataPort = 0;
  Connection m_control;
  Connection m_data;
  Awaiting m_awaiting;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_lock;  // model, faults, logs, connections' queues
  mutable std::condition_variable m_logged;
  std::deque<FaultRule> m_faults;
  std::vector<LoggedCommand> m_commands;
  std::vector<std::uint16_t> m_dataLog;
  std::vector<Bytes> m_rawControl, m_rawData;
  std::size_t m_rawSent = 0;
  bool m_drop = false;
  bool m_dataSilent = false;
  bool m_wasCapturing = false;
  std::uint32_t m_imagesThisCapture = 0;
  bool m_triggering = false;  // the sync output
  std::uint32_t m_pulses = 0, m_sinceLastPulse = 0;
  Clock::time_point m_nextImage;
  Clock::time_point m_nextLifetick;
  std::vector<Bytes> m_spare;  // blocks sent, for the next images
  std::atomic<std::size_t> m_imagesSent{0};
  std::atomic<std::size_t> m_controlConnections{0};
  Clock::time_point m_epoch = Clock::now();
};

}  // namespace scansim
