// MHandheldScanningCycleCreator: the pipeline stage that wraps each posed 2D stripe in a new
// scanning cycle object stamped with the current patch number and the velocity information
// (one copy, shared by the cycles), and hands it on; the next stage then holds its only reference.
#pragma once

#include <memory>

#include "api/QuorinApi/mvelocityinfo.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/scandata/mscanstripe2d.h"
#include "platform/com/comptr.h"

class MHandheldScanningCycleCreator : public MPipeline::ISink<MScanStripe2D*>,
                                      public MPipeline::ISource<CComPtr<ICycleScanning>> {
 public:
  void SetSink(MPipeline::ISink<CComPtr<ICycleScanning>>* sink) override { m_sink = sink; }
  // velocity's own clone (its kind and parameter sets), or none.
  void SetVelocityInfo(const MVelocityInfo* velocity);
  // Stamped on every cycle from now on; 0 for tracking cycles.
  void SetPatchNumber(ULONG patchNumber) { m_patchNumber = patchNumber; }
  ULONG GetPatchNumber() const { return m_patchNumber; }

  // Takes the stripe, also when it raises: "NoSink", "FailedToConstructCycle" or
  // "FailedToQueryICycleHandheldScanning" over the COM error.
  void Add(MScanStripe2D* const& stripe) override;

 private:
  MPipeline::ISink<CComPtr<ICycleScanning>>* m_sink = nullptr;
  ULONG m_patchNumber = 0;
  std::shared_ptr<const MVelocityInfo> m_velocity;  // shared by the cycles made with it
};
