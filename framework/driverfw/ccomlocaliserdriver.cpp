#include "framework/driverfw/ccomlocaliserdriver.h"

#include <limits>

#include "framework/driverfw/mdrivercomerror.h"

namespace localiser_driver_detail {
namespace {

constexpr DWORD kNoItemStatus = 0xF00B0000u;  // the entries past the sample's items

}  // namespace

HRESULT CopyPosition(const MCycleSamplingTool& sample, Item6D* toolPose, Item1D* toolTipRadius,
                     Item6D* mountPose, ULONG itemCapacity, ULONG* itemCount, Item1D* items) {
  if (itemCapacity != 0) {
    *itemCount = MCycleSamplingTool::kItemCount;
    if (itemCapacity < MCycleSamplingTool::kItemCount) return LOCALISER_E_INVALIDARG;
    for (ULONG i = 0; i < itemCapacity; ++i) {
      items[i] = i < MCycleSamplingTool::kItemCount
                     ? sample.items[i]
                     : Item1D{std::numeric_limits<double>::quiet_NaN(), kNoItemStatus};
    }
  }
  *toolPose = sample.toolPose;
  *toolTipRadius = sample.toolTipRadius;
  *mountPose = sample.mountPose;
  return S_OK;
}

constexpr TCHAR kMethod[] = _T("ExecuteInitialise");

void ReadTriggerParameters(const TCHAR* className, ILocaliserTriggerParameters* parameters,
                           CComPtr<IUnknown>& consumer, double& frequency) {
  CComPtr<ILocaliserCycleConsumer> cycleConsumer;
  HRESULT hr = parameters->get_LocaliserCycleConsumer(&cycleConsumer);
  if (FAILED(hr)) {
    ThrowComError(hr, parameters, className, kMethod, _T("GetLocaliserCycleConsumer"));
  }
  if (cycleConsumer) {
    hr = cycleConsumer.QueryInterface(&consumer);
    if (FAILED(hr)) ThrowComError(hr, cycleConsumer, className, kMethod, _T("QueryUnknown"));
  }
  hr = parameters->get_ExpectedTriggerFrequency(&frequency);
  if (FAILED(hr)) {
    ThrowComError(hr, parameters, className, kMethod, _T("GetExpectedTriggerFrequency"));
  }
}

void WriteTriggerProperties(const TCHAR* className, ILocaliserTriggerProperties* properties,
                            const MTriggerProperties& record) {
  HRESULT hr = properties->put_MinimumTriggerFrequency(record.minimumTriggerFrequency);
  if (FAILED(hr)) {
    ThrowComError(hr, properties, className, kMethod, _T("put_MinimumTriggerFrequency"));
  }
  hr = properties->put_MaximumTriggerFrequency(record.maximumTriggerFrequency);
  if (FAILED(hr)) {
    ThrowComError(hr, properties, className, kMethod, _T("put_MaximumTriggerFrequency"));
  }
  hr = properties->put_MaximumReconstructedPositions(record.maximumReconstructedPositions);
  if (FAILED(hr)) {
    ThrowComError(hr, properties, className, kMethod,
                  _T("put_MaximumReconstructedPositions"));
  }
}

}  // namespace localiser_driver_detail
