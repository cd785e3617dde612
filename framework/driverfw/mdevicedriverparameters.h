// The parameter objects of the driver's transitions: IStateChangeParameters and its two
// framework forms, for Connect and for Initialise, and the trigger properties record.
#pragma once

#include <memory>

#include "framework/core/mstring.h"
#include "framework/driverfw/mcyclesamplingtool.h"
#include "platform/types/wintypes.h"

class IStateChangeParameters {
 public:
  virtual ~IStateChangeParameters() = default;
};

// What a driver reports of its triggering after Initialise; zero until it sets it.
struct MTriggerProperties {
  double minimumTriggerFrequency = 0.0;  // Hz
  double maximumTriggerFrequency = 0.0;  // Hz
  ULONG maximumReconstructedPositions = 0;
};

class MDeviceDriverConnectionParameters : public IStateChangeParameters {
 public:
  explicit MDeviceDriverConnectionParameters(const MString& settings) : m_settings(settings) {}
  MString GetSettings() const { return m_settings; }

 private:
  MString m_settings;
};

class MDeviceDriverMeasurementParameters : public IStateChangeParameters {
 public:
  // consumer may be null.
  MDeviceDriverMeasurementParameters(const MString& settings, double expectedTriggerFrequency,
                                     std::unique_ptr<ICycleConsumerSamplingTool> consumer);

  MString GetSettings() const { return m_settings; }
  double GetExpectedTriggerFrequency() const { return m_expectedTriggerFrequency; }
  void SetTriggerFrequencyRange(double minimum, double maximum,
                                ULONG maximumReconstructedPositions);
  const MTriggerProperties& GetTriggerProperties() const { return m_triggerProperties; }
  // Hands the consumer over and leaves null behind.
  std::unique_ptr<ICycleConsumerSamplingTool> DetachCycleConsumer();

 private:
  MString m_settings;
  double m_expectedTriggerFrequency;
  MTriggerProperties m_triggerProperties;
  std::unique_ptr<ICycleConsumerSamplingTool> m_consumer;
};
