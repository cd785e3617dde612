// The optical-CMM driver's states, on the framework's: they add nothing but the entry into
// Error, which fails the communication too (stopping its measurement), so that Disconnect and
// Resume find it ready for them.
#pragma once

#include "framework/driverfw/mdevicedriverstate.h"
#include "localisers/QuorinOcmmDriver/mocmmdriver.h"

class MOcmmDriverState {
 public:
  explicit MOcmmDriverState(MOcmmDriver* driver) : m_ocmm(driver) {}

 protected:
  MOcmmDriver& Ocmm() const { return *m_ocmm; }

 private:
  MOcmmDriver* m_ocmm;
};

class MOcmmDriverStateDisconnected : public MDeviceDriverStateDisconnected,
                                     public MOcmmDriverState {
 public:
  explicit MOcmmDriverStateDisconnected(MOcmmDriver* driver)
      : MDeviceDriverStateDisconnected(driver), MOcmmDriverState(driver) {}
};

class MOcmmDriverStateIdle : public MDeviceDriverStateIdle, public MOcmmDriverState {
 public:
  explicit MOcmmDriverStateIdle(MOcmmDriver* driver)
      : MDeviceDriverStateIdle(driver), MOcmmDriverState(driver) {}
};

class MOcmmDriverStateBusy : public MDeviceDriverStateBusy, public MOcmmDriverState {
 public:
  explicit MOcmmDriverStateBusy(MOcmmDriver* driver)
      : MDeviceDriverStateBusy(driver), MOcmmDriverState(driver) {}
};

// Ready.
class MOcmmDriverStateRunning : public MDeviceDriverStateRunning, public MOcmmDriverState {
 public:
  explicit MOcmmDriverStateRunning(MOcmmDriver* driver)
      : MDeviceDriverStateRunning(driver), MOcmmDriverState(driver) {}
};

class MOcmmDriverStateInterrupted : public MDeviceDriverStateInterrupted,
                                    public MOcmmDriverState {
 public:
  explicit MOcmmDriverStateInterrupted(MOcmmDriver* driver)
      : MDeviceDriverStateInterrupted(driver), MOcmmDriverState(driver) {}
};

class MOcmmDriverStateError : public MDeviceDriverStateError, public MOcmmDriverState {
 public:
  explicit MOcmmDriverStateError(MOcmmDriver* driver)
      : MDeviceDriverStateError(driver), MOcmmDriverState(driver) {}
  // The communication's failure is logged and dropped: the driver is in Error anyway.
  void OnStateEntry() override;
};
