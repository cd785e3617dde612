/*
 * Spreads localiser indices over the trigger numbering and passes each record on at once, keeping
 * no history between calls.
 */
#include "api/QuorinApi/pipeline/mpositioninfoindexupsampler.h"

#include <limits>

#include "framework/core/tracing.h"

FLOW_CLASS(MPositionInfoIndexUpsampler);

void MPositionInfoIndexUpsampler::SetFactor(LONG factor) {
  FLOW_METHOD(MPositionInfoIndexUpsampler, "SetFactor");
  // A factor of 0 would give every record index 1, which the rising-index checks of later stages
  // refuse.
  if (factor == 0) FLOW_THROW_ERROR("InvalidIndexUpsamplingFactor");
  m_factor = factor;
}

// Index 1 stays fixed: with factor 4, indices 1, 2 and 3 become 1, 5 and 9, leaving three numbers
// open between neighbours for the interpolator to fill.
void MPositionInfoIndexUpsampler::Add(const MPositionInfo& record) {
  FLOW_METHOD(MPositionInfoIndexUpsampler, "Add");
  if (m_sink == nullptr) FLOW_THROW_ERROR("NoSink");
  // The driver's index may be anything: the product is formed in 64 bits and checked.
  const LONGLONG index = (LONGLONG{record.Index} - 1) * m_factor + 1;
  if (index < std::numeric_limits<LONG>::min() || index > std::numeric_limits<LONG>::max()) {
    static const TCHAR kInvalidIndex[] = _T("InvalidIndex");
    FlowLogError(RootError, kInvalidIndex, __LINE__, flowScope_);
    MError error(kFlowClass_MPositionInfoIndexUpsampler, _T("Add"), kInvalidIndex);
    error.AddParameter(_T("index"), record.Index);
    ThrowException(MException(error));
  }
  m_record = record;
  m_record.Index = static_cast<LONG>(index);
  m_sink->Add(m_record);
}
