// MFieldOfView: the named rectangle of a scanner channel's laser plane in which converted
// points are valid. The box's first coordinate is the laser plane's x, its second the plane's
// z. Default construction gives the empty box (minima +DBL_MAX, maxima -DBL_MAX), which
// contains no point.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mbox.h"
#include "framework/math/mpoint.h"

class MFieldOfView : public MBoundingBox2D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MFieldOfView"), 3};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MFieldOfView() = default;
  explicit MFieldOfView(const MBoundingBox2D& box) : MBoundingBox2D(box) {}
  MFieldOfView(const MPoint2D& min, const MPoint2D& max) : MBoundingBox2D(min, max) {}

  const MBoundingBox2D& GetBoundingBox() const { return *this; }
  const MString& GetName() const { return m_name; }
  void SetName(const MString& name) { m_name = name; }

  void GetRange(double& minX, double& maxX, double& minZ, double& maxZ) const;
  void Set(const MPoint2D& min, const MPoint2D& max);
  // All four limits 0 (the name stays).
  void Clear();

  // Borders included.
  bool Contains(const MPoint2D& p) const;
  // Strictly inside the z range (the point's second coordinate).
  bool ContainsZ(const MPoint2D& p) const;
  // Strictly inside in x and z; y is ignored.
  bool ContainsXZ(const MPoint3D& p) const;
  // Strictly inside the z range.
  bool ContainsZ(const MPoint3D& p) const;

  double GetWidth() const { return Max.x - Min.x; }
  double GetHeight() const { return Max.y - Min.y; }

  // Version 3: the box record, then the name. Reads versions 1 to 3.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // Version 1: IsRectangular (true), the box's corners as a quadrilateral, the box.
  bool WriteBinaryVersion1(MFiler& filer) const;
  // Version 3 with the name in the string's version-1 form.
  bool WriteBinaryLegacy(MFiler& filer) const;

  // Tagged form inside the group of the tag: "Version", "QuadPreferredFOV", "Name".
  bool Read(MFilerTagged& filer, const MString& tag, const MFieldOfView& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MFieldOfView& deflt) {
    return Read(filer, tag, deflt);
  }
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const { return Write(filer, tag); }

  // Name and limits through the debug output.
  void Print() const;

 private:
  MString m_name;
};
