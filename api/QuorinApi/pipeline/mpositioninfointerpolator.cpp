/*
 * Closes the index gaps between consecutive positions before the newer one is passed on, so the
 * sink sees rising indices. Only the last record is remembered, and it is compared with the
 * arriving one to choose the base of each filled pose. A gap between two records without
 * derivatives stays open, and the aligner then gives stripes in it the default position.
 */
#include "api/QuorinApi/pipeline/mpositioninfointerpolator.h"

#include "api/QuorinApi/pipeline/positionderivatives.h"
#include "framework/core/itemstatus.h"
#include "framework/core/tracing.h"
#include "framework/math/mquaternion.h"

FLOW_CLASS(MPositionInfoInterpolator);

void MPositionInfoInterpolator::Add(const MPositionInfo& next) {
  FLOW_METHOD(MPositionInfoInterpolator, "Add");
  if (m_sink == nullptr) FLOW_THROW_ERROR("NoSink");
  if (m_hasLast) {
    // Formed in 64 bits, because the difference of two 32-bit indices may not fit in 32.
    const LONGLONG gap = LONGLONG{next.Index} - m_last.Index;
    if (gap < 1) {
      static const TCHAR kInvalidIndex[] = _T("InvalidIndex");
      FlowLogError(RootError, kInvalidIndex, __LINE__, flowScope_);
      MError error(kFlowClass_MPositionInfoInterpolator, _T("Add"), kInvalidIndex);
      error.AddParameter(_T("index"), next.Index);
      error.AddParameter(_T("previous"), m_last.Index);
      ThrowException(MException(error));
    }
    const bool lastHas = IsStatusValid(m_last.DerivativesStatus);
    const bool nextHas = IsStatusValid(next.DerivativesStatus);
    // Without a base for any index the gap, however long, adds nothing.
    if (gap > 1 && (lastHas || nextHas)) {
      for (LONG i = m_last.Index + 1; i < next.Index; ++i) {
        // Between 5 and 9, both with derivatives, index 6 comes from 5, while 7 (a tie) and 8 come
        // from 9.
        const bool fromLast =
            lastHas && (!nextHas || LONGLONG{i} - m_last.Index < LONGLONG{next.Index} - i);
        InterpolatedPosition(fromLast ? m_last : next, i, m_period, m_filled);
        m_sink->Add(m_filled);
      }
    }
  }
  m_sink->Add(next);
  m_last = next;
  m_hasLast = true;
}

void MPositionInfoInterpolator::InterpolatedPosition(const MPositionInfo& base, LONG index,
                                                     double period, MPositionInfo& out) {
  // Negative when the base is the later neighbour: index 7 from base 9 gives -2 periods, so the
  // pose is carried backwards.
  const double t = static_cast<double>(LONGLONG{index} - base.Index) * period;
  out = base;
  out.Index = index;
  const MPoint3D translation =
      PropagatePosition(base.MachineLocation.GetTranslation(), base.Velocity, base.Acceleration, t);
  out.Velocity = PropagateVelocity(base.Velocity, base.Acceleration, t);
  out.Orientation.SetTaylor2(base.Orientation, base.AngularVelocity, base.AngularAcceleration, t);
  out.AngularVelocity.SetTaylor1(base.AngularVelocity, base.AngularAcceleration, t);
  MTransform3D rotation;
  // If the orientation yields no rotation, the base's rotation, copied above, stays in place.
  if (out.Orientation.ToTransform(rotation)) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) out.MachineLocation(r, c) = rotation(r, c);
    }
  }
  out.MachineLocation.SetTranslation(translation);
}
