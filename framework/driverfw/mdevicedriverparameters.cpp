/*
 * Carries the Initialise settings into the driver and its trigger limits back out.
 */
#include "framework/driverfw/mdevicedriverparameters.h"

MDeviceDriverMeasurementParameters::MDeviceDriverMeasurementParameters(
    const MString& settings, double expectedTriggerFrequency,
    std::unique_ptr<ICycleConsumerSamplingTool> consumer)
    : m_settings(settings),
      m_expectedTriggerFrequency(expectedTriggerFrequency),
      m_consumer(std::move(consumer)) {}

void MDeviceDriverMeasurementParameters::SetTriggerFrequencyRange(
    double minimum, double maximum, ULONG maximumReconstructedPositions) {
  // Set these during the transition: MCommandInitialise copies the record as soon as ChangeState
  // returns, so later values do not reach the client.
  m_triggerProperties.minimumTriggerFrequency = minimum;
  m_triggerProperties.maximumTriggerFrequency = maximum;
  m_triggerProperties.maximumReconstructedPositions = maximumReconstructedPositions;
}

std::unique_ptr<ICycleConsumerSamplingTool>
MDeviceDriverMeasurementParameters::DetachCycleConsumer() {
  return std::move(m_consumer);
}
