/*
 * Keeps a scanner's qualification consistent in memory and readable from eleven stored layouts.
 * Writing emits the current layout in one fixed order; reading picks one of three readers by
 * version, and these fill the members in place, so a failed read can leave a partly updated
 * object. QualifyChannel divides the carrying element's transform out of a measured one, and
 * GetChannelTransform multiplies it back in. Because QualifyChannel also clears the statistics,
 * SetStatistics has to come after the last channel.
 */
#include "framework/qualification/mqualificationinfo.h"

#include <cfloat>

#include "framework/math/marray.h"
#include "framework/math/mbox.h"

namespace {

// A new element of the stored kind code, or null for an unknown code.
std::unique_ptr<MPositioningElement> NewElement(LONG kind) {
  switch (kind) {
    case MPositioningElement::kPH10:
      return std::make_unique<MToolOffsetPH10>();
    case MPositioningElement::kWrist:
      return std::make_unique<MToolOffsetWrist>();
    case MPositioningElement::kPHS3:
      return std::make_unique<MToolOffsetPHS3>();
    case MPositioningElement::kNoDegreesOfFreedom:
      return std::make_unique<MToolOffsetNoDegreesOfFreedom>();
    default:
      return nullptr;
  }
}

// The clone arrives as a raw pointer that the unique_ptr takes over at once. A null clone goes to
// the out-of-memory handler, since callers store the result without checking it.
std::unique_ptr<MPositioningElement> CloneElement(const MPositioningElement& element) {
  std::unique_ptr<MPositioningElement> clone(element.ClonePositioningElement());
  if (!clone) MArrayOutOfMemory();
  return clone;
}

// Consumes a box stored by versions 1 to 4 and drops it, so that the filer stands at the next
// item.
bool SkipBox(MFiler& filer) {
  MBoundingBox2D box;
  return box.ReadBinary(filer);
}

}  // namespace

// Without an identity IsValid is false, and QualifyChannel then records nothing for a channel.
void MScanReferenceSystem::Reset() {
  m_identity = MGuid();
  m_defined = false;
}

void MScanReferenceSystem::SetNew(bool defined) {
  m_identity.Generate();
  m_defined = defined;
}

bool MScanReferenceSystem::ReadImp(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  // &= does not short-circuit, so the flag is read even after the identity failed; the && chain in
  // WriteImp stops at the first failure.
  bool ok = m_identity.ReadBinary(filer);
  ok &= filer.ReadBool(&m_defined);
  return ok;
}

bool MScanReferenceSystem::WriteImp(MFiler& filer) const {
  return kClassVersion.Write(filer) && m_identity.WriteBinary(filer) &&
         filer.WriteBool(m_defined);
}

void MQualificationCalculationInfo::Reset() {
  Sphere = MSphere();
  Values[0] = Values[1] = Values[2] = 0.0;
  Count = 0;
  Limit = DBL_MAX;
}

bool MQualificationCalculationInfo::ReadImp(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version != 1 && version != 2) return false;
  bool ok = Sphere.ReadBinary(filer);
  for (double& v : Values) ok &= filer.ReadDouble(&v);
  ok &= filer.ReadLong(&Count);
  // For a version 1 record a freshly constructed object still holds DBL_MAX from Reset here.
  if (version == 2) ok &= filer.ReadDouble(&Limit);
  return ok;
}

bool MQualificationCalculationInfo::WriteImp(MFiler& filer) const {
  return kClassVersion.Write(filer) && Sphere.WriteBinary(filer) &&
         filer.WriteDouble(Values[0]) && filer.WriteDouble(Values[1]) &&
         filer.WriteDouble(Values[2]) && filer.WriteLong(Count) && filer.WriteDouble(Limit);
}

// The default element does not count as set: m_positioningElementSet stays false until
// SetPositioningElement, an assignment or a read changes it.
MQualificationInfo::MQualificationInfo()
    : m_name(_T("Unnamed")), m_element(std::make_unique<MToolOffsetPH10>()) {
  m_qualificationId.Generate();
}

// Members are default-initialised before the assignment, so m_element starts null and a source
// without an element yields a copy without one.
MQualificationInfo::MQualificationInfo(const MQualificationInfo& other) { *this = other; }

MQualificationInfo& MQualificationInfo::operator=(const MQualificationInfo& other) {
  if (&other == this) return *this;
  m_name = other.m_name;
  // A deep copy, so the two objects share no element. When the source has none, the target keeps
  // its own.
  if (other.m_element) m_element = CloneElement(*other.m_element);
  m_channelToolOffsets = other.m_channelToolOffsets;
  m_referenceSystem = other.m_referenceSystem;
  m_qualificationId = other.m_qualificationId;
  m_positioningElementSet = other.m_positioningElementSet;
  m_calculationInfo = other.m_calculationInfo;
  m_statistics = other.m_statistics;
  m_reservedLong = other.m_reservedLong;
  m_reservedShort[0] = other.m_reservedShort[0];
  m_reservedShort[1] = other.m_reservedShort[1];
  for (int i = 0; i < 3; ++i) m_transforms[i].SetUpper(other.m_transforms[i]);
  m_scannerProperties = other.m_scannerProperties;
  return *this;
}

