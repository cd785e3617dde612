// A profile: the class identifiers of the localiser and scanner drivers of one measurement
// set-up and its seven settings documents, with its tagged form.
#pragma once

#include <map>

#include "api/interfaces/quorinapi.h"
#include "framework/core/mstring.h"

class MFilerTagged;

class MProfile {
 public:
  // The class identifier of an object no profile file has named yet.
  static const GUID kUnsetClass;

  // Both classes unset, every settings text empty.
  MProfile();

  // Raises MProfile.GetProfileObjectCLSID:BadObject for a value other than 256 or 512.
  GUID GetObjectCLSID(LONG object) const;
  // Raise MProfile.GetXmlInfo:BadSettingsType / MProfile.SetXmlInfo:BadSettingsType for a
  // type that is not one of the seven.
  MString GetXmlInfo(LONG type) const;
  void SetXmlInfo(LONG type, const MString& text);

  bool HasBothClasses() const;
  // Same classes (bytewise) and the same texts (case-sensitive).
  bool IsEqualTo(const MProfile& other) const;

  // Version, the two classes and the seven documents; every step runs, the result is their
  // AND (an empty or malformed text makes it false).
  bool WriteImpTagged(MFilerTagged& filer) const;
  // False for a version above 1 (nothing read) or a class that is not a class identifier; a
  // missing settings element raises MProfile.ReadImpTagged:ReadSubdocument ($category).
  bool ReadImpTagged(MFilerTagged& filer);
  bool WriteTagged(MFilerTagged& filer, const MString& group) const;
  bool ReadTagged(MFilerTagged& filer, const MString& group);

 private:
  std::map<LONG, GUID> m_classes;
  std::map<LONG, MString> m_settings;
};
