// MButtonsStateHelperSettings: the timings of the button gestures (version 1), kept in a
// driver's connection settings and assigned to the recogniser when it connects.
#pragma once

#include "framework/driverfw/mtaggedsettingslist.h"

class MButtonsStateHelperSettings
    : public MTaggedSettingsListWithVer<MButtonsStateHelperSettings, 1> {
 public:
  // How long a button must stay pressed for LongDown.
  ULONG LongPressDuration_ms = 1000;
  // How long after a short release a second press counts as DoubleDown; 0 switches double
  // clicks off.
  ULONG DoubleClickTimeout_ms = 200;

  static void RegisterSettings(Registrar& r) {
    r.Add(_T("LongPressDuration_ms"), &MButtonsStateHelperSettings::LongPressDuration_ms);
    r.Add(_T("DoubleClickTimeout_ms"), &MButtonsStateHelperSettings::DoubleClickTimeout_ms);
  }
};
