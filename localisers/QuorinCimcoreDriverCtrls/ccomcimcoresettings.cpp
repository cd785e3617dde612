/*
 * Registers the settings factory's COM class and makes a settings object for a given profile
 * settings type. The shared driver helpers do the work of both: this code gives them the
 * registration data, the two object classes and a function that turns the type into the
 * measurement defaults.
 */
#include "localisers/QuorinCimcoreDriverCtrls/ccomcimcoresettings.h"

#include "framework/controls/mdriverregistration.h"

namespace {

// "Single" matches the factory's CComSingleThreadModel; change the two together.
const platform::ClassRegistration kFactoryRegistration = {
    &CLSID_CoMCimcoreSettingsFactory,
    kCimcoreSettingsFactoryProgId,
    kCimcoreSettingsFactoryIndependentProgId,
    u"CCoMCimcoreSettingsFactory Class",
    u"Single",
    nullptr,
    &LIBID_QuorinCimcoreDriverCtrlsLib,
    false};

}  // namespace

HRESULT CCoMCimcoreSettingsFactory::UpdateRegistry(BOOL bRegister) {
  return UpdateDriverAtlClassRegistry(kFactoryRegistration, bRegister);
}

HRESULT CCoMCimcoreSettingsFactory::CreateSettingsObject(ProfileSettingsType type,
                                                         IXmlBstrSerializable** settings) {
  return CreateDriverSettingsObject<CCoMCimcoreConnectionSettings, CCoMCimcoreMeasurementSettings>(
      type, settings, [](ProfileSettingsType kind) {
        // The two flags are independent: the ready type for scanning sets both, and a measurement
        // type that isn't for scanning sets neither.
        const bool scanning = kind == LocaliserMeasurementSettingsForScanning ||
                              kind == LocaliserReadySettingsForScanning;
        const bool triggering = kind == LocaliserReadySettingsForScanning ||
                                kind == LocaliserReadySettingsForTactile;
        return MCimcoreMeasurementSettings(scanning, triggering);
      });
}
