// The property sets of a localiser driver and its connected device, their tagged form and the
// property document that GetProperties returns (MPropertiesHelper). A concrete driver derives
// its own sets, reads and writes the common members first and its own after them.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mtypedptrarray.h"
#include "platform/types/wintypes.h"

// The default namespace of the property document (the API reads the same value).
inline constexpr TCHAR kPropertiesNamespace[] =
    _T("http://schemas.quorin.com/acq/api/v1.0/properties");

// Inside the group of the caller's name: "Version" (int, 1), "Description" (string),
// "Version" (string, the driver's version) and the group "SupportedDevices" holding "Type0",
// "Type1", ... Reading fails for a missing version or one above 1; the supported devices are
// read from Type0 up to the first missing key.
class MCommonDriverProperties {
 public:
  static constexpr LONG kVersion = 1;

  MCommonDriverProperties();
  MCommonDriverProperties(const MCommonDriverProperties& other) = default;
  MCommonDriverProperties& operator=(const MCommonDriverProperties& other) = default;

  // Each opens the group, handles the members and closes the group; the result is the AND of
  // every step. A group that cannot be entered is not read (nor left).
  virtual bool ReadImpTagged(MFilerTagged& filer, const MString& group,
                             const MCommonDriverProperties& defaults);
  virtual bool WriteImpTagged(MFilerTagged& filer, const MString& group) const;
  virtual ~MCommonDriverProperties() = default;
  // The members inside the open group: a concrete driver's set overrides both, handling the
  // common members first (these) and its own after them.
  virtual bool ReadContent(MFilerTagged& filer, const MCommonDriverProperties& defaults);
  virtual bool WriteContent(MFilerTagged& filer) const;

  MString description;
  MString driverVersion;
  MTypedPtrArray<MString> supportedDevices;
  // Set by a read that met a version of the set (or of its common part) newer than it reads:
  // the set refuses the document, where a member the document lacks only keeps its value.
  bool newerVersion = false;
};

// Inside the group: "Version" (int, 2), "Type", "ConfigurationIdentity", "DisplayName"
// (strings). Reading fails for a missing version or one above 2; "ConfigurationIdentity" is
// read only after "Type" was, "DisplayName" only after "ConfigurationIdentity" was; a version
// 1 document has no "DisplayName" and the display name becomes the type.
class MCommonDeviceProperties {
 public:
  static constexpr LONG kVersion = 2;

  MCommonDeviceProperties() = default;
  MCommonDeviceProperties(const MCommonDeviceProperties& other) = default;
  MCommonDeviceProperties& operator=(const MCommonDeviceProperties& other) = default;

  virtual bool ReadImpTagged(MFilerTagged& filer, const MString& group,
                             const MCommonDeviceProperties& defaults);
  virtual bool WriteImpTagged(MFilerTagged& filer, const MString& group) const;
  virtual ~MCommonDeviceProperties() = default;
  // The members inside the open group, as for the driver set.
  virtual bool ReadContent(MFilerTagged& filer, const MCommonDeviceProperties& defaults);
  virtual bool WriteContent(MFilerTagged& filer) const;

  MString type;
  MString configurationIdentity;
  MString displayName;
  // As for the driver set.
  bool newerVersion = false;
};

// The property document: root "Properties" with the properties namespace, "Version" (int, 1),
// the group "Driver", and, when there is a device set, the group "DeviceList" holding the
// group "Device".
class MPropertiesHelper {
 public:
  // device may be null.
  MPropertiesHelper(const MCommonDriverProperties& driver, const MCommonDeviceProperties* device)
      : m_driver(driver), m_device(device) {}

  // Raises ("MPropertiesHelper", "WriteXML", "WriteImpTagged") when a write fails and
  // ("MPropertiesHelper", "WriteXML", "GetDocument") when the text cannot be produced.
  void WriteXML(MString& text) const;

  // Reads a property document into driver and, when given, device (the first "Device" of the
  // "DeviceList", which must then be present). Each set reads its members inside its group with
  // itself as the defaults object; members the document lacks do not fail the read (the set
  // keeps its values for them). A document that is not a property document (no parse, another
  // root or namespace, a missing or newer "Version", a missing "Driver" or "Device" group) or a
  // set of a newer version than it reads (newerVersion) raises ("MPropertiesHelper", "ReadXML",
  // "ReadImpTagged").
  static void ReadXML(const MString& text, MCommonDriverProperties& driver,
                      MCommonDeviceProperties* device);
  // The "ConfigurationIdentity" of a property document's device (empty when the device names
  // none); raises as ReadXML does.
  static MString GetConfigurationIdentity(const MString& text);

 private:
  const MCommonDriverProperties& m_driver;
  const MCommonDeviceProperties* m_device;
};

// The full path of module (null: the running program), however long; false when the system
// call fails.
bool GetModuleFilePath(HMODULE module, MString& path);
// The file version of path's version resource as "%u.%u.%u.%u"; false for an empty path, a
// file without version resource or fixed information shorter than 52 bytes.
bool GetFileVersionString(const MString& path, MString& text);
