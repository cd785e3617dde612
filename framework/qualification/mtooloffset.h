// MToolOffset: the rigid transform from the localiser's tool (or mount) frame to the frame of
// the scanner on it, held as a chain of 4x4 components C0 ... Cn-1 with a correction inserted
// in front of component CorrectionPosition:
//   CompleteTransform = C0 ... Cp-1 . Correction . Cp ... Cn-1.
// Static components come from fixed geometry (and are taken over by a fit); variable ones are
// head rotations. A qualification records a measured complete transform against a calibration
// map (the correction absorbs the difference); a fit records static components determined
// against a calibration map.
//
// MToolOffsetChannel: the tool offset of one scanner channel (one component, correction in
// front of it); its binary form wraps the base form in a version byte of its own.
//
// The chain invariant (as many static flags as components, 0 <= CorrectionPosition <= count)
// holds across every read: a record that breaks it is refused.
#pragma once

#include "framework/core/mdatetime.h"
#include "framework/core/mdynobject.h"
#include "framework/core/mguid.h"
#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"
#include "framework/math/mtransform.h"
#include "framework/math/mtypedptrarray.h"

using MTransform3DArray = MTypedPtrArray<MTransform3D>;

class MToolOffset : public MDynObject {
 public:
  static constexpr MDynClass kDynClass{_T("MToolOffset"), &MDynObject::kDynClass};
  static constexpr MClassVersion kClassVersion{_T("MToolOffset"), 6};

  // count identity components, all static; unqualified and unfitted.
  explicit MToolOffset(int componentCount = 1, int correctionPosition = 0);
  MToolOffset(const MToolOffset& other);
  MToolOffset& operator=(const MToolOffset& other);
  ~MToolOffset() override;

  const MDynClass& GetDynClass() const override { return kDynClass; }
  // A new MToolOffset copied from this one (also for a channel tool offset).
  MDynObject* Clone() const override;
  // A new MToolOffset with one component and CorrectionPosition 0.
  MDynObject* CreateNew() const override;

  // The group of tag holding the keys of ReadImpTagged / WriteImpTagged.
  virtual bool ReadTagged(MFilerTagged& filer, const MString& tag, const MToolOffset& deflt);
  // Versions 1 to 6.
  virtual bool ReadImp(MFiler& filer);
  virtual bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  // Version 6.
  virtual bool WriteImp(MFiler& filer) const;
  // Records a measured complete transform; returns Qualified (false for a null map GUID,
  // which changes nothing but the flag).
  virtual bool SetQualification(bool qualified, const MTransform3D& measured,
                                const MGuidVersioned& calMap);
  // True when no component is static, else ComponentsFitted.
  virtual bool AreComponentsFitted() const;
  // The correction that makes the chain's product equal complete.
  virtual void SetCompleteTransform(const MTransform3D& complete);
  virtual bool ComputeCompleteTransform();

  // Replaces component index; resets qualification and fit.
  void SetComponent(int index, const MTransform3D& component);
  // Takes over the static components of fitted (when ok and the map GUID is set); a
  // qualified tool offset keeps its complete transform and only its correction changes.
  void SetFittedComponents(bool ok, const MTransform3DArray& fitted, const MGuidVersioned& calMap);
  void ResetQualification();
  void ResetFit();
  void ResetToIdentity();

  bool IsQualified() const { return m_qualified; }
  // Qualified against exactly calMap (GUID and version).
  bool IsQualifiedFor(const MGuidVersioned& calMap) const;
  // No static component, or fitted against calMap's GUID (versions not compared).
  bool AreComponentsFittedFor(const MGuidVersioned& calMap) const;

  const MTransform3D& GetCompleteTransform() const { return m_completeTransform; }
  int GetNumComponents() const { return m_components.GetSize(); }
  const MTransform3D& GetComponent(int index) const { return m_components.GetAt(index); }
  const MTransform3DArray& GetComponents() const { return m_components; }
  bool IsStatic(int index) const { return m_static[index]; }
  int GetNumStaticFlags() const { return m_static.GetSize(); }
  const MTransform3D& GetCorrection() const { return m_correction; }
  int GetCorrectionPosition() const { return m_correctionPosition; }
  const MTime& GetQualificationTime() const { return m_qualificationTime; }
  void SetQualificationTime(const MTime& time) { m_qualificationTime = time; }
  const MTime& GetAuxiliaryTime() const { return m_auxiliaryTime; }
  const MGuidVersioned& GetGuidCalMapForQualification() const { return m_guidCalMapForQualification; }
  bool GetComponentsFitted() const { return m_componentsFitted; }
  const MGuidVersioned& GetGuidCalMapForFittedComponents() const {
    return m_guidCalMapForFittedComponents;
  }

  // The tagged keys without an enclosing group. Array elements default to deflt's first
  // component and flag; the chain is recomputed at the end whatever the result.
  bool ReadImpTagged(MFilerTagged& filer, const MToolOffset& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

 protected:
  // Rotation components set from head angles: no reset of qualification or fit.
  MTransform3D& ComponentRef(int index) { return m_components.GetAt(index); }
  void SetStatic(int index, bool isStatic) { m_static[index] = isStatic; }
  void SetCorrectionIdentity() { m_correction.SetIdentity(); }
  // Qualified false and the qualification map cleared (nothing else).
  void ClearQualificationFlag();
  // From now on reads accept only chains of the present component count (the fixed chain of
  // a positioning element).
  void FixChainLength() { m_fixedChain = true; }

 private:
  bool IsAcceptableChain(int components, int flags, int position) const;
  void ReadFields(MFiler& filer, BYTE version, bool& ok);

  MTransform3D m_completeTransform;
  MTransform3DArray m_components;
  MArray<bool, bool> m_static;
  MTransform3D m_correction;
  int m_correctionPosition = 0;
  bool m_qualified = false;
  MTime m_qualificationTime;
  MTime m_auxiliaryTime;
  MGuidVersioned m_guidCalMapForQualification;
  bool m_componentsFitted = false;
  MGuidVersioned m_guidCalMapForFittedComponents;
  bool m_fixedChain = false;
};

class MToolOffsetChannel : public MToolOffset {
 public:
  static constexpr MClassVersion kClassVersion{_T("MToolOffsetChannel"), 1};

  MToolOffsetChannel() : MToolOffset(1, 0) {}

  // Version 1 only, then the base form.
  bool ReadImp(MFiler& filer) override;
  bool WriteImp(MFiler& filer) const override;
  // The group of tag holding the base keys.
  virtual bool ReadTaggedGroup(MFilerTagged& filer, const MString& tag, const MToolOffset& deflt);
};
