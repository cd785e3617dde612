// The front through which everything reaches one controller: it owns the control and the data
// connection client, forwards every controller operation to the control client under one lock
// of its own, connects and disconnects the pair, caches the sensor information while
// connected, and lends the data client the buffer for the next image. Received images
// collect in a queue of 160 buffers, from which the sensor device object takes them. A new
// image goes into the buffer given back last, whose pages are mapped and cached, so that a
// consumer that keeps up touches only the buffers in flight; when every buffer holds an image
// not yet taken, it takes the place of the oldest.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/mmutex.h"
#include "scanserver/KeskDscanner/link/cimagebufferqueue.h"
#include "scanserver/KeskDscanner/link/ikeskdclientctrl.h"
#include "scanserver/KeskDscanner/link/kframe.h"
#include "scanserver/KeskDscanner/link/kkeskdcontrolconnectionclient.h"
#include "scanserver/KeskDscanner/link/kkeskddataconnectionclient.h"
#include "scanserver/KeskDscanner/link/sensorinforecord.h"

class cClientNetConnection_M : public IKeskDClientCtrl {
 public:
  // clock: the data connection's keep-alive clock (the performance counter when empty).
  explicit cClientNetConnection_M(KStopwatch::Clock clock = {});
  virtual ~cClientNetConnection_M();
  cClientNetConnection_M(const cClientNetConnection_M&) = delete;
  cClientNetConnection_M& operator=(const cClientNetConnection_M&) = delete;

  // Under the lock: disconnects, opens both connections on the two ports, reads the sensor
  // information into the cache, allocates the image buffers for its largest image and lends
  // the data client the first. 0 or the failing step's code, with both connections closed;
  // 280068 when that image is larger than a data frame can carry.
  int Connect(const char* address);
  void Disconnect();
  // Without the lock, so never held by an exchange in progress: a connect that has completed
  // and neither connection closed since.
  bool IsConnected();
  // The cached record; 280007 when not connected.
  int GetSensorInfo(SensorInfoRecord* record);
  void SetPorts(std::uint16_t controlPort, std::uint16_t dataPort);
  void SetDownloadLimit(std::uint32_t bytes);

  // On the transfer thread: one batch of the data client's reception (*more: the batch was
  // full), then its keep-alive check.
  int ReceiveStep(bool* more = nullptr);
  int KeepAliveCheck();
  winsock::SOCKET GetDataSocket() const { return m_data.GetSocket(); }

  cImageBufferQueue& GetImageQueue() { return m_queue; }
  cCriticalSection& GetLock() { return m_lock; }
  bool IsReceptionEnabled() const { return m_receptionEnabled.load(); }

#define K_FRONT_PLAIN(name, parameters, arguments)   \
  int name parameters override {                     \
    cCriticalSectionLock lock(m_lock);               \
    return m_control.name arguments;                 \
  }
#define K_FRONT_OWN(name, parameters, arguments) int name parameters override;
#define K_FRONT_OPERATION(name, parameters, arguments, front) K_FRONT_##front(name, parameters, arguments)
  KESKD_CLIENT_OPERATIONS(K_FRONT_OPERATION)
#undef K_FRONT_OPERATION
#undef K_FRONT_OWN
#undef K_FRONT_PLAIN

 private:
  // Buffers of size bytes for the queue; 0 or 280006.
  int AllocateBuffers(std::uint32_t size);
  void FreeBuffers();
  void SetReception(bool enabled);
  static int OnImageData(std::uint8_t* buffer, std::uint32_t length, void* front);
  int OnImage();

  KKeskDControlConnectionClient m_control;
  KKeskDDataConnectionClient m_data;
  cCriticalSection m_lock;
  cImageBufferQueue m_queue;
  std::uint16_t m_controlPort = kframe::kControlPort;
  std::uint16_t m_dataPort = kframe::kDataPort;
  // The image buffers; those of an earlier size that the consumer still held when they were
  // replaced stay here until they come back and are freed.
  std::vector<std::unique_ptr<std::uint8_t[]>> m_buffers;
  std::uint32_t m_bufferSize = 0;
  std::uint8_t* m_currentBuffer = nullptr;
  std::uint32_t m_currentSize = 0;
  SensorInfoRecord m_sensorInfo;
  std::atomic<bool> m_receptionEnabled{false};
  std::atomic<bool> m_established{false};  // the last Connect succeeded, no Disconnect since
};
