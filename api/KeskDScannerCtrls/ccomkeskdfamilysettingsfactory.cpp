/*
 * Defines the static registration record that each family's settings factory passes on when it is
 * registered; one macro pastes the family name into the class id, ProgIDs and description, keeping
 * them consistent.
 */
#include "api/KeskDScannerCtrls/ccomkeskdfamilysettingsfactory.h"

#define KESKD_FAMILY_REGISTRATION(Name)                                                  \
  const platform::ClassRegistration Name##Family::kRegistration = {                      \
      &CLSID_Co##Name##SettingsFactory, kCo##Name##SettingsFactoryProgId,                \
      u"KeskDScannerCtrls.Co" #Name "SettingsFactory", u"Co" #Name "SettingsFactory Class", \
      nullptr, nullptr, &LIBID_KeskDScannerCtrlsLib}

KESKD_FAMILY_REGISTRATION(KeskD);
KESKD_FAMILY_REGISTRATION(KeskC);
KESKD_FAMILY_REGISTRATION(KeskDG2);
KESKD_FAMILY_REGISTRATION(KeskCG2);
KESKD_FAMILY_REGISTRATION(VintaD);
