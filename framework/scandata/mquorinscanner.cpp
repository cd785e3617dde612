/*
 * Moves a scanner description between memory and its binary or tagged text form, and guards access
 * to the calibration map of a channel. ReadFile and WriteFile pick the form from the file name and
 * pass a filer to the matching pair of methods, which hand it on to the maps and the properties.
 * The channel count is kept as given, so the loops that copy, write or print are bounded by
 * StoredMaps, whereas the readers for the current form accept a count of 1 or 3 only. Reader and
 * writer must make their calls in the same order, since the binary form has no names to match by.
 */
#include "framework/scandata/mquorinscanner.h"

#include <algorithm>

#include "framework/core/mexception.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/math/debugprintf.h"
#include "framework/scandata/mlegacycalibrationconverter.h"

namespace {

constexpr const TCHAR* kQuorinScannerClass = _T("MQuorinScanner");

// The index is checked against the fixed array of three, not against the channel count: channel 2
// passes even when m_channels is 1.
void CheckChannel(int channel, const TCHAR* method) {
  if (!MQuorinScanner::IsValidChannel(channel)) ThrowError(kQuorinScannerClass, method, _T("InvalidChannel"));
}

MString MapTag(int channel) {
  MString tag;
  tag.Format(_T("Map%d"), channel);
  return tag;
}

}  // namespace

MQuorinScanner::MQuorinScanner(LONG channels) : m_channels(channels) {}

// The maps start out default-constructed, so those at or above the count of the source stay in
// that state after Assign.
MQuorinScanner::MQuorinScanner(const MQuorinScanner& other) : m_channels(0) { Assign(other); }

MQuorinScanner& MQuorinScanner::Assign(const MQuorinScanner& other) {
  if (&other != this) {
    // The count has to be taken first, because StoredMaps reads it to bound the loop below.
    m_channels = other.m_channels;
    for (int i = 0; i < StoredMaps(); ++i) m_maps[i] = other.m_maps[i];
    m_properties = other.m_properties;
  }
  // This stands outside the test for self-assignment, so assigning an object to itself also resets
  // the version.
  m_version = -1;
  return *this;
}

// Keeps loops over m_maps inside the array whatever count was set: 5 gives 3 and -2 gives 0.
int MQuorinScanner::StoredMaps() const {
  return static_cast<int>(std::clamp<LONG>(m_channels, 0, kMaxChannels));
}

// Derived from the scanner type alone; it can differ from m_channels, which this method does not
// consult.
int MQuorinScanner::GetNumberOfChannels() const {
  switch (m_properties.GetScannerType()) {
    case 2: case 4: case 16: case 17: case 18: case 22: case 23:
      return 3;
    default:
      return 1;
  }
}

MCalibrationMap& MQuorinScanner::GetCalibrationMap(int channel) {
  CheckChannel(channel, _T("GetCalibrationMap"));
  return m_maps[channel];
}

const MCalibrationMap& MQuorinScanner::GetCalibrationMap(int channel) const {
  CheckChannel(channel, _T("GetCalibrationMap"));
  return m_maps[channel];
}

void MQuorinScanner::SetCalibrationMap(int channel, const MCalibrationMap& map) {
  CheckChannel(channel, _T("SetCalibrationMap"));
  m_maps[channel] = map;
}

const MFieldOfView& MQuorinScanner::GetFieldOfView(int channel) const {
  CheckChannel(channel, _T("GetFieldOfView"));
  return m_maps[channel].GetFieldOfView();
}

const MTransform3D& MQuorinScanner::GetLaser2Scanner(int channel) const {
  CheckChannel(channel, _T("GetLaser2Scanner"));
  return m_maps[channel].GetLaser2Scanner();
}

bool MQuorinScanner::ReadBinary(MFiler& filer) {
  const BYTE version = filer.ReadVersion(kQuorinScannerClass);
  if (version == 0 || version > kVersion) return false;
  // Set once the version is accepted, so an unsupported one leaves the former value in place.
  m_version = version;
  // The version byte is already consumed here, which is why the converter receives it as an
  // argument next to the filer.
  if (version < kVersion) return MLegacyCalibrationConverter(*this).ReadLegacy(filer, version);
  LONG channels = 0;
  if (!filer.ReadLong(&channels)) return false;
  m_channels = channels;
  if (channels != 1 && channels != 3) return false;
  bool ok = true;
  // The read stands left of && so that the later maps are still read after one has failed.
  for (int i = 0; i < channels; ++i) ok = m_maps[i].ReadBinary(filer) && ok;
  ok = m_properties.ReadBinary(filer) && ok;
  return ok;
}

