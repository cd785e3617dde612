// Where the installed driver's link finds the server: the installation's defaults, each replaced
// by its value under HKEY_LOCAL_MACHINE\SOFTWARE\Quorin\OCMM when that holds one: the texts
// "DiscoveryAddress" (where the echo requests go) and "ReplyGroup" (the group the replies come
// on; empty: none, replies come unicast), the DWORDs "DiscoveryPort", "PrimaryPort",
// "SecondaryPort" and "RouterPort" (1 to 65535). A value of another type or out of range is
// ignored.
#pragma once

#include "localisers/QuorinOcmmDriver/orbis/orbisnetworksettings.h"

inline constexpr char16_t kOcmmNetworkKey[] = u"SOFTWARE\\Quorin\\OCMM";

OrbisNetworkSettings ReadOcmmNetworkSettings();
