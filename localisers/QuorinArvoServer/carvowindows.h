// The driver's windows as the driver process shows them: the redatum window on the connecting
// thread, the joint-unwinding window on the dialog thread and the probe manager window on a
// thread of its own.
#pragma once

#include "localisers/QuorinArvoServer/arvowindows.h"

class cArvoWindows final : public IArvoWindows {
 public:
  // `armResources`: the arm resource library with the windows' pictures, loaded as data.
  explicit cArvoWindows(const TCHAR* armResources = _T("QuorinArvoRes.dll")) : m_armResources(armResources) {}

  std::unique_ptr<IUIThreadDialog> CreateUnwindDialog(cArmHandler* handler, double overwindZone) override;
  int RunRedatum(cArmHandler* handler, UINT value, int* armError) override;
  // Shows the probe manager window on a new single-threaded apartment and waits for it to close,
  // dispatching the calling thread's messages meanwhile.
  void RunProbeSettings(IUnknown* probeManager, DWORD flags, DWORD autodetected, const MString& localeName) override;

 private:
  const TCHAR* m_armResources;
};
