// The framework drivers' sample record and the consumers it is handed to.
#pragma once

#include "api/interfaces/localiserdriver.h"

// One localiser sample, copied by value. The default: index 0, every double NaN, every status
// 0xF00FFFFF (no data).
struct MCycleSamplingTool {
  static constexpr int kItemCount = 7;

  MCycleSamplingTool();

  LONG index;
  Item6D toolPose;
  Item1D toolTipRadius;
  Item6D mountPose;
  // Carried with the sample (an arm's joint angles) but not passed to the API's cycles.
  Item1D items[kItemCount];
};

// Framing of a measurement: start once, end once; the two manifold steps only trace.
class ICycleConsumer {
 public:
  virtual ~ICycleConsumer() = default;
  virtual void OnMeasurementStart() = 0;
  virtual void OnMeasurementEnd() = 0;
  virtual void ProgressiveSamplingManifoldPush() = 0;
  virtual void ProgressiveSamplingManifoldPop() = 0;
};

class ICycleSinkSamplingTool {
 public:
  virtual void OnCycleSamplingTool(const MCycleSamplingTool& sample) = 0;

 protected:
  ~ICycleSinkSamplingTool() = default;
};

class ICycleConsumerSamplingTool : public ICycleConsumer, public ICycleSinkSamplingTool {};
