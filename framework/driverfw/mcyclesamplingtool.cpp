/*
 * Builds the empty sample, in which each measured value is marked as having no data.
 */
#include "framework/driverfw/mcyclesamplingtool.h"

#include <limits>

#include "framework/core/itemstatus.h"

namespace {

// NaN compares unequal even to itself, so test the status and not the value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr Item1D NoValue() { return Item1D{kNaN, StatusNoData}; }

constexpr Item6D NoPose() {
  return Item6D{
      {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, StatusNoData};
}

}  // namespace

MCycleSamplingTool::MCycleSamplingTool()
    : index(0), toolPose(NoPose()), toolTipRadius(NoValue()), mountPose(NoPose()) {
  for (Item1D& item : items) item = NoValue();
}
