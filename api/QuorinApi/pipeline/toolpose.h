// The scanner pose of a stripe: the localiser pose multiplied on the right by the
// qualification's transform of the stripe's channel, with the localiser pose's status; without
// a qualification, or for a channel the qualification does not hold, a pose of NaN with the
// status 0xF0380000.
#pragma once

#include "framework/core/itemstatus.h"
#include "framework/qualification/mqualificationinfo.h"
#include "framework/scandata/mpositioninfo.h"

inline constexpr DWORD StatusNoQualification = MakeStatus(0xF0000000u, 0x300000u, 0x80000u);

// qualification may be null.
void SetToolPose(MPositionInfoScanning& position, const MQualificationInfo* qualification,
                 LONG channel);
