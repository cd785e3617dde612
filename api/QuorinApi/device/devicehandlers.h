// The narrow interfaces through which the measurement device meets its neighbours: the handlers
// it implements for the driver connections and the facets, and what it asks of the API root
// object and of the facet that owns its measurement run. None of them is a COM interface.
#pragma once

#include "api/interfaces/devicestate.h"
#include "api/interfaces/localiserdriver.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mexception.h"
#include "framework/core/mstring.h"

// A localiser button event; true when the handler consumed it. The device offers it to its
// active facet, then to the root object.
class ILocaliserButtonEventHandler {
 public:
  virtual bool OnLocaliserButtonEvent(BYTE button, ButtonEvent event) = 0;

 protected:
  ~ILocaliserButtonEventHandler() = default;
};

// The device's handler of the localiser driver's events (the localiser connection calls it on
// the driver's event threads). Any operation may throw MException.
class ILocaliserEventHandler : public ILocaliserButtonEventHandler {
 public:
  virtual void OnSpontaneousLocaliserError(const MException& error) = 0;
  virtual void OnLocaliserStatusMessage(const MString& text) = 0;
  // The driver went into or out of Busy or Interrupted.
  virtual void OnBlockingLocaliserStateChange(LocaliserState newState) = 0;

 protected:
  ~ILocaliserEventHandler() = default;
};

// The device's handler of the scanner connection's asynchronous errors (on the scanner
// module's event thread).
class IScannerEventHandler {
 public:
  virtual void OnSpontaneousScannerError(const MException& error) = 0;

 protected:
  ~IScannerEventHandler() = default;
};

// The device's handler of the errors of a facet's worker threads (the root object forwards
// them).
class IMeasurementFacetEventHandler {
 public:
  virtual void OnSpontaneousMeasurementFacetError(const MException& error) = 0;

 protected:
  ~IMeasurementFacetEventHandler() = default;
};

// A localiser status text, handed at once to the facet that owns the run.
class IStatusMessageHandler {
 public:
  virtual void OnStatusMessage(const MString& text) = 0;

 protected:
  ~IStatusMessageHandler() = default;
};

// A receiver of the device's StateChange event, called on the thread that changes the state.
class IStateChangeHandler {
 public:
  virtual void OnStateChange(DeviceState newState) = 0;

 protected:
  ~IStateChangeHandler() = default;
};

// What the device asks of the facet that owns its measurement run (MHandheldFacetBase):
// button events first, status texts, Activate with the run's identifier once Initialise has
// reached Ready, Revoke when the run ends (either may throw MException). A facet that a client's
// call holds at the time finishes a Revoke or a button event's action when that call ends.
class IHandheldFacet : public ILocaliserButtonEventHandler, public IStatusMessageHandler {
 public:
  virtual ~IHandheldFacet() = default;
  virtual void Activate(LONG measurementId) = 0;
  virtual void Revoke() = 0;
};

// The API root object's context, as the device uses it: its crash handler and its locale,
// which every new localiser connection hands to its driver.
class IQuorinApiContext : public ICrashHandler {
 public:
  virtual MString GetLocaleName() = 0;

 protected:
  ~IQuorinApiContext() = default;
};
