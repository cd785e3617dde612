// The root element of the tagged XML settings documents: every settings, profile and state
// document the tagged XML filers write and read is rooted in it.
#pragma once

#include "platform/chars/tchar.h"

inline constexpr TCHAR kSettingsDocumentRoot[] = _T("MFilerTaggedXml");
