// MMeasurementFacetSettingsPassiveScanning: the passive scanning facet's one setting, whether it
// may measure without a qualification, and its reader of the facet's settings document:
//   <Settings><PassiveScanning>
//     <AllowUnqualifiedMeasurement type="bool">0</AllowUnqualifiedMeasurement>
//   </PassiveScanning></Settings>
#pragma once

#include "framework/core/mstring.h"

class MMeasurementFacetSettingsPassiveScanning {
 public:
  // Reads the document into settings; false (settings unchanged) when it is invalid.
  static bool FromXml(const MString& text, MMeasurementFacetSettingsPassiveScanning* settings);

  bool allowUnqualifiedMeasurement = false;
};
