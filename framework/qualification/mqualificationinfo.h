// MQualificationInfo: the result of qualifying a line scanner on its localiser, stored as the
// binary qualification file: the positioning element carrying the scanner, one tool offset and
// field of view per scanner channel, the reference system and identity of the qualification,
// the fit's statistics, and values carried unchanged for other tools; beside them, not stored,
// the description of the qualified scanner. A channel's transform to
// the localiser's tool frame is element CompleteTransform . channel CompleteTransform.
//
// MScanReferenceSystem and MQualificationCalculationInfo: the two small records it carries.
// All three have a binary form only.
#pragma once

#include <memory>

#include "framework/core/mguid.h"
#include "framework/core/mstring.h"
#include "framework/math/msphere.h"
#include "framework/math/mstatistics.h"
#include "framework/math/mtransformaffine.h"
#include "framework/qualification/mpositioningelement.h"
#include "framework/qualification/mtooloffsetmulti.h"
#include "framework/scandata/mscannerproperties.h"

class MScanReferenceSystem {
 public:
  static constexpr MClassVersion kClassVersion{_T("MScanReferenceSystem"), 1};

  MScanReferenceSystem() = default;
  MScanReferenceSystem(const MScanReferenceSystem& other) = default;
  MScanReferenceSystem& operator=(const MScanReferenceSystem& other) = default;
  virtual ~MScanReferenceSystem() = default;

  // The identity is not the null GUID.
  bool IsValid() const { return m_identity.IsSet(); }
  // Null identity, flag false.
  void Reset();
  // A newly generated identity and the given flag.
  void SetNew(bool defined);
  const MGuid& GetIdentity() const { return m_identity; }
  bool IsDefined() const { return m_defined; }

  // Version 1 only.
  bool ReadImp(MFiler& filer);
  bool WriteImp(MFiler& filer) const;

 private:
  MGuid m_identity;
  bool m_defined = false;
};

class MQualificationCalculationInfo {
 public:
  static constexpr MClassVersion kClassVersion{_T("MQualificationCalculationInfo"), 2};

  MQualificationCalculationInfo() { Reset(); }

  void Reset();
  // Versions 1 (without Limit, which keeps its value) and 2.
  bool ReadImp(MFiler& filer);
  bool WriteImp(MFiler& filer) const;

  MSphere Sphere;
  double Values[3];
  LONG Count;
  double Limit;
};

class MQualificationInfo {
 public:
  static constexpr MClassVersion kClassVersion{_T("MQualificationInfo"), 11};

  // "Unnamed", a PH10 element, one channel, a new identity.
  MQualificationInfo();
  MQualificationInfo(const MQualificationInfo& other);
  MQualificationInfo& operator=(const MQualificationInfo& other);
  virtual ~MQualificationInfo();

  const MString& GetName() const { return m_name; }
  void SetName(const MString& name) { m_name = name; }
  // Absent only in a copy of an object without one.
  MPositioningElement* GetPositioningElement() const { return m_element.get(); }
  // Stores a clone and marks the element as set; false (nothing changed) for null.
  bool SetPositioningElement(const MPositioningElement* element);
  bool IsPositioningElementSet() const { return m_positioningElementSet; }
  const MToolOffsetMulti& GetChannelToolOffsets() const { return m_channelToolOffsets; }
  const MScanReferenceSystem& GetReferenceSystem() const { return m_referenceSystem; }
  const MGuid& GetQualificationId() const { return m_qualificationId; }
  const MQualificationCalculationInfo& GetCalculationInfo() const { return m_calculationInfo; }
  const MStatistics& GetStatistics() const { return m_statistics; }
  LONG GetReservedLong() const { return m_reservedLong; }
  SHORT GetReservedShort(int i) const { return m_reservedShort[i]; }
  const MAffineTransform3D& GetTransform(int i) const { return m_transforms[i]; }
  // The description of the qualified scanner: copied with the info, not part of its stored
  // form.
  const MScannerProperties& GetScannerProperties() const { return m_scannerProperties; }
  void SetScannerProperties(const MScannerProperties& properties) {
    m_scannerProperties = properties;
  }

  // n channels with default tool offsets and fields of view (those before discarded).
  void SetChannelCount(int n) { m_channelToolOffsets.SetNumChannels(n); }
  // The measured transform of a channel below the count, marked qualified for calMap.
  bool SetChannelQualification(int channel, const MTransform3D& measured,
                               const MGuidVersioned& calMap) {
    return m_channelToolOffsets.SetChannelQualification(channel, true, measured, calMap);
  }
  void SetChannelFittedComponents(int channel, bool ok, const MTransform3D& transform,
                                  const MGuidVersioned& calMap);
  void SetChannelFieldOfView(int channel, const MFieldOfView& fieldOfView);
  // Records the qualification of a channel so that GetChannelTransform gives transform; an
  // invalid reference system leaves the channel unchanged. Clears the calculation info and
  // the statistics in every case.
  void QualifyChannel(int channel, bool qualified, const MScanReferenceSystem& referenceSystem,
                      const MGuidVersioned& calMap, const MTransform3D& transform);
  void ResetChannelQualifications();
  bool AreAllChannelsQualified() const;
  bool AreAllChannelsQualifiedFor(const MGuidVersioned& calMap) const;
  // Copies the statistics when every channel is qualified, else clears them.
  void SetStatistics(const MStatistics& statistics);
  // From the scanner channel to the localiser's tool frame.
  MTransform3D GetChannelTransform(int channel) const;

  // Versions 1 to 11; every item is attempted, the result is the AND.
  bool ReadImp(MFiler& filer);
  // Version 11.
  bool WriteImp(MFiler& filer) const;

 private:
  MTransform3D ElementTransform() const;
  bool ReadElement(MFiler& filer);
  void ReadVersion1(MFiler& filer, bool& ok);
  void ReadVersions2To4(MFiler& filer, BYTE version, bool& ok);
  void ReadVersions5To11(MFiler& filer, BYTE version, bool& ok);

  MString m_name;
  std::unique_ptr<MPositioningElement> m_element;
  MToolOffsetMulti m_channelToolOffsets;
  MScanReferenceSystem m_referenceSystem;
  MGuid m_qualificationId;
  bool m_positioningElementSet = false;
  MQualificationCalculationInfo m_calculationInfo;
  MStatistics m_statistics;
  LONG m_reservedLong = -1;
  SHORT m_reservedShort[2] = {-1, -1};
  MAffineTransform3D m_transforms[3];
  MScannerProperties m_scannerProperties;
};
