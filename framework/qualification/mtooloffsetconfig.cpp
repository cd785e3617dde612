/*
 * Builds the positioning element for a scanner mounted on one of several heads, and saves or
 * restores the whole setup through a tagged filer. The scanner properties are reduced to a scanner
 * type, which selects a nominal origin and axis direction for the probe frame, unless the
 * properties bring their own transform. The pin and A90 directions then give the mount transform.
 * Changing the properties or the head type destroys the element and builds a new one, so a pointer
 * obtained earlier dangles. Reading first builds a nominal element, then swaps in the stored one
 * if that reads successfully.
 */
#include "framework/qualification/mtooloffsetconfig.h"

#include <cmath>

#include "framework/math/marray.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Nominal scanner origins (millimetres) for the PH10, the wrist and the PHS3, by scanner type.
struct OriginRow {
  // Indexed by HeadKind, so the order of the three points must match that enum.
  MPoint3D head[3];
};

const OriginRow kOther = {{{0, -28, -270}, {-28, 0, -355}, {0, 28, -205}}};
const OriginRow kOutOfRange = {{{0, -28, -285}, {0, 0, 0}, {0, 0, 0}}};

// Types that share geometry share a row. Except for types 2 and 24, the heads of a row are
// related: the wrist's z is 85 below the PH10's and the PHS3's is 65 above it, while the xy offset
// makes a quarter turn from head to head. For type 1, z goes -285, -370, -220 and xy goes (0,
// -28), (-28, 0), (0, 28). The rows are static, so the returned reference stays valid.
const OriginRow& OriginRowOf(int scannerType) {
  static const OriginRow kType0 = {{{0, -32, -213}, {-32, 0, -298}, {0, 32, -148}}};
  static const OriginRow kType1 = {{{0, -28, -285}, {-28, 0, -370}, {0, 28, -220}}};
  static const OriginRow kType2 = {{{0, 0, -220}, {0, 0, -220}, {0, 0, -155}}};
  static const OriginRow kType4 = {{{0, 0, -220}, {0, 0, -305}, {0, 0, -155}}};
  static const OriginRow kType5 = {{{0, -32, -249}, {-32, 0, -334}, {0, 32, -184}}};
  static const OriginRow kType8 = {{{0, -28, -317}, {-28, 0, -402}, {0, 28, -252}}};
  static const OriginRow kType9 = {{{0, -28, -300}, {-28, 0, -385}, {0, 28, -235}}};
  static const OriginRow kType10 = {{{0, -28, -332}, {-28, 0, -417}, {0, 28, -267}}};
  static const OriginRow kType11 = {{{0, -32, -264}, {-32, 0, -349}, {0, 32, -199}}};
  static const OriginRow kType12 = {{{0, -28, -267}, {-28, 0, -352}, {0, 28, -202}}};
  static const OriginRow kType13 = {{{0, -28, -282}, {-28, 0, -367}, {0, 28, -217}}};
  static const OriginRow kType14 = {{{0, -28, -247}, {-28, 0, -332}, {0, 28, -182}}};
  static const OriginRow kType15 = {{{0, -28, -262}, {-28, 0, -347}, {0, 28, -197}}};
  static const OriginRow kType16 = {{{0, 0, -350}, {0, 0, -435}, {0, 0, -285}}};
  static const OriginRow kType22 = {{{0, 0, -330}, {0, 0, -415}, {0, 0, -265}}};
  static const OriginRow kType23 = {{{0, 0, -233}, {0, 0, -318}, {0, 0, -168}}};
  static const OriginRow kType24 = {{{0, -28, -285}, {0, 0, 0}, {0, 0, 0}}};
  static const OriginRow kType25 = {{{0, -60, -355}, {-60, 0, -440}, {0, 60, -290}}};
  static const OriginRow kType28 = {{{0, -60, -270}, {-60, 0, -355}, {0, 60, -205}}};
  static const OriginRow kType29 = {{{0, -60, -300}, {-60, 0, -385}, {0, 60, -235}}};
  static const OriginRow kType30 = {{{0, -60, -350}, {-60, 0, -435}, {0, 60, -285}}};
  switch (scannerType) {
    case 0: case 6: return kType0;
    case 1: case 7: case 19: return kType1;
    case 2: return kType2;
    case 4: case 17: return kType4;
    case 5: return kType5;
    case 8: return kType8;
    case 9: return kType9;
    case 10: return kType10;
    case 11: return kType11;
    case 12: return kType12;
    case 13: return kType13;
    case 14: return kType14;
    case 15: return kType15;
    case 16: case 18: return kType16;
    case 22: return kType22;
    case 23: return kType23;
    case 24: return kType24;
    case 25: return kType25;
    case 28: return kType28;
    case 29: return kType29;
    case 30: return kType30;
    // Types 3, 20, 21, 26 and 27 lie in range without a row of their own and share kOther. The
    // initial type -1 gets kOutOfRange, which has an origin for the PH10 only.
    default: return scannerType < 0 || scannerType > 30 ? kOutOfRange : kOther;
  }
}

