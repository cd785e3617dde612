/*
 * Registers the settings factory and creates its settings objects. The shared driver helper does
 * the creation, given the connection and measurement classes and ArvoMeasurementSettingsFor as the
 * source of the defaults per profile type.
 */
#include "localisers/QuorinArvoServerCtrls/ccomarvosettings.h"

#include "framework/controls/mdriverregistration.h"

namespace {

const platform::ClassRegistration kFactoryRegistration = {
    &CLSID_CCoMArvoSettingsFactory,
    kArvoSettingsFactoryProgId,
    kArvoSettingsFactoryIndependentProgId,
    u"CCoMArvoSettingsFactory Class",
    u"Single",
    nullptr,
    &LIBID_QuorinArvoServerCtrlsLib,
    false};

}  // namespace

MArvoMeasurementSettings ArvoMeasurementSettingsFor(ProfileSettingsType type) {
  MArvoMeasurementSettings settings;
  const bool tactile =
      type == LocaliserMeasurementSettingsForTactile || type == LocaliserReadySettingsForTactile;
  const bool ready =
      type == LocaliserReadySettingsForScanning || type == LocaliserReadySettingsForTactile;
  // Ready is tested before tactile: a tactile ready type gets "none", a tactile measurement
  // "button", and any remaining type "external" without probe detection or interruption.
  settings.TriggerSource = ready ? _T("none") : tactile ? _T("button") : _T("external");
  settings.DetectProbeChanges = tactile;
  settings.AllowInterruption = ready;
  return settings;
}

HRESULT CCoMArvoSettingsFactory::UpdateRegistry(BOOL bRegister) {
  return UpdateDriverAtlClassRegistry(kFactoryRegistration, bRegister);
}

HRESULT CCoMArvoSettingsFactory::CreateSettingsObject(ProfileSettingsType type,
                                                      IXmlBstrSerializable** settings) {
  return CreateDriverSettingsObject<CCoMArvoConnectionSettings, CCoMArvoMeasurementSettings>(
      type, settings, ArvoMeasurementSettingsFor);
}
