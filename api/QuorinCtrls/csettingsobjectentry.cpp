/*
 * Reads a device's settings factory and configuration controls from the registry, then makes
 * settings objects and passes them through a profile. LoadFromRegistry goes from the device CLSID
 * to its ProgID, opens the SettingsObject key below it and fills the factory ProgID and the
 * ordered control list. CreateSettingsObject and LoadSettingsObjectInProfile raise NotLoaded until
 * a load has returned true. Failed registry, COM and profile calls that raise leave as an
 * MException chain: the cause, with this class's error on top.
 */
#include "api/QuorinCtrls/csettingsobjectentry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "api/QuorinCtrls/componentserver.h"
#include "framework/controls/mquorinapierrorhelper.h"
#include "api/QuorinCtrls/quorinctrlslog.h"
#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"

FLOW_CLASS(CSettingsObjectEntry);

namespace {

constexpr DWORD kFactoryChars = 256;
constexpr DWORD kNameChars = 256;
constexpr DWORD kDataBytes = 1024;

// The number at the start of text as the run-time library's atoi reads it: blanks, a sign,
// digits; 0 when there are none.
LONG LeadingNumber(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // The cap keeps value * 10 inside long long however many digits follow. "2147483650" stops at
    // 2147483648, which the final clamp turns into 2147483647; with a minus sign it becomes
    // -2147483648.
    value = std::min<long long>(value * 10 + (text[i] - u'0'), 0x80000000LL);
  }
  if (negative) value = -value;
  return static_cast<LONG>(std::clamp<long long>(value, -0x80000000LL, 0x7FFFFFFFLL));
}

