/*
 * Maintains a chain of transforms, the correction inserted in it and their cached product, along
 * with the records of how the chain was qualified and fitted. SetCompleteTransform solves for the
 * correction from a wanted product, and ComputeCompleteTransform goes the other way; the methods
 * that change components use one or both to keep the cache in step. Binary reads work on a copy
 * that is adopted once its chain proves acceptable, whereas tagged reads fill most members
 * directly and hold back just the chain. The channel class puts its own version in front of the
 * binary form.
 */
#include "framework/qualification/mtooloffset.h"

#include <algorithm>
#include <new>

#include "framework/math/marrayfiler.h"

namespace {

// Sets the date alone; the other fields of the time keep their values.
void SetResetDate(MTime& time) {
  time.day = 1;
  time.month = 1;
  time.year = 2525;
}

}  // namespace

MToolOffset::MToolOffset(int componentCount, int correctionPosition)
    : m_correctionPosition(correctionPosition) {
  // Both arrays must have their size before ResetToIdentity, which walks the components and writes
  // a flag for each.
  m_components.SetSize(componentCount);
  m_static.SetSize(componentCount);
  ResetToIdentity();
}

MToolOffset::MToolOffset(const MToolOffset& other) = default;

MToolOffset& MToolOffset::operator=(const MToolOffset& other) = default;

MToolOffset::~MToolOffset() = default;

// The nothrow form gives null when memory runs out, so a caller has to check the result.
MDynObject* MToolOffset::Clone() const { return new (std::nothrow) MToolOffset(*this); }

MDynObject* MToolOffset::CreateNew() const { return new (std::nothrow) MToolOffset(1, 0); }

bool MToolOffset::ReadTagged(MFilerTagged& filer, const MString& tag, const MToolOffset& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup is called first, so the filer leaves the group even when the keys inside failed.
  return filer.EndGroup() && ok;
}

bool MToolOffset::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = WriteImpTagged(filer);
  return filer.EndGroup() && ok;
}

// A position equal to the count is valid and puts the correction behind the last component: with
// two components 0, 1 and 2 pass and 3 is refused. A fixed chain also refuses a count other than
// its present one.
bool MToolOffset::IsAcceptableChain(int components, int flags, int position) const {
  if (components != flags || position < 0 || position > components) return false;
  return !m_fixedChain || components == GetNumComponents();
}

// Later versions put their additions in front of the older fields, so the tests run from the
// newest version down. ReadImp calls this on a copy of the object, hence a field that an old
// record lacks keeps the object's value unless a branch resets it.
void MToolOffset::ReadFields(MFiler& filer, BYTE version, bool& ok) {
  if (version >= 6) {
    LONG position = 0;
    ok &= filer.ReadLong(&position);
    m_correctionPosition = position;
    ok &= m_correction.ReadBinary(filer);
  }
  if (version >= 5) {
    ok &= filer.ReadBool(&m_componentsFitted);
    ok &= m_guidCalMapForFittedComponents.ReadBinary(filer);
    ok &= ReadArrayBinary(filer, m_components);
    ok &= ReadArrayBinary(filer, m_static);
  } else {
    // Records before version 5 hold no components: the chain stays as it was, and no fit is
    // claimed for it.
    ResetFit();
  }
  if (version >= 4) {
    ok &= m_auxiliaryTime.ReadBinary(filer);
  } else {
    SetResetDate(m_auxiliaryTime);
  }
  if (version >= 3) ok &= m_qualificationTime.ReadBinary(filer);
  ok &= m_completeTransform.ReadBinary(filer);
  if (version >= 2) {
    ok &= filer.ReadBool(&m_qualified);
    ok &= m_guidCalMapForQualification.ReadBinary(filer);
  } else {
    ResetQualification();
  }
}

bool MToolOffset::ReadImp(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 6) return false;
  // Read into a copy so that a record breaking the chain invariant leaves this unchanged.
  MToolOffset read(*this);
  bool ok = true;
  read.ReadFields(filer, version, ok);
  // Asked of this object, whose present count is the one a fixed chain must match, not of the
  // copy, whose count may already have changed.
  if (!IsAcceptableChain(read.GetNumComponents(), read.GetNumStaticFlags(),
                         read.m_correctionPosition)) {
    return false;
  }
  // The qualified call assigns the base part alone, so members of a derived class stay as they
  // are. An acceptable chain is adopted even when ok is false, so a false result does not by
  // itself mean that nothing changed.
  MToolOffset::operator=(read);
  return ok;
}

bool MToolOffset::WriteImp(MFiler& filer) const {
  return kClassVersion.Write(filer) && filer.WriteLong(m_correctionPosition) &&
         m_correction.WriteBinary(filer) && filer.WriteBool(m_componentsFitted) &&
         m_guidCalMapForFittedComponents.WriteBinary(filer) &&
         WriteArrayBinary(filer, m_components) && WriteArrayBinary(filer, m_static) &&
         m_auxiliaryTime.WriteBinary(filer) && m_qualificationTime.WriteBinary(filer) &&
         m_completeTransform.WriteBinary(filer) && filer.WriteBool(m_qualified) &&
         m_guidCalMapForQualification.WriteBinary(filer);
}

