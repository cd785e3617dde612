// MPositionInfoDerivativesCalculator: holds each position back until its successor arrives and
// then passes it on with velocity, acceleration, orientation and the orientation's first two
// derivatives from the parabola through it and its two neighbours. A neighbour farther away
// than the maximum time, or the first position of a run, leaves the position without
// derivatives. Runs on the thread that calls it; takes no lock (its owner serialises the calls).
#pragma once

#include "api/QuorinApi/pipeline/mpipeline.h"
#include "framework/scandata/mpositioninfo.h"

class MPositionInfoDerivativesCalculator : public MPipeline::ISource<MPositionInfo>,
                                           public MPipeline::ISink<MPositionInfo> {
 public:
  // Time = index steps x period.
  void SetPeriod(double period) { m_period = period; }
  // "InvalidTime" (parameter "time") for 0 or less.
  void SetMaximumTimeBetweenPositions(double time);
  double GetMaximumTimeBetweenPositions() const { return m_maximumTime; }

  void SetSink(MPipeline::ISink<MPositionInfo>* sink) override { m_sink = sink; }
  // "NoSink"; "InvalidPosition" for a record whose valid flag is false; "InvalidIndex"
  // ("current", "next") unless the index rises. A refused record changes nothing.
  void Add(const MPositionInfo& record) override;
  // Passes the held position on without derivatives, then forgets both held positions
  // ("NoSink").
  void Flush();

 private:
  // The worst of the three statuses that count for the current position.
  DWORD CombinedStatus(const MPositionInfo& next) const;
  bool IsNear(const MPositionInfo& other) const;

  double m_period = 1.0;
  double m_maximumTime = 1.0;
  MPipeline::ISink<MPositionInfo>* m_sink = nullptr;
  MPositionInfo m_previous;
  MPositionInfo m_current;  // the one held back
  bool m_hasPrevious = false;
  bool m_hasCurrent = false;
};
