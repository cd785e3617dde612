/*
 * Disconnects the remote clients of a COM object on a thread of its own, inside a COM
 * initialisation that lasts only for that call.
 */
#include "framework/driverfw/mcomshutdownthread.h"

#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "platform/com/objbase.h"
#include "platform/process/server_link.h"

FLOW_CLASS(MComShutdownThread);

MComShutdownThread::MComShutdownThread(IUnknown* comIdentity)
    : MEngineThread(nullptr), m_comIdentity(comIdentity) {}

// Done here and not left to the base class: the ThreadFunction override and m_comIdentity must
// still exist while the thread runs.
MComShutdownThread::~MComShutdownThread() { ForceStop(); }

void MComShutdownThread::ThreadFunction() {
  FLOW_METHOD(MComShutdownThread, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("COM shutdown thread"));
  }
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) {
    ThrowComError(hr, nullptr, _T("MComShutdownThread"), _T("ThreadFunction"), _T("CoInitialize"));
  }
  SignalThreadStarted();
  hr = CoDisconnectObject(m_comIdentity, 0);
  // hr is checked only afterwards, so the successful CoInitializeEx is balanced when the
  // disconnect fails too.
  CoUninitialize();
  if (FAILED(hr)) {
    ThrowComError(hr, nullptr, _T("MComShutdownThread"), _T("ThreadFunction"), _T("Disconnect"));
  }
}
