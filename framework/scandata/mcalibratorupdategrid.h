// MCalibratorUpdateGrid moves the perspective-plane nodes ("Grid" lines) of a grid map so
// that interpolation through the grid takes measured source points (perspective plane) to
// their known targets (x, z in millimetres): a coordinate-wise search over the node
// coordinates, first on every 4th point, then every 2nd, then all of them.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mmatrix.h"
#include "framework/math/mminimizer.h"
#include "framework/math/mpoint.h"
#include "framework/scandata/mcalibrationgridevaluator.h"
#include "framework/scandata/mcalibrationmap.h"
#include "framework/scandata/mcalibrationmapgrid.h"

class MCalibratorUpdateGrid : public IFunctionN {
 public:
  MCalibratorUpdateGrid() = default;
  MCalibratorUpdateGrid(const MCalibratorUpdateGrid&) = delete;
  MCalibratorUpdateGrid& operator=(const MCalibratorUpdateGrid&) = delete;
  ~MCalibratorUpdateGrid() override = default;

  // The grid to update (not owned) and the perspective of its map; both must outlive Run.
  void Set(const MCalibrationMap* map, MCalibrationMapGrid* grid);
  void Set(const MPerspective* perspective, MCalibrationMapGrid* grid);
  // Pairs beyond the shorter of the two lists are not used.
  void SetPoints(const MArray<MPoint2D>& source, const MArray<MPoint2D>& target);
  void SetIterations(int n) { m_iterations = n; }

  // Always true.
  bool Run();
  // Shifts the "XZ" nodes so that the pixel of the millimetre origin found before the update
  // converts to the origin again; nothing when there was none.
  void ApplyMapShiftCorrection();

  bool IsDone() const { return m_done; }
  double GetInitialSigma() const { return m_initialSigma; }
  double GetSigma() const { return m_sigma; }

  // Twice the number of "Grid" nodes.
  int GetDimension() override;
  // Writes the variables into the nodes and returns the mean squared distance between the
  // located and the target points over the sampled points that were located (divided by 1
  // when fewer than 2 were); false when the vector does not fit the grid.
  bool Evaluate(const MVectorDense& x, double& value) override;

 private:
  void Prepare();
  void ReadVariables(MVectorDense& x) const;
  void WriteVariables(const MVectorDense& x);
  // Sample sigma of the distances at the variables, located on every point.
  double Statistics();
  double Optimise(int iterations);
  double LineSearch(int i);
  // The objective with variable i set to value; false when it cannot be computed.
  bool ValueAt(int i, double value, double& f);

  MCalibrationMapGrid* m_grid = nullptr;
  const MPerspective* m_perspective = nullptr;
  MArray<MPoint2D> m_source;
  MArray<MPoint2D> m_target;
  MArray<MPoint2D> m_converted;
  MArray<bool, bool> m_flags;
  int m_count = 0;
  bool m_prepared = false;
  bool m_done = false;
  double m_initialSigma = 0.0;
  double m_sigma = 0.0;
  int m_iterations = 10;
  MCalibrationGridEvaluator m_evaluator;
  MVectorDense m_x;
  MVectorDense m_steps;
  double m_f = 0.0;
  int m_samplingStep = 1;
  MPoint2D m_referencePixel{-1.0, 0.0};
};
