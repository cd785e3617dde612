/*
 * Stores, restores and prints the settings of a controller as one scanner part plus a fixed array
 * of channel parts. Both stored forms pass the work on to the parts in the same order, scanner
 * first and then the channels by index. Results are gathered without stopping at the first
 * failure, so a false return can leave the object partly updated.
 */
#include "framework/scandata/mdeviceinfobriod.h"

#include "framework/core/mexception.h"
#include "framework/math/debugprintf.h"

namespace {

const TCHAR kBrioDClass[] = _T("MDeviceInfoBrioD");

// Runs before the array access in the three channel accessors; method names the accessor in the
// exception.
void CheckChannelIndex(int index, const TCHAR* method) {
  if (index < 0 || index >= MDeviceInfoBrioD::kChannelCount) {
    ThrowError(kBrioDClass, method, _T("InvalidChannelIndex"));
  }
}

MString ChannelTag(int index) {
  MString tag;
  tag.Format(_T("ChannelSettings%d"), index);
  return tag;
}

}  // namespace

MDeviceInfoDigitalChannel& MDeviceInfoBrioD::GetChannelSettings(int index) {
  CheckChannelIndex(index, _T("GetChannelSettings"));
  return m_channels[index];
}

const MDeviceInfoDigitalChannel& MDeviceInfoBrioD::GetChannelSettings(int index) const {
  CheckChannelIndex(index, _T("GetChannelSettings"));
  return m_channels[index];
}

void MDeviceInfoBrioD::SetChannelSettings(int index, const MDeviceInfoDigitalChannel& channel) {
  CheckChannelIndex(index, _T("SetChannelSettings"));
  m_channels[index] = channel;
}

bool MDeviceInfoBrioD::ReadBinary(MFiler& filer) {
  // A different version leaves the object untouched, because nothing has been assigned yet.
  if (filer.ReadVersion(kBrioDClass) != kClassVersion) return false;
  bool ok = m_scanner.ReadBinary(filer);
  // The read stands left of && so that it runs even when ok is already false.
  for (MDeviceInfoDigitalChannel& channel : m_channels) ok = channel.ReadBinary(filer) && ok;
  return ok;
}

bool MDeviceInfoBrioD::WriteBinary(MFiler& filer) const {
  bool ok = filer.WriteVersion(kBrioDClass, kClassVersion);
  ok = m_scanner.WriteBinary(filer) && ok;
  for (const MDeviceInfoDigitalChannel& channel : m_channels) ok = channel.WriteBinary(filer) && ok;
  return ok;
}

bool MDeviceInfoBrioD::ReadTagged(MFilerTagged& filer, const MString& tag,
                                  const MDeviceInfoBrioD& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  // The number selects no layout here; just the success of reading it counts towards ok.
  LONG version = 1;
  bool ok = filer.ReadLong(_T("Version"), &version, 1);
  ok = m_scanner.ReadTagged(filer, _T("ScannerSettings"), deflt.m_scanner) && ok;
  for (int i = 0; i < kChannelCount; ++i) {
    ok = m_channels[i].ReadTagged(filer, ChannelTag(i), deflt.m_channels[i]) && ok;
  }
  // EndGroup comes first so that the group is closed even after a failed member.
  return filer.EndGroup() && ok;
}

bool MDeviceInfoBrioD::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = filer.WriteLong(_T("Version"), kClassVersion);
  ok = m_scanner.WriteTagged(filer, _T("ScannerSettings")) && ok;
  for (int i = 0; i < kChannelCount; ++i) {
    ok = m_channels[i].WriteTagged(filer, ChannelTag(i)) && ok;
  }
  return filer.EndGroup() && ok;
}

void MDeviceInfoBrioD::Print() const {
  m_scanner.Print();
  for (int i = 0; i < kChannelCount; ++i) {
    DebugPrintf(_T("*** Channel %d Settings ***\n"), i);
    m_channels[i].Print();
    DebugPrintf(_T("\n"));
  }
}