// The strings of a multi-string, each up to its null or the end of the data.
std::vector<std::u16string> SplitMultiString(const BYTE* data, std::size_t size) {
  std::vector<std::u16string> strings;
  // The division drops an odd trailing byte.
  const std::size_t chars = size / sizeof(char16_t);
  std::u16string current;
  for (std::size_t i = 0; i < chars; ++i) {
    char16_t c;
    // Copied bytewise because registry data in a byte buffer need not be aligned for char16_t.
    std::memcpy(&c, data + i * sizeof(char16_t), sizeof(c));
    if (c == 0) {
      // Empty strings are kept, since callers tell the fields apart by position. "101", null,
      // "Lib.Ctl", null, null gives "101", "Lib.Ctl" and an empty third string.
      strings.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // Data that ends without a null still yields its last string.
  if (!current.empty()) strings.push_back(current);
  return strings;
}

// The callers pass their own __LINE__, so that the log names the place that failed and not this
// helper.
[[noreturn]] void RaiseWrapped(const MFlowTraceScope& scope, const MException& cause,
                               const TCHAR* error, int line) {
  FlowLogError(CascadeError, error, line, scope);
  ThrowCascadedError(cause, _T("CSettingsObjectEntry"), scope.GetMethodName(), error);
}

// The error on top of the cause carries what is missing: parameter `name` with `value`.
[[noreturn]] void RaiseNaming(const MFlowTraceScope& scope, const MException& cause, const TCHAR* error,
                              const TCHAR* name, const MString& value, int line) {
  FlowLogError(CascadeError, error, line, scope);
  // The cause is const, so the new error goes on a copy that keeps the errors already in it.
  MException chain(cause);
  MError top(_T("CSettingsObjectEntry"), scope.GetMethodName(), error);
  top.AddParameter(name, value);
  chain.Add(top);
  throw chain;
}

[[noreturn]] void RaiseWin32(const MFlowTraceScope& scope, LONG code, const TCHAR* error,
                             const MString& key, int line) {
  // The Win32 code travels as an HRESULT: 2, file not found, becomes 0x80070002.
  RaiseNaming(scope, MException(MErrorCom(HRESULT_FROM_WIN32(code))), error, _T("key"), key, line);
}

[[noreturn]] void RaiseCom(const MFlowTraceScope& scope, HRESULT hr, IUnknown* callee,
                           const TCHAR* error, int line) {
  RaiseWrapped(scope, MException(MErrorCom(hr, callee)), error, line);
}

// A null result sends LoadFromRegistry to the values of the SettingsObject key itself, so a new
// item type without a case here is read from there too.
const char16_t* ItemSubkey(ProfileConfigControlItemType itemType) {
  switch (itemType) {
    case ItemTypeLocaliserMeasurementScanning: return u"MeasurementForScanningControls";
    case ItemTypeLocaliserMeasurementTactile: return u"MeasurementForTactileControls";
    case ItemTypeScannerMeasurement: return u"MeasurementControls";
    case ItemTypeLocaliserDiagnostics:
    case ItemTypeScannerDiagnostics: return u"DiagnosticsControls";
    default: return nullptr;  // the ready settings: the SettingsObject key itself
  }
}

// The "SettingsFactory" text: a string or expandable string, terminated, taken literally.
LONG ReadFactoryProgId(HKEY key, MString& progId) {
  char16_t text[kFactoryChars] = {};
  DWORD type = 0;
  DWORD size = sizeof(text);
  const LONG rc = RegQueryValueExW(key, u"SettingsFactory", nullptr, &type,
                                   reinterpret_cast<BYTE*>(text), &size);
  if (rc != ERROR_SUCCESS) return rc;
  // RegQueryValueExW does not guarantee a terminated string, so the last character is checked
  // here. The size == 0 test must come before the index, which would otherwise wrap. "A.B" with
  // its null is 8 bytes, so text[3] must be 0. A value longer than the buffer has already returned
  // ERROR_MORE_DATA.
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size % sizeof(char16_t) != 0 || size == 0 ||
      text[size / sizeof(char16_t) - 1] != 0) {
    return ERROR_INVALID_DATA;
  }
  progId = text;
  return ERROR_SUCCESS;
}

// Closes its key on every way out, including the exceptions raised while a key is open. Taking the
// address does not close a key already held, so use one object for one open call.
class RegKey {
 public:
  ~RegKey() {
    if (m_key) RegCloseKey(m_key);
  }
  HKEY* operator&() { return &m_key; }
  operator HKEY() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// The device's SettingsObject key below HKEY_LOCAL_MACHINE, by the device's registered ProgID.
MString DeviceKeyPath(const CLSID& device, const MFlowTraceScope& scope) {
  LPOLESTR progId = nullptr;
  if (FAILED(ProgIDFromCLSID(device, &progId)) || !progId) {
    // 38 characters of a braced GUID and the null.
    char16_t text[39] = {};
    MError error(_T("CSettingsObjectEntry"), _T("LoadFromRegistry"), _T("UnknownDeviceType"));
    error.AddParameter(_T("deviceCLSID"),
                       StringFromGUID2(device, text, 39) ? MString(text) : MString(_T("??")));
    FlowLogError(RootError, _T("UnknownDeviceType"), __LINE__, scope);
    throw MException(error);
  }
  MString path = MString(kComponentsKey) + progId + _T("\\SettingsObject");
  // ProgIDFromCLSID allocates the string and leaves it to the caller to free; path holds its own
  // copy by now.
  CoTaskMemFree(progId);
  return path;
}

}  // namespace

// A name "Control12" with the strings "101", "Lib.Ctl" and "2005" gives order 12, caption 101,
// that ProgID and icon 2005. On false, entry is left as it was.
bool ParseControlValue(const char16_t* name, std::size_t nameChars, const BYTE* data,
                       std::size_t size, stControlEntry& entry) {
  constexpr std::size_t kWord = 7;
  // The bare word without anything after it is refused as well.
  if (nameChars <= kWord) return false;
  static constexpr char16_t kControl[] = u"control";
  for (std::size_t i = 0; i < kWord; ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kControl[i]) return false;
  }
  if (size <= 4) return false;
  const std::u16string_view rest(name + kWord, nameChars - kWord);
  // Resets a reused entry, so that fields the data lacks have their defaults, such as icon 1000.
  entry = stControlEntry{};
  // The digit test comes first because LeadingNumber would also accept blanks and a sign:
  // "Control-5" gets order 0, not -5.
  entry.order = rest.empty() || rest[0] < u'0' || rest[0] > u'9' ? 0 : LeadingNumber(rest);
  const std::vector<std::u16string> strings = SplitMultiString(data, size);
  if (!strings.empty()) entry.captionId = LeadingNumber(strings[0]);
  if (strings.size() > 1) entry.progId = MString(strings[1].c_str());
  if (strings.size() > 2 && !strings[2].empty()) {
    const LONG icon = LeadingNumber(strings[2]);
    // An icon text of "0" or without a leading number keeps the default.
    if (icon != 0) entry.iconId = icon;
  }
  return true;
}

