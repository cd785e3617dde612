// CSettingsObjectEntry: for one device, settings type and configuration item type, the
// components key's entry of the device (its settings factory and the configuration controls
// of that item type), the settings object made through the factory, and its round trip through
// the profile.
#pragma once

#include <cstddef>
#include <vector>

#include "api/interfaces/quorinctrls.h"
#include "framework/core/mstring.h"
#include "platform/registry/registry.h"

struct stControlEntry {
  LONG captionId = 0;
  LONG order = 0;
  MString progId;
  LONG iconId = 1000;
};

// One value of a controls subkey: a "Control<N>" name (the word in any case) with a multi-string
// of caption id, control ProgID and icon id. False when the value is no control value.
bool ParseControlValue(const char16_t* name, std::size_t nameChars, const BYTE* data,
                       std::size_t size, stControlEntry& entry);

class CSettingsObjectEntry {
 public:
  CSettingsObjectEntry(const CLSID& deviceClsid, ProfileSettingsType settingsType,
                       ProfileConfigControlItemType itemType);

  // Reads the device's entry: true when the factory ProgID and (for a non-zero item type) the
  // item type's controls were read, false when the device has no controls of that item type;
  // raises an error otherwise.
  bool LoadFromRegistry();
  // A new settings object from the device's factory, owned by the caller.
  void CreateSettingsObject(IXmlBstrSerializable** settings);
  // The profile's document for the settings type read into settings and written back as
  // settings writes it.
  void LoadSettingsObjectInProfile(IProfile* profile, IXmlBstrSerializable* settings);

  bool IsLoaded() const { return m_loaded; }
  const MString& GetSettingsFactoryProgId() const { return m_factoryProgId; }
  const CLSID& GetDeviceClsid() const { return m_deviceClsid; }
  ProfileSettingsType GetSettingsType() const { return m_settingsType; }
  ProfileConfigControlItemType GetItemType() const { return m_itemType; }
  const std::vector<stControlEntry>& GetControls() const { return m_controls; }

 private:
  void ReadControls(HKEY key);

  CLSID m_deviceClsid;
  ProfileSettingsType m_settingsType;
  ProfileConfigControlItemType m_itemType;
  bool m_loaded = false;
  MString m_factoryProgId;
  std::vector<stControlEntry> m_controls;
};