// Decides the sign of the nominal x and y axes: the types listed here use +1, the others are
// turned by half a turn about z. It has no influence when the scanner properties supply a
// transform.
bool FacesForward(int scannerType) {
  switch (scannerType) {
    case 4: case 16: case 17: case 18: case 22: case 23: return true;
    default: return false;
  }
}

// Takes the cosine and sine so that one evaluation serves several points. The old x is saved first
// because the second line still needs it after p.x has been overwritten.
void RotateAboutZ(MPoint3D& p, double c, double s) {
  const double x = p.x;
  p.x = c * x - s * p.y;
  p.y = s * x + c * p.y;
}

// These group names are part of the stored form and serve both writing and reading, so changing
// one makes existing documents unreadable. The null result for an unknown type makes
// WriteImpTagged fail.
const TCHAR* ElementGroup(int elementType) {
  switch (elementType) {
    case MPositioningElement::kPH10: return _T("ToolOffset PH10");
    case MPositioningElement::kWrist: return _T("ToolOffset Wrist");
    case MPositioningElement::kPHS3: return _T("ToolOffset PHS3");
    case MPositioningElement::kNoDegreesOfFreedom: return _T("ToolOffset NoDegreesOfFreedom");
    default: return nullptr;
  }
}

// Must accept the same types as ElementGroup, because ReadPositioningElement checks only the
// element for null before it uses the group name.
std::unique_ptr<MPositioningElement> NewElementOfType(int elementType) {
  switch (elementType) {
    case MPositioningElement::kPH10: return std::make_unique<MToolOffsetPH10>();
    case MPositioningElement::kWrist: return std::make_unique<MToolOffsetWrist>();
    case MPositioningElement::kPHS3: return std::make_unique<MToolOffsetPHS3>();
    case MPositioningElement::kNoDegreesOfFreedom:
      return std::make_unique<MToolOffsetNoDegreesOfFreedom>();
    default: return nullptr;
  }
}

}  // namespace

MToolOffsetConfig::MToolOffsetConfig(const MScannerProperties& properties,
                                     int positioningElementType)
    : m_positioningElementType(positioningElementType) {
  // The element type is already set by the initialiser list, which the build started here relies
  // on.
  SetScannerProperties(properties);
}

MToolOffsetConfig::MToolOffsetConfig(const MToolOffsetConfig& other)
    : m_positioningElementType(other.m_positioningElementType) {
  *this = other;
}

