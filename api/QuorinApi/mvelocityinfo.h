// MVelocityInfo: the velocity-compensation information of a scanner, kept next to its
// qualification as a ".svc" file: the calibration map it belongs to and, in the variants, the
// parameter sets of the delay model: MVelocityInfoVinta one, MVelocityInfoBrio one per channel.
#pragma once

#include "api/QuorinApi/mparameterscompensatorvelocity.h"
#include "framework/core/mdynobject.h"
#include "framework/core/mguid.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"

class MVelocityInfo : public MDynObject {
 public:
  static constexpr MDynClass kDynClass{_T("MVelocityInfo"), &MDynObject::kDynClass};
  static constexpr MClassVersion kClassVersion{_T("MVelocityInfo"), 2};

  MVelocityInfo() = default;
  MVelocityInfo(const MVelocityInfo& other) = default;
  // Copies the calibration-map identity; the kind stays.
  MVelocityInfo& operator=(const MVelocityInfo& other);

  const MDynClass& GetDynClass() const override { return kDynClass; }
  MDynObject* Clone() const override;
  MDynObject* CreateNew() const override;

  // The base content inside the group tag: "Version" (2), group "CalibrationMap". Every class
  // reads only the base content through this signature.
  virtual bool ReadTagged(MFilerTagged& filer, const MString& tag, const MVelocityInfo& deflt);
  // Version byte 2, the calibration map's binary form; reads versions 1 and 2.
  virtual bool ReadImp(MFiler& filer);
  virtual bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  virtual bool WriteImp(MFiler& filer) const;

  // 0 base, 1 Vinta, 2 Brio.
  LONG GetType() const { return type; }

  MGuidVersioned calibrationMap;

 protected:
  explicit MVelocityInfo(LONG kind) : type(kind) {}
  bool ReadBaseContent(MFilerTagged& filer, const MVelocityInfo& deflt);
  bool WriteBaseContent(MFilerTagged& filer) const;

 private:
  LONG type = 0;
};

class MVelocityInfoVinta : public MVelocityInfo {
 public:
  static constexpr MDynClass kDynClass{_T("MVelocityInfoVinta"), &MVelocityInfo::kDynClass};
  static constexpr MClassVersion kClassVersion{_T("MVelocityInfoVinta"), 2};

  MVelocityInfoVinta() : MVelocityInfo(1) {}
  explicit MVelocityInfoVinta(const MParametersCompensatorVelocity& set)
      : MVelocityInfo(1), parameters(set) {}

  const MDynClass& GetDynClass() const override { return kDynClass; }
  MDynObject* Clone() const override;
  MDynObject* CreateNew() const override;

  using MVelocityInfo::ReadTagged;
  // The full content: base content, "Version" (2), group "Parameters Compensator Velocity".
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MVelocityInfoVinta& deflt);
  bool ReadImp(MFiler& filer) override;
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const override;
  bool WriteImp(MFiler& filer) const override;

  const MParametersCompensatorVelocity& GetCompensator() const { return parameters; }

  MParametersCompensatorVelocity parameters;
};

class MVelocityInfoBrio : public MVelocityInfo {
 public:
  static constexpr MDynClass kDynClass{_T("MVelocityInfoBrio"), &MVelocityInfo::kDynClass};
  static constexpr MClassVersion kClassVersion{_T("MVelocityInfoBrio"), 2};
  static constexpr int kChannels = 3;

  MVelocityInfoBrio() : MVelocityInfo(2) {}

  const MDynClass& GetDynClass() const override { return kDynClass; }
  MDynObject* Clone() const override;
  MDynObject* CreateNew() const override;

  using MVelocityInfo::ReadTagged;
  // The full content: base content, "Version" (2), groups "Channel 0" to "Channel 2".
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MVelocityInfoBrio& deflt);
  bool ReadImp(MFiler& filer) override;
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const override;
  bool WriteImp(MFiler& filer) const override;

  // Mask 2 the second channel's set, 4 the third's, any other the first's.
  const MParametersCompensatorVelocity& GetCompensator(LONG channelMask) const;

  MParametersCompensatorVelocity parameters[kChannels];
};

// The ".svc" form: "Type" (the kind), then the content in the group "VelocityInfo Vinta" (kind
// 1) or "VelocityInfo Brio" (kind 2). A null object or a base object (kind 0, which no reader
// takes) fails without writing anything.
bool WriteVelocityInfo(MFilerTagged& filer, const MVelocityInfo* info);
// Reads kind 1 or 2 into info, creating the object when info is null; false for another kind,
// or for an existing object of another kind.
bool ReadVelocityInfo(MFilerTagged& filer, MVelocityInfo*& info);
