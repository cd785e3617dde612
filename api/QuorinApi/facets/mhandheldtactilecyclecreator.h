// MHandheldTactileCycleCreator: the pipeline stage that wraps each tactile position record in a
// new tactile cycle object and hands it on; the next stage then holds its only reference.
#pragma once

#include "api/QuorinApi/mpositioninfotactile.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/interfaces/quorinapicycles.h"
#include "platform/com/comptr.h"

class MHandheldTactileCycleCreator : public MPipeline::ISink<MPositionInfoTactile>,
                                     public MPipeline::ISource<CComPtr<ICycleTactile>> {
 public:
  void SetSink(MPipeline::ISink<CComPtr<ICycleTactile>>* sink) override { m_sink = sink; }
  // "CreateInstance" or "QueryInterface" (parameter "result") when the cycle cannot be made.
  void Add(const MPositionInfoTactile& record) override;

 private:
  MPipeline::ISink<CComPtr<ICycleTactile>>* m_sink = nullptr;
};
