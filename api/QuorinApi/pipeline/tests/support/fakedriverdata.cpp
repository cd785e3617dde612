/*
 * Hands back the poses and radius last set, with seven generated attitude items, or a chosen
 * failure.
 */
#include "api/QuorinApi/pipeline/tests/support/fakedriverdata.h"

#include <limits>

namespace pipelinetest {

CComPtr<FakeDriverData> FakeDriverData::Create() {
  CComObjectNoLock<FakeDriverData>* object = nullptr;
  CComObjectNoLock<FakeDriverData>::CreateInstance(&object);
  return CComPtr<FakeDriverData>(object);
}

void FakeDriverData::Set(const Item6D& mount, const Item6D& tool, const Item1D& radius) {
  std::lock_guard lock(m_mutex);
  m_mount = mount;
  m_tool = tool;
  m_radius = radius;
}

HRESULT FakeDriverData::GetCurrentPosition(Item6D* toolPose, Item1D* toolTipRadius,
                                           Item6D* mountPose, ULONG itemCapacity, ULONG* itemCount,
                                           Item1D* items) {
  // Counts refused and failing calls as well.
  ++calls;
  if (FAILED(result)) return result;
  if (!toolPose || !toolTipRadius || !mountPose || !itemCount || !items || itemCapacity < 7) {
    return LOCALISER_E_INVALIDARG;
  }
  // Held while copying, so the poses and radius come from the same Set.
  std::lock_guard lock(m_mutex);
  *toolPose = m_tool;
  *toolTipRadius = m_radius;
  *mountPose = m_mount;
  *itemCount = 7;
  // Fills the whole capacity, not just the seven reported: with capacity 9, items 0 to 6 hold 0.0
  // to 3.0 with status 0 to 6, and items 7 and 8 are NaN.
  for (ULONG i = 0; i < itemCapacity; ++i) {
    items[i] =
        i < 7 ? Item1D{0.5 * i, i} : Item1D{std::numeric_limits<double>::quiet_NaN(), 0xF00B0000};
  }
  return S_OK;
}

}  // namespace pipelinetest
