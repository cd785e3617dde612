// Least-squares line fits: MLineFit in space and MLine2DFit in the plane minimise the mean
// squared perpendicular distance of the points, starting from a cheap estimate and refining it
// with the conjugate-gradient minimiser, to which they offer themselves as the objective.
// The point (and index and weight) arrays are the caller's and must outlive the fit.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mline.h"
#include "framework/math/mminimizer.h"

class MFitter {
 public:
  enum Option : DWORD { FixedPoint = 1, FixedDirection = 4 };

  MFitter() = default;
  virtual ~MFitter() = default;

  // Eight option bits; only FixedPoint and FixedDirection (MLineFit) have an effect.
  void SetOption(DWORD bit, bool on) { m_options = on ? (m_options | bit) : (m_options & ~bit); }
  bool GetOption(DWORD bit) const { return (m_options & bit) != 0; }
  DWORD GetOptions() const { return m_options; }
  // One weight per visited point, used by the centroid estimate of MLineFit; null for none.
  void SetWeights(const MDoubleArray* weights) { m_weights = weights; }
  const MDoubleArray* GetWeights() const { return m_weights; }

 protected:
  DWORD m_options = 0;
  const MDoubleArray* m_weights = nullptr;
};

// Points visited through the indices when present.
template <class Point>
class MFitterPoints : public MFitter {
 public:
  MFitterPoints(const MArray<Point>& points, const MIntegerArray* indices)
      : m_indices(indices), m_points(&points) {}

  int GetPointCount() const { return m_indices ? m_indices->GetSize() : m_points->GetSize(); }
  const Point& GetPoint(int j) const {
    return m_indices ? (*m_points)[(*m_indices)[j]] : (*m_points)[j];
  }

 protected:
  const MIntegerArray* m_indices;
  const MArray<Point>* m_points;
};

using MFitter3D = MFitterPoints<MPoint3D>;
using MFitter2D = MFitterPoints<MPoint2D>;

class MLineFit : public IFunctionNWithDeriv, public MFitter3D {
 public:
  explicit MLineFit(const MArray<MPoint3D>& points, const MIntegerArray* indices = nullptr)
      : MFitter3D(points, indices) {}

  // EstimateLine, then RefineLine of its result.
  bool Fit(MLine3D& line);
  bool EstimateLine(MLine3D& line);
  bool RefineLine(MLine3D& line);

  int GetDimension() override { return 6; }
  bool Evaluate(const MVectorDense& x, double& value) override;
  bool EvaluateWithGradient(const MVectorDense& x, double& value,
                            MVectorDense& gradient) override;

  void SetStride(int stride) { m_stride = stride < 1 ? 1 : stride; }
  void SetFixedPoint(const MPoint3D& p) { m_fixedPoint = p; }
  void SetFixedDirection(const MPoint3D& d) { m_fixedDirection = d; }
  // The objective at the last evaluation with gradient (-1.0 before the first).
  double GetValue() const { return m_value; }

 private:
  double Objective(const MVectorDense& x, bool guard, MVectorDense* gradient);

  int m_stride = 1;
  double m_value = -1.0;
  MPoint3D m_fixedPoint;
  MPoint3D m_fixedDirection{0.0, 0.0, 1.0};
};

class MLine2DFit : public IFunctionNWithDeriv, public MFitter2D {
 public:
  explicit MLine2DFit(const MArray<MPoint2D>& points, const MIntegerArray* indices = nullptr);

  bool FarthestPairLine(MLine2D& line);
  // Ordinary least squares of y on x over the whole point array: (0, c) to (1, c + m).
  bool RegressionLine(MLine2D& line);
  bool RefineLine(MLine2D& line);

  int GetDimension() override { return 4; }
  bool Evaluate(const MVectorDense& x, double& value) override;
  bool EvaluateWithGradient(const MVectorDense& x, double& value,
                            MVectorDense& gradient) override;

  void SetStride(int stride) { m_stride = stride < 1 ? 1 : stride; }
  double GetValue() const { return m_value; }

 private:
  double Objective(const MVectorDense& x, bool guard, MVectorDense* gradient);

  int m_stride = 1;
  double m_value = -1.0;
  MFletcherReevesF m_minimizer;
  MVectorDense m_parameters;
  MVectorDense m_gradient;
};
