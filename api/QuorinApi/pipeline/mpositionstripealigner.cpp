#include "api/QuorinApi/pipeline/mpositionstripealigner.h"

#include <limits>

#include "api/QuorinApi/pipeline/positionderivatives.h"
#include "api/QuorinApi/pipeline/stripes.h"
#include "framework/core/itemstatus.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MPositionStripeAligner);

namespace {

MPositionInfo MakeDefaultPosition() {
  MPositionInfo position;
  position.SetMachineLocation(MTransform3D(), StatusNoData);
  return position;
}

// Rows 0 to 2 NaN, last row 0 0 0 1.
MTransform3D MakeUnqualifiedTool() {
  MTransform3D tool;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) tool(r, c) = nan;
  }
  return tool;
}

struct StripeDeleter {
  void operator()(MScanStripe2D* stripe) const { MPipeline::DeleteStripe(stripe); }
};

}  // namespace

MPositionStripeAligner::MPositionStripeAligner(ULONG capacity, ULONG growBy)
    : m_stripes(growBy), m_positions(growBy), m_defaultPosition(MakeDefaultPosition()) {
  m_stripes.SetCapacity(capacity);
  m_positions.SetCapacity(capacity);
}

MPositionStripeAligner::~MPositionStripeAligner() {
  MScanStripe2D* stripe = nullptr;
  while (m_stripes.Pop(stripe)) MPipeline::DeleteStripe(stripe);
}

void MPositionStripeAligner::Add(const MPositionInfo& position) {
  MMutexLock lock(m_lock);
  m_positions.Push(position);
  ProcessStripes();
}

void MPositionStripeAligner::Add(MScanStripe2D* const& stripe) {
  MMutexLock lock(m_lock);
  std::unique_ptr<MScanStripe2D, StripeDeleter> owned(stripe);
  m_stripes.Push(stripe);
  owned.release();
  ProcessStripes();
}

void MPositionStripeAligner::SetQualification(const MQualificationInfo* qualification) {
  m_qualification.reset();
  if (qualification != nullptr)
    m_qualification = std::make_unique<MQualificationInfo>(*qualification);
}

void MPositionStripeAligner::Flush() {
  MMutexLock lock(m_lock);
  ProcessStripes();
  while (m_positions.Pop(m_oldest)) ProcessStripe(m_oldest, MPipeline::NewStripe());
  MScanStripe2D* stripe = nullptr;
  while (m_stripes.Pop(stripe)) ProcessStripe(m_defaultPosition, stripe);
}

void MPositionStripeAligner::ProcessStripes() {
  MScanStripe2D* stripe = nullptr;
  while (m_positions.Peek(m_oldest) && m_stripes.Peek(stripe)) {
    const LONG index = m_oldest.Index;
    const LONG trigger = stripe->GetTriggerNumber();
    if (index == trigger) {
      m_positions.Pop(m_oldest);
      m_stripes.Pop(stripe);
      ProcessStripe(m_oldest, stripe);
    } else if (index < trigger) {
      m_positions.Pop(m_oldest);
      ProcessStripe(m_oldest, MPipeline::NewStripe());
    } else {
      m_stripes.Pop(stripe);
      ProcessStripe(m_defaultPosition, stripe);
    }
  }
}

void MPositionStripeAligner::ProcessStripe(const MPositionInfo& position, MScanStripe2D* stripe) {
  FLOW_METHOD(MPositionStripeAligner, "ProcessStripe");
  std::unique_ptr<MScanStripe2D, StripeDeleter> owned(stripe);
  if (m_sink == nullptr) FLOW_THROW_ERROR("NoSink");
  m_working = position;
  ScaleDerivatives(m_working, stripe->GetFrequency());
  BuildScanningPosition(m_working, stripe->GetChannelNumber());
  if (!stripe->SetPositionInfo(m_scanning)) FLOW_THROW_ERROR("InvalidPosition");
  stripe->SetOriented(IsStatusValid(m_scanning.DerivativesStatus));
  FLOW_TIMING_POINT(position.Index, stripe->GetTriggerNumber());
  m_sink->Add(owned.release());
}

void MPositionStripeAligner::BuildScanningPosition(const MPositionInfo& position, LONG channel) {
  static const MTransform3D unqualified = MakeUnqualifiedTool();
  static_cast<MPositionInfo&>(m_scanning) = position;
  if (m_qualification) {
    MTransform3D tool = position.MachineLocation;
    tool.PostMultiply(m_qualification->GetChannelTransform(channel));
    m_scanning.SetLaserPlaneLocation(tool, position.MachineLocationStatus);
  } else {
    m_scanning.SetLaserPlaneLocation(unqualified, StatusNoQualification);
  }
}
