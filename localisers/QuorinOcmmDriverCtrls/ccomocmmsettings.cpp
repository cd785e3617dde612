/*
 * Describes the settings factory to the registry and creates the settings object for a requested
 * profile type, using shared templates and supplying only the class details and the choice of
 * measurement flags.
 */
#include "localisers/QuorinOcmmDriverCtrls/ccomocmmsettings.h"

#include "framework/controls/mdriverregistration.h"

namespace {

const platform::ClassRegistration kFactoryRegistration = {
    &CLSID_CoMOcmmSettingsFactory,
    kOcmmSettingsFactoryProgId,
    kOcmmSettingsFactoryIndependentProgId,
    u"CCoMOcmmSettingsFactory Class",
    u"Single",
    nullptr,
    &LIBID_QuorinOcmmDriverCtrlsLib,
    false};

}  // namespace

HRESULT CCoMOcmmSettingsFactory::UpdateRegistry(BOOL bRegister) {
  return UpdateDriverAtlClassRegistry(kFactoryRegistration, bRegister);
}

HRESULT CCoMOcmmSettingsFactory::CreateSettingsObject(ProfileSettingsType type,
                                                      IXmlBstrSerializable** settings) {
  return CreateDriverSettingsObject<CCoMOcmmConnectionSettings, CCoMOcmmMeasurementSettings>(
      type, settings, [](ProfileSettingsType kind) {
        // The two flags are independent: ready for scanning gives scanning without triggering,
        // measuring in tactile mode gives triggering alone, measuring while scanning gives both,
        // and other kinds give neither.
        const bool scanning = kind == LocaliserMeasurementSettingsForScanning ||
                              kind == LocaliserReadySettingsForScanning;
        const bool triggering = kind == LocaliserMeasurementSettingsForScanning ||
                                kind == LocaliserMeasurementSettingsForTactile;
        return MOcmmMeasurementSettings(scanning, triggering);
      });
}
