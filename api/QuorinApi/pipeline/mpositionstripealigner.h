// MPositionStripeAligner: where the position stream and the stripe stream meet. Positions
// arrive in rising index order without gaps (from the position chain), stripes with their
// trigger numbers (from the scan capture thread); each stripe is paired with the position whose
// index is its trigger number, gets that position with its derivatives in per-second units and
// its scanner pose, and goes to the sink. Every position and every stripe leaves exactly once:
// a position without a stripe with a new empty stripe, a stripe without a position with a
// default position of no-data status.
//
// The lock makes each Add and Flush, the call into the sink included, one step; the sink runs
// on the thread whose item completed the pair. SetQualification and SetSink take no lock and
// are called before the items flow.
#pragma once

#include <memory>

#include "api/QuorinApi/pipeline/mpipeline.h"
#include "framework/core/mmutex.h"
#include "framework/core/mthreadsafefifo.h"
#include "framework/qualification/mqualificationinfo.h"
#include "framework/scandata/mpositioninfo.h"
#include "framework/scandata/mscanstripe2d.h"

class MPositionStripeAligner : public MPipeline::ISink<MPositionInfo>,
                               public MPipeline::ISink<MScanStripe2D*>,
                               public MPipeline::ISource<MScanStripe2D*> {
 public:
  // Both queues start with room for capacity entries and grow by growBy when full.
  explicit MPositionStripeAligner(ULONG capacity = 0, ULONG growBy = 1);
  // Deletes the stripes still queued.
  ~MPositionStripeAligner() override;
  MPositionStripeAligner(const MPositionStripeAligner&) = delete;
  MPositionStripeAligner& operator=(const MPositionStripeAligner&) = delete;

  // Queue the item (a stripe is owned from here on), then pair what can be paired. The errors
  // of a pair ("NoSink", "InvalidPosition") leave here; that pair's stripe is deleted and the
  // queued entries stay.
  void Add(const MPositionInfo& position) override;
  void Add(MScanStripe2D* const& stripe) override;
  void SetSink(MPipeline::ISink<MScanStripe2D*>* sink) override { m_sink = sink; }

  // A copy of the scanner qualification for the tool poses, or none for null.
  void SetQualification(const MQualificationInfo* qualification);
  // Pairs what can be paired, then sends every remaining position with an empty stripe and
  // every remaining stripe with the default position, oldest first.
  void Flush();

  ULONG GetQueuedPositions() { return m_positions.GetCount(); }
  ULONG GetQueuedStripes() { return m_stripes.GetCount(); }

 private:
  void ProcessStripes();
  // Completes the stripe with the position and hands it on; the stripe is owned here.
  void ProcessStripe(const MPositionInfo& position, MScanStripe2D* stripe);

  MMutex m_lock;
  MPipeline::ISink<MScanStripe2D*>* m_sink = nullptr;
  MThreadSafeFifo<MScanStripe2D*> m_stripes;
  MThreadSafeFifo<MPositionInfo> m_positions;
  std::unique_ptr<MQualificationInfo> m_qualification;
  const MPositionInfo m_defaultPosition;
  MPositionInfo m_oldest;            // the oldest queued position
  MPositionInfoScanning m_scanning;  // the pair's position, scaled, with its tool pose
};
