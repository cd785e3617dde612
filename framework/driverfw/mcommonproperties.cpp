/*
 * Converts driver and device property sets to and from a tagged XML document, and looks up a
 * module's path and a file's version. For each set, ReadImpTagged and WriteImpTagged handle the
 * enclosing group and leave the members to the virtual ReadContent and WriteContent, so a derived
 * set adds members without touching the group handling. MPropertiesHelper builds the document
 * around the sets; its ReadXML enters the groups through ReadSet instead, which tolerates absent
 * members but refuses a newer version. Success travels as a bool and becomes an exception only in
 * WriteXML and ReadXML.
 */
#include "framework/driverfw/mcommonproperties.h"

#include <vector>

#include "framework/core/tracing.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/resources/module.h"
#include "platform/resources/version.h"

FLOW_CLASS(MPropertiesHelper);

namespace {

constexpr TCHAR kRoot[] = _T("Properties");
constexpr TCHAR kVersionTag[] = _T("Version");
constexpr LONG kDocumentVersion = 1;
constexpr DWORD kFirstPathBuffer = 260;
constexpr UINT kFixedInfoSize = 52;

// A number above maximum gives false but is still left in version; ReadContent relies on that to
// tell a newer set from one without a version.
bool ReadVersion(MFilerTagged& filer, LONG maximum, LONG* version) {
  return filer.ReadLong(kVersionTag, version, 0) && *version <= maximum;
}

// Reads one property set of a property document, with the set itself as its defaults object.
// A set that lacks members is read as far as its reader goes (what it does not read keeps its
// default or its value), so that a document lacking a member still shows the others; false
// when the group is missing or holds a version newer than the set reads.
template <class Set>
bool ReadSet(MFilerTagged& filer, const TCHAR* group, Set& set) {
  if (!filer.BeginGroup(group)) return false;
  // ReadContent sets this flag but does not clear it, so a set that is read a second time needs it
  // cleared first.
  set.newerVersion = false;
  // The result is not used: it is false for an absent member too, which must not fail the
  // document. Only newerVersion and the group itself decide.
  set.ReadContent(filer, set);
  return filer.EndGroup() && !set.newerVersion;
}

}  // namespace

MCommonDriverProperties::MCommonDriverProperties() { supportedDevices.SetGrowBy(1); }

bool MCommonDriverProperties::ReadImpTagged(MFilerTagged& filer, const MString& group,
                                            const MCommonDriverProperties& defaults) {
  if (!filer.BeginGroup(group)) return false;
  const bool ok = ReadContent(filer, defaults);
  // EndGroup stands before ok, so a failed member does not leave the filer inside the group.
  return filer.EndGroup() && ok;
}

bool MCommonDriverProperties::ReadContent(MFilerTagged& filer,
                                          const MCommonDriverProperties& defaults) {
  LONG version = 0;
  bool ok = ReadVersion(filer, kVersion, &version);
  // With kVersion 1, a stored 2 sets the flag, and the remaining members are still read.
  if (version > kVersion) newerVersion = true;
  // The read stands left of ok here and below, so one failure does not keep the later members from
  // being read.
  ok = filer.ReadString(_T("Description"), &description, defaults.description) && ok;
  ok = filer.ReadString(kVersionTag, &driverVersion, defaults.driverVersion) && ok;
  if (filer.BeginGroup(_T("SupportedDevices"))) {
    // The result is left out of ok: a missing group fails the read, the contents of the list do
    // not.
    filer.ReadTaggedStringList(_T("Type"), supportedDevices, MString());
    ok = filer.EndGroup() && ok;
  } else {
    ok = false;
  }
  return ok;
}

bool MCommonDriverProperties::WriteImpTagged(MFilerTagged& filer, const MString& group) const {
  if (!filer.BeginGroup(group)) return false;
  const bool ok = WriteContent(filer);
  return filer.EndGroup() && ok;
}

bool MCommonDriverProperties::WriteContent(MFilerTagged& filer) const {
  // The number goes out before the string of the same tag, the order in which ReadContent asks for
  // them.
  bool ok = filer.WriteLong(kVersionTag, kVersion);
  ok = filer.WriteString(_T("Description"), description) && ok;
  ok = filer.WriteString(kVersionTag, driverVersion) && ok;
  if (filer.BeginGroup(_T("SupportedDevices"))) {
    ok = filer.WriteTaggedStringList(_T("Type"), supportedDevices) && ok;
    ok = filer.EndGroup() && ok;
  } else {
    ok = false;
  }
  return ok;
}

bool MCommonDeviceProperties::ReadImpTagged(MFilerTagged& filer, const MString& group,
                                            const MCommonDeviceProperties& defaults) {
  if (!filer.BeginGroup(group)) return false;
  const bool ok = ReadContent(filer, defaults);
  return filer.EndGroup() && ok;
}

