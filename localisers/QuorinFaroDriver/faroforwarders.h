// The FARO driver's three forwarder threads, which take state changes, status messages and
// spontaneous errors from the threads that report them (the arm client's, the COM threads) and
// deliver them to the API one at a time, in posting order, on their own threads:
// - MFaroAsyncChangeStateForwarder: every posted state, and the current one again as a lifetick
//   (every period while connected, every ten periods while Disconnected);
// - MAsyncStatusMessageForwarder: the latest text at its wake, and an empty one a clear delay
//   after the last delivery;
// - MAsyncErrorForwarder: each posted code as the root error (CCoMFaroDriver, SpontaneousError,
//   <name of the code>) of a new chain, reported through the owner's Fail.
// A post never waits for a delivery; a delivery holds no forwarder lock.
#pragma once

#include <deque>

#include "api/interfaces/localiserdriver.h"
#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "framework/driverfw/masyncchangestateforwarder.h"
#include "framework/driverfw/mthreadwin32.h"
#include "platform/sync/critical_section.h"

// What the forwarders deliver into: the driver object.
class IFaroForwarderOwner {
 public:
  virtual void ChangeState(LocaliserState state) = 0;
  // An empty text clears the message.
  virtual void OnStatusMessageInt(const MString& text) = 0;
  virtual void Fail(const MException& error) = 0;

 protected:
  ~IFaroForwarderOwner() = default;
};

class MFaroAsyncChangeStateForwarder
    : public MAsyncChangeStateForwarder<IFaroForwarderOwner, LocaliserState> {
 public:
  MFaroAsyncChangeStateForwarder(IFaroForwarderOwner* owner, DWORD period, IThreadClock* clock)
      : MAsyncChangeStateForwarder(owner, period, LocaliserState_Disconnected, clock) {}
  ~MFaroAsyncChangeStateForwarder() override { Stop(INFINITE); }

 protected:
  void DeliverState(LocaliserState state) override { GetOwner()->ChangeState(state); }
};

class MAsyncStatusMessageForwarder : public MThreadWin32 {
 public:
  MAsyncStatusMessageForwarder(IFaroForwarderOwner* owner, DWORD clearDelay, IThreadClock* clock);
  ~MAsyncStatusMessageForwarder() override;

  // The pending text becomes text (an undelivered one is lost); true when the thread was woken.
  bool Post(const MString& text);
  // Signalled once the text posted last is delivered and its clear delay runs.
  HANDLE GetDeliveredEvent() const { return GetAcknowledgeEvent(); }

 protected:
  void OnWake() override;
  void OnTimeout() override;

 private:
  IFaroForwarderOwner* const m_owner;
  CRITICAL_SECTION m_lock;
  MString m_pending;
  const DWORD m_clearDelay;
};

class MAsyncErrorForwarder : public MThreadWin32 {
 public:
  explicit MAsyncErrorForwarder(IFaroForwarderOwner* owner);
  ~MAsyncErrorForwarder() override;

  // Codes: 1 ConnectionLost, 2 PositionTimeout, 3 OccupyArm, 4 ReleaseArm, 5 SyncError, any
  // other Unknown.
  bool Post(LONG code);
  static const TCHAR* ErrorName(LONG code);

 protected:
  void OnWake() override;
  void OnTimeout() override {}

 private:
  IFaroForwarderOwner* const m_owner;
  CRITICAL_SECTION m_lock;
  std::deque<LONG> m_queue;
};