MQualificationInfo::~MQualificationInfo() = default;

bool MQualificationInfo::SetPositioningElement(const MPositioningElement* element) {
  if (element == nullptr) return false;
  // The clone is complete before the old element is destroyed, so this object's own element may be
  // passed in.
  m_element = CloneElement(*element);
  m_positioningElementSet = true;
  return true;
}

void MQualificationInfo::SetChannelFittedComponents(int channel, bool ok,
                                                    const MTransform3D& transform,
                                                    const MGuidVersioned& calMap) {
  m_channelToolOffsets.SetChannelFittedComponents(channel, ok, transform, calMap);
}

void MQualificationInfo::SetChannelFieldOfView(int channel, const MFieldOfView& fieldOfView) {
  m_channelToolOffsets.SetChannelFieldOfView(channel, fieldOfView);
}

// Without an element the transform is the identity, and a channel's transform is then just its own
// tool offset.
MTransform3D MQualificationInfo::ElementTransform() const {
  return m_element ? m_element->GetCompleteTransform() : MTransform3D();
}

void MQualificationInfo::QualifyChannel(int channel, bool qualified,
                                        const MScanReferenceSystem& referenceSystem,
                                        const MGuidVersioned& calMap,
                                        const MTransform3D& transform) {
  if (!qualified) {
    m_channelToolOffsets.SetChannelQualification(channel, false, MTransform3D(),
                                                 MGuidVersioned());
  } else if (referenceSystem.IsValid()) {
    // The stored part is E^-1 . T, so that GetChannelTransform gives E . E^-1 . T = T. With plain
    // shifts along one axis, an element at 100 and a transform of 130 store 30 for the channel.
    m_channelToolOffsets.SetChannelQualification(
        channel, true, Multiply(ElementTransform().Inverse(), transform), calMap);
    if (m_element) m_element->SetQualificationTime(MTime(true));
    // Tested after the channel is recorded, so the channel that completes the set counts. With two
    // channels, qualifying the first leaves the old reference system in place; qualifying the
    // second for the same map adopts the new one.
    if (AreAllChannelsQualifiedFor(calMap)) m_referenceSystem = referenceSystem;
  }
  // Both describe the earlier set of channel results, which this call has put in question.
  m_calculationInfo.Reset();
  m_statistics.Reset();
}

// Touches the channels alone: the reference system, calculation info and statistics keep their
// values.
void MQualificationInfo::ResetChannelQualifications() {
  for (int i = 0; i < m_channelToolOffsets.GetNumChannels(); ++i) {
    m_channelToolOffsets.SetChannelQualification(i, false, MTransform3D(), MGuidVersioned());
  }
}

// With no channels the loop finds no counterexample and the result is true.
bool MQualificationInfo::AreAllChannelsQualified() const {
  for (int i = 0; i < m_channelToolOffsets.GetNumChannels(); ++i) {
    if (!m_channelToolOffsets.IsChannelQualified(i)) return false;
  }
  return true;
}

// Stricter than AreAllChannelsQualified: two channels qualified for different maps pass that test
// and fail this one.
bool MQualificationInfo::AreAllChannelsQualifiedFor(const MGuidVersioned& calMap) const {
  for (int i = 0; i < m_channelToolOffsets.GetNumChannels(); ++i) {
    if (!m_channelToolOffsets.IsChannelQualifiedFor(i, calMap)) return false;
  }
  return true;
}

void MQualificationInfo::SetStatistics(const MStatistics& statistics) {
  if (AreAllChannelsQualified()) {
    m_statistics = statistics;
  } else {
    m_statistics.Reset();
  }
}

MTransform3D MQualificationInfo::GetChannelTransform(int channel) const {
  return Multiply(ElementTransform(), m_channelToolOffsets.GetChannelCompleteTransform(channel));
}

bool MQualificationInfo::WriteImp(MFiler& filer) const {
  if (!m_element) return false;
  // This order is the file layout, which ReadVersions5To11 follows item by item. The kind code
  // precedes the element's body because ReadElement needs it to create the right class. A change
  // of layout needs a new version number and a matching branch in the reader.
  bool ok = kClassVersion.Write(filer) && m_name.WriteBinary(filer) &&
            filer.WriteLong(m_element->GetType()) && m_element->WriteImp(filer) &&
            m_referenceSystem.WriteImp(filer) && m_qualificationId.WriteBinary(filer) &&
            filer.WriteBool(m_positioningElementSet) && m_statistics.WriteBinary(filer) &&
            m_calculationInfo.WriteImp(filer) && m_channelToolOffsets.WriteImp(filer) &&
            filer.WriteLong(m_reservedLong) && filer.WriteShort(m_reservedShort[0]) &&
            filer.WriteShort(m_reservedShort[1]);
  for (int i = 0; ok && i < 3; ++i) ok = m_transforms[i].WriteBinary(filer);
  return ok;
}

