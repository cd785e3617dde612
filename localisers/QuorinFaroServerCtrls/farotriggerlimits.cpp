/*
 * Loads the FARO static settings, creating the file with defaults when needed, and passes four of
 * their values on as trigger limits.
 */
#include "localisers/QuorinFaroServerCtrls/farotriggerlimits.h"

#include "localisers/FaroSettings/farosettings.h"

std::optional<MTriggerLimits> ReadFaroTriggerLimits() {
  MFaroStaticSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(MFaroStaticSettings::GetDefaultFilePath(),
                                                    nullptr);
  return MTriggerLimits{settings.TriggerActiveState, settings.MaxTriggerFrequency,
                        settings.MinTriggerFrequency, settings.MinAssertTime_us};
}

HRESULT HandOverFaroTriggerLimits(IProfileSettingsObjectMap* map) {
  // Passes the reader itself, not limits already read.
  return HandOverTriggerLimits(map, ReadFaroTriggerLimits);
}
