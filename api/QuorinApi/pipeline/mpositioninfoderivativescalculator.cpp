/*
 * Turns a stream of single positions into one with derivatives by keeping a window of three: the
 * previous, the held and the arriving record. Each arrival completes the window around the held
 * record, which is sent on and becomes the previous one, so output lags input by one position. The
 * last record of a run therefore comes out only through a flush, and the sink must be set before
 * either call.
 */
#include "api/QuorinApi/pipeline/mpositioninfoderivativescalculator.h"

#include <algorithm>
#include <cmath>

#include "api/QuorinApi/pipeline/positionderivatives.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MPositionInfoDerivativesCalculator);

void MPositionInfoDerivativesCalculator::SetMaximumTimeBetweenPositions(double time) {
  FLOW_METHOD(MPositionInfoDerivativesCalculator, "SetMaximumTimeBetweenPositions");
  // Written as a negation so that NaN is refused as well.
  if (!(time > 0.0)) {
    static const TCHAR kInvalidTime[] = _T("InvalidTime");
    FlowLogError(RootError, kInvalidTime, __LINE__, flowScope_);
    MError error(kFlowClass_MPositionInfoDerivativesCalculator,
                 _T("SetMaximumTimeBetweenPositions"), kInvalidTime);
    error.AddParameter(_T("time"), time, 6);
    ThrowException(MException(error));
  }
  m_maximumTime = time;
}

void MPositionInfoDerivativesCalculator::Add(const MPositionInfo& next) {
  FLOW_METHOD(MPositionInfoDerivativesCalculator, "Add");
  if (m_sink == nullptr) FLOW_THROW_ERROR("NoSink");
  if (!next.Okay) FLOW_THROW_ERROR("InvalidPosition");
  // Checked before any state changes; equal indices are refused too, as they would give the
  // parabola two points at the same time.
  if (m_hasCurrent && m_current.Index >= next.Index) {
    static const TCHAR kInvalidIndex[] = _T("InvalidIndex");
    FlowLogError(RootError, kInvalidIndex, __LINE__, flowScope_);
    MError error(kFlowClass_MPositionInfoDerivativesCalculator, _T("Add"), kInvalidIndex);
    error.AddParameter(_T("current"), m_current.Index);
    error.AddParameter(_T("next"), next.Index);
    ThrowException(MException(error));
  }
  if (m_hasCurrent) {
    if (m_hasPrevious) {
      const DWORD status = CombinedStatus(next);
      if (IsStatusValid(status)) {
        ComputeDerivatives(m_current, m_previous, next, m_period, status);
      } else {
        m_current.ResetDerivatives(status);
      }
    } else {
      // The first position of a run has no predecessor, so no parabola can be laid through it.
      m_current.ResetDerivatives(StatusNoDerivatives);
    }
    m_sink->Add(m_current);
    m_previous = m_current;
    m_hasPrevious = true;
  }
  m_current = next;
  m_hasCurrent = true;
}

void MPositionInfoDerivativesCalculator::Flush() {
  FLOW_METHOD(MPositionInfoDerivativesCalculator, "Flush");
  if (m_sink == nullptr) FLOW_THROW_ERROR("NoSink");
  const bool held = m_hasCurrent;
  // Cleared before the sink is called, so both positions are forgotten even if the sink raises.
  m_hasPrevious = m_hasCurrent = false;
  if (!held) return;
  m_current.ResetDerivatives(StatusNoDerivatives);
  m_sink->Add(m_current);
}

bool MPositionInfoDerivativesCalculator::IsNear(const MPositionInfo& other) const {
  // Subtracted in 64 bits so that distant indices cannot overflow. With period 1 and a maximum of
  // 12, index 17 is near 5 and index 18 is not.
  const double distance = static_cast<double>(LONGLONG{other.Index} - m_current.Index) * m_period;
  return std::fabs(distance) <= m_maximumTime;
}

DWORD MPositionInfoDerivativesCalculator::CombinedStatus(const MPositionInfo& next) const {
  const DWORD previousStatus =
      IsNear(m_previous) ? m_previous.MachineLocationStatus : StatusNoDerivatives;
  const DWORD nextStatus = IsNear(next) ? next.MachineLocationStatus : StatusNoDerivatives;
  // The highest value counts as the worst, so one bad or too distant neighbour is enough to decide
  // the status of the held position.
  return std::max({m_current.MachineLocationStatus, previousStatus, nextStatus});
}
