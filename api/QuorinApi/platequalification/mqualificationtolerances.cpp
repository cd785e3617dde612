/*
 * Resets the limits to their defaults and then overrides them one by one from an XML text. Read
 * fetches the text from the file and passes it to ReadDocument, which walks the keys in a fixed
 * order through tables of key, member and range. A value replaces its default when the filer reads
 * it and Accept finds it in range; Accept logs either outcome.
 */
#include "api/QuorinApi/platequalification/mqualificationtolerances.h"

#include <cmath>

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mexception.h"
#include "framework/core/mlogger.h"
#include "framework/core/mtextfile.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

constexpr TCHAR kFileName[] = _T("QualificationTolerances.xml");
constexpr TCHAR kRoot[] = _T("QualificationTolerances");

// The range a value must lie in; open at the lower end unless lowInclusive.
struct Range {
  double low;
  bool lowInclusive;
  double high;

  bool Contains(double v) const {
    // NaN and infinities are refused first. The upper end is included: an angle of exactly pi
    // passes, while 0 fails because kAngle is open below.
    return std::isfinite(v) && (lowInclusive ? v >= low : v > low) && v <= high;
  }
};

constexpr Range kAngle{0.0, false, M_PI};
constexpr Range kSpeedLimit{0.0, false, 1e6};
constexpr Range kSpeedFloor{0.0, true, 1e6};
constexpr Range kLength{0.0, false, 1e6};
// Zero is allowed here, unlike for kLength.
constexpr Range kSquaredLength{0.0, true, 1e6};
constexpr Range kTrackLength{0.0, false, 1e5};
constexpr Range kOneMinusCosine{0.0, true, 2.0};
// At least two positions to fit a line through; more would only slow the filter down.
constexpr Range kHistory{2.0, true, 1000.0};

struct DoubleKey {
  const TCHAR* key;
  // A pointer to member lets one table entry name the field to fill in whichever object is being
  // read.
  double MQualificationTolerances::*member;
  Range range;
};

void Log(int level, const MString& message) {
  if (MLogger* logger = MDiagnosticsAtl::GetLogger()) {
    logger->Log(level, _T(__FILE__), __LINE__, _T("MQualificationTolerances::Read"), message);
  }
}

// Logs the value read for key: refused (the default stays) or taking the default's place.
bool Accept(const TCHAR* key, double value, double deflt, const Range& range) {
  MString message;
  if (!range.Contains(value)) {
    // Seventeen significant digits identify a double exactly, so the log shows the very value
    // read.
    message.Format(_T("%s: %s = %.17g refused (outside its range), %.17g kept"), kFileName,
                   key, value, deflt);
    Log(MLogWarning, message);
    return false;
  }
  message.Format(_T("%s: %s = %.17g (default %.17g)"), kFileName, key, value, deflt);
  Log(MLogMessage, message);
  return true;
}

void ReadDouble(MFilerTagged& filer, MQualificationTolerances& t, const DoubleKey& k) {
  // ReadDocument has just reset the object and each key is read once, so the member still holds
  // its default here.
  const double deflt = t.*k.member;
  double value = deflt;
  if (filer.ReadDouble(k.key, &value, deflt) && Accept(k.key, value, deflt, k.range)) {
    t.*k.member = value;
  }
}

}  // namespace

void MQualificationTolerances::ReadDocument(const MString& text) {
  *this = MQualificationTolerances();
  MInFilerTaggedXml reader(text, kRoot);
  // A text that is not accepted as a document leaves the defaults set above.
  if (!reader.IsValid()) return;
  MFilerTagged filer(&reader, nullptr);
  using T = MQualificationTolerances;
  // The doubles are split into two tables because the integer MoveFilterHistorySize comes between
  // them in the document. Keys are found in order only, so a new key must take the same place here
  // as in the file.
  const DoubleKey before[] = {
      {_T("FovCoverageAngleTolerance"), &T::FovCoverageAngleTolerance, kAngle},
      {_T("MaximumSpeed"), &T::MaximumSpeed, kSpeedLimit},
  };
  const DoubleKey after[] = {
      {_T("MoveFilterHistorySeparation_mm"), &T::MoveFilterHistorySeparation_mm, kSquaredLength},
      {_T("MoveFilterMaximumDeviationFromLine_mm"), &T::MoveFilterMaximumDeviationFromLine_mm,
       kLength},
      {_T("MoveFilterOrientationTolerance"), &T::MoveFilterOrientationTolerance, kOneMinusCosine},
      {_T("RequiredStraightness"), &T::RequiredStraightness, kLength},
      {_T("TiltRotationAngleTolerance"), &T::TiltRotationAngleTolerance, kAngle},
      {_T("TiltRotationAxisAngleTolerance"), &T::TiltRotationAxisAngleTolerance, kAngle},
      {_T("FovAngleToleranceVelocity"), &T::FovAngleToleranceVelocity, kAngle},
      {_T("MinimumVelocity"), &T::MinimumVelocity, kSpeedFloor},
      {_T("MaximumVelocity"), &T::MaximumVelocity, kSpeedLimit},
      {_T("FovPositionTolerancePlane"), &T::FovPositionTolerancePlane, kLength},
      {_T("RequiredMovementLength_mm"), &T::RequiredMovementLength_mm, kTrackLength},
      {_T("FovPositionToleranceSide"), &T::FovPositionToleranceSide, kLength},
  };
  for (const DoubleKey& k : before) ReadDouble(filer, *this, k);
  constexpr TCHAR kHistoryKey[] = _T("MoveFilterHistorySize");
  ULONG history = MoveFilterHistorySize;
  // The count is checked as a double against kHistory: 1 is refused and 5 stays, while 2 is taken.
  if (filer.ReadULong(kHistoryKey, &history, MoveFilterHistorySize) &&
      Accept(kHistoryKey, history, MoveFilterHistorySize, kHistory)) {
    MoveFilterHistorySize = history;
  }
  for (const DoubleKey& k : after) ReadDouble(filer, *this, k);
}

void MQualificationTolerances::Read(const std::function<MString()>& persistencePath) {
  *this = MQualificationTolerances();
  // The path callback runs inside the try, so an MException from it is handled like one from
  // opening or reading the file.
  try {
    MString name = persistencePath();
    name += kFileName;
    MTextFile file(name, MTextFile::kRead);
    file.Open();
    MString text;
    file.ReadString(text);
    ReadDocument(text);
  } catch (const MException&) {
    // The values read so far stay; the others keep their defaults.
  }
}
