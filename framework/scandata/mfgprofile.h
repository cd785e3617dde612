// MFGProfile: the hardware settings profile of a line scanner's sensor: the kind of sensor
// electronics (Type) and the device info of every kind; only the one Type names is stored.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/scandata/mdeviceinfobriod.h"
#include "framework/scandata/mdeviceinfokeskd.h"
#include "framework/scandata/mdeviceinforoze.h"
#include "platform/types/wintypes.h"

class MFGProfile {
 public:
  enum Type : LONG { TypeUnknown = 0, TypeROZE = 1, TypeKeskD = 2, TypeBrioD = 3 };

  static constexpr BYTE kClassVersion = 4;
  static constexpr LONG kTaggedVersion = 4;

  MFGProfile() = default;
  MFGProfile(const MFGProfile& other) = default;
  MFGProfile& operator=(const MFGProfile& other) = default;
  ~MFGProfile() = default;

  LONG GetType() const { return m_type; }
  void SetType(LONG type) { m_type = type; }
  // "ROZE", "KeskD", "BrioD", or "UNKNOWN" for 0 and any value outside 1 to 3.
  static MString GetTypeName(LONG type);

  MDeviceInfoROZE& GetDeviceInfoROZE() { return m_roze; }
  const MDeviceInfoROZE& GetDeviceInfoROZE() const { return m_roze; }
  MDeviceInfoKeskD& GetDeviceInfoKeskD() { return m_keskD; }
  const MDeviceInfoKeskD& GetDeviceInfoKeskD() const { return m_keskD; }
  MDeviceInfoBrioD& GetDeviceInfoBrioD() { return m_brioD; }
  const MDeviceInfoBrioD& GetDeviceInfoBrioD() const { return m_brioD; }

  // Versions 1 to 4: the type name, then the named device info's record (a version-1 profile
  // of unknown type still holds a frame-grabber record). Writes version 4.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // The older forms of the legacy calibration writer; false for the kinds they cannot hold
  // (version 3: BrioD; version 2: KeskD and BrioD).
  bool WriteBinaryVersion3(MFiler& filer) const;
  bool WriteBinaryVersion2(MFiler& filer) const;

  // Group tag: "Version" 4, "Type" (the name), and for a known kind the group "Profile" with
  // that device info. The reader takes newly constructed device infos as defaults.
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MFGProfile& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;

  void Print() const;

 private:
  LONG m_type = TypeUnknown;
  MDeviceInfoROZE m_roze;
  MDeviceInfoKeskD m_keskD;
  MDeviceInfoBrioD m_brioD;
};
