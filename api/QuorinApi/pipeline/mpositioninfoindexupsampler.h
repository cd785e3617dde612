// MPositionInfoIndexUpsampler: renumbers localiser indices into the scanner's trigger numbering,
// index i becoming (i - 1) x factor + 1. Runs on the thread that calls Add; takes no lock.
#pragma once

#include "api/QuorinApi/pipeline/mpipeline.h"
#include "framework/scandata/mpositioninfo.h"

class MPositionInfoIndexUpsampler : public MPipeline::ISource<MPositionInfo>,
                                    public MPipeline::ISink<MPositionInfo> {
 public:
  // "InvalidIndexUpsamplingFactor" for 0.
  void SetFactor(LONG factor);
  LONG GetFactor() const { return m_factor; }

  void SetSink(MPipeline::ISink<MPositionInfo>* sink) override { m_sink = sink; }
  // Passes on a copy with the new index: "NoSink"; "InvalidIndex" (parameter "index") when the
  // new index lies outside the 32-bit range.
  void Add(const MPositionInfo& record) override;

 private:
  LONG m_factor = 1;
  MPipeline::ISink<MPositionInfo>* m_sink = nullptr;
  MPositionInfo m_record;  // the copy passed on
};
