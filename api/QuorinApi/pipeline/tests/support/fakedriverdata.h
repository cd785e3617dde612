// A stand-in for the localiser driver's current-data interface: it reports the poses, radius
// and seven attitude items a test sets, or fails, and counts the calls.
#pragma once

#include <atomic>
#include <mutex>

#include "api/interfaces/localiserdriver.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"

namespace pipelinetest {

class FakeDriverData : public CComObjectRootEx<CComMultiThreadModel>, public ILocaliserDriverData {
 public:
  BEGIN_COM_MAP(FakeDriverData)
    COM_INTERFACE_ENTRY(ILocaliserDriverData)
  END_COM_MAP()

  static CComPtr<FakeDriverData> Create();

  void Set(const Item6D& mount, const Item6D& tool, const Item1D& radius);
  // As the drivers do: 7 items, the rest NaN with status 0xF00B0000; 0x80040303 for a capacity
  // below 7 or a null pointer.
  HRESULT GetCurrentPosition(Item6D* toolPose, Item1D* toolTipRadius, Item6D* mountPose,
                             ULONG itemCapacity, ULONG* itemCount, Item1D* items) override;

  std::atomic<HRESULT> result{S_OK};
  std::atomic<int> calls{0};

 private:
  std::mutex m_mutex;
  Item6D m_mount{};
  Item6D m_tool{};
  Item1D m_radius{};
};

}  // namespace pipelinetest
