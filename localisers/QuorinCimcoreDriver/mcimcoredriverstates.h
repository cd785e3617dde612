// The Romer-Cimcore driver's states, on the framework's: which gestures are reported, whether
// WinRDS's tool selection is on, and which acquisition thread runs (Idle: following the arm;
// Ready: measuring, after the arm's trigger is ready).
#pragma once

#include <memory>

#include "framework/driverfw/mdevicedriverstate.h"
#include "localisers/QuorinCimcoreDriver/mcimcoreacquisitionthread.h"
#include "localisers/QuorinCimcoreDriver/mcimcoredriver.h"

// Gives the concrete states typed access to the driver beside their framework base, which receives
// the same pointer. The driver is not owned and must outlive the state.
class MCimcoreDriverState {
 public:
  explicit MCimcoreDriverState(MCimcoreDriver* driver) : m_cimcore(driver) {}

 protected:
  MCimcoreDriver& Cimcore() const { return *m_cimcore; }
  MCimcoreButtons& Buttons() const { return m_cimcore->Buttons(); }

 private:
  MCimcoreDriver* m_cimcore;
};

class MCimcoreDriverStateDisconnected : public MDeviceDriverStateDisconnected,
                                        public MCimcoreDriverState {
 public:
  explicit MCimcoreDriverStateDisconnected(MCimcoreDriver* driver)
      : MDeviceDriverStateDisconnected(driver), MCimcoreDriverState(driver) {}
  void OnStateEntry() override;
};

// The thread object lives as long as the state, but runs only from OnStateEntry until OnStateExit
// or the destructor stops it.
class MCimcoreDriverStateIdle : public MDeviceDriverStateIdle, public MCimcoreDriverState {
 public:
  explicit MCimcoreDriverStateIdle(MCimcoreDriver* driver);
  ~MCimcoreDriverStateIdle() override;
  void OnStateEntry() override;
  void OnStateExit() override;

 private:
  std::unique_ptr<MCimcoreAcquisitionThread> m_thread;
};

// Overrides entry alone: gestures go off here, and a following state that wants them turns them on
// again.
class MCimcoreDriverStateBusy : public MDeviceDriverStateBusy, public MCimcoreDriverState {
 public:
  explicit MCimcoreDriverStateBusy(MCimcoreDriver* driver)
      : MDeviceDriverStateBusy(driver), MCimcoreDriverState(driver) {}
  void OnStateEntry() override;
};

// Ready.
class MCimcoreDriverStateRunning : public MDeviceDriverStateRunning, public MCimcoreDriverState {
 public:
  // The longest time, 3 seconds, that OnStateEntry blocks its caller before it raises
  // TriggerReadyTimeout.
  static constexpr DWORD kTriggerReadyTimeoutMs = 3000;

  explicit MCimcoreDriverStateRunning(MCimcoreDriver* driver);
  ~MCimcoreDriverStateRunning() override;
  void OnStateEntry() override;
  void OnStateExit() override;

 private:
  // Owned by the state: created in the constructor and closed in the destructor, after the thread
  // that uses it is destroyed.
  HANDLE m_triggerReady = nullptr;
  // Created after the event, because its constructor takes the handle.
  std::unique_ptr<MCimcoreAcquisitionThread> m_thread;
};

// Has no acquisition thread of its own and leaves tool selection as the previous state set it.
class MCimcoreDriverStateInterrupted : public MDeviceDriverStateInterrupted,
                                       public MCimcoreDriverState {
 public:
  explicit MCimcoreDriverStateInterrupted(MCimcoreDriver* driver)
      : MDeviceDriverStateInterrupted(driver), MCimcoreDriverState(driver) {}
  void OnStateEntry() override;
};

// Overrides exit too, since leaving this state enables all button events again.
class MCimcoreDriverStateError : public MDeviceDriverStateError, public MCimcoreDriverState {
 public:
  explicit MCimcoreDriverStateError(MCimcoreDriver* driver)
      : MDeviceDriverStateError(driver), MCimcoreDriverState(driver) {}
  void OnStateEntry() override;
  void OnStateExit() override;
};