bool MQualificationInfo::ReadElement(MFiler& filer) {
  LONG kind = 0;
  const bool ok = filer.ReadLong(&kind);
  // An unknown kind is no error in itself: the present element, or a PH10 when there is none,
  // reads the body instead.
  std::unique_ptr<MPositioningElement> element = NewElement(kind);
  if (element) {
    m_element = std::move(element);
  } else if (!m_element) {
    m_element = std::make_unique<MToolOffsetPH10>();
  }
  // The body is read before ok is tested, so a failed kind code does not skip it.
  return m_element->ReadImp(filer) && ok;
}

void MQualificationInfo::ReadVersion1(MFiler& filer, bool& ok) {
  ok &= m_name.ReadBinary(filer);
  m_element = std::make_unique<MToolOffsetPH10>();
  ok &= m_element->ReadImp(filer);
  // Two GUIDs of the old layout are consumed and dropped; one variable serves both.
  MGuid unused;
  ok &= unused.ReadBinary(filer);
  ok &= unused.ReadBinary(filer);
  ok &= filer.ReadBool(&m_positioningElementSet);
  ok &= SkipBox(filer);
  // Version 1 has no reference system, qualification identity or channel data, so these are
  // cleared rather than left from an earlier use of the object.
  m_referenceSystem.Reset();
  m_qualificationId = MGuid();
  ResetChannelQualifications();
}

void MQualificationInfo::ReadVersions2To4(MFiler& filer, BYTE version, bool& ok) {
  ok &= m_name.ReadBinary(filer);
  // These versions store no kind code; the element body is read as a PH10.
  m_element = std::make_unique<MToolOffsetPH10>();
  ok &= m_element->ReadImp(filer);
  ok &= m_referenceSystem.ReadImp(filer);
  ok &= m_qualificationId.ReadBinary(filer);
  ok &= filer.ReadBool(&m_positioningElementSet);
  ok &= SkipBox(filer);
  // Version 2 ends after the box. Version 3 adds statistics and calculation info, and version 4
  // the channel tool offsets; for 2 and 3 the present channel offsets stay.
  if (version == 2) {
    m_statistics.Reset();
    m_calculationInfo.Reset();
    return;
  }
  ok &= m_statistics.ReadBinary(filer);
  ok &= m_calculationInfo.ReadImp(filer);
  if (version == 4) ok &= m_channelToolOffsets.ReadImp(filer);
}

// Version 5 ends after the channel tool offsets, 6 adds the reserved values and 7 the three
// transforms. Versions 8 and 10 append a block of their own, while 9 and 11 have the layout of 7.
void MQualificationInfo::ReadVersions5To11(MFiler& filer, BYTE version, bool& ok) {
  ok &= m_name.ReadBinary(filer);
  ok &= ReadElement(filer);
  ok &= m_referenceSystem.ReadImp(filer);
  ok &= m_qualificationId.ReadBinary(filer);
  ok &= filer.ReadBool(&m_positioningElementSet);
  ok &= m_statistics.ReadBinary(filer);
  ok &= m_calculationInfo.ReadImp(filer);
  ok &= m_channelToolOffsets.ReadImp(filer);
  if (version >= 6) {
    ok &= filer.ReadLong(&m_reservedLong);
    ok &= filer.ReadShort(&m_reservedShort[0]);
    ok &= filer.ReadShort(&m_reservedShort[1]);
  }
  if (version >= 7) {
    for (MAffineTransform3D& t : m_transforms) ok &= t.ReadBinary(filer);
  }
  if (version == 8) {
    for (int i = 0; i < 3; ++i) {
      MTransform3D unused;
      ok &= unused.ReadBinary(filer);
    }
  }
  // The extra block is read into locals and dropped; leaving it unread would put the filer in the
  // wrong place for whatever follows this record.
  if (version == 10) {
    for (int i = 0; i < 3; ++i) {
      BYTE b = 0;
      LONG l = 0;
      MAffineTransform3D unused;
      ok &= filer.ReadByte(&b);
      ok &= filer.ReadLong(&l);
      ok &= unused.ReadBinary(filer);
    }
  }
}

bool MQualificationInfo::ReadImp(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  // Refused before any member is touched, unlike a failure further on.
  if (version < 1 || version > 11) return false;
  bool ok = true;
  if (version == 1) {
    ReadVersion1(filer, ok);
  } else if (version <= 4) {
    ReadVersions2To4(filer, version, ok);
  } else {
    ReadVersions5To11(filer, version, ok);
  }
  return ok;
}
