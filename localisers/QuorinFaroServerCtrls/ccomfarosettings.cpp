/*
 * Registers the settings factory's class and creates the FARO settings object that matches a
 * profile settings type. Both jobs go to shared driver helpers; what is particular to FARO is the
 * registration data, the two object classes and the function that turns a type into measurement
 * defaults.
 */
#include "localisers/QuorinFaroServerCtrls/ccomfarosettings.h"

#include "framework/controls/mdriverregistration.h"

namespace {

const platform::ClassRegistration kFactoryRegistration = {
    &CLSID_CoMFaroSettingsFactory,
    kFaroSettingsFactoryProgId,
    kFaroSettingsFactoryIndependentProgId,
    u"CCoMFaroSettingsFactory Class",
    u"Single",
    nullptr,
    &LIBID_QuorinFaroServerCtrlsLib,
    false};

}  // namespace

HRESULT CCoMFaroSettingsFactory::UpdateRegistry(BOOL bRegister) {
  return UpdateDriverAtlClassRegistry(kFactoryRegistration, bRegister);
}

HRESULT CCoMFaroSettingsFactory::CreateSettingsObject(ProfileSettingsType type,
                                                      IXmlBstrSerializable** settings) {
  return CreateDriverSettingsObject<CCoMFaroConnectionSettings, CCoMFaroMeasurementSettings>(
      type, settings, [](ProfileSettingsType kind) {
        // The two flags are independent: ready for scanning sets both, measuring for scanning sets
        // the first, ready for tactile sets the second, and any other type reaching this function
        // sets neither.
        const bool scanning = kind == LocaliserMeasurementSettingsForScanning ||
                              kind == LocaliserReadySettingsForScanning;
        const bool mouse = kind == LocaliserReadySettingsForScanning ||
                           kind == LocaliserReadySettingsForTactile;
        return MFaroMeasurementSettings(scanning, mouse);
      });
}
