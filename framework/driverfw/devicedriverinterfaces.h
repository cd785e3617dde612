// The interfaces around MDeviceDriver: its control operations, its error handlers, the state
// machine that commands and states use, the event sender of its COM object, and the property
// store and device event consumer that a concrete driver implements.
#pragma once

#include <memory>

#include "api/interfaces/localiserdriver.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "framework/driverfw/devicedriverstates.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/driverfw/mcyclesamplingtool.h"
#include "framework/driverfw/mdevicedriverparameters.h"
#include "platform/com/unknown.h"

// Implemented by the concrete driver: new copies of its stored property sets (sets with empty
// texts before anything was gathered; the device set may be null).
class IPropertyStoreRead {
 public:
  virtual std::unique_ptr<MCommonDriverProperties> GetDriverProperties() = 0;
  virtual std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() = 0;

 protected:
  ~IPropertyStoreRead() = default;
};

// Every operation but GetState runs a command and returns a DeviceDriverStatus.
class IDeviceDriverControl {
 public:
  virtual DeviceDriverState GetState() = 0;
  // A null locale counts as the empty text.
  virtual int SetLocale(const TCHAR* locale) = 0;
  virtual int Connect(const TCHAR* connectionSettingsXml) = 0;
  virtual int Disconnect() = 0;
  virtual int Block() = 0;
  virtual int Unblock() = 0;
  // On success xml holds the property document.
  virtual int GetProperties(IPropertyStoreRead* store, MString& xml) = 0;
  // Only on success are the trigger properties copied out. clientConsumer may be null.
  virtual int Initialise(const TCHAR* measurementSettingsXml, double expectedTriggerFrequency,
                         MTriggerProperties& triggerProperties, IUnknown* clientConsumer) = 0;
  virtual int Disable() = 0;
  virtual int Resume() = 0;

 protected:
  ~IDeviceDriverControl() = default;
};

// An error that a driver's worker thread survives: reported, and the driver moves to Error.
class IRecoverableErrorHandler {
 public:
  virtual void OnBenignAsynchronousError(const MException& error) = 0;

 protected:
  ~IRecoverableErrorHandler() = default;
};

// What commands and state objects use of the driver, on the command-processor thread.
class IDeviceDriverStateMachine {
 public:
  virtual DeviceDriverState GetState() = 0;
  // parameters may be null.
  virtual void ChangeState(DeviceDriverState state, IStateChangeParameters* parameters) = 0;
  // The driver's consumer over the client's (none for a null client).
  virtual void CreateCycleConsumer(std::unique_ptr<ICycleConsumerSamplingTool>& consumer,
                                   IUnknown* clientConsumer) = 0;

 protected:
  ~IDeviceDriverStateMachine() = default;
};

// Implemented by the driver's COM object; each returns whether at least one client received
// the event. Called from any of the driver's threads.
class IDeviceDriverEventSender {
 public:
  virtual bool SendButtonEvent(BYTE buttonIndex, ButtonEvent event) = 0;
  virtual bool SendError(const MException& error) = 0;
  virtual bool SendStatusMessage(const MString& message) = 0;
  virtual bool SendStateChange(LocaliserState state) = 0;

 protected:
  ~IDeviceDriverEventSender() = default;
};

// Implemented by a concrete driver for its device link: a button gesture and a change of the
// device's properties.
class IDeviceEventConsumer {
 public:
  virtual void OnButtonEvent(BYTE buttonIndex, ButtonEvent event) = 0;
  virtual void OnDeviceChangeEvent(const MCommonDeviceProperties& properties) = 0;

 protected:
  ~IDeviceEventConsumer() = default;
};
