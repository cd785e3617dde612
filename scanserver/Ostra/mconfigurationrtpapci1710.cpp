/*
 * Stores and compares one board configuration, in a tagged text form and a versioned binary form.
 * The tagged form finds values by name inside a group and carries on past a failed one, while the
 * binary form depends on order alone and stops at the first failure. Each reader must therefore
 * stay in step with its writer: the same tags in one pair, the same sequence in the other. Both
 * readers fill the object directly, so a failed read can leave it partly changed.
 */
#include "scanserver/Ostra/mconfigurationrtpapci1710.h"

#include <algorithm>

namespace {

const TCHAR kApciClass[] = _T("MConfigurationRTPApci1710");
// ReadBinary accepts this number alone, so a changed field order or width needs a new one.
constexpr BYTE kApciVersion = 1;
// In the three tag tables the position is the axis, matching the member arrays. The texts are the
// keys in the files, so renaming one stops existing files from supplying that value.
const TCHAR* const kBoardTags[3] = {_T("XAxesBoardIndex"), _T("YAxesBoardIndex"),
                                    _T("ZAxesBoardIndex")};
const TCHAR* const kModuleTags[3] = {_T("XAxesModuleIndex"), _T("YAxesModuleIndex"),
                                     _T("ZAxesModuleIndex")};
const TCHAR* const kResolutionTags[3] = {_T("XAxesResolution"), _T("YAxesResolution"),
                                         _T("ZAxesResolution")};

}  // namespace

bool MConfigurationRTPApci1710::operator==(const MConfigurationRTPApci1710& other) const {
  // Resolutions are compared exactly, without tolerance, and a NaN makes a record unequal even to
  // itself.
  return std::equal(m_boardIndex, m_boardIndex + 3, other.m_boardIndex) &&
         std::equal(m_moduleIndex, m_moduleIndex + 3, other.m_moduleIndex) &&
         m_frameCounterBoard == other.m_frameCounterBoard &&
         m_frameCounterModule == other.m_frameCounterModule &&
         std::equal(m_resolution, m_resolution + 3, other.m_resolution) &&
         m_frameRate == other.m_frameRate;
}

void MConfigurationRTPApci1710::SetAxesBoardIndices(const BYTE indices[3]) {
  // The parameter is really a pointer, so the caller must supply at least three elements.
  std::copy(indices, indices + 3, m_boardIndex);
}

void MConfigurationRTPApci1710::SetAxesModuleIndices(const BYTE indices[3]) {
  std::copy(indices, indices + 3, m_moduleIndex);
}

void MConfigurationRTPApci1710::SetAxesResolutions(const MPoint3D& resolutions) {
  m_resolution[0] = resolutions.x;
  m_resolution[1] = resolutions.y;
  m_resolution[2] = resolutions.z;
}

bool MConfigurationRTPApci1710::Read(MFilerTagged& filer, const MString& group) {
  if (!filer.BeginGroup(group)) return false;
  bool ok = true;
  // The call stands before "&& ok" so that it runs even after an earlier failure; the other order
  // would skip the remaining values. The current member is passed as the default.
  for (int i = 0; i < 3; ++i) ok = filer.ReadByte(kBoardTags[i], &m_boardIndex[i], m_boardIndex[i]) && ok;
  for (int i = 0; i < 3; ++i) {
    ok = filer.ReadByte(kModuleTags[i], &m_moduleIndex[i], m_moduleIndex[i]) && ok;
  }
  ok = filer.ReadByte(_T("FrameCounterBoardIndex"), &m_frameCounterBoard, m_frameCounterBoard) && ok;
  ok = filer.ReadByte(_T("FrameCounterModuleIndex"), &m_frameCounterModule,
                      m_frameCounterModule) &&
       ok;
  for (int i = 0; i < 3; ++i) {
    ok = filer.ReadDouble(kResolutionTags[i], &m_resolution[i], m_resolution[i]) && ok;
  }
  ok = filer.ReadLong(_T("FrameRate"), &m_frameRate, m_frameRate) && ok;
  // EndGroup is called first, so the group is closed even when a value failed. When BeginGroup
  // fails, there is no group to close.
  return filer.EndGroup() && ok;
}

bool MConfigurationRTPApci1710::Write(MFilerTagged& filer, const MString& group) const {
  if (!filer.BeginGroup(group)) return false;
  bool ok = true;
  // As in Read, a failed write does not stop the later ones, but it does make the result false.
  for (int i = 0; i < 3; ++i) ok = filer.WriteByte(kBoardTags[i], m_boardIndex[i]) && ok;
  for (int i = 0; i < 3; ++i) ok = filer.WriteByte(kModuleTags[i], m_moduleIndex[i]) && ok;
  ok = filer.WriteByte(_T("FrameCounterBoardIndex"), m_frameCounterBoard) && ok;
  ok = filer.WriteByte(_T("FrameCounterModuleIndex"), m_frameCounterModule) && ok;
  for (int i = 0; i < 3; ++i) ok = filer.WriteDouble(kResolutionTags[i], m_resolution[i]) && ok;
  ok = filer.WriteLong(_T("FrameRate"), m_frameRate) && ok;
  return filer.EndGroup() && ok;
}

bool MConfigurationRTPApci1710::ReadBinary(MFiler& filer) {
  // The version is checked before any member is touched, so a mismatch leaves the record as it
  // was.
  if (filer.ReadVersion(kApciClass) != kApciVersion) return false;
  bool ok = true;
  // Here ok comes first: binary values have no names, so reading on after a failure would assign
  // bytes to the wrong members.
  for (BYTE& index : m_boardIndex) ok = ok && filer.ReadByte(&index);
  for (BYTE& index : m_moduleIndex) ok = ok && filer.ReadByte(&index);
  ok = ok && filer.ReadByte(&m_frameCounterBoard) && filer.ReadByte(&m_frameCounterModule);
  for (double& resolution : m_resolution) ok = ok && filer.ReadDouble(&resolution);
  return ok && filer.ReadLong(&m_frameRate);
}

bool MConfigurationRTPApci1710::WriteBinary(MFiler& filer) const {
  // Follows ReadBinary's sequence exactly: version, three boards, three modules, the frame
  // counter's board and module, three resolutions, frame rate.
  bool ok = filer.WriteVersion(kApciClass, kApciVersion);
  for (BYTE index : m_boardIndex) ok = ok && filer.WriteByte(index);
  for (BYTE index : m_moduleIndex) ok = ok && filer.WriteByte(index);
  ok = ok && filer.WriteByte(m_frameCounterBoard) && filer.WriteByte(m_frameCounterModule);
  for (double resolution : m_resolution) ok = ok && filer.WriteDouble(resolution);
  return ok && filer.WriteLong(m_frameRate);
}
