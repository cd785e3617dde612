// MPositionInfo: the localiser pose of one measurement: the machine location with its status,
// a validity flag, the motion derivatives with their status and a list of attitude values.
// MPositionInfoScanning adds the pose of the laser plane (laser-plane location = machine
// location x the laser channel's transform).
//
// The binary and tagged forms are chained: each step is made only when every step before it
// succeeded. A binary read takes effect only as a whole: when it fails the record keeps its
// previous value.
#pragma once

#include "framework/core/itemstatus.h"
#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mlightarray.h"
#include "framework/math/mpoint.h"
#include "framework/math/mquaternion.h"
#include "framework/math/mtransform.h"
#include "platform/types/wintypes.h"

class MPositionInfo {
 public:
  class MAttitudeElement {
   public:
    static constexpr MClassVersion kClassVersion{_T("MPositionInfo::MAttitudeElement"), 1};
    static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

    double Value = 0.0;
    DWORD Status = StatusNoData;

    // Version byte, Value (Double), Status (ULong); 13 bytes. The reader takes only version 1
    // and stops at the first failed read.
    bool WriteBinary(MFiler& filer) const;
    bool ReadBinary(MFiler& filer);
    // "Value", then "Status" only when "Value" succeeded; the result is that of the last step.
    bool WriteImpTagged(MFilerTagged& filer) const;
    bool ReadImpTagged(MFilerTagged& filer, const MAttitudeElement& deflt);
    bool Write(MFilerTagged& filer, const MString& tag) const;
    bool Read(MFilerTagged& filer, const MString& tag, const MAttitudeElement& deflt);
  };
  using MAttitudeArray = MLightArray<MAttitudeElement>;

  static constexpr MClassVersion kClassVersion{_T("MPositionInfo"), 3};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  // The transform whose sixteen elements are all quiet NaN.
  static const MTransform3D& GetUnsetTransform();

  MPositionInfo();
  MPositionInfo(const MPositionInfo& src);
  MPositionInfo& operator=(const MPositionInfo& src);

  void Reset();
  // Zero derivatives with the given status; the attitude count becomes 0 (storage kept).
  void ResetDerivatives(DWORD status);
  void SetDerivatives(const MPoint3D& velocity, const MPoint3D& acceleration,
                      const MQuaternion& orientation, const MQuaternion& angularVelocity,
                      const MQuaternion& angularAcceleration, DWORD status);
  void SetMachineLocation(const MTransform3D& location, DWORD status);

  LONG GetIndex() const { return Index; }
  DWORD GetMachineLocationStatus() const { return MachineLocationStatus; }
  const MTransform3D& GetMachineLocation() const { return MachineLocation; }
  bool GetOkay() const { return Okay; }
  DWORD GetDerivativesStatus() const { return DerivativesStatus; }
  const MPoint3D& GetVelocity() const { return Velocity; }
  const MPoint3D& GetAcceleration() const { return Acceleration; }
  const MQuaternion& GetOrientation() const { return Orientation; }
  const MQuaternion& GetAngularVelocity() const { return AngularVelocity; }
  const MQuaternion& GetAngularAcceleration() const { return AngularAcceleration; }
  const MAttitudeArray& GetAttitude() const { return Attitude; }

  // Version byte 3, then the fields; 296 + 13 n bytes for n attitude values. The reader takes
  // versions 1 to 3.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MPositionInfo& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MPositionInfo& deflt);

  LONG Index;
  DWORD MachineLocationStatus;
  MTransform3D MachineLocation;
  bool Okay;
  DWORD DerivativesStatus;
  MPoint3D Velocity;
  MPoint3D Acceleration;
  MQuaternion Orientation;
  MQuaternion AngularVelocity;
  MQuaternion AngularAcceleration;
  MAttitudeArray Attitude;

 private:
  bool ReadFields(MFiler& filer, BYTE version);
};

class MPositionInfoScanning : public MPositionInfo {
 public:
  static constexpr MClassVersion kClassVersion{_T("MPositionInfoScanning"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MPositionInfoScanning();
  explicit MPositionInfoScanning(const MPositionInfo& base);
  MPositionInfoScanning(const MPositionInfoScanning& src) = default;
  MPositionInfoScanning& operator=(const MPositionInfoScanning& src) = default;

  void Reset();
  void ResetLaserPlaneLocation();
  void SetLaserPlaneLocation(const MTransform3D& location, DWORD status);
  const MTransform3D& GetLaserPlaneLocation() const { return LaserPlaneLocation; }
  DWORD GetLaserPlaneLocationStatus() const { return LaserPlaneLocationStatus; }

  // Version byte 1, the base record, LaserPlaneLocation, LaserPlaneLocationStatus;
  // 430 + 13 n bytes. The reader takes only version 1.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);
  // The base part as the group "PositionInfo", then "LaserPlaneLocation" and
  // "LaserPlaneLocationStatus".
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MPositionInfoScanning& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MPositionInfoScanning& deflt);

  DWORD LaserPlaneLocationStatus;
  MTransform3D LaserPlaneLocation;
};
