/*
 * Stores one string in two forms, a named value in a tagged group and a version byte followed by a
 * string record, with each reader matching its writer.
 */
#include "scanserver/Ostra/mpositionserviceconfiguration.h"

namespace {

const TCHAR kPositionServiceClass[] = _T("MPositionServiceConfiguration");
constexpr BYTE kPositionServiceVersion = 1;

}  // namespace

bool MPositionServiceConfiguration::Read(MFilerTagged& filer, const MString& group) {
  if (!filer.BeginGroup(group)) return false;
  const bool body = filer.ReadString(_T("RTPType"), &m_rtpType, m_rtpType);
  // EndGroup comes before body in the test, so an opened group is closed even when its value
  // failed.
  return filer.EndGroup() && body;
}

bool MPositionServiceConfiguration::Write(MFilerTagged& filer, const MString& group) const {
  if (!filer.BeginGroup(group)) return false;
  const bool body = filer.WriteString(_T("RTPType"), m_rtpType);
  return filer.EndGroup() && body;
}

bool MPositionServiceConfiguration::ReadBinary(MFiler& filer) {
  // Any other version returns before m_rtpType is touched.
  if (filer.ReadVersion(kPositionServiceClass) != kPositionServiceVersion) return false;
  return m_rtpType.ReadBinary(filer);
}

bool MPositionServiceConfiguration::WriteBinary(MFiler& filer) const {
  return filer.WriteVersion(kPositionServiceClass, kPositionServiceVersion) &&
         m_rtpType.WriteBinary(filer);
}
