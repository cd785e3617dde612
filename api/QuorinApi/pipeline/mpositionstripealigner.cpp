/*
 * Merges two queues ordered by number, as in a merge of sorted lists: the heads are compared,
 * equal numbers form a pair, and the lower head leaves alone because its partner can no longer
 * come. Either kind of arrival triggers the merge, which stops as soon as one queue is empty.
 * Whatever leaves is completed with scaled derivatives and a tool pose, then handed to the sink
 * under the lock.
 */
#include "api/QuorinApi/pipeline/mpositionstripealigner.h"

#include "api/QuorinApi/pipeline/positionderivatives.h"
#include "api/QuorinApi/pipeline/stripes.h"
#include "api/QuorinApi/pipeline/toolpose.h"
#include "framework/core/itemstatus.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MPositionStripeAligner);

namespace {

MPositionInfo MakeDefaultPosition() {
  MPositionInfo position;
  position.SetMachineLocation(MTransform3D(), StatusNoData);
  return position;
}

struct AlignerStripeDeleter {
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
  // Guards the stripe only while Push may raise; once queued, the queue's entry is the owner.
  std::unique_ptr<MScanStripe2D, AlignerStripeDeleter> owned(stripe);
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
  // Afterwards at most one queue still holds entries, so only one of the two loops below finds
  // work.
  ProcessStripes();
  while (m_positions.Pop(m_oldest)) ProcessStripe(m_oldest, MPipeline::NewStripe());
  MScanStripe2D* stripe = nullptr;
  while (m_stripes.Pop(stripe)) ProcessStripe(m_defaultPosition, stripe);
}

void MPositionStripeAligner::ProcessStripes() {
  MScanStripe2D* stripe = nullptr;
  // With positions 5, 6, 8 and stripes 6, 7, position 5 leaves with an empty stripe, 6 pairs with
  // 6, and stripe 7 gets the default position, as 8 is already past it. Position 8 then waits.
  while (m_positions.Peek(m_oldest) && m_stripes.Peek(stripe)) {
    const LONG index = m_oldest.Index;
    const LONG trigger = stripe->GetTriggerNumber();
    if (index == trigger) {
      // Both are removed before processing, so an error raised there does not bring the same pair
      // back on the next call.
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
  // Taken over before the sink check, so each error below deletes the stripe.
  std::unique_ptr<MScanStripe2D, AlignerStripeDeleter> owned(stripe);
  if (m_sink == nullptr) FLOW_THROW_ERROR("NoSink");
  // Only the position part is overwritten. Scaling works on this copy, which keeps the shared
  // default position unchanged.
  static_cast<MPositionInfo&>(m_scanning) = position;
  ScaleDerivatives(m_scanning, stripe->GetFrequency());
  SetToolPose(m_scanning, m_qualification.get(), stripe->GetChannelNumber());
  if (!stripe->SetPositionInfo(m_scanning)) FLOW_THROW_ERROR("InvalidPosition");
  stripe->SetOriented(IsStatusValid(m_scanning.DerivativesStatus));
  FLOW_TIMING_POINT(position.Index, stripe->GetTriggerNumber());
  // Ownership passes with the call: from here the sink must free the stripe, even if its Add
  // raises.
  m_sink->Add(owned.release());
}
