// The states of the arm handler: each decides the handler's wait between cycles and its
// priority, and does one step of work per cycle (Process), naming the state that follows.
#pragma once

#include <atomic>

#include "platform/chars/tchar.h"
#include "platform/types/wintypes.h"

class cArmHandler;

enum ArvoStateId : int {
  ArvoS_DISCONNECTED = 0,
  ArvoS_CONNECTED = 1,
  ArvoS_CAPTURE_STREAMING = 2,
  ArvoS_CAPTURE_SLAVE = 3,
  ArvoS_ERROR = 4,
};

class cArvoState {
 public:
  cArvoState(cArmHandler* handler, ArvoStateId id) : m_handler(handler), m_id(id) {}
  virtual ~cArvoState() = default;
  cArvoState(const cArvoState&) = delete;
  cArvoState& operator=(const cArvoState&) = delete;

  virtual void OnEnterFrom(cArvoState& previous) { (void)previous; }
  // Clears the error count; true.
  virtual bool Enter() {
    m_errorCount = 0;
    return true;
  }
  // A last result of 8 becomes 0; true.
  virtual bool Leave() {
    if (m_lastResult == 8) m_lastResult = 0;
    return true;
  }
  virtual ArvoStateId Process() { return m_id; }

  ArvoStateId Id() const { return m_id; }
  const TCHAR* Name() const;
  int LastResult() const { return m_lastResult; }
  DWORD WaitTime() const { return m_waitTime; }
  int Priority() const { return m_priority; }
  void Configure(DWORD waitTime, int priority) {
    m_waitTime = waitTime;
    m_priority = priority;
    m_initialised = true;
  }

 protected:
  cArmHandler* m_handler;
  ArvoStateId m_id;
  ULONG m_errorCount = 0;
  int m_lastResult = 0;
  DWORD m_waitTime = 100;
  int m_priority = 0;
  bool m_initialised = false;
};

class cArvoState_DISCONNECTED : public cArvoState {
 public:
  explicit cArvoState_DISCONNECTED(cArmHandler* h) : cArvoState(h, ArvoS_DISCONNECTED) {}
  void OnEnterFrom(cArvoState& previous) override { m_afterError = previous.Id() == ArvoS_ERROR; }
  bool Enter() override;

 private:
  bool m_afterError = false;  // the error record in the forwarder's queue must reach the driver
};

class cArvoState_CONNECTED : public cArvoState {
 public:
  explicit cArvoState_CONNECTED(cArmHandler* h) : cArvoState(h, ArvoS_CONNECTED) {}
  bool Enter() override;
  ULONG connectAttempts = 2;
};

// What the two capture states share: the no-data and error limits.
class cArvoCaptureState : public cArvoState {
 public:
  using cArvoState::cArvoState;
  bool Leave() override;
  ArvoStateId Process() override;

  double noDataLimit = 1.0;  // s
  DWORD readWait = 1;        // ms of each data read
  ULONG errorLimit = 10;

 protected:
  // A good record: the state's own handling.
  virtual void OnRecord(struct stArvoPos& record) = 0;
  double m_lastGoodData = 0;
};

class cArvoState_CAPTURE_STREAMING : public cArvoCaptureState {
 public:
  explicit cArvoState_CAPTURE_STREAMING(cArmHandler* h)
      : cArvoCaptureState(h, ArvoS_CAPTURE_STREAMING) {}
  bool Enter() override;
  double rate = 25;  // Hz

 protected:
  void OnRecord(stArvoPos& record) override;
};

class cArvoState_CAPTURE_SLAVE : public cArvoCaptureState {
 public:
  explicit cArvoState_CAPTURE_SLAVE(cArmHandler* h) : cArvoCaptureState(h, ArvoS_CAPTURE_SLAVE) {}
  bool Enter() override;
  USHORT maxCounterStep = 12;
  ULONG LostPositions() const { return m_lost.load(); }

 protected:
  void OnRecord(stArvoPos& record) override;

 private:
  USHORT m_previous = 0;
  bool m_seeded = false;  // the first record of the capture has come
  DWORD m_wrapOffset = 0;
  std::atomic<ULONG> m_lost{0};  // read by other threads
};

class cArvoState_ERROR : public cArvoState {
 public:
  explicit cArvoState_ERROR(cArmHandler* h) : cArvoState(h, ArvoS_ERROR) {}
  void OnEnterFrom(cArvoState& previous) override { m_lastResult = previous.LastResult(); }
  ArvoStateId Process() override;
};
