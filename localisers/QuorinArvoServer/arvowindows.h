// The Arvo driver's windows: the joint-unwinding dialog, the redatum window and the
// probe-settings dialog. A user-interface module provides them by installing an IArvoWindows;
// while none is installed the driver shows no window (an arm that is not homed then fails to
// connect, and probe problems are only applied, never asked about).
#pragma once

#include <memory>

#include "framework/core/mstring.h"
#include "localisers/QuorinArvoServer/cdlguithread.h"

class IArvoWindows {
 public:
  // The joint-unwinding dialog over the arm handler, with the overwind zone; null when it
  // cannot be made.
  virtual std::unique_ptr<IUIThreadDialog> CreateUnwindDialog(cArmHandler* handler,
                                                              double overwindZone) = 0;
  // Runs the redatum window modally: its result (1: every joint referenced) and, when it ended
  // on an arm-library error, that code in armError (else 0).
  virtual int RunRedatum(cArmHandler* handler, UINT value, int* armError) = 0;
  // Runs the probe-settings dialog over the probe manager handle until the user closes it:
  // flags are the pending actions, autodetected the mounted probe (kind in the high 16 bits).
  virtual void RunProbeSettings(IUnknown* probeManager, DWORD flags, DWORD autodetected,
                                const MString& localeName) = 0;

 protected:
  ~IArvoWindows() = default;
};

// Installs the process's windows (null: none); not owned.
void SetArvoWindows(IArvoWindows* windows);
IArvoWindows* GetArvoWindows();