bool MQuorinScanner::WriteBinary(MFiler& filer) const {
  bool ok = filer.WriteVersion(kQuorinScannerClass, kVersion);
  ok = filer.WriteLong(m_channels) && ok;
  for (int i = 0; i < StoredMaps(); ++i) ok = m_maps[i].WriteBinary(filer) && ok;
  ok = m_properties.WriteBinary(filer) && ok;
  // A count of 5 is written as 5 with three maps behind it, and the result is then false.
  return ok && m_channels <= kMaxChannels;
}

bool MQuorinScanner::ReadTagged(MFilerTagged& filer, const MString& tag,
                                const MQuorinScanner& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = ReadTaggedBody(filer, deflt);
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MQuorinScanner::ReadTaggedBody(MFilerTagged& filer, const MQuorinScanner& deflt) {
  LONG version = 0;
  LONG channels = 0;
  bool ok = filer.ReadLong(_T("Version"), &version, 0);
  ok = filer.ReadLong(_T("Channels"), &channels, 0) && ok;
  m_version = static_cast<int>(version);
  m_channels = channels;
  // Unlike the binary form, versions above 13 are accepted here. Both values have 0 as their
  // default, so a group without "Version" or "Channels" ends at this test.
  if (version < kVersion || (channels != 1 && channels != 3)) return false;
  // The properties come before the maps here, the reverse of the binary order.
  ok = m_properties.ReadTagged(filer, _T("Properties"), deflt.m_properties) && ok;
  for (int i = 0; i < channels; ++i) {
    ok = m_maps[i].ReadTagged(filer, MapTag(i), deflt.m_maps[i]) && ok;
  }
  return ok;
}

bool MQuorinScanner::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = ok && WriteTaggedBody(filer);
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MQuorinScanner::WriteTaggedBody(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Version"), kVersion);
  ok = filer.WriteLong(_T("Channels"), m_channels) && ok;
  ok = m_properties.WriteTagged(filer, _T("Properties")) && ok;
  for (int i = 0; i < StoredMaps(); ++i) ok = m_maps[i].WriteTagged(filer, MapTag(i)) && ok;
  return ok && m_channels <= kMaxChannels;
}

bool MQuorinScanner::IsAsciiFileName(const MString& name) {
  const int n = name.GetLength();
  if (n < 4) return false;
  // The length test above keeps this pointer inside the text: for "scan.ASC", n is 8 and the tail
  // starts at index 4.
  const TCHAR* tail = static_cast<const TCHAR*>(name) + n - 4;
  const TCHAR* ext = _T(".asc");
  for (int i = 0; i < 4; ++i) {
    TCHAR c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<TCHAR>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

bool MQuorinScanner::ReadFile(const MString& name) {
  if (IsAsciiFileName(name)) {
    IInFilerTaggedAsciiSeq reader(name);
    MFilerTagged filer(&reader, nullptr);
    // The defaults are a copy because reading overwrites this object; entries are thus read with
    // the values held before the call as their defaults.
    const MQuorinScanner defaults(*this);
    return ReadTagged(filer, _T("Calibration"), defaults);
  }
  IInFilerBinary reader(name);
  MFiler filer(&reader, nullptr);
  return ReadBinary(filer);
}

bool MQuorinScanner::WriteFile(const MString& name) const {
  if (IsAsciiFileName(name)) {
    IOutFilerTaggedAscii writer(name);
    MFilerTagged filer(nullptr, &writer);
    return WriteTagged(filer, _T("Calibration"));
  }
  IOutFilerBinary writer(name, false);
  MFiler filer(nullptr, &writer);
  return WriteBinary(filer);
}

void MQuorinScanner::Print() const {
  DebugPrintf(_T("\n*************** MQuorinScanner version %i ***************\n"), m_version);
  m_properties.Print();
  for (int i = 0; i < StoredMaps(); ++i) {
    if (m_channels > 1) {
      // Channels are shown counted from 1, while the map index starts at 0.
      DebugPrintf(_T("************************* Channel %i *****************************\n"), i + 1);
    }
    m_maps[i].Print();
  }
  DebugPrintf(_T("\n***************************************************************\n"));
}