bool MCommonDeviceProperties::ReadContent(MFilerTagged& filer,
                                          const MCommonDeviceProperties& defaults) {
  LONG version = 0;
  bool ok = ReadVersion(filer, kVersion, &version);
  if (version > kVersion) newerVersion = true;
  bool read = filer.ReadString(_T("Type"), &type, defaults.type);
  if (read) {
    read = filer.ReadString(_T("ConfigurationIdentity"), &configurationIdentity,
                            defaults.configurationIdentity);
  }
  // Tested before read, so a version 1 set gets its type as display name even when
  // "ConfigurationIdentity" is absent; the method then still returns false.
  if (version == 1) {
    displayName = type;
  } else if (read) {
    read = filer.ReadString(_T("DisplayName"), &displayName, defaults.displayName);
  }
  return read && ok;
}

bool MCommonDeviceProperties::WriteImpTagged(MFilerTagged& filer, const MString& group) const {
  if (!filer.BeginGroup(group)) return false;
  const bool ok = WriteContent(filer);
  return filer.EndGroup() && ok;
}

bool MCommonDeviceProperties::WriteContent(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(kVersionTag, kVersion);
  ok = filer.WriteString(_T("Type"), type) && ok;
  ok = filer.WriteString(_T("ConfigurationIdentity"), configurationIdentity) && ok;
  ok = filer.WriteString(_T("DisplayName"), displayName) && ok;
  return ok;
}

void MPropertiesHelper::WriteXML(MString& text) const {
  FLOW_METHOD(MPropertiesHelper, "WriteXML");
  MOutFilerTaggedXml writer(kRoot, kPropertiesNamespace);
  MFilerTagged filer(nullptr, &writer);
  bool ok = filer.WriteLong(kVersionTag, kDocumentVersion);
  ok = m_driver.WriteImpTagged(filer, _T("Driver")) && ok;
  if (m_device) {
    if (filer.BeginGroup(_T("DeviceList"))) {
      ok = m_device->WriteImpTagged(filer, _T("Device")) && ok;
      ok = filer.EndGroup() && ok;
    } else {
      ok = false;
    }
  }
  // Checked before GetDocument, so a partly written document does not reach text.
  if (!ok) FLOW_THROW_ERROR("WriteImpTagged");
  if (!writer.GetDocument(&text)) FLOW_THROW_ERROR("GetDocument");
}

void MPropertiesHelper::ReadXML(const MString& text, MCommonDriverProperties& driver,
                                MCommonDeviceProperties* device) {
  FLOW_STATIC_METHOD(MPropertiesHelper, "ReadXML");
  MInFilerTaggedXml reader(text, kRoot, kPropertiesNamespace);
  MFilerTagged filer(&reader, nullptr);
  LONG version = 0;
  // Every later step depends on ok, so nothing is read from text that did not parse, and device
  // stays untouched when the driver set fails.
  bool ok = reader.IsValid() && ReadVersion(filer, kDocumentVersion, &version);
  ok = ok && ReadSet(filer, _T("Driver"), driver);
  if (ok && device) {
    ok = filer.BeginGroup(_T("DeviceList"));
    if (ok) {
      ok = ReadSet(filer, _T("Device"), *device);
      ok = filer.EndGroup() && ok;
    }
  }
  if (!ok) FLOW_THROW_ERROR("ReadImpTagged");
}

MString MPropertiesHelper::GetConfigurationIdentity(const MString& text) {
  MCommonDriverProperties driver;
  MCommonDeviceProperties device;
  // Passing &device makes the "Device" group mandatory. The driver set is thrown away afterwards
  // but must be readable as well.
  ReadXML(text, driver, &device);
  return device.configurationIdentity;
}

bool GetModuleFilePath(HMODULE module, MString& path) {
  std::vector<TCHAR> buffer(kFirstPathBuffer);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = ::GetModuleFileName(module, buffer.data(), size);
    if (length == 0) return false;
    // A truncated path returns the full buffer size, so only a smaller length means a whole path.
    // A path of 300 characters fills the 260 buffer and fits on the second pass with 520.
    if (length < size) {
      path = buffer.data();
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool GetFileVersionString(const MString& path, MString& text) {
  if (path.IsEmpty()) return false;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(static_cast<const TCHAR*>(path), &handle);
  if (size == 0) return false;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfo(static_cast<const TCHAR*>(path), handle, size, block.data()))
    return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // fixed points into block and not to a copy, so it may be used only while block exists.
  if (!VerQueryValue(block.data(), _T("\\"), reinterpret_cast<LPVOID*>(&fixed), &length) ||
      fixed == nullptr || length < kFixedInfoSize) {
    return false;
  }
  text.Format(_T("%u.%u.%u.%u"), fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFFu,
              fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFFu);
  return true;
}