CSettingsObjectEntry::CSettingsObjectEntry(const CLSID& deviceClsid,
                                           ProfileSettingsType settingsType,
                                           ProfileConfigControlItemType itemType)
    : m_deviceClsid(deviceClsid), m_settingsType(settingsType), m_itemType(itemType) {}

bool CSettingsObjectEntry::LoadFromRegistry() {
  FLOW_METHOD(CSettingsObjectEntry, "LoadFromRegistry");
  // Cleared before anything can fail, so a failed reload never leaves the earlier controls or the
  // loaded state behind.
  m_factoryProgId = MString();
  m_controls.clear();
  m_loaded = false;
  RegKey key;
  const MString path = DeviceKeyPath(m_deviceClsid, flowScope_);
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) RaiseWin32(flowScope_, rc, _T("OpenSettingsObjectRegistryKey"), path, __LINE__);
  rc = ReadFactoryProgId(key, m_factoryProgId);
  if (rc != ERROR_SUCCESS) {
    m_factoryProgId = MString();
    RaiseWin32(flowScope_, rc, _T("QuerySettingsFactoryRegistryEntry"), path, __LINE__);
  }
  if (m_itemType != 0) {
    RegKey controls;
    if (const char16_t* subkey = ItemSubkey(m_itemType)) {
      // A subkey that cannot be opened, for whatever reason, counts as no controls of this type.
      // The factory ProgID stays filled then, but IsLoaded is false.
      if (RegOpenKeyExW(key, subkey, 0, KEY_READ, &controls) != ERROR_SUCCESS) return false;
      ReadControls(controls);
    } else {
      // This key also holds the SettingsFactory value, which ParseControlValue drops because its
      // name does not start with "control".
      ReadControls(key);
    }
  }
  m_loaded = true;
  return true;
}

void CSettingsObjectEntry::ReadControls(HKEY key) {
  for (DWORD index = 0;; ++index) {
    char16_t name[kNameChars] = {};
    // RegEnumValueW overwrites both lengths with what it returned, so they are set to the full
    // buffer sizes again for each value.
    DWORD nameChars = kNameChars;
    BYTE data[kDataBytes] = {};
    DWORD size = kDataBytes;
    const LONG rc = RegEnumValueW(key, index, name, &nameChars, nullptr, nullptr, data, &size);
    if (rc == ERROR_MORE_DATA) {
      // One value too long for the reader hides no later control.
      ControlsLog(MLogWarning, _T("CSettingsObjectEntry::LoadFromRegistry"),
                  MString(_T("A components value whose name or data are too long is skipped: ")) +
                      GetSettingsFactoryProgId());
      continue;
    }
    // The normal end is ERROR_NO_MORE_ITEMS; another error also ends the list and keeps the
    // controls read so far.
    if (rc != ERROR_SUCCESS) break;
    stControlEntry entry;
    if (ParseControlValue(name, nameChars, data, size, entry)) m_controls.push_back(entry);
  }
  // Enumeration follows no numeric order: Control10 may come before Control2. Entries with equal
  // order keep their enumeration order.
  std::stable_sort(m_controls.begin(), m_controls.end(),
                   [](const stControlEntry& a, const stControlEntry& b) { return a.order < b.order; });
}

