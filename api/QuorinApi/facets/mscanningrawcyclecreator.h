// MScanningRawCycleCreator: the pipeline stage that wraps each scan stripe in a new raw scanning
// cycle stamped with the current patch number and hands it on; the next stage then holds its
// only reference.
#pragma once

#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/scandata/mscanstripe2d.h"
#include "platform/com/comptr.h"

class MScanningRawCycleCreator : public MPipeline::ISink<MScanStripe2D*>,
                                 public MPipeline::ISource<CComPtr<ICycleScanningRaw>> {
 public:
  void SetSink(MPipeline::ISink<CComPtr<ICycleScanningRaw>>* sink) override { m_sink = sink; }
  // Stamped on every cycle from now on; 0 for tracking cycles.
  void SetPatchNumber(ULONG patchNumber) { m_patchNumber = patchNumber; }

  // Takes the stripe, also when it raises: "NoSink", "FailedToConstructCycle" or
  // "FailedToQueryICycleHandheldScanning" over the COM error.
  void Add(MScanStripe2D* const& stripe) override;

 private:
  MPipeline::ISink<CComPtr<ICycleScanningRaw>>* m_sink = nullptr;
  ULONG m_patchNumber = 0;
};
