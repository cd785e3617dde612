// CCoMQuorinApi: the API's root object, the client's way into the system. It hands out the
// settings, the profile store and the GUI factory, connects the measurement device a profile
// describes, and turns the device's button events, spontaneous errors and state changes into
// client events fired on its outgoing event scheduler. It is usable between InitialiseApi and
// the matching ReleaseApi.
#pragma once

#include <atomic>
#include <memory>

#include "api/QuorinApi/device/mdesynceventscheduler.h"
#include "api/QuorinApi/device/mhandheldmeasurementdevicesynchronised.h"
#include "api/QuorinApi/device/mmeasurementdevicescheduler.h"
#include "api/QuorinApi/facets/imeasurementcontext.h"
#include "api/QuorinApi/root/mprofile.h"
#include "api/QuorinApi/root/mquorinapisettings.h"
#include "api/interfaces/quorinapi.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/mmutex.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/provideclassinfo.h"
#include "platform/com/registrar.h"

extern const platform::ClassRegistration kQuorinApiRegistration;

class CCoMQuorinApi
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMQuorinApi, &CLSID_CCoMQuorinApi>,
      public IQuorinApi,
      public IQuorinApiInternal,
      public IMeasurementContext,
      public ILocaliserButtonEventHandler,
      public IStateChangeHandler,
      public IThreadErrorHandler,
      public MLocalisationHelper,
      public IConnectionPointContainerImpl<CCoMQuorinApi>,
      public IConnectionPointImpl<CCoMQuorinApi, &IID_IPropertyNotifySink>,
      public IConnectionPointImpl<CCoMQuorinApi, &DIID__IQuorinApiEvents>,
      public IProvideClassInfo2Impl<&CLSID_CCoMQuorinApi, &IID_IQuorinApi, &DIID__IQuorinApiEvents>,
      public IQuorinApiEventSource {
 public:
  BEGIN_COM_MAP(CCoMQuorinApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IQuorinApiInternal)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMQuorinApi)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
    CONNECTION_POINT_ENTRY(DIID__IQuorinApiEvents)
  END_CONNECTION_POINT_MAP()
  DECLARE_REGISTRY_CLASS(kQuorinApiRegistration)

  CCoMQuorinApi();
  ~CCoMQuorinApi();
  HRESULT FinalConstruct();
  void FinalRelease();

  // IQuorinApi
  HRESULT CreateApiSettings(IQuorinApiSettings** settings) override;
  HRESULT InitialiseApi(IQuorinApiSettings* settings, IQuorinApiError** error) override;
  HRESULT ReleaseApi(IQuorinApiError** error) override;
  HRESULT GetProfileStore(IProfileStore** profileStore, IQuorinApiError** error) override;
  HRESULT GetGuiFactory(IGuiFactory** guiFactory, IQuorinApiError** error) override;
  HRESULT GetConnectionState(ConnectionState* state, IQuorinApiError** error) override;
  HRESULT Connect(IProfile* profile, IQuorinApiError** error) override;
  HRESULT Disconnect(IQuorinApiError** error) override;
  HRESULT Resume(IQuorinApiError** error) override;
  HRESULT CreateMeasurementFacet(GUID facetID, IUnknown** facet, IQuorinApiError** error) override;
  // IQuorinApiInternal
  HRESULT CreateHandle(GUID handleID, IUnknown** handle, IQuorinApiError** error) override;

  // IMeasurementContext
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override;
  MString GetLocaleName() override;
  MString GetPersistencePath() override;
  // The settings document of the type in the current profile; NotConnected without one.
  MString GetCurrentProfileXmlInfo(LONG settingsType) override;
  IHandheldMeasurementDevice* GetMeasurementDevice() override;
  void OnSpontaneousMeasurementFacetError(const MException& error) override;
  // The device's handlers
  bool OnLocaliserButtonEvent(BYTE button, ButtonEvent event) override;
  void OnStateChange(DeviceState newState) override;
  void OnSpontaneousError(const MException& exception) override;
  // IQuorinApiEventSource, on the outgoing scheduler's thread
  HRESULT Fire_OnButtonEvent(LONG buttonId, ButtonEvent event) override;
  HRESULT Fire_OnSpontaneousError(IUnknown* error) override;
  HRESULT Fire_OnConnectionStateChange(ConnectionState state) override;

  DWORD GetContextId() const { return m_contextId; }

  static ConnectionState ConvertToConnectionState(DeviceState state);

 private:
  void InitInstance(const MQuorinApiSettings& settings);
  void ExitInstance();
  void DumpFlowOnExit();
  void ConnectProfile(const MProfile& profile);
  // The current profile (null when not connected), read and replaced under the profile lock:
  // facets read it on their own threads while a client connects.
  std::shared_ptr<const MProfile> GetCurrentProfile() const;
  void SetCurrentProfile(std::shared_ptr<const MProfile> profile);
  // The settings in use and the GUI factory, read and replaced under the instance lock: facets
  // and the device read the settings on their own threads while a client releases the API.
  std::shared_ptr<const MQuorinApiSettings> GetSettings() const;
  CComPtr<IGuiFactory> GetGuiFactoryObject() const;
  void SetInstance(std::shared_ptr<const MQuorinApiSettings> settings, IGuiFactory* factory);
  [[noreturn]] void RaiseNotInitialised(const MFlowTraceScope& scope);

  // Serialises InitialiseApi and ReleaseApi; the count is read without it.
  MMutex m_initialisationLock;
  std::atomic<LONG> m_initialisationCount{0};
  bool m_controlsInitialised = false;
  mutable MMutex m_instanceLock;
  std::shared_ptr<const MQuorinApiSettings> m_settings = std::make_shared<const MQuorinApiSettings>();
  CComPtr<IGuiFactory> m_guiFactory;
  MMeasurementDeviceScheduler m_incomingScheduler;
  MDesyncEventScheduler m_outgoingScheduler;
  MHandheldMeasurementDeviceSynchronised m_device;
  IStateChangeHandler* m_stateChangeReceiver;
  mutable MMutex m_profileLock;
  std::shared_ptr<const MProfile> m_currentProfile;
  std::atomic<LONG> m_lastConnectionState{ConnectionStateDisconnected};
  DWORD m_contextId = 0;
};
