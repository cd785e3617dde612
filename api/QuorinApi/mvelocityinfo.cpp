/*
 * Saves and loads velocity compensation data in two forms, named groups of a tagged filer and a
 * plain binary sequence. Each derived kind puts the base content and its own parameter sets into
 * one group, or one after the other into the binary form, where reading must keep the order of
 * writing. The tagged methods go on after a failed item and return the combined result, while the
 * binary ones stop at the first failure. The two free functions put the kind in front of the
 * group, so that the reader knows which class to create before it opens the group.
 */
#include "api/QuorinApi/mvelocityinfo.h"

#include <new>

namespace {

const MString kVersion(_T("Version"));

// Every type but 1 gets the Brio name, so callers must have ruled out other kinds first.
MString GroupName(LONG type) {
  return MString(type == 1 ? _T("VelocityInfo Vinta") : _T("VelocityInfo Brio"));
}

MString ChannelGroup(int channel) {
  MString name;
  name.Format(_T("Channel %d"), channel);
  return name;
}

// The version is checked and then dropped: versions 1 and 2 are read with the same layout.
bool ReadVersionByte(MFiler& filer, const MClassVersion& version) {
  const BYTE v = version.Read(filer);
  return v == 1 || v == 2;
}

}  // namespace

// MVelocityInfo

MVelocityInfo& MVelocityInfo::operator=(const MVelocityInfo& other) {
  // The type is left out because ReadKind casts by it: an object must keep the number of the class
  // it was built as.
  calibrationMap = other.calibrationMap;
  return *this;
}

// Null when the allocation fails, so the result needs a check before use.
MDynObject* MVelocityInfo::Clone() const { return new (std::nothrow) MVelocityInfo(*this); }
MDynObject* MVelocityInfo::CreateNew() const { return new (std::nothrow) MVelocityInfo(); }

bool MVelocityInfo::ReadBaseContent(MFilerTagged& filer, const MVelocityInfo& deflt) {
  LONG version = 1;
  bool ok = filer.ReadLong(kVersion, &version, 1);
  // The call stands before "&& ok" so that the map is read even when the version failed; the other
  // way round it would be skipped.
  ok = calibrationMap.Read(filer, MString(_T("CalibrationMap")), deflt.calibrationMap) && ok;
  return ok;
}

bool MVelocityInfo::WriteBaseContent(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(kVersion, kClassVersion.GetVersion());
  ok = calibrationMap.Write(filer, MString(_T("CalibrationMap"))) && ok;
  return ok;
}

bool MVelocityInfo::ReadTagged(MFilerTagged& filer, const MString& tag,
                               const MVelocityInfo& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadBaseContent(filer, deflt);
  // EndGroup comes first in the condition so that an opened group is closed even after a failed
  // read.
  return filer.EndGroup() && ok;
}

bool MVelocityInfo::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteBaseContent(filer) && ok;
  return filer.EndGroup() && ok;
}

bool MVelocityInfo::ReadImp(MFiler& filer) {
  return ReadVersionByte(filer, kClassVersion) && calibrationMap.ReadBinary(filer);
}

bool MVelocityInfo::WriteImp(MFiler& filer) const {
  return kClassVersion.Write(filer) && calibrationMap.WriteBinary(filer);
}

// MVelocityInfoVinta

MDynObject* MVelocityInfoVinta::Clone() const {
  return new (std::nothrow) MVelocityInfoVinta(*this);
}
MDynObject* MVelocityInfoVinta::CreateNew() const { return new (std::nothrow) MVelocityInfoVinta(); }

bool MVelocityInfoVinta::ReadTagged(MFilerTagged& filer, const MString& tag,
                                    const MVelocityInfoVinta& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = ReadBaseContent(filer, deflt);
  LONG version = 1;
  // This is the class's own version, read after the one in the base content, which uses the same
  // key in the same group.
  ok = filer.ReadLong(kVersion, &version, 1) && ok;
  ok = parameters.ReadTagged(filer, MString(_T("Parameters Compensator Velocity")),
                             deflt.parameters) && ok;
  return filer.EndGroup() && ok;
}

bool MVelocityInfoVinta::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteBaseContent(filer) && ok;
  ok = filer.WriteLong(kVersion, kClassVersion.GetVersion()) && ok;
  ok = parameters.WriteTagged(filer, MString(_T("Parameters Compensator Velocity"))) && ok;
  return filer.EndGroup() && ok;
}

