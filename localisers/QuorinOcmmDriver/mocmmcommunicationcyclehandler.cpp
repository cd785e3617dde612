/*
 * Turns each cycle of server values into one record and delivers it, as a tool pose or as a mount
 * pose. Both handlers take the cycle's single 6D value, translate its status, fill their own pose
 * and mark the other as not available. The record is a member reused from cycle to cycle, so a
 * handler must set every status before it calls Deliver.
 */
#include "localisers/QuorinOcmmDriver/mocmmcommunicationcyclehandler.h"

#include <cstdint>
#include <limits>

#include "framework/core/itemstatus.h"
#include "framework/core/tracing.h"
#include "localisers/QuorinOcmmDriver/k/kvalue.h"

FLOW_CLASS(MOcmmCommunicationCycleHandlerTool);
FLOW_CLASS(MOcmmCommunicationCycleHandlerMount);

namespace {

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
constexpr DWORD kNotAvailable = MakeStatusWord(0xF0000000u, 0, 0xB0000u);
constexpr DWORD kNoTipRadius = MakeStatusWord(0xF0000000u, 0x200000u, 0x8400u);

// The one 6D value of a cycle, or null.
const KValue6D* SingleFrame(const std::vector<KValue*>* values) {
  if (!values || values->size() != 1 || !(*values)[0]) return nullptr;
  // A value of another kind gives null here, and the callers then drop the cycle without
  // delivering a record.
  return dynamic_cast<const KValue6D*>((*values)[0]);
}

bool Usable(DWORD status) { return (status & 0xF0000000u) != 0xF0000000u; }

// Column c (rows 0..2) of the frame, times sign.
void Column(const Frame& frame, int c, double sign, double* out) {
  for (int r = 0; r < 3; ++r) out[r] = sign * frame(r, c);
}

void Fill(Item6D& pose, const Frame* frame, double xzSign, DWORD status) {
  if (frame) {
    Column(*frame, 0, xzSign, pose.axisX);
    Column(*frame, 1, 1.0, pose.axisY);
    Column(*frame, 2, xzSign, pose.axisZ);
    Column(*frame, 3, 1.0, pose.position);
  } else {
    // NaN in all four vectors keeps the previous cycle's numbers from passing as current ones.
    for (double* axis : {pose.axisX, pose.axisY, pose.axisZ, pose.position}) {
      axis[0] = axis[1] = axis[2] = kNoNumber;
    }
  }
  pose.status = status;
}

}  // namespace

DWORD OcmmValueStatusWord(int serverStatus) {
  const std::uint32_t s = static_cast<std::uint32_t>(serverStatus);
  // Status 40 gives code 640 (0x280) and, despite lying above 10, the mild 0x10000000 class.
  const DWORD code = (s * 16u) & 0xFFFFFu;
  if (s == 0) return MakeStatusWord(0, 0, 0);
  if (s <= 10 || s == 40) return MakeStatusWord(0x10000000u, 0x100000u, code);
  if (s <= 100) return MakeStatusWord(0x80000000u, 0x100000u, code);
  if (s <= 0x7FFF) return MakeStatusWord(0xF0000000u, 0x100000u, code);
  // Negative statuses land here too, since the cast to unsigned makes them huge.
  return MakeStatusWord(0xF0000000u, 0, 0xFFFFFu);
}

void MOcmmCommunicationCycleHandlerTool::OnCycle(int group, std::vector<KValue*>* values) {
  const KValue6D* value = SingleFrame(values);
  if (!value) return;
  const DWORD status = OcmmValueStatusWord(value->GetStatus());
  // Negating X and Z together is a half turn about Y, so the frame keeps its handedness.
  Fill(m_record.toolPose, Usable(status) ? &value->GetValue() : nullptr, -1.0, status);
  m_record.toolTipRadius = {m_tipRadius, m_tipStatus};
  m_record.mountPose.status = kNotAvailable;
  // Only group 0 advances the counter; a dropped cycle uses up no index, an unusable pose does.
  m_record.index = group == 0 ? m_nextTriggerIndex++ : 0;
  Deliver();
}

void MOcmmCommunicationCycleHandlerTool::OnTipChange(double radius, DWORD status) {
  FLOW_METHOD(MOcmmCommunicationCycleHandlerTool, "OnTipChange");
  m_tipRadius = radius;
  m_tipStatus = status;
}

void MOcmmCommunicationCycleHandlerMount::OnCycle(int group, std::vector<KValue*>* values) {
  const KValue6D* value = SingleFrame(values);
  if (!value) return;
  const DWORD status = OcmmValueStatusWord(value->GetStatus());
  Fill(m_record.mountPose, Usable(status) ? &value->GetValue() : nullptr, 1.0, status);
  m_record.toolPose.status = kNotAvailable;
  m_record.toolTipRadius = {kNoNumber, kNoTipRadius};
  // Timestamp 0 becomes index 1.
  m_record.index = group == 0 ? value->GetTimestamp() + 1 : 0;
  Deliver();
}

void MOcmmCommunicationCycleHandlerMount::OnTipChange(double, DWORD) {
  FLOW_METHOD(MOcmmCommunicationCycleHandlerMount, "OnTipChange");
}
