// MToolOffsetConfig: how a scanner is mounted on the localiser's tool (the positioning element
// type, the mount's orientation, the head's rotation centre, an optional extension, and the
// scanner's properties) and the positioning element built from it with nominal geometry.
//
// Positioning element types: 0 "PH10M" and 1 "PH10MQ" (MToolOffsetPH10), 2 and 3 the wrist
// in its Corvel and PCDMIS configurations (MToolOffsetWrist), 4 "PHS3" (MToolOffsetPHS3),
// 5 a mount without degrees of freedom. Any other type is taken as 1.
#pragma once

#include <memory>

#include "framework/core/mstring.h"
#include "framework/math/mpoint.h"
#include "framework/qualification/mpositioningelement.h"
#include "framework/scandata/mscannerproperties.h"

class MToolOffsetConfig {
 public:
  enum PositioningElementType {
    kPH10M = 0,
    kPH10MQ = 1,
    kWristCorvel = 2,
    kWristPcdmis = 3,
    kPHS3 = 4,
    kNoDegreesOfFreedom = 5
  };

  MToolOffsetConfig(const MScannerProperties& properties, int positioningElementType);
  MToolOffsetConfig(const MToolOffsetConfig& other);
  MToolOffsetConfig& operator=(const MToolOffsetConfig& other);

  // The group of tag holding the keys of ReadImpTagged / WriteImpTagged.
  virtual bool ReadTagged(MFilerTagged& filer, const MString& tag);
  virtual bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  virtual ~MToolOffsetConfig();

  // Copies the properties, derives the scanner type and rebuilds the element.
  bool SetScannerProperties(const MScannerProperties& properties);
  // Rebuilds the element; false when the mount pin and A90 directions are parallel (the
  // element then has its probe frame but no mount transform).
  bool SetPositioningElementType(int type);
  // Owned by the configuration; callers clone it.
  MPositioningElement* GetPositioningElement() const { return m_element.get(); }

  int GetScannerType() const { return m_scannerType; }
  int GetPositioningElementType() const { return m_positioningElementType; }
  const MString& GetPositioningElementName() const { return m_positioningElementName; }
  const MScannerProperties& GetScannerProperties() const { return m_scannerProperties; }
  const MPoint3D& GetMountPinDirection() const { return m_mountPinDirection; }
  const MPoint3D& GetA90VectorDirection() const { return m_a90VectorDirection; }
  const MPoint3D& GetVectorBetweenSpindleAndRotationCenter() const { return m_spindleToCenter; }
  bool HasExtension() const { return m_hasExtension; }
  double GetExtensionLength() const { return m_extensionLength; }
  double GetExtensionRotation() const { return m_extensionRotation; }

  // The result is that of the element read ("Type" and its group) alone.
  bool ReadImpTagged(MFilerTagged& filer);
  bool WriteImpTagged(MFilerTagged& filer) const;

 private:
  enum HeadKind { kHeadPH10 = 0, kHeadWrist = 1, kHeadPHS3 = 2 };

  void DeriveScannerType();
  bool BuildPositioningElement();
  // The scanner frame in the frame of the head's last axis.
  MTransform3D ComputeNominalProbeFrame(HeadKind kind) const;
  MPoint3D NominalOrigin(HeadKind kind) const;
  bool SetMount(HeadKind kind);
  bool ReadPositioningElement(MFilerTagged& filer);

  int m_scannerType = -1;  // unknown until a derivation sets it
  int m_positioningElementType;
  MString m_positioningElementName;
  MScannerProperties m_scannerProperties;
  std::unique_ptr<MPositioningElement> m_element;
  MPoint3D m_mountPinDirection{0, 0, 1};
  MPoint3D m_a90VectorDirection{1, 0, 0};
  MPoint3D m_spindleToCenter{0, 0, -35};
  double m_extensionRotation = 0.0;  // degrees
  double m_extensionLength = 0.0;    // millimetres
  bool m_hasExtension = false;
};
