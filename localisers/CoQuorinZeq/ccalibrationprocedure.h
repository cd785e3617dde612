// The calibration procedures: the capture table of one qualification method, filled from the
// poses the procedure page accepts, stepped back on deletion, and fitted once complete.
//   CMethodCONEStaticPoints  one pose per press, in order; pivot fit
//   CMethodCONEDynamicPoints poses streamed while the button is held, one per tilt slot; pivot fit
//   CMethodSPHERE            one pose per press or trigger, in order; sphere fit
#pragma once

#include <vector>

#include "localisers/CoQuorinZeq/cprocedureview.h"
#include "api/interfaces/quorinzeq.h"
#include "localisers/CoQuorinZeq/zeqrecords.h"
#include "localisers/CoQuorinZeq/zeqsettings.h"

class MProbeTipFitter;

class CCalibrationProcedure {
 public:
  CCalibrationProcedure(const stZeqSettings& settings, const ZeqProbe& probe, CProcedureView& view,
                        int pointsPerDirection, int numDirections);
  virtual ~CCalibrationProcedure() = default;
  CCalibrationProcedure(const CCalibrationProcedure&) = delete;
  CCalibrationProcedure& operator=(const CCalibrationProcedure&) = delete;

  virtual enumZeqMethod GetMethod() const = 0;
  virtual void SetStep(int step) = 0;
  virtual bool IsDirectionComplete() const { return true; }
  virtual bool AddPoint(const ZeqPosition& pose) = 0;
  // Fits the captured poses into result (Status as the fitter's, 1 for a pose that is no
  // transform), showing the progress in statusWindow; the dumps are written whatever the
  // outcome. True when the fit succeeded.
  virtual bool Solve(ZeqFitResult& result, HWND statusWindow);

  void ShowTilt(const ZeqPosition& pose);

  int PointCount() const { return pointCount; }
  int Direction() const { return direction; }
  int PointsPerDirection() const { return pointsPerDirection; }
  int NumDirections() const { return numDirections; }
  const std::vector<ZeqPosition>& Captures() const { return captures; }
  // Where the dumps go: the executable's folder unless set.
  void SetDumpFolder(const MString& folder) { dumpFolder = folder; }

 protected:
  virtual void Fit(MProbeTipFitter& fitter) const;
  ZeqPosition& Cell(int d, int j) { return captures[static_cast<size_t>(d * pointsPerDirection + j)]; }

  int pointCount = 0;
  int direction = 0;
  const int pointsPerDirection;
  const int numDirections;
  std::vector<ZeqPosition> captures;
  const stZeqSettings& settings;
  const ZeqProbe& probe;
  CProcedureView& view;
  MString dumpFolder;

 private:
  bool SolveCaptures(ZeqFitResult& result, HWND statusWindow);
};

// The steps of the procedures that capture one point at a time, in order.
class CSequentialProcedure : public CCalibrationProcedure {
 public:
  using CCalibrationProcedure::CCalibrationProcedure;
  void SetStep(int step) override;
  bool AddPoint(const ZeqPosition& pose) override;
  int PointIndex() const { return pointIndex; }

 protected:
  virtual void OnStepBack() {}
  virtual void OnStep() {}
  virtual void OnCaptured() {}
  int pointIndex = 0;
};

class CMethodCONEStaticPoints : public CSequentialProcedure {
 public:
  CMethodCONEStaticPoints(const stZeqSettings& settings, const ZeqProbe& probe, CMethodCONEStatPtView& view);
  enumZeqMethod GetMethod() const override { return Zeq_CONE_STATIC_CAPTURE; }

 private:
  void OnStepBack() override;
  void OnStep() override;
  void OnCaptured() override;
  CMethodCONEStatPtView& grid;
};

class CMethodCONEDynamicPoints : public CCalibrationProcedure {
 public:
  CMethodCONEDynamicPoints(const stZeqSettings& settings, const ZeqProbe& probe, CMethodCONEDinamPtView& view);
  enumZeqMethod GetMethod() const override { return Zeq_CONE_DYNAMIC_CAPTURE; }
  void SetStep(int step) override;
  bool IsDirectionComplete() const override { return pointCount >= pointsPerDirection; }
  bool AddPoint(const ZeqPosition& pose) override;
  double SlotsPerDegree() const { return slotsPerDegree; }

 private:
  void SelectDirection(int d);
  int startAngle;
  int endAngle;
  double slotsPerDegree;
  CMethodCONEDinamPtView& slots;
};

class CMethodSPHERE : public CSequentialProcedure {
 public:
  CMethodSPHERE(const stZeqSettings& settings, const ZeqProbe& probe, CMethodSPHEREView& view);
  enumZeqMethod GetMethod() const override { return Zeq_SPHERE; }
  double SphereRadius() const { return sphereRadius; }

 private:
  void Fit(MProbeTipFitter& fitter) const override;
  int iterations;
  double sphereRadius;
};
