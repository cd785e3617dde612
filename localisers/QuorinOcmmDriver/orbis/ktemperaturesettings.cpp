// The temperature settings' table and their centre point.
#include "localisers/QuorinOcmmDriver/orbis/ktemperaturesettings.h"

#include <algorithm>
#include <sstream>

#include "localisers/QuorinOcmmDriver/k/fltmatrixtext.h"

namespace {

// Keeps ten values in the base class and the workpiece centre point in a matrix member, which the
// last row, marked custom, routes through WriteCustom and ReadCustom. Defaults with an f suffix
// make FLOAT rows and the other decimal ones DOUBLE rows, so both kinds occur in this table.
constexpr KField kTemperatureFields[] = {
    {"WorkpieceCompensation", false, 16},
    {"WorkpieceExpansionCoeff", 1.2e-5f, 16},
    {"WorkpieceExpansionSelection", 0, 16},
    {"WorkpieceTemperature", 20.0f, 16},
    {"WorkpieceReferenceTemperature", 20.0f, 16},
    {"WorkpieceEstimateFromDynRef", false, 16},
    {"WorkpieceEstimateFromDynRefdT", 0.01, 16},
    {"MaxDeltaEstimateFromDynRef", 20.0, 16},
    {"MaxProbeTemperature", 60.0, 16},
    {"MinProbeTemperature", -10.0, 16},
    {"WorkpieceCenterPoint", {}, 16, KFieldRead::Required, true},
};

constexpr KFieldTable kTemperatureTable{kTemperatureFields, 90600, 90601};

}  // namespace

K_REGISTER_CLASS(KTemperatureSettings, KAnyObject, kClassKTemperatureSettings);

KTemperatureSettings::KTemperatureSettings()
    : KMemberSettings(kTemperatureTable), m_centerPoint(Vector(0.0, 0.0, -4000.0, 1.0)) {}

bool KTemperatureSettings::operator==(const KTemperatureSettings& other) const {
  const FltMatrix& a = m_centerPoint;
  const FltMatrix& b = other.m_centerPoint;
  // Sizes are compared first because std::equal takes as many values from b as a holds; a 4 by 2
  // against a 4 by 1 stops before any value is read.
  return KMemberSettings::operator==(other) && a.GetRows() == b.GetRows() &&
         a.GetColumns() == b.GetColumns() &&
         std::equal(a.GetValues(), a.GetValues() + a.GetRows() * a.GetColumns(), b.GetValues());
}

int KTemperatureSettings::WriteCustom(int, KArchive& archive, const std::string& key) {
  return archive.WriteObject(key, static_cast<const FltMatrix*>(&m_centerPoint));
}

int KTemperatureSettings::ReadCustom(int, KArchive& archive, const std::string& key) {
  std::string text;
  // The point is written as a matrix but fetched as text and parsed here. If the fetch fails, the
  // old point stays.
  if (const int result = archive.ReadObject(key, &text)) return result;
  std::istringstream in(text);
  // A text that does not parse replaces the point with an empty array and still counts as a
  // successful read.
  if (!ReadVectorArray(in, m_centerPoint)) m_centerPoint = VectorArray();
  return 0;
}
