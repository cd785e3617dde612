// MScannerDynamicSettingsKeskDFamily: a laser-profile preset of a line-scanner connection. It
// holds one reference to a laser-profile object of the scanner driver, released with it.
#pragma once

#include "api/QuorinApi/device/iscannercontrolconnection.h"
#include "platform/com/comptr.h"
#include "scanserver/interfaces/keskdscanner.h"

class MScannerDynamicSettingsKeskDFamily : public IScannerDynamicSettings {
 public:
  explicit MScannerDynamicSettingsKeskDFamily(DICoMDynamicSettingsProfileKeskD* profile)
      : m_profile(profile) {}

  DICoMDynamicSettingsProfileKeskD* GetProfile() const { return m_profile; }

 private:
  CComPtr<DICoMDynamicSettingsProfileKeskD> m_profile;
};