MToolOffsetConfig& MToolOffsetConfig::operator=(const MToolOffsetConfig& other) {
  // Without this test a self-assignment would destroy the element below before it could be cloned.
  if (&other == this) return *this;
  m_scannerType = other.m_scannerType;
  m_positioningElementType = other.m_positioningElementType;
  m_positioningElementName = other.m_positioningElementName;
  m_scannerProperties = other.m_scannerProperties;
  m_element.reset();
  if (other.m_element) {
    // The clone gives each configuration its own element, so neither copy sees later changes to
    // the other's.
    m_element.reset(other.m_element->ClonePositioningElement());
    if (!m_element) MArrayOutOfMemory();
  }
  m_mountPinDirection = other.m_mountPinDirection;
  m_a90VectorDirection = other.m_a90VectorDirection;
  m_spindleToCenter = other.m_spindleToCenter;
  m_extensionRotation = other.m_extensionRotation;
  m_extensionLength = other.m_extensionLength;
  m_hasExtension = other.m_hasExtension;
  return *this;
}

MToolOffsetConfig::~MToolOffsetConfig() = default;

bool MToolOffsetConfig::SetScannerProperties(const MScannerProperties& properties) {
  m_scannerProperties = properties;
  // The type must be derived before the build, since the nominal probe frame is looked up by it.
  DeriveScannerType();
  return BuildPositioningElement();
}

bool MToolOffsetConfig::SetPositioningElementType(int type) {
  m_positioningElementType = type;
  return BuildPositioningElement();
}

// Families 2 and 3 are split further by lens and laser or by frame rate; for example family 2 with
// lens 1 and laser 2 becomes type 16. A combination not listed leaves the previous type in place,
// which is -1 on a newly constructed object. Any other family number is used as the type directly.
void MToolOffsetConfig::DeriveScannerType() {
  const LONG family = m_scannerProperties.GetScannerType();
  if (family == 2) {
    const LONG lens = m_scannerProperties.GetLensType();
    const LONG laser = m_scannerProperties.GetLaserType();
    if (lens == 1 && laser == 2) m_scannerType = 16;
    if (lens == 0 && laser == 1) m_scannerType = 4;
  } else if (family == 3) {
    const LONG rate = m_scannerProperties.GetFrameRate();
    if (rate == 30) m_scannerType = 21;
    if (rate == 80) m_scannerType = 20;
  } else {
    m_scannerType = family;
  }
}

MPoint3D MToolOffsetConfig::NominalOrigin(HeadKind kind) const {
  return OriginRowOf(m_scannerType).head[kind];
}

// Gives the scanner axes and origin for one head, either from the transform in the scanner
// properties or from the nominal table, and then applies the extension to whichever was obtained.
MTransform3D MToolOffsetConfig::ComputeNominalProbeFrame(HeadKind kind) const {
  MPoint3D x, y, z, t;
  // With a transform present, the origin table and FacesForward are not consulted. The base axes
  // are the ones the nominal branch yields for s = 1: unturned for the PH10, a quarter turn about
  // z for the wrist and a half turn for the PHS3.
  if (m_scannerProperties.GetHasTransfo()) {
    MTransform3D base;
    if (kind == kHeadPH10) {
      base.SetTranslation(0, 0, -38);
    } else if (kind == kHeadWrist) {
      base.SetAxes(MPoint3D(0, -1, 0), MPoint3D(1, 0, 0), MPoint3D(0, 0, 1));
      base.SetTranslation(0, 0, -129.5);
    } else {
      base.SetAxes(MPoint3D(-1, 0, 0), MPoint3D(0, -1, 0), MPoint3D(0, 0, 1));
    }
    Multiply(base, m_scannerProperties.GetAutoJoint()).GetAxes(x, y, z, t);
  } else {
    const double s = FacesForward(m_scannerType) ? 1.0 : -1.0;
    z = MPoint3D(0, 0, 1);
    if (kind == kHeadPH10) {
      x = MPoint3D(s, 0, 0);
      y = MPoint3D(0, s, 0);
    } else if (kind == kHeadWrist) {
      x = MPoint3D(0, -s, 0);
      y = MPoint3D(s, 0, 0);
    } else {
      x = MPoint3D(-s, 0, 0);
      y = MPoint3D(0, -s, 0);
    }
    t = NominalOrigin(kind);
  }
  // The extension pushes the origin down along z and then turns the whole frame about z. A PH10
  // origin of (0, -28, -285) with length 100 and rotation 90 degrees becomes (0, -28, -385) and
  // then (28, 0, -385). The z axis is turned too, because a transform from the properties may have
  // tilted it.
  if (m_hasExtension) {
    t.z -= m_extensionLength;
    const double angle = m_extensionRotation * kPi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    for (MPoint3D* p : {&x, &y, &z, &t}) RotateAboutZ(*p, c, s);
  }
  MTransform3D frame;
  frame.SetAxes(x, y, z, t);
  return frame;
}

