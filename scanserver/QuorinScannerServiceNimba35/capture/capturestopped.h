// The connection of a run to the scanner module's capture events (_DImageCaptureEvents,
// dispid 1 OnCaptureStopped, fired when the module stops acquisition): a sink that refers to
// its run without a count, connected while the run is in scanner control and cut before the
// run goes.
#pragma once

#include <mutex>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objectroot.h"
#include "scanserver/interfaces/scannerservice.h"

// What the sink calls.
class MCaptureStoppedTarget {
 public:
  virtual HRESULT OnCaptureStopped() = 0;

 protected:
  ~MCaptureStoppedTarget() = default;
};

class CCaptureStoppedSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(CCaptureStoppedSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DImageCaptureEvents, IDispatch)
  END_COM_MAP()

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  MCaptureStoppedTarget* m_run = nullptr;
};

class MCaptureStoppedConnection {
 public:
  // Makes the sink for run.
  HRESULT Create(MCaptureStoppedTarget* run);
  // Connects the sink to the scanner module of control; E_NOINTERFACE when it has none.
  HRESULT Advise(DICoMScannerControl* control);
  // Cuts the connection, if any; the result of the module's Unadvise.
  HRESULT Unadvise();
  // Cuts the connection and the sink's way to its run, for the run's final release.
  void Close();

 private:
  std::mutex m_mutex;
  CCaptureStoppedSink* m_sink = nullptr;
  CComPtr<IDispatch> m_sinkHolder;
  CComPtr<IConnectionPoint> m_point;  // the module's capture events while connected
  DWORD m_cookie = 0;
};
