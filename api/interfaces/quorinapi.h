// The QuorinApi type library as clients see it: enumerations, interfaces and class identifiers
// of the API root object, its settings, errors, diagnostics, profiles and profile store.
#pragma once

#include "platform/com/typelib.h"

// The objects a profile names.
enum ProfileObject : LONG {
  // The low eight bits of both object values are zero (256 is 0x100, 512 is 0x200), which leaves
  // them free for the document bits of ProfileSettingsType.
  ScannerClass = 256,
  LocaliserClass = 512,
};

// A profile's settings documents: the owning object's value plus one bit.
enum ProfileSettingsType : LONG {
  // Clearing the low eight bits gives back the owning ProfileObject: 257 is 256 + 1, so it belongs
  // to ScannerClass, while 516 is 512 + 4 and belongs to LocaliserClass. A new value must keep to
  // this split.
  ScannerConnectionSettings = 257,
  ScannerMeasurementSettings = 258,
  LocaliserConnectionSettings = 513,
  LocaliserMeasurementSettingsForScanning = 514,
  LocaliserMeasurementSettingsForTactile = 516,
  LocaliserReadySettingsForScanning = 520,
  LocaliserReadySettingsForTactile = 528,
};

enum ConnectionState : LONG {
  ConnectionStateDisconnected = 0,
  ConnectionStateConnected = 1,
  ConnectionStateError = 2,
};

// This numbering is independent of ProfileObject: the localiser comes first here, and the
// qualification folder has no object value, so neither enumeration can be cast to the other.
enum ProfileConfigurationFolder : LONG {
  LocaliserFolder = 0,
  ScannerFolder = 1,
  QualificationFolder = 2,
};

// The error object every failing method hands out.
struct IQuorinApiError : IUnknown {
  // Declaration order fixes the vtable slots: after the three IUnknown methods this one is slot 3
  // and GetDetails slot 4. Reordering or inserting methods breaks clients that are already built.
  // As usual in COM, the caller frees returned strings with SysFreeString.
  virtual HRESULT GetErrorMessage(BSTR* errorMessage) = 0;
  virtual HRESULT GetDetails(BSTR* errorMessage, BSTR* details) = 0;
  // The chain as a document with the root "ExceptionChain".
  virtual HRESULT GetException(BSTR* exceptionXml) = 0;

 protected:
  // Being protected, the destructor stops clients from deleting through the interface, so Release
  // alone ends an object's life. It is not virtual because a virtual one would take up vtable
  // slots that COM callers do not expect.
  ~IQuorinApiError() = default;
};
QUORIN_DEFINE_IID(IQuorinApiError, 0x2D202531, 0x25BB, 0x4C91, 0x87, 0x43, 0xEC, 0x3E, 0x5E, 0xE9,
                  0x43, 0xFA);

// An object of this type comes from IQuorinApi::CreateApiSettings and goes back in through
// InitialiseApi. Its accessors have no error parameter, so a failure shows only in the HRESULT.
struct IQuorinApiSettings : IUnknown {
  virtual HRESULT get_Locale(BSTR* localeName) = 0;
  virtual HRESULT put_Locale(BSTR localeName) = 0;
  virtual HRESULT get_PersistencePath(BSTR* path) = 0;
  virtual HRESULT put_PersistencePath(BSTR path) = 0;

 protected:
  ~IQuorinApiSettings() = default;
};
QUORIN_DEFINE_IID(IQuorinApiSettings, 0x6E53477A, 0x2BB6, 0x4221, 0xBE, 0x04, 0x89, 0x46, 0x16,
                  0x88, 0x0A, 0x76);

struct IQuorinApiDiagnosticSettings : IUnknown {
  virtual HRESULT get_LoggingSettings(BSTR* loggingSettingsXml) = 0;
  virtual HRESULT put_LoggingSettings(BSTR loggingSettingsXml) = 0;

 protected:
  ~IQuorinApiDiagnosticSettings() = default;
};
QUORIN_DEFINE_IID(IQuorinApiDiagnosticSettings, 0xF12BCA4F, 0x55F3, 0x4162, 0x95, 0x2F, 0x35, 0xE2,
                  0xCE, 0x9A, 0xEF, 0x73);

struct IQuorinApiDiagnostics : IUnknown {
  virtual HRESULT DumpFlowLogs(BSTR logFilePattern, IQuorinApiError** error) = 0;

