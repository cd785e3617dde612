// CCoMFrameCounterKeskD: the number of the newest frame the driver received, from the scanner
// module, and a polling wait for the next one. Free-threaded, no lock of its own, no events.
#pragma once

#include <functional>

#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registrar.h"
#include "platform/time/clock.h"
#include "scanserver/interfaces/keskdscanner.h"

extern const platform::ClassRegistration kFrameCounterKeskDRegistration;

class CCoMFrameCounterKeskD : public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CCoMFrameCounterKeskD, &CLSID_CoMFrameCounterKeskD>,
                              public ISupportErrorInfoImpl<&IID_DIFrameCounter, &IID_DICoMFrameCounterKeskD>,
                              public IDispatchImpl<CCoMFrameCounterKeskD, DICoMFrameCounterKeskD>,
                              public IDispatchImpl<CCoMFrameCounterKeskD, DIFrameCounter> {
 public:
  BEGIN_COM_MAP(CCoMFrameCounterKeskD)
    COM_INTERFACE_ENTRY(DICoMFrameCounterKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMFrameCounterKeskD)
    COM_INTERFACE_ENTRY(DIFrameCounter)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kFrameCounterKeskDRegistration)
  BEGIN_DISPATCH_MAP(CCoMFrameCounterKeskD, DICoMFrameCounterKeskD)
    DISP_PROPPUT(1, u"KeskDServer", put_KeskDServer)
    DISP_PROPGET(1, u"KeskDServer", get_KeskDServer)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMFrameCounterKeskD>* _GetDispatchEntries(DIFrameCounter*) {
    static const platform::DispatchEntry<CCoMFrameCounterKeskD> entries[] = {
        DISP_METHOD(1, u"Reset", Reset)
        DISP_METHOD(2, u"WaitForNextValue", WaitForNextValue)
        DISP_METHOD(3, u"GetCurrentValue", GetCurrentValue)
        DISP_METHOD(4, u"WaitForNextRTValue", WaitForNextRTValue)
        END_DISPATCH_MAP()

  HRESULT put_KeskDServer(IUnknown* sensor) override;
  HRESULT get_KeskDServer(IUnknown** sensor) override;
  // Does nothing.
  HRESULT Reset() override;
  // E_NOTIMPL, frame untouched: no such wait exists.
  HRESULT WaitForNextValue(LONG* frame) override;
  // The scanner module's last received frame number ("NoScannerModule" without one).
  HRESULT GetCurrentValue(LONG* frame) override;
  // Polls every 10 ms for a frame number other than the first one read; "TimeOut" when none
  // came within 2000 ms, frame then holding the last one read.
  HRESULT WaitForNextRTValue(LONG* frame) override;

  // The 10 ms waits of WaitForNextRTValue, taken by the given function (tests step it).
  void SetWaitForTest(std::function<void(DWORD)> wait) { m_wait = std::move(wait); }

 private:
  CComPtr<IUnknown> m_server;
  std::function<void(DWORD)> m_wait = [](DWORD milliseconds) { Sleep(milliseconds); };
};
