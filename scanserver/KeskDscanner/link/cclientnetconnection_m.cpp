// The locked client front and its image buffers.
#include "scanserver/KeskDscanner/link/cclientnetconnection_m.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/core/klogger.h"
#include "scanserver/KeskDscanner/link/ckeskdconnector.h"
#include "scanserver/KeskDscanner/link/kerrors.h"

// Connects the pair of clients to a controller and moves received images into a queue without
// copying them. Connecting reads the sensor information, sizes the buffers from it and lends one
// to the data client. Each receive step may then complete an image, upon which a callback queues
// the filled buffer and lends the next. Connecting, disconnecting and commands run under one lock,
// while the receive path does not take it and reads the reception switch as an atomic.
cClientNetConnection_M::cClientNetConnection_M(KStopwatch::Clock clock) : m_data(std::move(clock)) {}

cClientNetConnection_M::~cClientNetConnection_M() {
  // Both clients are detached before the buffers go, because the data client has been lent one of
  // them to write into.
  m_control.Detach();
  m_data.Detach();
  FreeBuffers();
}

void cClientNetConnection_M::SetPorts(std::uint16_t controlPort, std::uint16_t dataPort) {
  cCriticalSectionLock lock(m_lock);
  m_controlPort = controlPort;
  m_dataPort = dataPort;
}

void cClientNetConnection_M::SetDownloadLimit(std::uint32_t bytes) {
  cCriticalSectionLock lock(m_lock);
  m_control.SetDownloadLimit(bytes);
}

int cClientNetConnection_M::Connect(const char* address) {
  cCriticalSectionLock lock(m_lock);
  // Takes the lock that this thread already holds, so the lock has to be re-entrant.
  Disconnect();
  cKeskDConnector connector(m_controlPort, m_dataPort);
  if (int result = connector.Connect(address, &m_control, &m_data)) return result;
  int result = m_control.CmdGetSensorInfo(&m_sensorInfo);
  // The size is reported by the controller, so it is checked before 160 buffers of that size are
  // allocated.
  if (result == 0 && m_sensorInfo.version.img_maxsize > cKeskDConnector::kLargestImage) {
    result = K_ROOT_ERROR(280068, this);
  }
  if (result == 0) result = AllocateBuffers(m_sensorInfo.version.img_maxsize);
  if (result == 0) {
    // The data client gets the addresses of the two members, not their values, so OnImage can lend
    // it another buffer just by assigning them.
    result = m_data.SetImageTarget(&m_currentBuffer, &m_currentSize, OnImageData, this);
  }
  if (result != 0) Disconnect();
  m_established.store(result == 0);
  return result;
}

void cClientNetConnection_M::Disconnect() {
  cCriticalSectionLock lock(m_lock);
  m_established.store(false);
  // The image buffers are kept, so a later connect with the same image size can use them again.
  m_sensorInfo.Clear();
  if (m_control.IsConnected()) m_control.Detach();
  if (m_data.GetState()) m_data.Detach();
}

bool cClientNetConnection_M::IsConnected() {
  return m_established.load() && m_control.IsConnected() == 1 && m_data.GetState() == 1;
}

int cClientNetConnection_M::GetSensorInfo(SensorInfoRecord* record) {
  cCriticalSectionLock lock(m_lock);
  if (!(m_control.IsConnected() == 1 && m_data.GetState() == 1)) return K_ROOT_ERROR(280007, this);
  *record = m_sensorInfo;
  return 0;
}

int cClientNetConnection_M::ReceiveStep(bool* more) {
  // An error in reception ends the step before the keep-alive check.
  if (int result = m_data.OnIncomingData(more)) return result;
  return m_data.HandleEvents();
}

int cClientNetConnection_M::KeepAliveCheck() { return m_data.HandleEvents(); }

