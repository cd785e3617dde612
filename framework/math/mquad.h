// MQuadrilateral2D: four vertices taken as the closed polygon Vertex0 -> ... -> Vertex3.
#pragma once

#include "framework/math/mbox.h"

class MQuadrilateral2D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MQuadrilateral2D"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MQuadrilateral2D() = default;

  // (a.x, a.y), (b.x, a.y), (b.x, b.y), (a.x, b.y).
  void SetRectangle(const MPoint2D& a, const MPoint2D& b);
  void SetAll(const MPoint2D& p);
  MBoundingBox2D GetBoundingBox() const;
  // True when Vertex0 and Vertex2 lie strictly on the same side of the diagonal
  // Vertex1-Vertex3 (concave or crossed); false for a degenerate triangle.
  bool IsFolded() const;

  MPoint2D& GetVertex(int i) { return m_vertex[i]; }
  const MPoint2D& GetVertex(int i) const { return m_vertex[i]; }

  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MQuadrilateral2D& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MQuadrilateral2D& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;

 private:
  static MString VertexTag(int i);
  MPoint2D m_vertex[4];
};
