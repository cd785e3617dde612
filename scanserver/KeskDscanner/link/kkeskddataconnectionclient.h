// The client end of a controller's data connection. It decodes every image straight into the
// buffer its owner lends it and hands the filled buffer back through a callback; it answers
// the controller's lifetick requests, asks with its own request when the connection has been
// silent for more than 5000 ms, and declares the connection lost when its request stays
// unanswered for 10012 ms after the last message of any kind. It has no thread of its own:
// the scanner client's transfer thread calls it on socket events and on its keep-alive tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/k/kstopwatch.h"
#include "scanserver/KeskDscanner/link/kmessagereceivetable.h"
#include "scanserver/KeskDscanner/link/knetobjectethernettcp.h"

// (buffer, image length in bytes, user pointer) -> 0 or an error code.
using ImageDataCallback = int (*)(std::uint8_t* buffer, std::uint32_t length, void* user);

class KKeskDDataConnectionClient {
 public:
  static constexpr std::uint32_t kRequestAfterMs = 5001;
  static constexpr std::uint32_t kLostAfterMs = 10012;

  explicit KKeskDDataConnectionClient(KStopwatch::Clock clock = {});
  virtual ~KKeskDDataConnectionClient();
  KKeskDDataConnectionClient(const KKeskDDataConnectionClient&) = delete;
  KKeskDDataConnectionClient& operator=(const KKeskDDataConnectionClient&) = delete;

  // Detaches, then takes the transport (none: stays detached); restarts the reception watch.
  void Attach(KNetObjectEthernetTCP* transport);
  // Deletes the transport; the target and callback stay.
  void Detach();
  // Read from any thread (the transfer thread detaches after a failure).
  int GetState() const { return m_connected.load(); }
  winsock::SOCKET GetSocket() const;

  // The image message reads *buffer and *size at every decode. 2700 when the table holds no
  // image message.
  int SetImageTarget(std::uint8_t** buffer, std::uint32_t* size, ImageDataCallback callback,
                     void* user);

  // The most messages one OnIncomingData takes, so that a flooded connection leaves its
  // thread free for other work between batches.
  static constexpr int kBatch = 64;

  // Receives and dispatches the complete messages waiting, at most kBatch: 0, or 250506
  // (after a receive error, which detaches, or a failed dispatch). *more, when given, tells
  // whether the batch was full, so that more may be waiting.
  int OnIncomingData(bool* more = nullptr);
  // Keep-alive supervision: 0, 250500 (lost; still attached) or 250503 (request not sent).
  int HandleEvents();
  int RequestLifetick();
  int SendLifetick();
  int OnLifetickReply();
  // The image message's dispatch: the callback's result, 0 without one.
  int OnImage(std::uint8_t* buffer, std::uint32_t length);

  bool IsLifetickOutstanding() const { return m_lifetickOutstanding; }

 private:
  std::atomic<int> m_connected{0};
  std::unique_ptr<KNetObjectEthernetTCP> m_transport;
  KStopwatch m_receptionWatch;
  bool m_lifetickOutstanding = false;
  KMessageReceiveTable m_table;
  ImageDataCallback m_callback = nullptr;
  void* m_user = nullptr;
};