// Needs m_element to exist already. The pin direction is kept exactly as the z axis, while the A90
// direction only fixes the rotation about it and need not be perpendicular. With the default
// directions the PH10 gets x = (1, 0, 0) and y = (0, 1, 0); the other heads get x = (0, 1, 0) and
// y = (-1, 0, 0), a quarter turn further about the pin.
bool MToolOffsetConfig::SetMount(HeadKind kind) {
  const MPoint3D p = m_mountPinDirection.Normalized();
  const MPoint3D a = m_a90VectorDirection.Normalized();
  MPoint3D x, y;
  if (kind == kHeadPH10) {
    y = p.Cross(a);
    // A zero cross product means that the two directions leave the rotation about the pin
    // undetermined, so this test has to come before the normalisation.
    if (y == MPoint3D(0, 0, 0)) return false;
    y.Normalize();
    x = y.Cross(p).Normalized();
  } else {
    x = MPoint3D(-a.x, -a.y, -a.z).Cross(p);
    if (x == MPoint3D(0, 0, 0)) return false;
    x.Normalize();
    y = p.Cross(x).Normalized();
  }
  MTransform3D mount;
  mount.SetAxes(x, y, p, m_spindleToCenter);
  m_element->SetMountTransform(mount);
  return true;
}

bool MToolOffsetConfig::BuildPositioningElement() {
  m_element.reset();
  // The corrected type is stored back, so the getter and a later write report 1 rather than the
  // value passed in.
  if (m_positioningElementType < kPH10M || m_positioningElementType > kNoDegreesOfFreedom) {
    m_positioningElementType = kPH10MQ;
  }
  switch (m_positioningElementType) {
    case kPH10M:
    case kPH10MQ:
      m_positioningElementName = m_positioningElementType == kPH10M ? _T("PH10M") : _T("PH10MQ");
      m_element = std::make_unique<MToolOffsetPH10>();
      // The probe frame goes into the highest component index set for each head: 2 for the PH10, 4
      // for the wrist and 6 for the PHS3. The lower indices set for the latter two are fixed
      // offsets, independent of the scanner.
      m_element->SetComponent(2, ComputeNominalProbeFrame(kHeadPH10));
      return SetMount(kHeadPH10);
    case kWristCorvel:
    case kWristPcdmis:
      m_positioningElementName = m_positioningElementType == kWristCorvel
                                     ? _T("Wrist CW43 (Corvel configuration)")
                                     : _T("Wrist CW43 (PCDMIS configuration)");
      m_element = std::make_unique<MToolOffsetWrist>();
      m_element->SetComponent(4, ComputeNominalProbeFrame(kHeadWrist));
      m_element->SetComponent(2, MTransform3D::Translation(80, 0, 0));
      return SetMount(kHeadWrist);
    case kPHS3:
      m_positioningElementName = _T("PHS3");
      m_element = std::make_unique<MToolOffsetPHS3>();
      m_element->SetComponent(6, ComputeNominalProbeFrame(kHeadPHS3));
      m_element->SetComponent(2, MTransform3D::Translation(117, 0, 0));
      m_element->SetComponent(4, MTransform3D::Translation(0, 0, -65));
      return SetMount(kHeadPHS3);
    default:
      // This mount takes an identity-style default transform and skips SetMount, so parallel
      // directions cannot make it fail.
      m_element = std::make_unique<MToolOffsetNoDegreesOfFreedom>();
      m_element->SetComponent(0, MTransform3D());
      return true;
  }
}

