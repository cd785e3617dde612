// The laser-profile presets and the properties document of MScannerControlConnectionKeskDFamily.
#include "api/QuorinApi/device/bstrtext.h"
#include "api/QuorinApi/device/deviceflow.h"
#include "api/QuorinApi/device/mscannercontrolconnectionkeskdfamily.h"
#include "framework/core/merrorformattermodels.h"

namespace {

// The profile with this name stays in m_presets and GetDynamicSettingsPreset still finds it; it is
// left out only when the names are listed.
constexpr TCHAR kLaserOffPreset[] = _T("$LASEROFF");

MString Number(ULONG value) {
  MString text;
  text.Format(_T("%u"), value);
  return text;
}

// A decimal yyyymmdd value.
MDate DateOf(ULONG value) {
  MDate date;
  date.Set(static_cast<SHORT>(value % 100), static_cast<SHORT>((value % 10000) / 100),
           static_cast<SHORT>(value / 10000));
  return date;
}

// "%u.%u": the high and the low half.
MString TwoPartVersion(ULONG value) {
  // For 0x00020005 the text is "2.5".
  MString text;
  text.Format(_T("%u.%u"), value >> 16, value & 0xFFFFu);
  return text;
}

// "%u.%u.%u": the high half, then the thousands and the rest of the low half.
MString ThreePartVersion(ULONG value) {
  // With 1 in the high half and 3012 in the low half the text is "1.3.12". The last part is not
  // padded with zeros, and the middle part cannot exceed 65 because the low half ends at 65535.
  MString text;
  text.Format(_T("%u.%u.%u"), value >> 16, (value & 0xFFFFu) / 1000, (value & 0xFFFFu) % 1000);
  return text;
}

}  // namespace

// Reads the driver's profiles for the given measurement settings in index order and wraps each
// one. The new list is built in a local and swapped in at the end, so an error raised on the way
// leaves the earlier presets as they were.
void MScannerControlConnectionKeskDFamily::FillPresetMap(const MString& measurementSettings) {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "FillPresetMap");
  const CComBSTR settings = ToBstr(measurementSettings);
  CComPtr<DICoKeskDLaserProfiles> profiles = GetLaserProfileControl();
  USHORT count = 0;
  HRESULT hr = profiles->GetNumProfiles(settings, &count);
  if (FAILED(hr)) {
    // Must come before the raise, because nothing after RaiseComError is reached.
    CheckDriverConnectionError(hr);
    RaiseComError(flowScope_, __LINE__, _T("GetNumProfiles"), hr, profiles);
  }
  PresetList presets;
  for (USHORT i = 0; i < count; ++i) {
    // Declared inside the loop so that each GetProfile call writes into an empty pointer.
    CComPtr<IUnknown> entry;
    hr = profiles->GetProfile(settings, i, &entry);
    if (FAILED(hr)) {
      CheckDriverConnectionError(hr);
      RaiseComError(flowScope_, __LINE__, _T("GetProfile"), hr, profiles);
    }
    CComPtr<DICoMDynamicSettingsProfileKeskD> profile;
    hr = entry.QueryInterface(&profile);
    if (FAILED(hr)) {
      // Here the connection is marked broken whatever the error code is, unlike after the failed
      // driver calls, where hr is passed to CheckDriverConnectionError.
      m_broken = true;
      RaiseComError(flowScope_, __LINE__, _T("QueryInterface"), hr);
    }
    CComBSTR name;
    hr = profile->get_ProfileName(&name);
    if (FAILED(hr)) {
      CheckDriverConnectionError(hr);
      RaiseComError(flowScope_, __LINE__, _T("GetProfileName"), hr, profile);
    }
    // Equal names are not filtered out. A lookup by name then returns the one with the lower
    // index.
    presets.emplace_back(MString::FromBSTR(name),
                         std::make_unique<MScannerDynamicSettingsKeskDFamily>(profile));
  }
  // The previous list moves into the local and is destroyed with it on return, which releases its
  // profile references.
  m_presets.swap(presets);
}

// Works on the cached list alone, without a driver call, so the names are those of the last
// FillPresetMap that succeeded.
std::vector<MString> MScannerControlConnectionKeskDFamily::EnumerateDynamicSettingsPresets() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "EnumerateDynamicSettingsPresets");
  std::vector<MString> names;
  for (const auto& [name, preset] : m_presets) {
    if (!(name == kLaserOffPreset)) names.push_back(name);
  }
  return names;
}

// Finds the cached preset by name, has the driver create a new profile and fills that one with
// CopyFrom. The caller therefore owns a separate profile object, and the cached one is not handed
// out.
std::unique_ptr<IScannerDynamicSettings>
MScannerControlConnectionKeskDFamily::GetDynamicSettingsPreset(const MString& name) {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "GetDynamicSettingsPreset");
  const MScannerDynamicSettingsKeskDFamily* preset = nullptr;
  for (const auto& [presetName, settings] : m_presets) {
    if (presetName == name) {
      preset = settings.get();
      break;
    }
  }
  if (!preset) {
    // An unknown name ends here, before a profile is created. The code below relies on this, since
    // it dereferences preset without another check.
    RaiseError(flowScope_, __LINE__, _T("NoSuchPreset"), MException(), {{_T("presetName"), name}});
  }
  CComPtr<DICoKeskDLaserProfiles> profiles = GetLaserProfileControl();
  CComPtr<IUnknown> created;
  HRESULT hr = profiles->CreateLaserProfile(&created);
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    RaiseComError(flowScope_, __LINE__, _T("CreateLaserProfile"), hr, profiles);
  }
  CComPtr<DICoMDynamicSettingsProfileKeskD> copy;
  hr = created.QueryInterface(&copy);
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(flowScope_, __LINE__, _T("QueryInterface"), hr);
  }
  hr = copy->CopyFrom(preset->GetProfile());
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    RaiseComError(flowScope_, __LINE__, _T("CopyFrom"), hr, copy);
  }
  // The wrapper takes its own reference, so the profile outlives the local pointers released on
  // return.
  return std::make_unique<MScannerDynamicSettingsKeskDFamily>(copy);
}

