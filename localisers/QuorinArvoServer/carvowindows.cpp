#include "localisers/QuorinArvoServer/carvowindows.h"

#include <thread>

#include "localisers/QuorinArvoServer/cprobesettingsctrl.h"
#include "localisers/QuorinArvoServer/credatum.h"
#include "localisers/QuorinArvoServer/cunwindjointdlg.h"
#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "platform/sync/wait.h"
#include "platform/time/thread_id.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

std::unique_ptr<IUIThreadDialog> cArvoWindows::CreateUnwindDialog(cArmHandler* handler, double overwindZone) {
  if (!handler) return nullptr;
  return std::make_unique<CUnwindJointDlg>(handler->GetNumberOfAxes(), overwindZone, m_armResources);
}

int cArvoWindows::RunRedatum(cArmHandler* handler, UINT value, int* armError) {
  CRedatum dialog(value, handler, m_armResources);
  const INT_PTR result = dialog.DoModal(GetActiveWindow());
  if (armError) *armError = dialog.GetError();
  return result == IDOK ? 1 : 0;
}

void cArvoWindows::RunProbeSettings(IUnknown* probeManager, DWORD flags, DWORD autodetected,
                                    const MString& localeName) {
  HANDLE closed = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  const DWORD caller = GetCurrentThreadId();
  // The window's thread is an apartment of its own; the manager is an in-process object, so it
  // is handed over as it is, with a reference held by the window.
  std::thread window([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
      CProbeSettingsCtrl dialog;
      dialog.m_probeId = LOWORD(autodetected);
      dialog.m_probeType = HIWORD(autodetected);
      dialog.m_actions = flags;
      dialog.m_probeManager = probeManager;
      dialog.m_localeName = CComBSTR(static_cast<const OLECHAR*>(localeName));
      dialog.DoModal(GetActiveWindow());
    }
    CoUninitialize();
    SetEvent(closed);
    PostThreadMessage(caller, WM_NULL, 0, 0);  // ends the caller's wait at once
  });
  // The calling thread serves its own windows while the dialog is open.
  while (WaitForSingleObject(closed, 0) != WAIT_OBJECT_0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 250, QS_ALLINPUT);
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  }
  window.join();
  CloseHandle(closed);
}
