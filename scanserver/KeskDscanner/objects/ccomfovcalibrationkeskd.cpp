/*
 * Loads the scanner profile and the calibration map it names, keeps both in the object, and passes
 * calibration and startup settings on to the sensor. The registry gives the configuration file,
 * that file the profile, and the profile the map, so they are read in this order.
 * ReloadCalibration loads anew, walks from the scanner control to the sensor, stops acquisition
 * and configures a connected scanner, with an event before and after. ConfigKeskD sends the sensor
 * the XML document that GetStartupConfig also returns. Inside, errors travel as MException;
 * ReloadCalibration, GetStartupConfig and ConfigKeskD turn them into error information through
 * ReportError.
 */
#include "scanserver/KeskDscanner/objects/ccomfovcalibrationkeskd.h"

#include <cstdio>
#include <filesystem>

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/merrorcom.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mopenfile.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "platform/com/errorinfo.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"
#include "scanserver/interfaces/scannerservice.h"

const platform::ClassRegistration kFOVCalibrationRegistration = {
    &CLSID_CoMFOVCalibrationKeskD,
    u"Quorin.KeskDscanner.FOVCalibrationKeskD.3",
    u"Quorin.KeskDscanner.FOVCalibrationKeskD",
    u"CoMFOVCalibrationKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

FLOW_CLASS(CCoMFOVCalibrationKeskD);

namespace {

constexpr const TCHAR kFovCalibrationClass[] = _T("CCoMFOVCalibrationKeskD");
constexpr const TCHAR kSourceFile[] = _T(".\\CoMFOVCalibrationKeskD");
constexpr const TCHAR kCalibrationDeviceInfoClass[] = _T("MDeviceInfoKeskD");
constexpr const TCHAR kScannerProfileGroup[] = _T("Scanner Profile");

[[noreturn]] void RaiseWithFileName(const TCHAR* method, const TCHAR* name,
                                    const MString& fileName) {
  MError error(kFovCalibrationClass, method, name);
  error.AddParameter(_T("fileName"), fileName);
  throw MException(error);
}

bool FileOpens(const MString& name) {
  FILE* file = OpenFileOrNull(name, _T("rt"));
  if (!file) return false;
  std::fclose(file);
  return true;
}

// A reference to iid of object, or an error named name.
template <class T>
CComPtr<T> Query(IUnknown* object, REFIID iid, const TCHAR* method, const TCHAR* name) {
  // A null object and a refused interface raise the same error; on success the returned pointer
  // holds the reference.
  CComPtr<T> p;
  if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&p)))) {
    ThrowError(kFovCalibrationClass, method, name);
  }
  return p;
}

// Keeps the failed result as the inner error and adds the named step on top; callee is null where
// the result came from no object.
void CheckCall(HRESULT hr, IUnknown* callee, const TCHAR* method, const TCHAR* name) {
  if (FAILED(hr)) ThrowCascadedError(MException(MErrorCom(hr, callee)), kFovCalibrationClass, method, name);
}

}  // namespace

HRESULT CCoMFOVCalibrationKeskD::FinalConstruct() {
  m_loaded = false;
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::InterfaceSupportsErrorInfo(REFIID riid) {
  return platform::SupportsErrorInfoFor(
      riid, {&IID_DICoMFOVCalibration, &IID_DIFOVCalibration2, &IID_DIQuorinScanner,
             &IID_DIQuorinScanner2, &IID_DIQuorinScanner3, &IID_DIImageConversion,
             &IID_IStartupConfigKeskD});
}

HRESULT CCoMFOVCalibrationKeskD::ReportError(MException& chain, const TCHAR* method,
                                             REFIID iid) {
  // Adding the public method's name changes the chain, which is why the callers catch it by
  // non-const reference.
  chain.Add(MError(kFovCalibrationClass, method, _T("")));
  return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CoMFOVCalibrationKeskD, chain, iid, E_FAIL);
}

void CCoMFOVCalibrationKeskD::GetConfigurationFileName(MString& fileName, bool mustExist) {
  FLOW_STATIC_METHOD(CCoMFOVCalibrationKeskD, "GetConfigurationFileName");
  fileName.Empty();
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
  registry.SetRootKey(1);
  registry.ReadString(kConfigurationFileValue, &fileName, kDefaultConfigurationFile);
  if (mustExist && !FileOpens(fileName)) {
    FlowLogError(RootError, _T("FileNotFound"), __LINE__, flowScope_);
    RaiseWithFileName(_T("GetConfigurationFileName"), _T("FileNotFound"), fileName);
  }
}