 protected:
  ~IQuorinApiDiagnostics() = default;
};
QUORIN_DEFINE_IID(IQuorinApiDiagnostics, 0xD4077721, 0x0BC8, 0x4438, 0xAF, 0x4B, 0xE8, 0x18, 0x01,
                  0x69, 0xCF, 0x67);

// Quorin API internal interface. Subject to change without notice.
struct IProfile : IUnknown {
  virtual HRESULT GetProfileObjectCLSID(ProfileObject obj, GUID* value,
                                        IQuorinApiError** error) = 0;
  // The type alone selects both the owner and the document, so no ProfileObject is passed: 514
  // asks for the localiser's (512) measurement settings for scanning (bit 2).
  virtual HRESULT GetXmlInfo(ProfileSettingsType type, BSTR* value, IQuorinApiError** error) = 0;
  virtual HRESULT SetXmlInfo(ProfileSettingsType type, BSTR valueNew,
                             IQuorinApiError** error) = 0;
  virtual HRESULT Clone(IProfile** clone, IQuorinApiError** error) = 0;
  // The HRESULT tells whether the comparison ran, and isEqual holds its answer. Since isEqual is a
  // LONG and not a VARIANT_BOOL, test it against zero and not against VARIANT_TRUE, which is -1.
  virtual HRESULT IsEqualTo(IProfile* other, LONG* isEqual) = 0;
  virtual HRESULT AssignFrom(IProfile* other) = 0;

 protected:
  ~IProfile() = default;
};
QUORIN_DEFINE_IID(IProfile, 0xB69CA9A0, 0xBE37, 0x4479, 0xA4, 0x08, 0x92, 0xFE, 0x96, 0x8C, 0x4C,
                  0x5B);

struct IProfileStore : IUnknown {
  // No profile object is handed out here; a client that wants to edit the new entry fetches it
  // with LoadProfile.
  virtual HRESULT NewProfile(BSTR profileName, GUID* localiser, GUID* scanner,
                             IQuorinApiError** error) = 0;
  virtual HRESULT DeleteProfile(BSTR profileName, IQuorinApiError** error) = 0;
  virtual HRESULT RenameProfile(BSTR oldProfileName, BSTR newProfileName,
                                IQuorinApiError** error) = 0;
  virtual HRESULT GetProfileList(BSTR* profiles, IQuorinApiError** error) = 0;
  virtual HRESULT LoadProfile(BSTR profileName, IProfile** profile, IQuorinApiError** error) = 0;
  // IProfile has no name accessor, so the name must be given beside the object.
  virtual HRESULT SaveProfile(BSTR profileName, IProfile* profile, IQuorinApiError** error) = 0;

 protected:
  ~IProfileStore() = default;
};
QUORIN_DEFINE_IID(IProfileStore, 0xCB3B83A3, 0x9A8B, 0x4FBA, 0x82, 0x71, 0x22, 0xC1, 0x58, 0x4C,
                  0xD2, 0xAA);

// Declared here, implemented by the controls library.
struct IGuiFactory : IUnknown {
  // The owner window travels as 32 bits even in 64-bit processes; that loses nothing, because
  // Windows window handles have only 32 significant bits.
  virtual HRESULT ShowProfileConfigurationDialog(IProfile* profile, ULONG ownerHwnd,
                                                 ProfileConfigurationFolder initialFolder) = 0;

 protected:
  ~IGuiFactory() = default;
};
QUORIN_DEFINE_IID(IGuiFactory, 0x0AC91683, 0x781C, 0x43E0, 0x94, 0x74, 0x51, 0x71, 0x3B, 0xB0, 0xC3,
                  0x84);

// The parameter types give the usual path: settings from CreateApiSettings feed InitialiseApi, and
// a profile loaded from the store feeds Connect.
struct IQuorinApi : IUnknown {
  virtual HRESULT CreateApiSettings(IQuorinApiSettings** settings) = 0;
  virtual HRESULT InitialiseApi(IQuorinApiSettings* settings, IQuorinApiError** error) = 0;
  virtual HRESULT ReleaseApi(IQuorinApiError** error) = 0;
  virtual HRESULT GetProfileStore(IProfileStore** profileStore, IQuorinApiError** error) = 0;
  virtual HRESULT GetGuiFactory(IGuiFactory** guiFactory, IQuorinApiError** error) = 0;
  virtual HRESULT GetConnectionState(ConnectionState* state, IQuorinApiError** error) = 0;
  virtual HRESULT Connect(IProfile* profile, IQuorinApiError** error) = 0;
  virtual HRESULT Disconnect(IQuorinApiError** error) = 0;
  virtual HRESULT Resume(IQuorinApiError** error) = 0;
  // The facet comes back as a plain IUnknown, so the caller must query it for the facet interface
  // before using it, and release both references.
  virtual HRESULT CreateMeasurementFacet(GUID facetID, IUnknown** facet,
                                         IQuorinApiError** error) = 0;

