// The stripe filters that measure coverage and report their cells: of the field of view's depth
// bands, of the nominal depth, and of the plate along the movement.
#pragma once

#include <atomic>

#include "api/QuorinApi/platequalification/mfilterstripe.h"
#include "framework/math/mpoint.h"

// Divides the field of view's depth range into N bands and takes K stripes per band; the depth
// of a stripe is the mean of its end points' depths, less the mean of their x times the sine of
// the angle. With K above 1 and a comparison, a further stripe of a band is taken only when the
// comparison of the band's last stripe with it is not 0. Always code 0.
class MFilterStripeFovCoverage : public MFilterStripe {
 public:
  using Comparison = double (*)(const MScanStripe2D& stored, const MScanStripe2D& stripe);

  MFilterStripeFovCoverage(IFilterStripeCoverageProgress* receiver, double angle, LONG cells,
                           ULONG stripesPerCell, Comparison comparison);
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;
  // Every cell to 0, then a report.
  void Reset() override;

  const MArray<float>& GetCells() const { return m_cells; }

 private:
  void Report();

  ULONG m_stripesPerCell;
  MArray<float> m_cells;
  MArray<MScanStripe2D> m_stored;
  double m_sinAngle;
  Comparison m_comparison;
  IFilterStripeCoverageProgress* m_receiver;
};

// The middle point of the line must lie within the tolerance of the nominal depth, given in
// units of the field of view's half depth about its middle. Every evaluation that finds a field
// of view sets the process-wide half depth, which the steps read on their own thread. Its one
// cell is 1 at the nominal depth and 0 at the tolerance.
class MFilterStripePositionInFov : public MFilterStripe {
 public:
  MFilterStripePositionInFov(DWORD code, IFilterStripeCoverageProgress* receiver,
                             const MPoint2D& nominal, double tolerance);
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;

  // value over the process-wide half depth (50 until a stripe with a field of view is judged).
  static double ToFovUnits(double value);
  const MArray<float>& GetCells() const { return m_cell; }

 private:
  void Report();

  DWORD m_code;
  IFilterStripeCoverageProgress* m_receiver;
  MPoint2D m_nominal;
  double m_tolerance;
  MArray<float> m_cell;

  static std::atomic<double> s_halfDepth;
};

// The plate must be crossed over the track length in N cells, counted from the start along the
// movement. A move back before the start shifts the cells toward the end, and is refused, with
// nothing changed, when that would push a covered cell out. Always code 0.
class MFilterStripePlateCoverage : public MFilterStripe {
 public:
  MFilterStripePlateCoverage(IFilterStripeCoverageProgress* receiver, double length, LONG cells);
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;
  // Start and far position unset, no stripe counted, every cell 0, then a report.
  void Reset() override;

  const MArray<float>& GetCells() const { return m_cells; }

 private:
  // The whole cells from the start to p; INT32_MAX for any distance beyond 32 bits.
  LONG CellsFromStart(const MPoint3D& p) const;
  void Report();

  MArray<float> m_cells;
  MPoint3D m_start;
  MPoint3D m_far;
  LONG m_count = 0;
  double m_cellLength;
  LONG m_cellCount;
  IFilterStripeCoverageProgress* m_receiver;
};
