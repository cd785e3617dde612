#include "framework/scandata/mintensitypeak.h"

MIntensityPeakArray& GetPeakStore() {
  static MIntensityPeakArray store(8192, 1024);
  return store;
}
