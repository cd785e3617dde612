/*
 * Unhooks a raw scanning facet from device state changes before deleting its channels.
 */
#include "api/QuorinApi/facets/ccomscanningrawfacet.h"

CCoMScanningRawFacet::~CCoMScanningRawFacet() {
  UnhookDeviceStateChange();
  DeleteChannels();
}