bool MVelocityInfoVinta::ReadImp(MFiler& filer) {
  // The binary form starts with two versions, this class's and then the base's, followed by the
  // calibration map and the parameters. The qualified call is needed: an unqualified ReadImp would
  // be this override again and never end.
  return ReadVersionByte(filer, kClassVersion) && MVelocityInfo::ReadImp(filer) &&
         parameters.ReadImp(filer);
}

bool MVelocityInfoVinta::WriteImp(MFiler& filer) const {
  return kClassVersion.Write(filer) && MVelocityInfo::WriteImp(filer) && parameters.WriteImp(filer);
}

// MVelocityInfoBrio

MDynObject* MVelocityInfoBrio::Clone() const { return new (std::nothrow) MVelocityInfoBrio(*this); }
MDynObject* MVelocityInfoBrio::CreateNew() const { return new (std::nothrow) MVelocityInfoBrio(); }

bool MVelocityInfoBrio::ReadTagged(MFilerTagged& filer, const MString& tag,
                                   const MVelocityInfoBrio& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = ReadBaseContent(filer, deflt);
  LONG version = 1;
  ok = filer.ReadLong(kVersion, &version, 1) && ok;
  for (int c = 0; c < kChannels; ++c) {
    // Each channel falls back on the same channel of deflt, and a failed channel doesn't keep the
    // later ones from being read.
    ok = parameters[c].ReadTagged(filer, ChannelGroup(c), deflt.parameters[c]) && ok;
  }
  return filer.EndGroup() && ok;
}

bool MVelocityInfoBrio::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteBaseContent(filer) && ok;
  ok = filer.WriteLong(kVersion, kClassVersion.GetVersion()) && ok;
  for (int c = 0; c < kChannels; ++c) ok = parameters[c].WriteTagged(filer, ChannelGroup(c)) && ok;
  return filer.EndGroup() && ok;
}

bool MVelocityInfoBrio::ReadImp(MFiler& filer) {
  if (!ReadVersionByte(filer, kClassVersion) || !MVelocityInfo::ReadImp(filer)) return false;
  for (auto& set : parameters) {
    // On a failure the channels before this one already hold the new values and the later ones
    // keep their old values.
    if (!set.ReadImp(filer)) return false;
  }
  return true;
}

bool MVelocityInfoBrio::WriteImp(MFiler& filer) const {
  if (!kClassVersion.Write(filer) || !MVelocityInfo::WriteImp(filer)) return false;
  for (const auto& set : parameters) {
    if (!set.WriteImp(filer)) return false;
  }
  return true;
}

const MParametersCompensatorVelocity& MVelocityInfoBrio::GetCompensator(LONG channelMask) const {
  // The mask is compared as a whole, not bit by bit: 2 gives index 1 and 4 gives index 2, but a
  // combined mask such as 6 falls through to index 0.
  if (channelMask == 2) return parameters[1];
  if (channelMask == 4) return parameters[2];
  return parameters[0];
}

// The ".svc" form

bool WriteVelocityInfo(MFilerTagged& filer, const MVelocityInfo* info) {
  // Only the kinds ReadVelocityInfo takes are written: a base object would make a file that
  // no reader accepts.
  if (info == nullptr || (info->GetType() != 1 && info->GetType() != 2)) return false;
  const bool ok = filer.WriteLong(MString(_T("Type")), info->GetType());
  return info->WriteTagged(filer, GroupName(info->GetType())) && ok;
}

namespace {

// Needs info to be null or really a Kind, which ReadVelocityInfo ensures by comparing the types.
// The cast selects the overload that reads the parameter sets too, as the base signature reads
// only the base content. An object created here stays in info even when the read fails, and the
// caller has to delete it.
template <class Kind>
bool ReadKind(MFilerTagged& filer, MVelocityInfo*& info, LONG type) {
  if (info == nullptr) {
    info = new (std::nothrow) Kind();
    if (info == nullptr) return false;
  }
  return static_cast<Kind*>(info)->ReadTagged(filer, GroupName(type), Kind());
}

}  // namespace

bool ReadVelocityInfo(MFilerTagged& filer, MVelocityInfo*& info) {
  LONG type = 0;
  if (!filer.ReadLong(MString(_T("Type")), &type, 0)) return false;
  // Checked before the group is opened, so an existing object of another kind keeps its content.
  if (info != nullptr && info->GetType() != type) return false;
  if (type == 1) return ReadKind<MVelocityInfoVinta>(filer, info, type);
  if (type == 2) return ReadKind<MVelocityInfoBrio>(filer, info, type);
  return false;
}