void CSettingsObjectEntry::CreateSettingsObject(IXmlBstrSerializable** settings) {
  FLOW_METHOD(CSettingsObjectEntry, "CreateSettingsObject");
  if (!settings) FLOW_THROW_ERROR("ArgumentNull");
  if (!m_loaded) FLOW_THROW_ERROR("NotLoaded");
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(m_factoryProgId, &clsid);
  MString reason;
  // Checked before CoCreateInstance, so a refused server is never started from here. The refusal
  // is raised below as E_ACCESSDENIED, with the same CreateSettingsFactory error as a failed
  // creation.
  if (SUCCEEDED(hr) && !IsComponentServerProtected(clsid, &reason)) {
    ControlsLog(MLogError, _T("CSettingsObjectEntry::CreateSettingsObject"),
                MString(_T("The settings factory ")) + m_factoryProgId + _T(" is refused: ") + reason);
    hr = E_ACCESSDENIED;
  }
  CComPtr<IProfileSettingsFactory> factory;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IProfileSettingsFactory,
                          reinterpret_cast<void**>(&factory.p));
  }
  if (FAILED(hr)) {
    RaiseNaming(flowScope_, MException(MErrorCom(hr)), _T("CreateSettingsFactory"), _T("settingsFactory"),
                m_factoryProgId, __LINE__);
  }
  *settings = nullptr;
  hr = factory->CreateSettingsObject(m_settingsType, settings);
  // Success without an object is raised as E_POINTER, and an object returned along with a failure
  // is released, so the caller gets either one reference to release or an exception and null.
  if (FAILED(hr) || !*settings) {
    if (*settings) (*settings)->Release();
    *settings = nullptr;
    RaiseCom(flowScope_, FAILED(hr) ? hr : E_POINTER, factory, _T("CreateSettingsObject"), __LINE__);
  }
}

// The profile is changed only by the last step; an error in reading or writing the document leaves
// its settings as they were.
void CSettingsObjectEntry::LoadSettingsObjectInProfile(IProfile* profile,
                                                       IXmlBstrSerializable* settings) {
  FLOW_METHOD(CSettingsObjectEntry, "LoadSettingsObjectInProfile");
  if (!profile || !settings) FLOW_THROW_ERROR("ArgumentNull");
  if (!m_loaded) FLOW_THROW_ERROR("NotLoaded");
  CComBSTR document;
  CComPtr<IQuorinApiError> apiError;
  HRESULT hr = profile->GetXmlInfo(m_settingsType, &document, &apiError);
  if (FAILED(hr)) {
    RaiseWrapped(flowScope_, MQuorinApiErrorHelper::ToException(hr, apiError), _T("GetXmlInfo"),
                 __LINE__);
  }
  hr = settings->ReadXmlBstr(document);
  if (FAILED(hr)) RaiseCom(flowScope_, hr, settings, _T("ReadXml"), __LINE__);
  CComBSTR written;
  hr = settings->WriteXmlBstr(&written);
  if (FAILED(hr)) RaiseCom(flowScope_, hr, settings, _T("WriteXml"), __LINE__);
  // Emptied before its address is passed again, so that an error object from GetXmlInfo is neither
  // leaked nor reported for SetXmlInfo.
  apiError.Release();
  hr = profile->SetXmlInfo(m_settingsType, written, &apiError);
  if (FAILED(hr)) {
    RaiseWrapped(flowScope_, MQuorinApiErrorHelper::ToException(hr, apiError), _T("SetXmlInfo"),
                 __LINE__);
  }
}
