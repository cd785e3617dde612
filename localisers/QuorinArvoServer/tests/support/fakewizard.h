// A qualification wizard for the driver's tests: it counts the positions it is given and keeps
// the probe it was told of; a test may run its own step when the probe arrives.
#pragma once

#include <atomic>
#include <functional>

#include "api/interfaces/quorinzeq.h"

namespace arvotest {

class FakeWizard : public IQuorinZeq {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IQuorinZeq)) {
      *out = static_cast<IQuorinZeq*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT Zeq_Initialize(BSTR, BSTR) override { return S_OK; }
  HRESULT Zeq_Terminate() override { return S_OK; }
  HRESULT Zeq_IsInitialized(LONG*) override { return S_OK; }
  HRESULT Zeq_OnPosInfo(const ZeqPosInfo* position) override {
    lastFrame03 = position->Frame[0][3];
    ++positions;
    return S_OK;
  }
  HRESULT Zeq_SetProbeInfo(const ZeqProbeInfo* info) override {
    diameter = info->Diameter;
    if (onProbeInfo) onProbeInfo();
    return S_OK;
  }
  HRESULT Zeq_GetResults(ZeqResults*) override { return S_OK; }
  HRESULT Zeq_DoCalibration(LONG) override { return S_OK; }

  std::atomic<ULONG> references{1};  // the test's own
  double diameter = 0;
  double lastFrame03 = 0;
  std::atomic<int> positions{0};
  std::function<void()> onProbeInfo;
};

}  // namespace arvotest
