// The converters of a grid calibration map. Between two consecutive lines of a grid the nodes
// form quadrilaterals (MQuad); a point of the source lines is located in its quadrilateral by
// a walk that starts where the last search ended and interpolated into the corresponding
// quadrilateral of the target lines.
//   MCalibrationGridEvaluator: pixel -> perspective plane ("Grid") -> millimetres ("XZ").
//   MCalibrationGridInverse:   millimetres ("XZ") -> perspective plane ("Grid") -> pixel.
// Each converter serves one thread at a time: the search start lives in the object.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mpoint.h"
#include "framework/math/mtypedptrarray.h"
#include "framework/scandata/mcalibrationmap.h"
#include "framework/scandata/mcalibrationmapgrid.h"
#include "framework/scandata/mcompensatortemperature.h"
#include "framework/scandata/mfieldofview.h"
#include "framework/scandata/mplaneprojection.h"
#include "framework/scandata/mscanpixel.h"
#include "framework/scandata/mscanpoint2d.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"

// One quadrilateral between line d (lower) and line d + 1 (upper). Each edge is a line
// a x + b y + c that is negative on the outer side; corners are (point index, line index).
struct MQuad {
  double left[3];
  double right[3];
  double top[3];
  double bottom[3];
  LONG upperLeft[2];
  LONG upperRight[2];
  LONG lowerLeft[2];
  LONG lowerRight[2];
  double minX, maxX, minY, maxY;
};

using MQuadRow = MArray<MQuad>;
using MQuadRows = MTypedPtrArray<MQuadRow>;

// The quadrilaterals of one set of lines, the walk that locates a point in them and the
// interpolation into the corresponding quadrilateral of a second set of lines.
class MGridQuads {
 public:
  // Rows between consecutive source lines; the row offsets from the "XZ" lines: for row d
  // the number of leading points of line d whose x + stepX / 2 lies below the x of line
  // d + 1's first point. False when the sets do not correspond (line and point counts).
  bool Build(const MGridLines& source, const MGridLines& target, const MGridLines& xz, double stepX);
  // Edges and boxes recomputed from the current source points; rows and offsets kept.
  void RebuildGeometry();
  void Clear();
  int GetRowCount() const { return m_rows.GetSize(); }
  int GetOffset(int row) const { return m_offsets[row]; }
  int GetQuadCount(int row) const { return m_rows.GetAt(row).GetSize(); }
  // Replaces p by its position in the target lines; false when the walk finds no
  // quadrilateral within 1000 tests or the interpolation is not finite. The box test is the
  // forward converter's.
  bool Locate(MPoint2D& p, bool boxTest);
  // The quadrilateral (row, index in the row) where the last search that found one ended.
  int GetLastRow() const { return m_row; }
  int GetLastQuad() const { return m_quad; }
  const MQuad& GetQuad(int row, int quad) const { return m_rows.GetAt(row)[quad]; }
  // After source point `point` of line `line` moved: recomputes the edges and boxes of the
  // quadrilaterals that have it as a corner (at most 4), lists them (row, index) and returns
  // their number.
  int RebuildAround(int line, int point, int rows[4], int quads[4]);

 private:
  const MPoint2D& Source(const LONG corner[2]) const { return m_source->GetAt(corner[1])[corner[0]]; }
  const MPoint2D& Target(const LONG corner[2]) const { return m_target->GetAt(corner[1])[corner[0]]; }
  void SetGeometry(MQuad& quad) const;
  int Test(const MPoint2D& p, int row, int q, bool boxTest) const;
  bool Interpolate(const MQuad& quad, MPoint2D& p) const;

  const MGridLines* m_source = nullptr;
  const MGridLines* m_target = nullptr;
  MQuadRows m_rows;
  MIntegerArray m_offsets;
  int m_row = 0;
  int m_quad = 0;
};

class MCalibrationGridEvaluator {
 public:
  MCalibrationGridEvaluator() = default;
  // The perspective (or the map's perspective) and the grid must outlive the evaluator.
  MCalibrationGridEvaluator(const MCalibrationMap* map, const MCalibrationMapGrid* grid, int fovIndex);
  MCalibrationGridEvaluator(const MPerspective* perspective, const MCalibrationMapGrid* grid, int fovIndex);
  MCalibrationGridEvaluator(const MCalibrationGridEvaluator&) = delete;
  MCalibrationGridEvaluator& operator=(const MCalibrationGridEvaluator&) = delete;
  virtual ~MCalibrationGridEvaluator() = default;