 protected:
  ~IQuorinApi() = default;
};
QUORIN_DEFINE_IID(IQuorinApi, 0x6C552FFB, 0xCEA8, 0x4DDD, 0x99, 0x5F, 0x41, 0xD7, 0x1D, 0x7F, 0xAA,
                  0x17);

// Quorin API internal interface. Subject to change without notice.
struct IQuorinApiInternal : IUnknown {
  // This interface derives from IUnknown and not from IQuorinApi, so it has to be reached by
  // QueryInterface, not by a cast.
  virtual HRESULT CreateHandle(GUID handleID, IUnknown** handle, IQuorinApiError** error) = 0;

 protected:
  ~IQuorinApiInternal() = default;
};
QUORIN_DEFINE_IID(IQuorinApiInternal, 0x337BFFF0, 0x7FC1, 0x4F52, 0xBB, 0x62, 0xA2, 0xE0, 0x3C, 0xAA,
                  0x89, 0x53);

// Events of the root object:
//   1 OnButtonEvent(LONG buttonID, ButtonEvent event), ButtonEvent of localiserdriver.h
//   2 OnSpontaneousError(IUnknown* error), the IQuorinApiError object
//   3 OnConnectionStateChange(ConnectionState newState)
struct _IQuorinApiEvents : IDispatch {};
QUORIN_DEFINE_IID(_IQuorinApiEvents, 0x95647204, 0xCFF5, 0x49CD, 0xA8, 0xB4, 0x17, 0x8A, 0xEF, 0xA7,
                  0x13, 0x48);
// The alias is a reference to the same identifier, so the two names cannot drift apart.
inline constexpr const IID& DIID__IQuorinApiEvents = IID__IQuorinApiEvents;
// Sinks tell events apart by these numbers in IDispatch::Invoke, which passes arguments in reverse
// order: for OnButtonEvent, rgvarg[1] is buttonID and rgvarg[0] is the event.
inline constexpr DISPID DISPID_QuorinApi_OnButtonEvent = 1;
// The argument arrives as IUnknown, so a sink queries it for IQuorinApiError, and must hold its
// own reference to keep the error after the call returns.
inline constexpr DISPID DISPID_QuorinApi_OnSpontaneousError = 2;
inline constexpr DISPID DISPID_QuorinApi_OnConnectionStateChange = 3;

inline constexpr GUID LIBID_QuorinApi = {
    0x5858D28D, 0x0963, 0x40E2, {0xB6, 0x37, 0x12, 0x79, 0x70, 0x37, 0x81, 0x0E}};
inline constexpr CLSID CLSID_CCoMQuorinApi = {
    0xAC4F9C49, 0x9B69, 0x4E1B, {0x92, 0x7C, 0xB8, 0x6B, 0x55, 0x94, 0x82, 0xD5}};
inline constexpr CLSID CLSID_CCoMQuorinApiSettings = {
    0x911E2217, 0xC15B, 0x48FD, {0xB4, 0x77, 0x81, 0x62, 0x06, 0xEA, 0xFA, 0x58}};
inline constexpr CLSID CLSID_CCoMProfileStore = {
    0x106CAE24, 0xE140, 0x44B1, {0xB4, 0x38, 0x41, 0x6B, 0x84, 0xF5, 0x4F, 0x9B}};
inline constexpr CLSID CLSID_CCoMProfile = {
    0x408F0837, 0x9A7A, 0x47ED, {0x91, 0x25, 0xD8, 0xB0, 0xD5, 0x17, 0xA6, 0x47}};
inline constexpr CLSID CLSID_CCoMQuorinApiError = {
    0x63FADCBE, 0x0C54, 0x49B9, {0xA2, 0x54, 0xD0, 0x54, 0x6D, 0xF1, 0x89, 0x0E}};
inline constexpr CLSID CLSID_CCoMQuorinApiDiagnostics = {
    0xEA9E63AA, 0x3D5B, 0x43F6, {0x9B, 0x33, 0xDF, 0x86, 0x8B, 0x8A, 0xA5, 0x43}};
