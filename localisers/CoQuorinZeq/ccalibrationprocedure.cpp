/*
 * Keeps a table of poses, one row per direction, and turns it into a tip offset. The caller first
 * passes the step it is at to SetStep, which moves the write position or restarts a sweep, and
 * then offers a pose to AddPoint, which stores it and marks the view. Solve feeds the whole table
 * to a new fitter, and the virtual Fit picks the pivot or the sphere fit. The write position, the
 * table and the view's marks have to move together, which is why the views are updated from inside
 * these steps.
 */
#include "localisers/CoQuorinZeq/ccalibrationprocedure.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "localisers/CoQuorinZeq/mprobetipfitter.h"
#include "localisers/CoQuorinZeq/zeqdumps.h"
#include "localisers/CoQuorinZeq/zeqresources.h"
#include "platform/ui/mfc/afxmodule.h"

double TiltOf(const ZeqPosition& pose) {
  const double z = std::clamp(pose.transform(2, 2), -1.0, 1.0);
  return std::acos(z) * 57.29577951308232;
}

// Settings, probe and view are held by reference and must outlive the procedure. The table is
// sized from the clamped members, not from the parameters of the same names, so a negative count
// gives an empty table.
CCalibrationProcedure::CCalibrationProcedure(const stZeqSettings& settings, const ZeqProbe& probe,
                                             CProcedureView& view, int pointsPerDirection, int numDirections)
    : pointsPerDirection(std::max(pointsPerDirection, 0)),
      numDirections(std::max(numDirections, 0)),
      captures(static_cast<size_t>(this->pointsPerDirection * this->numDirections)),
      settings(settings),
      probe(probe),
      view(view),
      dumpFolder(ExecutableFolder()) {}

void CCalibrationProcedure::ShowTilt(const ZeqPosition& pose) {
  view.SetTilt(TiltOf(pose));
}

void CCalibrationProcedure::Fit(MProbeTipFitter& fitter) const {
  fitter.FitPivot();
}

bool CCalibrationProcedure::SolveCaptures(ZeqFitResult& result, HWND statusWindow) {
  CWaitCursor wait;
  MProbeTipFitter fitter;
  for (int i = 0; i < numDirections; ++i) {
    for (int j = 0; j < pointsPerDirection; ++j) {
      const MTransform3D& pose = Cell(i, j).transform;
      if (!pose.IsValid(0.01)) {
        // No fit of these poses: never the figures of an earlier one.
        result = ZeqFitResult{};
        result.Status = MProbeTipFitter::kBadData;
        return false;
      }
      fitter.AddPose(pose);
    }
    CString progress;
    // Counts directions already added, before the fit itself: three directions show 0, 33 and 66.
    progress.Format(ZeqString(IDS_CALCULATING), 100 * i / numDirections);
    if (statusWindow) SetWindowText(statusWindow, progress);
  }
  Fit(fitter);
  result.Status = fitter.status;
  // A failed fit changes only Status; the other fields stay as the caller passed them.
  if (fitter.status != MProbeTipFitter::kOk) return false;
  result.OffsetX = fitter.tipOffset[0];
  result.OffsetY = fitter.tipOffset[1];
  result.OffsetZ = fitter.tipOffset[2];
  result.ErrorMean = fitter.errorMean;
  result.ErrorStdDev = fitter.errorStdDev;
  result.ConditionNumber = fitter.conditionNumber;
  result.Date = static_cast<ULONGLONG>(std::time(nullptr));
  return true;
}

bool CCalibrationProcedure::Solve(ZeqFitResult& result, HWND statusWindow) {
  // Written before the fit, so the raw poses are kept even when the fit fails.
  if (settings.Dump.DumpCapturedData) WriteRawDataDump(dumpFolder, settings, captures);
  const bool solved = SolveCaptures(result, statusWindow);
  if (settings.Dump.DumpCapturedData) WriteResultsDump(dumpFolder, settings, probe, GetMethod(), result);
  return solved;
}

// A lower step reopens one cell, however far back it lies; a higher one only records the count,
// since AddPoint has already advanced the position.
void CSequentialProcedure::SetStep(int step) {
  if (step == pointCount || step == pointsPerDirection * numDirections) return;
  if (step < pointCount) {
    // Back across a row: with 5 points per direction, row 1 point 0 becomes row 0 point 4.
    if (pointIndex == 0 && direction > 0) {
      pointIndex = pointsPerDirection - 1;
      --direction;
    } else if (pointIndex > 0) {
      --pointIndex;
    }
    OnStepBack();
  }
  pointCount = step;
  OnStep();
}