  // Stores the references, loads the compensator from the grid and clears built.
  void Set(const MCalibrationMap* map, const MCalibrationMapGrid* grid, int fovIndex);
  void Set(const MPerspective* perspective, const MCalibrationMapGrid* grid, int fovIndex);
  // The quadrilaterals of a loaded grid; false without grid or when it is not loaded.
  bool Build();
  bool IsBuilt() const { return m_built; }
  // After the grid's "Grid" nodes moved.
  void RebuildGeometry();
  // After the "Grid" node `point` of line `line` moved: see MGridQuads::RebuildAround; 0 when
  // not built.
  int RebuildGeometryAround(int line, int point, int rows[4], int quads[4]);
  const MGridQuads& GetQuads() const { return m_quads; }
  // Perspective-plane point -> millimetres.
  bool Locate(MPoint2D& p) { return m_built && m_quads.Locate(p, true); }

  // pixel -> perspective -> grid -> temperature T -> field-of-view check -> centred on the
  // fields of view's overall box. Check mode: 0 none, 1 inside the field of view (borders
  // included), 2 strictly inside its z range. False when not built.
  bool Convert(const MPoint2D& pixel, MPoint3D& out, double temperature, int mode);
  // Build when needed; the point takes the pixel's values and capture time.
  bool ConvertPixel(const MScanPixel& pixel, MScanPoint2D& point, double temperature, int mode);
  // The stripe takes the pixel stripe's header and its converted points in pixel order; the
  // region of interest is converted too, and mode 2 narrows the stripe's field of view to it.
  // Returns the number of points; 0 (and no points) for a mode outside 0 to 2, for mode 2
  // without a 4-vertex region of interest, and when the evaluator cannot be built.
  int ConvertStripe(const MScanStripePixel& pixels, MScanStripe2D& stripe, int mode);
  // Without temperature compensation; the number of points appended to the emptied output.
  int ConvertPoints(const MArray<MPoint2D>& pixels, MArray<MPoint3D>& points, int mode);

 private:
  bool Check(const MPoint3D& p, int mode) const;
  MPoint2D ConvertVertex(const MPoint2D& pixel);

  const MPerspective* m_perspective = nullptr;
  const MCalibrationMapGrid* m_grid = nullptr;
  MCompensatorTemperature m_compensator;
  MGridQuads m_quads;
  bool m_built = false;
  int m_fovIndex = 0;
  MFieldOfView m_fov;      // the field of view of the index, taken at Build
  MPoint2D m_centre;       // centre of the overall box, taken at Build
};

class MCalibrationGridInverse {
 public:
  MCalibrationGridInverse() = default;
  // Builds when both are given.
  MCalibrationGridInverse(const MCalibrationMap* map, const MCalibrationMapGrid* grid);
  MCalibrationGridInverse(const MPerspective* perspective, const MCalibrationMapGrid* grid);
  MCalibrationGridInverse(const MCalibrationGridInverse&) = delete;
  MCalibrationGridInverse& operator=(const MCalibrationGridInverse&) = delete;
  virtual ~MCalibrationGridInverse() = default;

  void Set(const MCalibrationMap* map, const MCalibrationMapGrid* grid);
  void Set(const MPerspective* perspective, const MCalibrationMapGrid* grid);
  // The quadrilaterals of the "XZ" lines of a loaded grid.
  bool Build();
  bool IsValid() const { return m_perspective != nullptr; }
  // Millimetres (grid coordinates) -> perspective plane.
  bool Locate(MPoint2D& p) { return m_built && m_quads.Locate(p, false); }
  // (x, z) centred on field of view 0 -> pixel; the temperature compensation is not undone.
  bool Invert(MPoint2D& p);

 private:
  const MPerspective* m_perspective = nullptr;
  const MCalibrationMapGrid* m_grid = nullptr;
  MGridQuads m_quads;
  bool m_built = false;
};