// Fills the caller's profile without touching m_profile, and answers a configuration file that is
// missing or cannot be read as a profile with a log record and false, where LoadConfiguration
// throws.
bool CCoMFOVCalibrationKeskD::LoadScannerProfile(MScannerProfile& profile) {
  static constexpr const TCHAR kLocation[] =
      _T("CCoMFOVCalibrationKeskD ::LoadScannerProfile(MScannerProfile& profile)");
  MLoggerScope scope(&GetDriverLogger(), kLocation, kSourceFile, __LINE__);
  MString name;
  try {
    GetConfigurationFileName(name, true);
  } catch (const MException& chain) {
    MString codes;
    MString message;
    if (MErrorFormatter* formatter = GetErrorFormatter()) message = formatter->Format(chain, &codes);
    else codes = MErrorFormatter::FormatCodes(chain);
    LogDriverRecord(MLogError, kSourceFile, __LINE__, kLocation,
                    message + _T("\n\nError codes:\n") + codes);
    return false;
  }
  IInFilerTaggedAsciiSeq reader(name);
  MFilerTagged filer(&reader, nullptr);
  // Read overwrites profile while it takes defaults from its last argument, so the earlier values
  // need a copy of their own.
  const MScannerProfile current(profile);
  const bool read = profile.Read(filer, kScannerProfileGroup, current);
  if (!read) {
    MString message;
    message.Format(_T("profile.Read(filer, KEY_SCANNER_SERVICE_CONF, curProfile) returned %i: ")
                   _T("Failed to read scannerprofile"),
                   0);
    LogDriverRecord(MLogError, kSourceFile, __LINE__, kLocation, message);
  }
  return read;
}

// Turns name into a resolved path below the folder of configurationFile, or into an empty string.
// With the file /cfg/scan.txt, maps/a.cal gives /cfg/maps/a.cal, while ../a.cal becomes /a.cal,
// whose path relative to /cfg starts with "..", and is refused.
std::string CCoMFOVCalibrationKeskD::ConfinedConfigurationPath(const MString& configurationFile,
                                                               const MString& name) {
  namespace fs = std::filesystem;
  if (name.IsEmpty() || configurationFile.IsEmpty()) return {};
  const std::string mappedName = platform::MapPath(static_cast<const TCHAR*>(name));
  const std::string mappedFile = platform::MapPath(static_cast<const TCHAR*>(configurationFile));
  if (mappedName.empty() || mappedFile.empty()) return {};
  std::error_code error;
  // A bare file name has an empty parent path, so the file is made absolute before its folder is
  // taken.
  const fs::path file = fs::absolute(fs::path(mappedFile), error);
  if (error) return {};
  const fs::path folder = fs::weakly_canonical(file.parent_path(), error);
  if (error) return {};
  fs::path candidate(mappedName);
  // Relative names count from the configuration folder, not from the current directory; an
  // absolute name is accepted if it ends up below that folder.
  if (candidate.is_relative()) candidate = folder / candidate;
  candidate = fs::weakly_canonical(candidate, error);
  if (error) return {};
  // The comparison goes part by part on the text alone, so both paths must be resolved beforehand.
  // For folder /cfg, the path /cfg2/a gives ../cfg2/a and fails, though it begins with the same
  // letters; "." is the folder itself, and an empty result means that no relative path exists.
  const auto isInside = [&folder](const fs::path& path) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
  };
  if (!isInside(candidate)) return {};
  // A link that could not be resolved (its target missing) must not lead out either.
  fs::path walk = folder;
  for (const fs::path& part : candidate.lexically_relative(folder)) {
    walk /= part;
    if (!fs::is_symlink(fs::symlink_status(walk, error))) continue;
    fs::path target = fs::read_symlink(walk, error);
    if (error) return {};
    // A relative link target counts from the folder that holds the link: a link /cfg/maps/a to
    // ../b leads to /cfg/b.
    if (target.is_relative()) target = walk.parent_path() / target;
    if (!isInside(fs::weakly_canonical(target, error)) || error) return {};
  }
  return candidate.string();
}

