/*
 * Hands each thread its own peak array, built on first use.
 */
#include "framework/scandata/mintensitypeak.h"

MIntensityPeakArray& GetPeakStore() {
  thread_local MIntensityPeakArray store(8192, 1024);
  return store;
}
