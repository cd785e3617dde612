// Objective function interfaces and the nonlinear conjugate-gradient minimiser (Fletcher-
// Reeves or Polak-Ribiere updates, steepest descent or cyclic coordinate directions) with an
// exact line search: bracketing by step doubling, then Brent's search.
#pragma once

#include "framework/math/mmatrix.h"

// f of n variables.
class IFunctionN {
 public:
  virtual ~IFunctionN() = default;
  virtual int GetDimension() = 0;
  // value = f(x); false when it cannot be computed.
  virtual bool Evaluate(const MVectorDense& x, double& value) = 0;
};

class IFunctionNWithDeriv : public IFunctionN {
 public:
  // value = f(x), gradient (n elements) = grad f(x); false when they cannot be computed.
  virtual bool EvaluateWithGradient(const MVectorDense& x, double& value,
                                    MVectorDense& gradient) = 0;
};

// f of one variable.
class IFunction {
 public:
  virtual ~IFunction() = default;
  virtual bool Evaluate(double t, double& value) = 0;
};

class MFletcherReevesF : public IFunction {
 public:
  enum Method { SteepestDescent = 0, FletcherReeves = 1, PolakRibiere = 2, Coordinates = 3 };
  enum Result { Converged = 0, Failed = 1, IterationLimit = 2 };

  MFletcherReevesF() = default;
  // The objective is not owned and must outlive the minimiser.
  explicit MFletcherReevesF(IFunctionNWithDeriv& objective) { SetFunction(objective); }

  void SetFunction(IFunctionNWithDeriv& objective);
  void SetStepLimits(double initial, double minimum);

  // The objective along the current search line: f(x0 + t d).
  bool Evaluate(double t, double& value) override;
  // Brackets a minimum along d from t = 0 (a, b, c with fb <= fa, fb <= fc); false when an
  // evaluation fails or 40 trial points find none.
  virtual bool Bracket(double& a, double& b, double& c, double& fa, double& fb, double& fc);
  // Minimises along h from x; step receives the distance moved along h / |h|, fmin the value.
  virtual bool LineMinimise(const MVectorDense& x, double fx, const MVectorDense& gradient,
                            const MVectorDense& h, double& step, double& fmin,
                            double tolerance);
  // x, f, gradient: the start point, its value and gradient on entry; the final ones on
  // return. lineTolerance -1.0 uses ftol. Returns a Result.
  int Minimize(MVectorDense& x, double& f, MVectorDense& gradient, int maxIterations,
               double ftol, double eps, int method, double lineTolerance);

  // Brent's search on the bracket (a, b, c); x and fx receive the minimum found. False for an
  // invalid bracket, a failed evaluation or 200 iterations without convergence.
  bool Brent(double a, double b, double c, double fa, double fb, double fc, double tol,
             double eps, double& x, double& fx);

 private:
  void SizeWorkVectors(int n);

  int m_n = 0;
  IFunctionNWithDeriv* m_objective = nullptr;
  MVectorDense m_x0;
  double m_f0 = 0.0;
  MVectorDense m_d;
  double m_initialStep = 1.0;
  double m_minimumStep = 0.001;
  double m_absTolerance = 1e-10;
  MVectorDense m_g;
  MVectorDense m_gPrevious;
  MVectorDense m_h;
  MVectorDense m_trial;
};
