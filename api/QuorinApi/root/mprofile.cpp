/*
 * Keeps two driver classes and a fixed set of settings documents in maps, and moves them to and
 * from a tagged filer. The tables kObjects and kSettings drive the constructor, the writer and the
 * reader alike, so a new entry there reaches all three. The constructor fills in every key, and
 * from then on the maps only change values. That is why lookups by a table key can use at(), and
 * why a key that is not found means a bad argument.
 */
#include "api/QuorinApi/root/mprofile.h"

#include <cstring>

#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"
#include "framework/filers/mfilertagged.h"
#include "platform/guid/guid.h"

FLOW_CLASS(MProfile);

namespace {

// Ties a settings type, the key in m_settings, to the element name its document has in the file.
// Changing a tag makes existing profile files unreadable, because a missing element raises an
// error.
struct SettingsEntry {
  LONG type;
  const TCHAR* tag;
};

// The order in which profiles create, write and read their documents.
constexpr SettingsEntry kSettings[] = {
    {LocaliserConnectionSettings, _T("LocaliserConnectionSettings")},
    {ScannerConnectionSettings, _T("ScannerConnectionSettings")},
    {LocaliserReadySettingsForScanning, _T("LocaliserReadySettingsForScanning")},
    {LocaliserReadySettingsForTactile, _T("LocaliserReadySettingsForTactile")},
    {LocaliserMeasurementSettingsForScanning, _T("LocaliserMeasurementSettingsForScanning")},
    {LocaliserMeasurementSettingsForTactile, _T("LocaliserMeasurementSettingsForTactile")},
    {ScannerMeasurementSettings, _T("ScannerMeasurementSettings")},
};

struct ObjectEntry {
  LONG object;
  const TCHAR* tag;
};

// The tags are element names in the file; the numbers are only keys in memory and are not written.
constexpr ObjectEntry kObjects[] = {
    {LocaliserClass, _T("Localiser")},
    {ScannerClass, _T("Scanner")},
};

// Registered during static initialisation; the variable exists only to make the call happen. The
// class, method and error names must match those used when raising, or the message number is not
// found.
const bool g_profileMessages = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("MProfile"), _T("GetProfileObjectCLSID"), _T("BadObject"), 1045},
    {_T("MProfile"), _T("GetXmlInfo"), _T("BadSettingsType"), 1049},
    {_T("MProfile"), _T("SetXmlInfo"), _T("BadSettingsType"), 1050},
    {_T("MProfile"), _T("Initialise"), _T("WritingDefaultXml"), 1046, MErrorMessageRow::kFilter},
    {_T("MProfile"), _T("Initialise"), _T("InitializeXmlFailed"), 1047, MErrorMessageRow::kFilter},
});

// A GUID in braces takes 38 characters, and the 39th holds the terminating null.
MString GuidText(const GUID& guid) {
  char16_t text[39];
  StringFromGUID2(guid, text, 39);
  return MString(text);
}

}  // namespace

