/*
 * Turns the driver's property document into the strings the page shows: the XML is read into a
 * driver and a device set, and their values are taken over as text or put through one of the
 * formatters here. The date and length formatters write into a char buffer, which is then widened
 * character by character. Error lines are joined separately, and their line ends are made uniform.
 */
#include "localisers/QuorinFaroServerCtrls/farodiagnosticstexts.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "localisers/FaroSettings/faroproperties.h"

namespace {

MString FromAscii(const char* text) {
  MString result;
  for (; *text; ++text) result += static_cast<TCHAR>(*text);
  return result;
}

MString Unsigned(LONG value) {
  MString text;
  text.Format(_T("%u"), static_cast<unsigned>(value));
  return text;
}

}  // namespace

FaroFieldTexts FaroFieldsFromProperties(const MString& xml) {
  MFARODriverProperties driver;
  MFARODeviceProperties device;
  MPropertiesHelper::ReadXML(xml, driver, &device);
  return {driver.description,
          driver.driverVersion,
          driver.faroUsbDriverVersion,
          device.displayName,
          device.serialNumber,
          Unsigned(device.numberOfJoints),
          FaroDateText(device.calibrationDate),
          FaroDateText(device.certificationDate),
          device.probeType,
          device.probeName,
          FaroMillimetreText(device.probeRadius, 1),
          FaroDateText(device.probeCalibrationDate),
          FaroMillimetreText(device.probeCalibrationTwoSigma, 4),
          FaroMillimetreText(device.probeCalibrationMaxError, 4)};
}

MString FaroDateText(LONG seconds) {
  // Going through 32 unsigned bits keeps a negative LONG from becoming a date before 1970: -1
  // turns into 4294967295, the unknown mark, and -2147483648 into 2147483648, a moment in January
  // 2038.
  const auto count = static_cast<std::uint32_t>(seconds);
  if (count == UINT32_MAX) return MString();
  const std::time_t time = static_cast<std::time_t>(count);
  std::tm local{};
  char text[32];
  if (!localtime_r(&time, &local) || std::strftime(text, sizeof text, "%m/%d/%Y", &local) == 0) {
    return MString();
  }
  return FromAscii(text);
}

MString FaroMillimetreText(double millimetres, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f mm", decimals, millimetres);
  return FromAscii(text);
}

MString AppendFaroErrorText(const MString& text, const MString& more) {
  if (text.GetLength() == 0) return more;
  std::basic_string<TCHAR> joined(static_cast<const TCHAR*>(text));
  joined += _T('\n');
  joined += static_cast<const TCHAR*>(more);
  std::basic_string<TCHAR> result;
  for (TCHAR c : joined) {
    // Carriage returns before a line feed are dropped first, so a line end that is already "\r\n"
    // stays as it is instead of gaining a second "\r".
    if (c == _T('\n')) {
      while (!result.empty() && result.back() == _T('\r')) result.pop_back();
      result += _T("\r\n");
    } else {
      result += c;
    }
  }
  return MString(result.c_str());
}
