// MPositionInfoInterpolator: fills every index missing between two consecutive positions with a
// pose extrapolated from the derivatives of the nearer neighbour (the later one on a tie, the
// one that has derivatives when only one has, none when neither has). Runs on the thread that
// calls it; takes no lock (its owner serialises the calls).
#pragma once

#include "api/QuorinApi/pipeline/mpipeline.h"
#include "framework/scandata/mpositioninfo.h"

class MPositionInfoInterpolator : public MPipeline::ISource<MPositionInfo>,
                                  public MPipeline::ISink<MPositionInfo> {
 public:
  void SetPeriod(double period) { m_period = period; }
  void SetSink(MPipeline::ISink<MPositionInfo>* sink) override { m_sink = sink; }
  // Passes on the records for the missing indices, then the record itself: "NoSink";
  // "InvalidIndex" ("index", "previous") unless the index rises.
  void Add(const MPositionInfo& record) override;
  // Forgets the last position, so that the next one has no predecessor.
  void DiscardLastPosition() { m_hasLast = false; }

  // base carried to index by its derivatives (valid ones), with t = (index - base's index) x
  // period: translation and velocity by the Taylor steps, orientation and its rate by the
  // quaternion's (the rotation of the normalised orientation); everything else as base's.
  static void InterpolatedPosition(const MPositionInfo& base, LONG index, double period,
                                   MPositionInfo& out);

 private:
  double m_period = 1.0;
  MPipeline::ISink<MPositionInfo>* m_sink = nullptr;
  MPositionInfo m_last;
  bool m_hasLast = false;
  MPositionInfo m_filled;  // the record of a missing index
};
