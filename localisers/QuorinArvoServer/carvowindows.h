// The driver's windows as the driver process shows them: the probe manager window on a thread
// of its own and the joint-unwinding window. The redatum window is not provided here: the
// driver goes on as without windows for it.
#pragma once

#include "localisers/QuorinArvoServer/arvowindows.h"

class cArvoWindows final : public IArvoWindows {
 public:
  std::unique_ptr<IUIThreadDialog> CreateUnwindDialog(cArmHandler* handler, double overwindZone) override;
  int RunRedatum(cArmHandler* handler, UINT value, int* armError) override;
  // Shows the probe manager window on a new single-threaded apartment and waits for it to close.
  void RunProbeSettings(IUnknown* probeManager, DWORD flags, DWORD autodetected, const MString& localeName) override;

};