int cClientNetConnection_M::AllocateBuffers(std::uint32_t size) {
  if (size == m_bufferSize && !m_buffers.empty()) return 0;
  if (m_bufferSize != 0) FreeBuffers();
  for (int i = 0; i < cImageBufferQueue::kEntries; ++i) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size ? size : 1]);
    if (!buffer) {
      FreeBuffers();
      return K_ROOT_ERROR(280006, this);
    }
    m_queue.Insert(buffer.get(), size, false);
    m_buffers.push_back(std::move(buffer));
  }
  // One buffer leaves the queue to be filled. The other 159 stay, which leaves a free entry for
  // handing it back.
  m_queue.TakeOldest(false, &m_currentBuffer, &m_currentSize);
  m_bufferSize = size;
  return 0;
}

void cClientNetConnection_M::FreeBuffers() {
  std::uint8_t* buffer = nullptr;
  std::uint32_t size = 0;
  auto release = [&](std::uint8_t* b) {
    // Erasing the owning pointer is what frees the memory; the queue itself holds only plain
    // pointers.
    std::erase_if(m_buffers, [&](const std::unique_ptr<std::uint8_t[]>& owned) {
      return owned.get() == b;
    });
  };
  while (m_queue.TakeOldest(false, &buffer, &size)) release(buffer);
  if (m_currentBuffer) release(m_currentBuffer);
  m_currentBuffer = nullptr;
  m_currentSize = 0;
  m_bufferSize = 0;
}

int cClientNetConnection_M::OnImageData(std::uint8_t*, std::uint32_t, void* front) {
  return static_cast<cClientNetConnection_M*>(front)->OnImage();
}

int cClientNetConnection_M::OnImage() {
  // With reception off the buffer is not exchanged, so the next image overwrites this one.
  if (!m_receptionEnabled.load()) return 0;
  // The full buffer goes in before another is taken. If the other 159 all hold images, the queue
  // is now full, no unused buffer is found, and the oldest image is given up.
  if (!m_queue.Insert(m_currentBuffer, m_currentSize, true)) return K_ROOT_ERROR(280008, this);
  std::uint8_t* next = nullptr;
  std::uint32_t size = 0;
  if (!m_queue.TakeNewestNotReady(&next, &size) && !m_queue.TakeOldest(false, &next, &size)) {
    return K_ROOT_ERROR(280008, this);
  }
  if (size != m_bufferSize) {
    // A buffer of an earlier size, given back after the buffers were replaced: it is freed
    // and a buffer of the present size takes its place.
    std::unique_ptr<std::uint8_t[]> fresh(new (std::nothrow) std::uint8_t[m_bufferSize]);
    // The outdated buffer is released even when the new allocation has failed.
    std::erase_if(m_buffers, [&](const std::unique_ptr<std::uint8_t[]>& b) { return b.get() == next; });
    if (!fresh) return K_ROOT_ERROR(280008, this);
    next = fresh.get();
    size = m_bufferSize;
    m_buffers.push_back(std::move(fresh));
  }
  m_currentBuffer = next;
  m_currentSize = size;
  return 0;
}

void cClientNetConnection_M::SetReception(bool enabled) {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(kStateChange, enabled ? 1 : 0, 0, 280000, 0, this);
  }
  m_receptionEnabled.store(enabled);
  // The switch is already off here, so an image that completes after the clearing is dropped in
  // OnImage.
  if (!enabled) m_queue.ClearReady();
}

int cClientNetConnection_M::CmdStartCapture() {
  cCriticalSectionLock lock(m_lock);
  // Reception is on before the command goes out: the controller may stream its first image
  // before its answer has been read on this thread. A refused start switches it off again.
  SetReception(true);
  int result = m_control.CmdStartCapture();
  if (result != 0) SetReception(false);
  return result;
}

int cClientNetConnection_M::CmdStopCapture() {
  cCriticalSectionLock lock(m_lock);
  // Images still under way while the stop command travels are dropped, and reception stays off
  // even if the command fails.
  SetReception(false);
  return m_control.CmdStopCapture();
}

int cClientNetConnection_M::CmdSetSensorInfo(const SensorFactoryInfo* factory) {
  cCriticalSectionLock lock(m_lock);
  if (int result = m_control.CmdSetSensorInfo(factory)) return result;
  // Read into a local record first, so a failed read leaves the cached one as it was.
  SensorInfoRecord fresh;
  if (int result = m_control.CmdGetSensorInfo(&fresh)) return result;
  m_sensorInfo = fresh;
  return 0;
}