// Reads into local copies and stores them at the end, so an exception on the way leaves the
// previous profile, scanner and m_loaded as they were.
void CCoMFOVCalibrationKeskD::LoadConfiguration() {
  FLOW_METHOD(CCoMFOVCalibrationKeskD, "LoadConfiguration");
  MString name;
  GetConfigurationFileName(name, true);
  MScannerProfile profile;
  MQuorinScanner scanner;
  {
    // InternalReloadCalibration already holds this lock when it calls, so it must be one that the
    // same thread can take again.
    ObjectLock lock(this);
    profile = m_profile;
    scanner = m_scanner;
  }
  {
    IInFilerTaggedAsciiSeq reader(name);
    MFilerTagged filer(&reader, nullptr);
    const MScannerProfile defaults(profile);
    if (!profile.Read(filer, kScannerProfileGroup, defaults)) {
      FLOW_THROW_ERROR("ReadScannerProfile");
    }
  }
  const MString calibration(
      ConfinedConfigurationPath(name, profile.GetCalibrationMapFileName()).c_str());
  // A refused name and a file that does not open end in the same error, which carries the name as
  // the profile has it, since calibration may be empty.
  if (calibration.IsEmpty() || !FileOpens(calibration)) {
    FlowLogError(RootError, _T("OpenCalibrationMap"), __LINE__, flowScope_);
    RaiseWithFileName(_T("LoadConfiguration"), _T("OpenCalibrationMap"),
                      profile.GetCalibrationMapFileName());
  }
  // The file name decides the format; only the tagged text form is given the present scanner's
  // values as defaults.
  if (MQuorinScanner::IsAsciiFileName(calibration)) {
    IInFilerTaggedAsciiSeq reader(calibration);
    MFilerTagged filer(&reader, nullptr);
    const MQuorinScanner defaults(scanner);
    if (!scanner.ReadTagged(filer, _T("Calibration"), defaults)) FLOW_THROW_ERROR("ReadAscii");
  } else {
    IInFilerBinary reader(calibration);
    MFiler filer(&reader, nullptr);
    if (!scanner.ReadBinary(filer)) FLOW_THROW_ERROR("ReadBinary");
  }
  ObjectLock lock(this);
  // One lock covers all three assignments, so a reader that takes it cannot see a new profile
  // beside an old scanner.
  m_profile = profile;
  m_scanner = scanner;
  m_loaded = true;
}

void CCoMFOVCalibrationKeskD::FireCalibrationEvent(DISPID dispid) {
  for (const CComPtr<IUnknown>& sink :
       IConnectionPointImpl<CCoMFOVCalibrationKeskD, &DIID__DICoMFOVCalibrationEvents>::Sinks()) {
    // The cast asks for no interface, so the stored pointer must already be the sink's IDispatch.
    // The result is dropped, so a sink that returns a failure does not keep the others from being
    // called.
    platform::InvokeEventSink(reinterpret_cast<IDispatch*>(sink.p), dispid, {});
  }
}

void CCoMFOVCalibrationKeskD::InternalReloadCalibration() {
  FLOW_METHOD(CCoMFOVCalibrationKeskD, "ReloadCalibration");
  static constexpr const TCHAR* kMethod = _T("ReloadCalibration");
  FireCalibrationEvent(DISPID_OnCalibrationWillBeChanged);
  {
    // The lock taken here ends with this block, before the calls into other COM objects that
    // follow, which could otherwise wait on this object while it is locked.
    ObjectLock lock(this);
    LoadConfiguration();
  }
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kScannerControlProgId, &clsid);
  CComPtr<IUnknown> control;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                          reinterpret_cast<void**>(&control));
  }
  CheckCall(hr, nullptr, kMethod, _T("CreateScannerControl"));
  auto controlD = Query<DIScannerControlD>(control, IID_DIScannerControlD, kMethod,
                                           _T("QueryScannerControl"));
  CComPtr<IUnknown> module;
  CheckCall(controlD->GetScannerModule(&module), controlD, kMethod, _T("GetScannerModule"));
  // StopAcquisition, dispid 2 of DIScannerModule.
  auto scannerModule =
      Query<IDispatch>(module, IID_DIScannerModule, kMethod, _T("QueryScannerModule"));
  CheckCall(platform::InvokeEventSink(scannerModule, 2, {}), scannerModule, kMethod,
            _T("StopAcquisition"));
  auto moduleKeskD = Query<DICoMScannerModuleKeskD>(module, IID_DICoMScannerModuleKeskD, kMethod,
                                                    _T("QueryScannerModuleKeskD"));
  CComPtr<IUnknown> sensor;
  CheckCall(moduleKeskD->GetScanner(&sensor), moduleKeskD, kMethod, _T("GetScanner"));
  auto keskD = Query<DICoKeskD>(sensor, IID_DICoKeskD, kMethod, _T("QueryCoKeskD"));
  VARIANT_BOOL connected = VARIANT_FALSE;
  CheckCall(keskD->IsConnected(&connected), keskD, kMethod, _T("IsConnected"));
  // Acquisition has been stopped by now. Without a connected sensor the new calibration just stays
  // loaded, and the closing event still goes out.
  if (connected == VARIANT_TRUE) {
    const CurrentScannerModule current;
    if (!current) FLOW_THROW_ERROR("NoScannerModule");
    current->ConfigureScanner();
  }
  FireCalibrationEvent(DISPID_OnCalibrationChanged);
}

