/*
 * Passes a driver's trigger limits to the scanner's measurement settings, and holds the logging
 * helper that the page template shares. The settings object is looked up first and the limits are
 * read only once its ITriggerSource is at hand, so a failed lookup costs no read.
 */
#include "framework/controls/mdriverdiagnosticspage.h"

FLOW_CLASS(CDriverDiagnosticsPage);

HRESULT HandOverTriggerLimits(IProfileSettingsObjectMap* map,
                              const std::function<std::optional<MTriggerLimits>()>& readLimits) {
  if (!map) return E_INVALIDARG;
  CComPtr<IXmlBstrSerializable> settings;
  HRESULT hr = map->GetSettingsObject(ScannerMeasurementSettings, &settings);
  if (FAILED(hr)) return hr;
  CComPtr<ITriggerSource> source;
  // A map that reports success but gives no object is turned into E_POINTER.
  hr = settings ? settings->QueryInterface(IID_ITriggerSource, reinterpret_cast<void**>(&source))
                : E_POINTER;
  if (FAILED(hr)) return hr;
  std::optional<MTriggerLimits> limits;
  try {
    limits = readLimits();
  } catch (const MException& error) {
    LogDroppedPageError(error);
    return E_FAIL;
  }
  if (!limits) return S_OK;
  // The |= on bool does not short-circuit, so all four setters run even after one fails, and the
  // limits that were accepted stay set.
  bool failed = FAILED(source->SetActiveEdge(limits->activeEdge ? VARIANT_TRUE : VARIANT_FALSE));
  failed |= FAILED(source->SetMaximumTriggerFrequency(limits->maximumFrequency));
  failed |= FAILED(source->SetMinimumTriggerFrequency(limits->minimumFrequency));
  failed |= FAILED(source->SetMinimumAssertTime_us(limits->minimumAssertTime_us));
  return failed ? E_FAIL : S_OK;
}

void LogDroppedPageError(const MException&) {
  FLOW_STATIC_METHOD(CDriverDiagnosticsPage, "Dropped");
  FLOW_DISMISSED();
}