bool MToolOffset::ReadImpTagged(MFilerTagged& filer, const MToolOffset& deflt) {
  bool ok = true;
  LONG position = 0;
  ok &= filer.ReadLong(_T("Correction Position"), &position, deflt.m_correctionPosition);
  ok &= m_correction.Read(filer, _T("Correction"), deflt.m_correction);
  // Components, flags and position are read into locals because they are valid only together; they
  // are checked as a set before any of them is stored.
  MTransform3DArray components;
  const MTransform3D firstComponent =
      deflt.GetNumComponents() > 0 ? deflt.GetComponent(0) : MTransform3D();
  ReadArrayTagged(filer, _T("Components"), components, firstComponent);
  MArray<bool, bool> flags;
  const bool firstFlag = deflt.GetNumStaticFlags() > 0 ? deflt.IsStatic(0) : true;
  ReadArrayTagged(filer, _T("Static"), flags, firstFlag);
  ok &= m_completeTransform.Read(filer, _T("Complete Transform"), deflt.m_completeTransform);
  ok &= filer.ReadBool(_T("Qualified"), &m_qualified, deflt.m_qualified);
  ok &= m_guidCalMapForQualification.Read(filer, _T("GuidCalMapForQualification"),
                                          deflt.m_guidCalMapForQualification);
  ok &= filer.ReadBool(_T("ComponentsFitted"), &m_componentsFitted, deflt.m_componentsFitted);
  ok &= m_guidCalMapForFittedComponents.Read(filer, _T("GuidCalMapForFittedComponents"),
                                             deflt.m_guidCalMapForFittedComponents);
  // A count that differs from deflt's makes the result false, yet the chain may still be adopted
  // below. With a deflt of one component, a record of three components, three flags and position 1
  // is taken over unless the chain is fixed.
  ok &= components.GetSize() == deflt.GetNumComponents() &&
        flags.GetSize() == deflt.GetNumStaticFlags();
  if (IsAcceptableChain(components.GetSize(), flags.GetSize(), position)) {
    m_components = components;
    m_static = flags;
    m_correctionPosition = position;
  } else {
    // The chain read would be unusable: the previous one stays, with the position read when
    // it fits that chain.
    ok = false;
    if (IsAcceptableChain(GetNumComponents(), GetNumStaticFlags(), position)) {
      m_correctionPosition = position;
    }
  }
  // Replaces the value read for the complete transform by the chain's product; of that key just
  // the success of reading it counts.
  ComputeCompleteTransform();
  return ok;
}

// The keys must match those of ReadImpTagged. Neither of the two times is part of this form.
bool MToolOffset::WriteImpTagged(MFilerTagged& filer) const {
  return filer.WriteLong(_T("Correction Position"), m_correctionPosition) &&
         m_correction.Write(filer, _T("Correction")) &&
         WriteArrayTagged(filer, _T("Components"), m_components) &&
         WriteArrayTagged(filer, _T("Static"), m_static) &&
         m_completeTransform.Write(filer, _T("Complete Transform")) &&
         filer.WriteBool(_T("Qualified"), m_qualified) &&
         m_guidCalMapForQualification.Write(filer, _T("GuidCalMapForQualification")) &&
         filer.WriteBool(_T("ComponentsFitted"), m_componentsFitted) &&
         m_guidCalMapForFittedComponents.Write(filer, _T("GuidCalMapForFittedComponents"));
}

bool MToolOffset::SetQualification(bool qualified, const MTransform3D& measured,
                                   const MGuidVersioned& calMap) {
  // A qualification without a map cannot be compared with one later, so a null map GUID counts as
  // unqualified. The earlier transform, correction and map then stay.
  m_qualified = qualified && calMap.IsSet();
  if (!m_qualified) return false;
  m_completeTransform = measured;
  m_guidCalMapForQualification = calMap;
  // Moves the difference between the measured transform and the components into the correction,
  // leaving the components as they are.
  SetCompleteTransform(measured);
  m_qualificationTime.SetToNow();
  return true;
}

bool MToolOffset::AreComponentsFitted() const {
  for (int i = 0; i < m_static.GetSize(); ++i) {
    // One static component is enough to make the flag decide; a chain of variable components has
    // nothing to fit and passes.
    if (m_static[i]) return m_componentsFitted;
  }
  return true;
}

bool MToolOffset::AreComponentsFittedFor(const MGuidVersioned& calMap) const {
  for (int i = 0; i < m_static.GetSize(); ++i) {
    if (m_static[i]) {
      return m_componentsFitted &&
             static_cast<const MGuid&>(m_guidCalMapForFittedComponents) ==
                 static_cast<const MGuid&>(calMap);
    }
  }
  return true;
}

