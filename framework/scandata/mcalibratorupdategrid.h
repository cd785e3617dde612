// MCalibratorUpdateGrid moves the perspective-plane nodes ("Grid" lines) of a grid map so
// that interpolation through the grid takes measured source points (perspective plane) to
// their known targets (x, z in millimetres): a coordinate-wise search over the node
// coordinates, first on every 4th point, then every 2nd, then all of them. A trial value of
// one coordinate moves one node, so only the points in the quadrilaterals around it (and
// unlocated points within their boxes) are located again; the objective still sums every
// sampled point in order.
#pragma once

#include <vector>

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
  // A sampled point as the last trial left it.
  struct TrialPoint {
    explicit TrialPoint(int a) : point(a) {}
    int point;
    MPoint2D converted;
    bool located = false;
    int quad = -1;  // flat index of its quadrilateral, -1 when not located
  };
  struct Node {
    int line;
    int point;
  };

  void Prepare();
  void ReadVariables(MVectorDense& x) const;
  void WriteVariables(const MVectorDense& x);
  // Sample sigma of the distances at the variables, located on every point.
  double Statistics();
  double Optimise(int iterations);
  double LineSearch(int i);
  // The objective with variable i set to value; false when it cannot be computed.
  bool ValueAt(int i, double value, double& f);

  // The sampled points' distances and quadrilaterals as the last Evaluate left them, and the
  // sampled points of each quadrilateral.
  void IndexSamples();
  int FlatQuad(int row, int quad) const { return m_rowFirst[row] + quad; }
  // Variable i's coordinate of its node set to value, the quadrilaterals around it rebuilt.
  void SetNode(int i, double value);
  // Locates again, into m_trial, the sampled points that the node just set may move.
  void LocateTrialPoints();
  // The objective with the trial's points in place of their indexed values.
  double TrialValue() const;
  // Makes the last trial the indexed state, its value staying on the node.
  void AcceptTrial();
  void Unindex(int a);
  void Index(int a);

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

  std::vector<Node> m_nodes;               // the node of variables 2 n and 2 n + 1
  std::vector<int> m_quadOf;               // per point: flat quadrilateral index, -1
  std::vector<double> m_contribution;      // per sampled point (a / step): squared distance or 0
  std::vector<std::vector<int>> m_pointsIn;  // per quadrilateral: its located sampled points
  std::vector<int> m_unlocated;            // sampled points not located
  std::vector<int> m_rowFirst;             // flat index of each row's first quadrilateral
  int m_located = 0;
  std::vector<TrialPoint> m_trial;
  int m_trialVariable = -1;
  double m_trialValue = 0.0;
  int m_aroundCount = 0;
  int m_aroundRows[4] = {};
  int m_aroundQuads[4] = {};
};
