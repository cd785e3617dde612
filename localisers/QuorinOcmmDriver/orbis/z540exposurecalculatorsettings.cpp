// The exposure calculator settings and their file.
#include "localisers/QuorinOcmmDriver/orbis/z540exposurecalculatorsettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "platform/crash/debug_output.h"
#include "platform/files/path.h"

namespace {

// Keeps the exposure timing limits in an XML settings file, repairs that file when it is missing
// or incomplete, and corrects a trigger frequency for the grey zone. The rows below give the key
// and default of a value, and the header's Row enum picks them by position, so both lists must
// keep the same order. The constructor that takes a file runs Load, which reads the values and,
// where that fails, may write them back through ReplaceFile.
constexpr KField kExposureFields[] = {
    {"MinExposurePeriod", 290},
    {"MinExposurePeriodElc3", 306},
    {"MinLedOnTime", 1},
    {"IntercycleDelayWireless", 250},
    {"IntercycleDelayWired", 122},
    {"IntercycleDelayPerledWired", 2},
    {"MinCyclePeriodWireless", 4000},
    {"MinLedOffTimeWireless", 100},
    {"MinLedOffTimeWired", 50},
    {"MinCyclePeriodSoftwareboundary", 1000},
    {"MaxCyclePeriod", 100000},
    {"MaxLedOnTime", 3000},
    {"LedOffTimePerStrober", 5},
    {"GreyZoneLength", 100},
    {"LedMaxDutyCycle_1_5a", 0.12},
    {"MaxExposurePeriodTimingboardLimitElcOn", 2500},
    {"MaxExposurePeriodTimingboardLimitElcOff", 4000},
};

constexpr KFieldTable kExposureTable{kExposureFields, 58400, 58401};

// Replaces path by text through a temporary file of the same folder; false when it could not.
bool ReplaceFile(const std::string& path, const std::string& text) {
  // The temporary file sits beside the target because rename can replace a file in one step just
  // within one file system.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The calls stand before "&& ok" so that they run even after a failed write; otherwise the
  // descriptor would stay open.
  ok = fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

K_REGISTER_CLASS(Z540ExposureCalculatorSettings, KAnyObject,
                 kClassZ540ExposureCalculatorSettings);

Z540ExposureCalculatorSettings::Z540ExposureCalculatorSettings()
    : KMemberSettings(kExposureTable) {}

Z540ExposureCalculatorSettings::Z540ExposureCalculatorSettings(const std::string& file)
    : KMemberSettings(kExposureTable) {
  Load(file.empty() ? kDefaultFile : file);
}

void Z540ExposureCalculatorSettings::Load(const std::string& file) {
  KArchiveXML archive(file);
  // 0 leads to a read; 1125 leads to a new document if access finds no file; other codes keep the
  // defaults.
  const int opened = archive.Open(true);
  std::string document;  // the document the object is written into: the file's, or a new one
  if (opened == 0) {
    if (archive.ReadObject(kElement, *this) == 0) return;
    document = archive.GetContents();
  } else if (opened != 1125 || access(platform::MapPath(file).c_str(), F_OK) == 0) {
    return;  // there is a file, but not one this object can read: it stays as it is
  }
  OutputDebugStringA(
      "Error occurred while reading exposureCalculator settings - reverting to default "
      "settings!\n");
  KArchiveXML update;
  if (update.SetContents(document, false) != 0 || update.WriteObject(kElement, *this) != 0) {
    return;
  }
  ReplaceFile(platform::MapPath(file), update.GetContents());
}

std::optional<double> Z540ExposureCalculatorSettings::CorrectFrequencyForGreyZone(
    double frequency) const {
  const int greyZone = GetGreyZoneLength();
  if (!std::isfinite(frequency) || !(frequency > 0.0) || greyZone < 0) return std::nullopt;
  // In microseconds: 1000 Hz with the default zone of 100 gives 1000 - 100 = 900, so the result is
  // about 1111.1 Hz.
  const double period = 1e6 / frequency - greyZone;
  // At 10000 Hz the zone of 100 leaves 0, which must not become a divisor.
  if (!(period > 0.0) || !std::isfinite(period)) return std::nullopt;
  return 1e6 / period;
}
