/*
 * Stores four corners in order around a quadrilateral and derives its bounding box and fold state
 * from them. Storage is delegated to the points: each vertex writes its own versioned record or
 * tagged group inside that of the quadrilateral.
 */
#include "framework/math/mquad.h"

void MQuadrilateral2D::SetRectangle(const MPoint2D& a, const MPoint2D& b) {
  m_vertex[0] = MPoint2D(a.x, a.y);
  // Corners a and b are opposite and are not sorted: (0, 0) and (2, 1) run counter-clockwise, but
  // swapping just one coordinate between them reverses the winding.
  m_vertex[1] = MPoint2D(b.x, a.y);
  m_vertex[2] = MPoint2D(b.x, b.y);
  m_vertex[3] = MPoint2D(a.x, b.y);
}

void MQuadrilateral2D::SetAll(const MPoint2D& p) {
  for (MPoint2D& v : m_vertex) v = p;
}

MBoundingBox2D MQuadrilateral2D::GetBoundingBox() const {
  // Starting from a vertex keeps the origin out of the box unless the shape reaches it.
  MBoundingBox2D box(m_vertex[0], m_vertex[0]);
  for (int i = 1; i < 4; ++i) box.Extend(m_vertex[i]);
  return box;
}

bool MQuadrilateral2D::IsFolded() const {
  const MPoint2D& p0 = m_vertex[0];
  const MPoint2D& p1 = m_vertex[1];
  const MPoint2D& p2 = m_vertex[2];
  const MPoint2D& p3 = m_vertex[3];
  // The signs differ when p0 and p2 lie on the same side of the line p1-p3. A unit square gives 1
  // * 1; moving p2 to (0.2, 0.2) gives -0.6 * 1, so it is folded. Three collinear corners can give
  // 0, which does not count.
  return (p2 - p1).Cross(p3 - p1) * (p1 - p0).Cross(p3 - p0) < 0.0;
}

MString MQuadrilateral2D::VertexTag(int i) {
  MString tag;
  // These names, Vertex0 to Vertex3, are part of the tagged format, so changing them would stop
  // stored vertices from being found.
  tag.Format(_T("Vertex%d"), i);
  return tag;
}

bool MQuadrilateral2D::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = true;
  for (MPoint2D& v : m_vertex) ok = v.ReadBinary(filer) && ok;
  return ok;
}

bool MQuadrilateral2D::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = true;
  for (const MPoint2D& v : m_vertex) ok = v.WriteBinary(filer) && ok;
  return ok;
}

bool MQuadrilateral2D::ReadImpTagged(MFilerTagged& filer, const MQuadrilateral2D& deflt) {
  bool ok = true;
  for (int i = 0; i < 4; ++i) ok = m_vertex[i].Read(filer, VertexTag(i), deflt.m_vertex[i]) && ok;
  return ok;
}

bool MQuadrilateral2D::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = true;
  for (int i = 0; i < 4; ++i) ok = m_vertex[i].Write(filer, VertexTag(i)) && ok;
  return ok;
}

bool MQuadrilateral2D::Read(MFilerTagged& filer, const MString& tag,
                            const MQuadrilateral2D& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MQuadrilateral2D::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteImpTagged(filer) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}
