// The string table entries of the probe settings dialog, and their loading from the module's
// current resources (its satellite once a locale is loaded).
#pragma once

#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

inline constexpr UINT kTextDeleteQuestion = 3;
inline constexpr UINT kTextFloating = 4;
inline constexpr UINT kTextHard = 5;
inline constexpr UINT kTextRenishaw = 6;
inline constexpr UINT kTextCalibrationFailed = 7;
inline constexpr UINT kTextCaption = 10;
inline constexpr UINT kTextColumnName = 13;
inline constexpr UINT kTextColumnType = 14;
inline constexpr UINT kTextColumnDiameter = 15;
inline constexpr UINT kTextColumnDate = 17;
inline constexpr UINT kTextColumnStdDev = 18;
inline constexpr UINT kTextUnknownType = 23;
inline constexpr UINT kTextNoCalibrationModule = 24;
inline constexpr UINT kTextNoProbeSelected = 25;
inline constexpr UINT kTextNoProbe = 26;
inline constexpr UINT kTextColumnTip = 27;
inline constexpr UINT kTextNotAvailable = 28;
// Qualification error code n has entry kTextZeqErrorBase + n (1, 2, 4 and 5).
inline constexpr UINT kTextZeqErrorBase = 1026;
inline constexpr UINT kTextMethodCms = 1032;
inline constexpr UINT kTextMethodUnknown = 1033;
inline constexpr UINT kTextMethodConeStatic = 1034;
inline constexpr UINT kTextMethodConeDynamic = 1035;
inline constexpr UINT kTextMethodSphere = 1036;
inline constexpr UINT kTextReadFailed = 1039;
inline constexpr UINT kTextWriteFailed = 1057;
inline constexpr UINT kTextUnknownError = 1058;
inline constexpr UINT kTextNoAccess = 1059;
inline constexpr UINT kTextNoDefaults = 1060;
inline constexpr UINT kTextNoTipDetected = 1061;

// Empty when the entry is missing.
MString ProbeSettingsText(UINT id);