HRESULT CCoMFOVCalibrationKeskD::ReloadCalibration() {
  try {
    InternalReloadCalibration();
    return S_OK;
  } catch (MException& chain) {
    return ReportError(chain, _T("ReloadCalibration"), IID_DICoMFOVCalibration);
  }
}

// Only announces: no file is read, and the stored calibration stays as it is.
HRESULT CCoMFOVCalibrationKeskD::NotifyCalibrationChanged() {
  MLoggerScope scope(&GetDriverLogger(), _T("CCoMFOVCalibrationKeskD::NotifyCalibrationChanged()"),
                     kSourceFile, __LINE__);
  ObjectLock lock(this);
  FireCalibrationEvent(DISPID_OnCalibrationChanged);
  return S_OK;
}

void CCoMFOVCalibrationKeskD::InternalGetStartupConfig(BSTR* document, BSTR* className) {
  FLOW_METHOD(CCoMFOVCalibrationKeskD, "InternalGetStartupConfig");
  // The document pointer is required, while className may be null; the strings returned belong to
  // the caller.
  if (!document) FLOW_THROW_ERROR("ArgumentNull");
  MFGProfile profile;
  GetDeviceProfile(profile);
  if (profile.GetType() != MFGProfile::TypeKeskD) FLOW_THROW_ERROR("WrongProfileType");
  MOutFilerTaggedXml writer(kSettingsDocumentRoot);
  MFilerTagged filer(nullptr, &writer);
  if (!profile.GetDeviceInfoKeskD().WriteTagged(filer, kCalibrationDeviceInfoClass)) FLOW_THROW_ERROR("Write");
  MString text;
  if (!writer.GetDocument(&text)) FLOW_THROW_ERROR("GetDocument");
  *document = text.AllocSysString();
  if (className) *className = MString(kCalibrationDeviceInfoClass).AllocSysString();
}

HRESULT CCoMFOVCalibrationKeskD::GetStartupConfig(BSTR* configuration, BSTR* configurationClass) {
  try {
    InternalGetStartupConfig(configuration, configurationClass);
    return S_OK;
  } catch (MException& chain) {
    return ReportError(chain, _T("GetStartupConfig"), IID_IStartupConfigKeskD);
  }
}

void CCoMFOVCalibrationKeskD::InternalConfigKeskD(IUnknown* sensor) {
  FLOW_METHOD(CCoMFOVCalibrationKeskD, "ConfigKeskD");
  CComPtr<DICoKeskDControl> control;
  // A null sensor becomes E_POINTER and takes the same error path as a refused interface.
  const HRESULT hr = sensor ? sensor->QueryInterface(IID_DICoKeskDControl,
                                                     reinterpret_cast<void**>(&control))
                            : E_POINTER;
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr)), "QueryKeskDControl");
  CComBSTR document;
  CComBSTR className;
  // The internal form is called so that its MException reaches ConfigKeskD as it is, without a
  // detour through COM error information.
  InternalGetStartupConfig(&document, &className);
  const HRESULT applied = control->ApplySettings(document, className);
  if (FAILED(applied)) {
    FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(applied, control)), "ApplySettings");
  }
}

HRESULT CCoMFOVCalibrationKeskD::ConfigKeskD(IUnknown* sensor) {
  try {
    InternalConfigKeskD(sensor);
    return S_OK;
  } catch (MException& chain) {
    return ReportError(chain, _T("ConfigKeskD"), IID_IStartupConfigKeskD);
  }
}