bool MToolOffset::IsQualifiedFor(const MGuidVersioned& calMap) const {
  return m_qualified && m_guidCalMapForQualification == calMap;
}

// Solves C0 ... Cp-1 . X . Cp ... Cn-1 = complete for X by removing the outermost component on
// either side first, since the matrices do not commute. For n = 3 and p = 1, X = C0^-1 . complete
// . C2^-1 . C1^-1; with shifts of 10, 20 and 5 along one axis and a complete shift of 40, X is 5.
void MToolOffset::SetCompleteTransform(const MTransform3D& complete) {
  MTransform3D correction = complete;
  const int n = GetNumComponents();
  const int p = m_correctionPosition;
  for (int i = 0; i < p; ++i) correction.PreMultiply(m_components.GetAt(i).Inverse());
  for (int i = n - 1; i >= p; --i) correction.PostMultiply(m_components.GetAt(i).Inverse());
  m_correction = correction;
  ComputeCompleteTransform();
}

// Builds the product from the right, each factor going in front. For n = 3 and p = 1 it grows as
// C2, C1 . C2, Correction . C1 . C2 and last C0 in front. With p = n the first loop does nothing
// and the correction comes last; without components the result is the identity.
bool MToolOffset::ComputeCompleteTransform() {
  MTransform3D product;
  const int n = GetNumComponents();
  const int p = m_correctionPosition;
  if (n > 0) {
    for (int i = n - 1; i >= p; --i) product.PreMultiply(m_components.GetAt(i));
    product.PreMultiply(m_correction);
    for (int i = p - 1; i >= 0; --i) product.PreMultiply(m_components.GetAt(i));
  }
  m_completeTransform = product;
  return true;
}

void MToolOffset::SetComponent(int index, const MTransform3D& component) {
  m_components.GetAt(index) = component;
  // The correction was solved for the old component, so it returns to the identity and the
  // complete transform becomes the plain product of the components.
  ResetQualification();
  ResetFit();
  ComputeCompleteTransform();
}

void MToolOffset::SetFittedComponents(bool ok, const MTransform3DArray& fitted,
                                      const MGuidVersioned& calMap) {
  // A failed fit withdraws the flag and nothing else: components and the recorded map stay.
  if (!ok || !calMap.IsSet()) {
    m_componentsFitted = false;
    return;
  }
  // Saved before the components change, because the recomputation below overwrites it.
  const MTransform3D saved = m_completeTransform;
  const int n = std::min(GetNumComponents(), fitted.GetSize());
  for (int i = 0; i < n; ++i) {
    // Variable components keep their values, and components beyond the shorter of the two arrays
    // are left alone.
    if (m_static[i]) m_components.GetAt(i) = fitted.GetAt(i);
  }
  if (m_qualified) {
    // The measured transform outranks the fit, so the correction gives way. With one component of
    // 10 and a correction of 2 the complete shift is 12; a fitted 11 makes the correction 1.
    // Unqualified, the correction would stay 2 and the complete shift become 13.
    SetCompleteTransform(saved);
    // Puts the exact saved value back, free of the rounding that inverting and multiplying again
    // brings in.
    m_completeTransform = saved;
  } else {
    ComputeCompleteTransform();
  }
  m_guidCalMapForFittedComponents = calMap;
  m_componentsFitted = true;
}

// Correction and complete transform stay; ResetQualification is the call that removes them too.
void MToolOffset::ClearQualificationFlag() {
  m_qualified = false;
  m_guidCalMapForQualification.Clear();
}

// The correction must be the identity before the product is computed, or the old measurement would
// live on in the complete transform. The qualification time is left alone.
void MToolOffset::ResetQualification() {
  m_correction.SetIdentity();
  ComputeCompleteTransform();
  ClearQualificationFlag();
  SetResetDate(m_auxiliaryTime);
}

void MToolOffset::ResetFit() {
  m_componentsFitted = false;
  m_guidCalMapForFittedComponents.Clear();
}

// The number of components and the correction position survive. The components are cleared first
// because ResetQualification computes the product from them.
void MToolOffset::ResetToIdentity() {
  m_completeTransform.SetIdentity();
  for (int i = 0; i < GetNumComponents(); ++i) {
    m_components.GetAt(i).SetIdentity();
    m_static[i] = true;
  }
  ResetQualification();
  ResetFit();
}

bool MToolOffsetChannel::ReadImp(MFiler& filer) {
  // This is the channel's own version; the base form that follows starts with another, checked
  // separately by MToolOffset::ReadImp.
  if (kClassVersion.Read(filer) != 1) return false;
  return MToolOffset::ReadImp(filer);
}

bool MToolOffsetChannel::WriteImp(MFiler& filer) const {
  // The base must be named here: an unqualified WriteImp would call this override again without
  // end.
  return kClassVersion.Write(filer) && MToolOffset::WriteImp(filer);
}

bool MToolOffsetChannel::ReadTaggedGroup(MFilerTagged& filer, const MString& tag,
                                         const MToolOffset& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}