void MScannerControlConnectionKeskDFamily::ActivateDynamicSettings(
    IScannerDynamicSettings& settings) {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "ActivateDynamicSettings");
  // The pointer form of the cast gives null for settings of another class, which are refused
  // before the driver is asked for anything.
  auto* preset = dynamic_cast<MScannerDynamicSettingsKeskDFamily*>(&settings);
  if (!preset) RaiseError(flowScope_, __LINE__, _T("InvalidDynamicSettingsObject"));
  CComPtr<DICoKeskDLaserProfiles> profiles = GetLaserProfileControl();
  const HRESULT hr = profiles->ApplyLaserProfile(preset->GetProfile());
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    RaiseComError(flowScope_, __LINE__, _T("ApplyLaserProfile"), hr, profiles);
  }
}

// Reads one value from the driver by key and insists on its exact type. The method is static, so a
// failure cannot mark a connection as broken; it is only raised, together with the key.
CComVariant MScannerControlConnectionKeskDFamily::GetScannerProperty(DICoInfoProvider* provider,
                                                                     const MString& key,
                                                                     VARTYPE expected) {
  FLOW_STATIC_METHOD(MScannerControlConnectionKeskDFamily, "GetScannerProperty");
  CComVariant value;
  const HRESULT hr = provider->GetInfo(ToBstr(key), &value);
  if (FAILED(hr)) {
    RaiseError(flowScope_, __LINE__, _T("GetInfo"), ComCause(hr, provider), {{_T("key"), key}});
  }
  // The callers read a union member straight from the result, and a different type would make that
  // member meaningless. Nothing is converted: if VT_UI4 (19) is expected and VT_BSTR (8) arrives,
  // the error carries "19" and "8".
  if (value.vt != expected) {
    RaiseError(flowScope_, __LINE__, _T("UnexpectedResultType"), MException(),
               {{_T("expected"), Number(expected)}, {_T("returned"), Number(value.vt)}});
  }
  return value;
}

// Collects the device part of the properties document, one driver query per key. There is no
// partial result: the first key that fails or has the wrong type ends the whole call with an
// error.
std::unique_ptr<MKeskDFamilyDeviceProperties>
MScannerControlConnectionKeskDFamily::GetDeviceProperties() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "GetDeviceProperties");
  CComPtr<DICoKeskDControl> control = GetScannerControl();
  CComPtr<DICoInfoProvider> info;
  HRESULT hr = control.QueryInterface(&info);
  // A success without an object counts as a failure too, so GetScannerProperty, which uses the
  // provider unchecked, does not get a null pointer.
  if (SUCCEEDED(hr) && !info) hr = E_NOINTERFACE;
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(flowScope_, __LINE__, _T("GetDICoInfoProvider"), hr);
  }
  // The returned variant is a temporary that lives to the end of the full expression, so its
  // string is still valid while FromBSTR reads it.
  auto text = [&](const TCHAR* key) {
    return MString::FromBSTR(GetScannerProperty(info, key, VT_BSTR).bstrVal);
  };
  auto number = [&](const TCHAR* key) -> ULONG {
    return GetScannerProperty(info, key, VT_UI4).ulVal;
  };
  auto device = std::make_unique<MKeskDFamilyDeviceProperties>();
  const MString sensorType = text(_T("sensorType"));
  device->type = sensorType;
  device->displayName = GetScannerModelDisplayName(sensorType);
  const ULONG serial = number(_T("serialNo"));
  // Sensor type "KeskG2 D100" with serial number 42 gives "KeskG2 D100_42".
  device->configurationIdentity.Format(_T("%s_%u"), static_cast<const TCHAR*>(sensorType), serial);
  device->scannerSerialNumber = Number(serial);
  device->scannerHardwareVersion = text(_T("product_hw_ver"));
  device->scannerManufacturingDate = DateOf(number(_T("manifDate")));
  device->fpgaSerialNumber = Number(number(_T("fpga_id")));
  device->firmwareFpgaVersion = TwoPartVersion(number(_T("fpga_buildver")));
  device->firmwareFpgaBuildDate = DateOf(number(_T("fpga_bilddate")));
  device->firmwareDriverVersion = TwoPartVersion(number(_T("driver_buildver")));
  device->firmwareDriverBuildDate = DateOf(number(_T("driver_builddate")));
  device->firmwareServerVersion = ThreePartVersion(number(_T("server_buildver")));
  device->firmwareServerBuildDate = DateOf(number(_T("server_builddate")));
  return device;
}

MString MScannerControlConnectionKeskDFamily::GetProperties() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "GetProperties");
  const std::unique_ptr<MCommonDriverProperties> driver = GetDriverProperties();
  std::unique_ptr<MKeskDFamilyDeviceProperties> device;
  // Without a connection the device pointer stays null and the document is written from the driver
  // properties alone, so this method can be used before Connect.
  if (m_connected) device = GetDeviceProperties();
  MString document;
  MPropertiesHelper(*driver, device.get()).WriteXML(document);
  return document;
}