bool CSequentialProcedure::AddPoint(const ZeqPosition& pose) {
  if (direction >= numDirections || pointIndex >= pointsPerDirection) return false;
  ZeqPosition& cell = Cell(direction, pointIndex);
  cell = pose;
  cell.Captured = true;
  // Called before the position advances, so the hook marks the cell just filled.
  OnCaptured();
  if (++pointIndex >= pointsPerDirection) {
    pointIndex = 0;
    ++direction;
  }
  return true;
}

CMethodCONEStaticPoints::CMethodCONEStaticPoints(const stZeqSettings& settings, const ZeqProbe& probe,
                                                 CMethodCONEStatPtView& view)
    : CSequentialProcedure(settings, probe, view, settings.ConeStatic.NumPoints, settings.ConeStatic.NumDirections),
      grid(view) {
  grid.SetGridSize(numDirections, pointsPerDirection);
}

void CMethodCONEStaticPoints::OnStepBack() {
  grid.ClearCell(direction, pointIndex);
}

void CMethodCONEStaticPoints::OnStep() {
  grid.SetCurrentRow(direction);
}

void CMethodCONEStaticPoints::OnCaptured() {
  grid.MarkCell(direction, pointIndex);
}

CMethodCONEDynamicPoints::CMethodCONEDynamicPoints(const stZeqSettings& settings, const ZeqProbe& probe,
                                                   CMethodCONEDinamPtView& view)
    : CCalibrationProcedure(settings, probe, view, settings.ConeDynamic.NumPoints, settings.ConeDynamic.NumDirections),
      startAngle(settings.ConeDynamic.StartAngle),
      endAngle(settings.ConeDynamic.EndAngle),
      slotsPerDegree(pointsPerDirection / static_cast<double>(endAngle - startAngle)),
      slots(view) {
  slots.SetLimits(startAngle, endAngle);
  SelectDirection(0);
}

void CMethodCONEDynamicPoints::SelectDirection(int d) {
  if (d >= numDirections) return;
  direction = d;
  pointCount = 0;
  // Only the flags are cleared; AddPoint overwrites the old poses as their slots fill again.
  for (int j = 0; j < pointsPerDirection; ++j) Cell(d, j).Captured = false;
  slots.ResetSlots(pointsPerDirection);
}

void CMethodCONEDynamicPoints::SetStep(int step) {
  // The step arrives with every pose, so an unchanged one must not wipe the sweep in progress.
  if (step == direction) return;
  SelectDirection(step == -1 ? direction : step);
}

bool CMethodCONEDynamicPoints::AddPoint(const ZeqPosition& pose) {
  const double tilt = TiltOf(pose);
  // The half centres each slot on its angle. With 30 slots from 10 to 40 degrees, 12.3 gives 2.8
  // and slot 2, 8.6 gives -0.9 and slot 0, and 39.5 gives 30 and is refused.
  const double place = (tilt - startAngle) * slotsPerDegree + 0.5;
  // Truncation toward zero: anything above -1 and below N names a slot.
  if (!(place > -1.0 && place < pointsPerDirection) || direction < 0 || direction >= numDirections) return false;
  const int slot = static_cast<int>(place);
  ZeqPosition& cell = Cell(direction, slot);
  // The first pose in a slot is kept; later ones at the same tilt are dropped.
  if (cell.Captured) return false;
  slots.MarkSlot(slot, tilt);
  ++pointCount;
  cell = pose;
  cell.Captured = true;
  // True here means the sweep is full, not merely that the pose was stored.
  return pointCount >= pointsPerDirection;
}

// The fit radius is the distance between the centres of the sphere and the probe tip: diameters
// 25.4 and 6 give 15.7.
CMethodSPHERE::CMethodSPHERE(const stZeqSettings& settings, const ZeqProbe& probe, CMethodSPHEREView& view)
    : CSequentialProcedure(settings, probe, view, settings.Sphere.NumPoints, settings.Sphere.NumDirections),
      iterations(settings.Sphere.NumIterations),
      sphereRadius((settings.Sphere.Diameter + probe.Diameter) / 2.0) {}

void CMethodSPHERE::Fit(MProbeTipFitter& fitter) const {
  fitter.sphereRadius = sphereRadius;
  fitter.iterations = iterations;
  fitter.FitSphere();
}