bool MToolOffsetConfig::ReadTagged(MFilerTagged& filer, const MString& tag) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer);
  // EndGroup stands first so that the group is closed even when its content failed to read.
  return filer.EndGroup() && ok;
}

bool MToolOffsetConfig::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = WriteImpTagged(filer);
  return filer.EndGroup() && ok;
}

// The keys are written in the order in which ReadImpTagged asks for them, and the two must stay in
// step because tagged readers move forward only. The scanner properties themselves are not stored,
// only the type derived from them.
bool MToolOffsetConfig::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Version"), 1) &&
            filer.WriteLong(_T("Scanner Type"), m_scannerType) &&
            filer.WriteLong(_T("Positioning Element Type"), m_positioningElementType) &&
            m_mountPinDirection.Write(filer, _T("Mount pin direction")) &&
            m_a90VectorDirection.Write(filer, _T("A90 vector direction")) &&
            m_spindleToCenter.Write(filer, _T("Vector between spindle and rotation center")) &&
            filer.WriteBool(_T("Has Extension"), m_hasExtension);
  // The reader asks for these two keys only when the flag is true, so they are left out otherwise.
  if (ok && m_hasExtension) {
    ok = filer.WriteDouble(_T("Extension Length"), m_extensionLength) &&
         filer.WriteDouble(_T("Extension Rotation"), m_extensionRotation);
  }
  if (!ok || !m_element) return false;
  const TCHAR* group = ElementGroup(m_element->GetType());
  // This is the element's own type, a different numbering from the positioning element type above:
  // both wrist configurations, for instance, use the same element class.
  return group != nullptr && filer.WriteLong(_T("Type"), m_element->GetType()) &&
         m_element->WriteTagged(filer, group);
}

bool MToolOffsetConfig::ReadImpTagged(MFilerTagged& filer) {
  LONG value = 0;
  filer.ReadLong(_T("Version"), &value, 0);
  value = m_scannerType;
  filer.ReadLong(_T("Scanner Type"), &value, m_scannerType);
  m_scannerType = value;
  filer.ReadLong(_T("Positioning Element Type"), &value, kPH10MQ);
  // Comes after the scanner type because the build looks up nominal geometry by it. The element
  // built here remains in use if the stored one cannot be read.
  SetPositioningElementType(value);
  // The current value serves as the default, passed as a copy so that it does not alias the point
  // being read into.
  m_mountPinDirection.Read(filer, _T("Mount pin direction"), MPoint3D(m_mountPinDirection));
  m_a90VectorDirection.Read(filer, _T("A90 vector direction"), MPoint3D(m_a90VectorDirection));
  m_spindleToCenter.Read(filer, _T("Vector between spindle and rotation center"),
                         MPoint3D(m_spindleToCenter));
  filer.ReadBool(_T("Has Extension"), &m_hasExtension, m_hasExtension);
  if (m_hasExtension) {
    filer.ReadDouble(_T("Extension Length"), &m_extensionLength, m_extensionLength);
    filer.ReadDouble(_T("Extension Rotation"), &m_extensionRotation, m_extensionRotation);
  }
  return ReadPositioningElement(filer);
}

bool MToolOffsetConfig::ReadPositioningElement(MFilerTagged& filer) {
  LONG type = 0;
  if (!filer.ReadLong(_T("Type"), &type, 0)) return false;
  std::unique_ptr<MPositioningElement> element = NewElementOfType(type);
  if (!element) return false;
  // A second, freshly constructed element of the same type supplies the defaults for the one being
  // read.
  const std::unique_ptr<MPositioningElement> deflt = NewElementOfType(type);
  if (!element->ReadTaggedElement(filer, ElementGroup(type), *deflt)) return false;
  // Ownership moves only after a complete read, so each failure above leaves the current element
  // untouched.
  m_element = std::move(element);
  return true;
}
