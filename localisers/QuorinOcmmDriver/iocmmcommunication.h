// IOcmmCommunication: what the optical-CMM driver asks of its link to the server program. Every
// request runs on the communication's own command thread while the caller waits, and raises
// the request's error chain when it fails.
#pragma once

#include <functional>
#include <memory>

#include "framework/core/mexception.h"
#include "framework/driverfw/devicedriverinterfaces.h"
#include "framework/driverfw/mcyclesamplingtool.h"
#include "localisers/OcmmSettings/ocmmsettings.h"

class IOcmmCommunication {
 public:
  virtual ~IOcmmCommunication() = default;

  // Starts the server program when needed, connects, exchanges the settings document; then the
  // pending server events are handled. consumer receives the buttons and device properties.
  virtual void Connect(const MOcmmStaticSettings& staticSettings,
                       const MOcmmConnectionSettings& connectionSettings,
                       IDeviceEventConsumer* consumer) = 0;
  // Disconnects and stops a server program that was started here; nothing when disconnected.
  virtual void Disconnect() = 0;
  // Trigger cycles go to triggerConsumer, tracking cycles to trackingSink (either may be null).
  virtual void StartMeasurement(const MOcmmMeasurementSettings& settings,
                                ICycleConsumerSamplingTool* triggerConsumer,
                                ICycleSinkSamplingTool* trackingSink) = 0;
  // Nothing when not measuring.
  virtual void StopMeasurement() = 0;
  // Moves the communication to its error state, stopping a running measurement on the way, so
  // that a later Connect or Disconnect is taken.
  virtual void Fail() = 0;
  // Queued commands are dropped, waiting callers released with an error; for good.
  virtual void AbortCommands() = 0;
  // From the server's hardware configuration (0 until reported).
  virtual double GetMaxScanningFrequency() = 0;
  virtual int GetTotalNumberOfLEDs() = 0;
};

// Makes the communication of a driver (its handlers of errors outside requests).
using OcmmCommunicationFactory = std::function<std::unique_ptr<IOcmmCommunication>(
    IThreadErrorHandler* threadErrorHandler, IRecoverableErrorHandler* recoverableErrorHandler)>;

// The server communication (MOcmmCommunication) on the installation's network settings
// (ReadOcmmNetworkSettings).
std::unique_ptr<IOcmmCommunication> MakeOcmmCommunication(
    IThreadErrorHandler* threadErrorHandler, IRecoverableErrorHandler* recoverableErrorHandler);
