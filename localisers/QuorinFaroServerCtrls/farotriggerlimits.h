// The arm's trigger limits from the FARO static settings file, which the diagnostics control
// hands to the profile's scanner measurement settings.
#pragma once

#include <optional>

#include "framework/controls/mdriverdiagnosticspage.h"

// Reads the file, or writes it with the defaults when it is missing; raises when neither works.
std::optional<MTriggerLimits> ReadFaroTriggerLimits();

// The control's settings-map step: the limits handed to the map's scanner measurement settings.
HRESULT HandOverFaroTriggerLimits(IProfileSettingsObjectMap* map);