// {00000000-0000-0000-C000-000000000046}
const GUID MProfile::kUnsetClass = {0x00000000, 0x0000, 0x0000,
                                    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

MProfile::MProfile() {
  for (const ObjectEntry& entry : kObjects) m_classes[entry.object] = kUnsetClass;
  for (const SettingsEntry& entry : kSettings) m_settings[entry.type] = MString();
}

GUID MProfile::GetObjectCLSID(LONG object) const {
  // The scope carries GetProfileObjectCLSID, not the name of this function, because the message
  // row for BadObject is registered under that name.
  FLOW_METHOD(MProfile, "GetProfileObjectCLSID");
  const auto found = m_classes.find(object);
  if (found == m_classes.end()) FLOW_THROW_ERROR("BadObject");
  return found->second;
}

MString MProfile::GetXmlInfo(LONG type) const {
  FLOW_METHOD(MProfile, "GetXmlInfo");
  const auto found = m_settings.find(type);
  if (found == m_settings.end()) FLOW_THROW_ERROR("BadSettingsType");
  return found->second;
}

void MProfile::SetXmlInfo(LONG type, const MString& text) {
  FLOW_METHOD(MProfile, "SetXmlInfo");
  const auto found = m_settings.find(type);
  // Without this test an unknown type would have to be added as a new key, which the writer would
  // then leave out, since it walks kSettings.
  if (found == m_settings.end()) FLOW_THROW_ERROR("BadSettingsType");
  found->second = text;
}

// Both must differ from kUnsetClass. One class set and one unset gives false, which the profile
// store treats as an invalid profile on loading.
bool MProfile::HasBothClasses() const {
  const auto unset = [](const GUID& guid) {
    return std::memcmp(&guid, &kUnsetClass, sizeof(GUID)) == 0;
  };
  return !unset(m_classes.at(LocaliserClass)) && !unset(m_classes.at(ScannerClass));
}

// Walking only this object's maps is enough, because each profile has the same keys from its
// constructor on.
bool MProfile::IsEqualTo(const MProfile& other) const {
  for (const auto& [object, guid] : m_classes) {
    const auto found = other.m_classes.find(object);
    if (found == other.m_classes.end() ||
        std::memcmp(&found->second, &guid, sizeof(GUID)) != 0) {
      return false;
    }
  }
  for (const auto& [type, text] : m_settings) {
    const auto found = other.m_settings.find(type);
    if (found == other.m_settings.end() || !(found->second == text)) return false;
  }
  return true;
}

bool MProfile::WriteImpTagged(MFilerTagged& filer) const {
  bool result = filer.WriteLong(_T("Version"), 1);
  for (const ObjectEntry& entry : kObjects) {
    // The write stands before "&& result", so it still runs after an earlier failure; swapping the
    // two would skip it.
    result = filer.WriteString(entry.tag, GuidText(m_classes.at(entry.object))) && result;
  }
  for (const SettingsEntry& entry : kSettings) {
    const MString& text = m_settings.at(entry.type);
    // An empty text is not written at all and makes the result false, so a freshly constructed
    // profile cannot be written successfully.
    result = !text.IsEmpty() && filer.WriteSubDocument(entry.tag, text) && result;
  }
  return result;
}

bool MProfile::ReadImpTagged(MFilerTagged& filer) {
  FLOW_METHOD(MProfile, "ReadImpTagged");
  LONG version = 0;
  // The return value is ignored. If version stays at 0 the document is accepted like version 1,
  // while 2 is refused before anything is stored.
  filer.ReadLong(_T("Version"), &version, 0);
  if (version > 1) return false;
  bool result = true;
  for (const ObjectEntry& entry : kObjects) {
    MString text;
    const bool read = filer.ReadString(entry.tag, &text, MString());
    result = read && result;
    GUID guid = kUnsetClass;
    // An element that is read but empty leaves the class unset without counting as an error. Text
    // that does not parse makes the result false, and guid is reset in case the parser has partly
    // filled it.
    if (read && !text.IsEmpty() && FAILED(IIDFromString(text, &guid))) {
      result = false;
      guid = kUnsetClass;
    }
    m_classes[entry.object] = guid;
  }
  for (const SettingsEntry& entry : kSettings) {
    MString text;
    // Unlike a bad class, a missing document ends the read by an exception. The classes and
    // earlier documents are already stored by then, so the profile is a mixture and should be
    // dropped.
    if (!filer.ReadSubDocument(entry.tag, &text)) {
      FlowLogError(RootError, _T("ReadSubdocument"), __LINE__, flowScope_);
      MError error(_T("MProfile"), _T("ReadImpTagged"), _T("ReadSubdocument"));
      error.AddParameter(_T("category"), MString(entry.tag));
      ThrowException(MException(error));
    }
    m_settings[entry.type] = text;
  }
  return result;
}

// The three steps run in turn even if one returns false, so EndGroup is still called after a
// failed write.
bool MProfile::WriteTagged(MFilerTagged& filer, const MString& group) const {
  const bool begun = filer.BeginGroup(group);
  const bool written = WriteImpTagged(filer);
  const bool ended = filer.EndGroup();
  return begun && written && ended;
}

bool MProfile::ReadTagged(MFilerTagged& filer, const MString& group) {
  const bool begun = filer.BeginGroup(group);
  const bool read = ReadImpTagged(filer);
  const bool ended = filer.EndGroup();
  return begun && read && ended;
}
