// The sensor type and the checks and conversions of the device settings.
#include <cstring>

#include "scanserver/KeskDscanner/objects/ccokeskd.h"

namespace {

// Maps the sensor's type text to a constant, validates or corrects a video window, and converts
// trigger times to counter ticks. Bad input is reported by throwing an MException, so callers need
// a handler.
constexpr const TCHAR kSettingsClass[] = _T("CCoKeskD");
constexpr int kSensorColumns = 1280, kSensorRows = 1024;
constexpr std::uint64_t kTriggerClockHz = 27000000;

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

[[noreturn]] void RaiseWindowError(const TCHAR* name, const TCHAR* valueName = nullptr,
                                   int value = 0, int increment = 0) {
  MError error(kSettingsClass, _T("CheckVideoWindowSettings"), name);
  if (valueName) {
    error.AddParameter(valueName, static_cast<LONG>(value));
    error.AddParameter(_T("increment"), static_cast<LONG>(increment));
  }
  throw MException(error);
}

}  // namespace

int CCoKeskD::SensorTypeFromText(const char* sensorType) {
  // Must precede the "Kesk" test, which would match this text too.
  if (StartsWith(sensorType, "KeskG2")) return kSensorKeskG2;
  if (StartsWith(sensorType, "Kesk")) return kSensorKesk;
  if (StartsWith(sensorType, "Vinta")) return kSensorVinta;
  if (StartsWith(sensorType, "Brio")) return kSensorBrio;
  return kSensorUnknown;
}

int CCoKeskD::GetSensorType() {
  SensorInfoRecord record;
  if (m_client->GetSensorInfo(&record) != 0) {
    throw LinkErrorChain(_T("GetSensorType"), _T("GetSensorInfo"));
  }
  return SensorTypeFromText(record.factory.sensorType);
}

void CCoKeskD::CheckVideoWindowSettings(int t, USHORT& x1, USHORT& y1, USHORT& x2, USHORT& y2,
                                        bool correct) {
  // Serves as a bit mask, one less than the increment: positions and widths must be multiples of 4
  // for kSensorKesk and of 2 otherwise.
  const USHORT step = t == kSensorKesk ? 3 : 1;
  USHORT left = x1;
  USHORT width = static_cast<USHORT>(x2 - x1 + 1);
  const USHORT height = static_cast<USHORT>(y2 - y1 + 1);
  if (width == 0 || height == 0) RaiseWindowError(_T("VideoWindowHasZeroSize"));
  if (left == 0) {
    if (!correct) RaiseWindowError(_T("VideoWindowXPositionZero"));
    left = step + 1;
  }
  if (left & step) {
    if (!correct) RaiseWindowError(_T("VideoWindowXPositionInvalid"), _T("x1"), left, step + 1);
    // Rounds up: with step 3, 5 becomes (5 + 3) & ~3 = 8.
    left = static_cast<USHORT>((left + step) & ~step);
  }
  if (width & step) {
    if (!correct) RaiseWindowError(_T("VideoWindowWidthInvalid"), _T("width"), width, step + 1);
    width = static_cast<USHORT>((width + step) & ~step);
  }
  const USHORT right = static_cast<USHORT>(left + width - 1);
  const USHORT bottom = static_cast<USHORT>(y1 + height - 1);
  // Checked after rounding, which can push the window over the edge: with step 3, columns 5 to
  // 1279 become 8 to 1283 and are rejected.
  if (left >= kSensorColumns || y1 >= kSensorRows || right >= kSensorColumns ||
      bottom >= kSensorRows) {
    RaiseWindowError(_T("VideoWindowOutsideSensor"));
  }
  // Written last, so a throw leaves the caller's window unchanged.
  x1 = left;
  x2 = right;
  y2 = bottom;
}

USHORT CCoKeskD::TriggerTicks(ULONG microseconds, USHORT prescaler) {
  if (prescaler == 0) return 0xFFFF;
  // Needs 64 bits: 1000 microseconds times the clock already exceeds 32. With prescaler 27 the
  // result is 1000 ticks, and fractions are dropped.
  const std::uint64_t ticks = std::uint64_t{microseconds} * kTriggerClockHz /
                              (std::uint64_t{prescaler} * 1000000u);
  // The counter registers hold 16 bits: a longer time would be sent cut to another one.
  if (ticks > 0xFFFF) {
    MError error(kSettingsClass, _T("TriggerTicks"), _T("TriggerTimeOutOfRange"));
    error.AddParameter(_T("microseconds"), static_cast<LONG>(microseconds));
    error.AddParameter(_T("prescaler"), static_cast<LONG>(prescaler));
    throw MException(error);
  }
  return static_cast<USHORT>(ticks);
}
