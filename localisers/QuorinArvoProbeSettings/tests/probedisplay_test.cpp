// Purpose: the texts the probe settings dialog shows of a database: the type and method names
// (unknown codes included), the numbers' formats, "n/a" for a probe without serial number, no
// date or deviation without an active calibration, and dates as unsigned 32-bit seconds, so
// that those after 2038 show (in UTC here, with the C run-time's "%x").
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "localisers/QuorinArvoProbeSettings/probedisplay.h"
#include "platform/chars/utf.h"

namespace {

// The tests call the text functions directly, with no dialog and no window, and compare UTF-8
// copies of the results, so a failure prints readable text. One test walks type and method codes,
// one walks dates, and the last builds a small database and checks both the rows of the list and
// the details of the active probe. The fixture only fixes the time zone, on which the date texts
// depend.
std::string Utf8(const MString& text) {
  return platform::Utf16ToUtf8(std::u16string_view(text, static_cast<std::size_t>(text.GetLength())));
}

class ProbeDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without UTC, a date close to midnight could fall on the neighbouring day; tzset makes the C
    // run-time take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(ProbeDisplay, TypeAndMethodTexts) {
  // Codes match as whole values, not as bit flags: 65 contains the bit of 64 and still gives
  // "Unknown".
  const std::pair<LONG, const char*> types[] = {
      {64, "Hard"}, {128, "Renishaw"}, {192, "Floating"}, {0, "Unknown"}, {65, "Unknown"}, {-1, "Unknown"}};
  for (const auto& [code, text] : types) EXPECT_EQ(Utf8(ProbeTypeText(code)), text) << code;
  const std::pair<LONG, const char*> methods[] = {{0, "CMS"},     {1, "Cone (S)"}, {2, "Cone (D)"},
                                                  {3, "Sphere"},  {4, "Unknown"},  {-1, "Unknown"}};
  for (const auto& [code, text] : methods) EXPECT_EQ(Utf8(CalibrationMethodText(code)), text) << code;
}

TEST_F(ProbeDisplay, DatesAreUnsignedSecondsShownAfter2038) {
  struct Case {
    DWORD seconds;
    const char* text;
  };
  // 2^31 - 1 is 2038-01-19 03:14:07; 2^31 the second after; 2^32 - 1 is 2106-02-07 06:28:15.
  const Case cases[] = {{0, "01/01/70"},
                        {86400u * 365, "01/01/71"},
                        {2147483647u, "01/19/38"},
                        {2147483648u, "01/19/38"},
                        {2208988800u, "01/01/40"},
                        {4294967295u, "02/07/06"}};
  for (const Case& c : cases) EXPECT_EQ(Utf8(CalibrationDateText(c.seconds)), c.text) << c.seconds;
}

TEST_F(ProbeDisplay, RowsAndDetails) {
  MArvoProbeSettings database;
  MArvoProbe plain;
  plain.Name = _T("Plain");
  plain.TypeInfo = 128;
  // Lengths show three decimals, so 2.0005 is expected as "2.001".
  plain.Diameter = 2.0005;
  database.ProbeInfo.push_back(plain);
  MArvoProbe calibrated;
  calibrated.Name = _T("Calibrated");
  calibrated.TypeInfo = 64;
  calibrated.SerialNo = 65535;
  calibrated.Diameter = 6;
  MArvoProbeCalibrationInfo info;
  // Rounding to three decimals leaves zero but keeps the sign, hence "-0.000" below.
  info.OffsetX = -0.0004;
  info.OffsetY = 12.3456;
  info.OffsetZ = 100;
  info.CalDate = 2208988800u;
  info.CalStdDev = 0.01249;
  info.CalCondNum = 7.77777;
  info.CalMethod = 1;
  calibrated.Calibrations.AddCalibration(info, true, false);
  database.ProbeInfo.push_back(calibrated);

  const std::vector<ProbeRowTexts> rows = ProbeRows(database);
  ASSERT_EQ(rows.size(), 2u);
  const char* first[] = {"Plain", "Renishaw", "2.001", "", "", "n/a"};
  const char* second[] = {"Calibrated", "Hard", "6.000", "01/01/40", "0.012", "65535"};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(Utf8(rows[0][static_cast<std::size_t>(c)]), first[c]) << c;
    EXPECT_EQ(Utf8(rows[1][static_cast<std::size_t>(c)]), second[c]) << c;
  }

  // With two probes the valid indexes are 0 and 1; -1 and 2 lie just outside on either side and
  // must give blank details.
  for (LONG active : {-1, 2}) {
    database.ActiveProbe = active;
    for (const MString& text : ActiveProbeDetails(database)) EXPECT_TRUE(text.IsEmpty()) << active;
  }
  // The plain probe has no calibration, so its name is the only detail filled in.
  database.ActiveProbe = 0;
  ProbeDetailTexts details = ActiveProbeDetails(database);
  EXPECT_EQ(Utf8(details[0]), "Plain");
  for (std::size_t i = 1; i < details.size(); ++i) EXPECT_TRUE(details[i].IsEmpty()) << i;
  database.ActiveProbe = 1;
  details = ActiveProbeDetails(database);
  const char* expected[] = {"Calibrated", "Cone (S)", "01/01/40", "0.012", "7.778", "-0.000", "12.346", "100.000"};
  for (std::size_t i = 0; i < details.size(); ++i) EXPECT_EQ(Utf8(details[i]), expected[i]) << i;
}

}  // namespace
