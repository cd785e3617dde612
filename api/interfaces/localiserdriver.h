// The localiser driver interfaces: what the API, every localiser driver server and the controls
// share. The driver's COM object serves ILocaliserDriverControl and ILocaliserDriverData, its
// calibration handle ILocaliserCalibrationHandle (all three known by their identifiers alone),
// and fires _ILocaliserDriverEvents through a connection point; the API serves the cycle
// consumer and the two trigger objects that Initialise receives.
#pragma once

#include <cstddef>

#include "platform/com/typelib.h"

// The state a driver reports (GetState, OnStateChange). A new driver object is Disconnected.
enum LocaliserState : LONG {
  LocaliserState_Disconnected = 0,
  LocaliserState_Idle = 1,
  LocaliserState_Busy = 2,
  LocaliserState_Running = 3,
  LocaliserState_Interrupted = 4,
  LocaliserState_Error = 5,
};

// A button gesture (OnButtonEvent).
enum ButtonEvent : LONG {
  ButtonEvent_Down = 0,
  ButtonEvent_ShortUp = 1,
  ButtonEvent_LongDown = 2,
  ButtonEvent_LongUp = 3,
  ButtonEvent_DoubleDown = 4,
  ButtonEvent_DoubleUp = 5,
  // The same values under the names of the API's type library.
  ButtonDown = ButtonEvent_Down,
  ButtonShortUp = ButtonEvent_ShortUp,
  ButtonLongDown = ButtonEvent_LongDown,
  ButtonLongUp = ButtonEvent_LongUp,
  ButtonDoubleDown = ButtonEvent_DoubleDown,
  ButtonDoubleUp = ButtonEvent_DoubleUp,
};

// A scalar with its item status word (severity bits 28-31, source 20-27, code 0-19;
// 0xF00FFFFF: no data).
struct Item1D {
  DOUBLE value;
  ULONG status;
};

// A pose: the unit vectors of its frame and its origin, in the localiser's frame.
struct Item6D {
  DOUBLE axisX[3];
  DOUBLE axisY[3];
  DOUBLE axisZ[3];
  DOUBLE position[3];
  ULONG status;
};

// One localiser cycle, passed by value.
struct LocaliserCycle {
  LONG index;
  Item6D mountPose;
  Item6D toolPose;
  Item1D toolTipRadius;
};

static_assert(sizeof(Item1D) == 16 && offsetof(Item1D, status) == 8);
static_assert(sizeof(Item6D) == 104 && offsetof(Item6D, status) == 96);
static_assert(sizeof(LocaliserCycle) == 232 && offsetof(LocaliserCycle, mountPose) == 8 &&
              offsetof(LocaliserCycle, toolPose) == 112 &&
              offsetof(LocaliserCycle, toolTipRadius) == 216);

// The API's sink of localiser cycles. A driver calls SignalStartAdding once when measuring
// starts, AddCycle once per cycle in cycle order, SignalFinishAdding once when it ends, from its
// own threads. (DISPIDs 0x60010000, 0x60010001, 0x60010002.)
struct ILocaliserCycleConsumer : IUnknown {
  virtual HRESULT SignalStartAdding() = 0;
  virtual HRESULT SignalFinishAdding() = 0;
  virtual HRESULT AddCycle(LocaliserCycle cycle) = 0;

 protected:
  ~ILocaliserCycleConsumer() = default;
};
QUORIN_DEFINE_IID(ILocaliserCycleConsumer, 0x47925904, 0xDC54, 0x48BC, 0x95, 0x39, 0x51, 0x7C, 0xC7,
                  0xC6, 0x35, 0xE8);

// What the API hands to Initialise: where to push the cycles (may be null) and the trigger
// frequency it expects (Hz). A get hands out an added reference.
struct ILocaliserTriggerParameters : IUnknown {
  virtual HRESULT get_LocaliserCycleConsumer(ILocaliserCycleConsumer** consumer) = 0;
  virtual HRESULT put_LocaliserCycleConsumer(ILocaliserCycleConsumer* consumer) = 0;
  virtual HRESULT get_ExpectedTriggerFrequency(DOUBLE* frequency) = 0;
  virtual HRESULT put_ExpectedTriggerFrequency(DOUBLE frequency) = 0;

 protected:
  ~ILocaliserTriggerParameters() = default;
};
QUORIN_DEFINE_IID(ILocaliserTriggerParameters, 0xD072082A, 0x5E9F, 0x4426, 0xAE, 0x59, 0x8A, 0x9B,
                  0x98, 0x67, 0xF4, 0x4E);

// What a driver fills after a successful Initialise: its trigger limits (Hz) and the largest
// number of positions it reconstructs.
struct ILocaliserTriggerProperties : IUnknown {
  virtual HRESULT get_MinimumTriggerFrequency(DOUBLE* frequency) = 0;
  virtual HRESULT put_MinimumTriggerFrequency(DOUBLE frequency) = 0;
  virtual HRESULT get_MaximumTriggerFrequency(DOUBLE* frequency) = 0;
  virtual HRESULT put_MaximumTriggerFrequency(DOUBLE frequency) = 0;
  virtual HRESULT get_MaximumReconstructedPositions(ULONG* positions) = 0;
  virtual HRESULT put_MaximumReconstructedPositions(ULONG positions) = 0;

 protected:
  ~ILocaliserTriggerProperties() = default;
};
QUORIN_DEFINE_IID(ILocaliserTriggerProperties, 0x9557D34D, 0xDAB1, 0x45CB, 0x9C, 0x10, 0xD2, 0x01,
                  0x57, 0xB0, 0x0E, 0xCB);

// The API's classes behind these three interfaces: the trigger objects that the measurement
// device hands to Initialise, and the type library's cycle-consumer class, which has no class
// object (the API creates its consumers itself).
inline constexpr CLSID CLSID_CCoMLocaliserTriggerParameters = {
    0x9859A56D, 0xBA12, 0x4930, {0x87, 0x87, 0x5E, 0xC6, 0x15, 0xF3, 0x3C, 0x63}};
inline constexpr CLSID CLSID_CCoMLocaliserTriggerProperties = {
    0x9F0C43AD, 0xE9D3, 0x4788, {0xB3, 0x6E, 0x0C, 0x85, 0xA9, 0xAC, 0x32, 0x6E}};
inline constexpr CLSID CLSID_CCoMLocaliserEventRecorder = {
    0xFBB29272, 0xFEB2, 0x4DA2, {0xA7, 0x26, 0xD0, 0xCF, 0x39, 0xD6, 0xDD, 0x6E}};

// The results of the driver interfaces besides S_OK. A call that fails with
// LOCALISER_E_FAILED has fired OnError for its failure before it returns; any other failure
// comes from the call itself (a broken link gives RPC_E_DISCONNECTED or 0x800706BA).
inline constexpr HRESULT LOCALISER_E_BLOCKED = _HRESULT_TYPEDEF_(0x80040301L);       // busy
inline constexpr HRESULT LOCALISER_E_PRECONDITION = _HRESULT_TYPEDEF_(0x80040302L);  // state
inline constexpr HRESULT LOCALISER_E_INVALIDARG = _HRESULT_TYPEDEF_(0x80040303L);    // null
inline constexpr HRESULT LOCALISER_E_FAILED = _HRESULT_TYPEDEF_(0x80040304L);        // OnError

// The control interface of every localiser driver's COM object.
struct ILocaliserDriverControl : IUnknown {
  // The language of the driver's messages ("en-US", ...); only while Disconnected.
  virtual HRESULT SetLocale(BSTR locale) = 0;
  virtual HRESULT GetState(LocaliserState* state) = 0;
  // Connects to the localiser with the connection settings document.
  virtual HRESULT Connect(BSTR connectionSettings) = 0;
  virtual HRESULT Disconnect() = 0;
  // The driver and device property document (XML), a new BSTR.
  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;
  // The driver's calibration handle object; LOCALISER_E_PRECONDITION while Disconnected.
  virtual HRESULT CreateCalibrationHandle(IUnknown** handle) = 0;
  // Starts measuring with the measurement settings document; fills triggerProperties on
  // success and pushes cycles into the consumer that triggerParameters names.
  virtual HRESULT Initialise(BSTR measurementSettings,
                             ILocaliserTriggerProperties* triggerProperties,
                             ILocaliserTriggerParameters* triggerParameters) = 0;
  virtual HRESULT Disable() = 0;
  // Leaves the Error state.
  virtual HRESULT Resume() = 0;

 protected:
  ~ILocaliserDriverControl() = default;
};
QUORIN_DEFINE_IID(ILocaliserDriverControl, 0xC256F4F7, 0x495F, 0x4FC1, 0x80, 0x68, 0xB0, 0xF8, 0x20,
                  0x73, 0x53, 0x47);

// The current-data interface, obtained by QueryInterface from the control object.
struct ILocaliserDriverData : IUnknown {
  // The newest cycle's poses and, when itemCapacity is not 0, its 7 further items (itemCount
  // is set to 7; LOCALISER_E_INVALIDARG when the capacity is below 7; entries past the 7th get
  // NaN with status 0xF00B0000).
  virtual HRESULT GetCurrentPosition(Item6D* toolPose, Item1D* toolTipRadius, Item6D* mountPose,
                                     ULONG itemCapacity, ULONG* itemCount, Item1D* items) = 0;

 protected:
  ~ILocaliserDriverData() = default;
};
QUORIN_DEFINE_IID(ILocaliserDriverData, 0x3FC5FFB5, 0x4A53, 0x4EC3, 0xB6, 0x5C, 0x65, 0x90, 0x16,
                  0xE6, 0x5F, 0x0F);

// The calibration handle that every driver's CreateCalibrationHandle gives.
struct ILocaliserCalibrationHandle : IUnknown {
  // Always 1.
  virtual HRESULT IsValid(LONG* valid) = 0;
  // 1 while this handle holds what it was made for, else 0.
  virtual HRESULT IsActive(LONG* active) = 0;
  // The driver's GetState.
  virtual HRESULT GetDriverState(LocaliserState* state) = 0;

 protected:
  ~ILocaliserCalibrationHandle() = default;
};
QUORIN_DEFINE_IID(ILocaliserCalibrationHandle, 0x4F6BABBA, 0xB8B5, 0x41EE, 0x96, 0x2B, 0xC2, 0x4D,
                  0x41, 0xD9, 0xB4, 0xDE);

// Events of the driver object (dispatch interface), fired from the driver's threads:
//   DISPID 1 OnButtonEvent(BYTE buttonID, ButtonEvent event)            VT_UI1, VT_I4
//   DISPID 2 OnError(BSTR errorMessage, BSTR exceptionChain)            the chain document
//   DISPID 3 OnStatusMessage(BSTR statusMessage)                        "" once a second
//   DISPID 4 OnStateChange(LocaliserState newState)                     VT_I4
struct _ILocaliserDriverEvents : IDispatch {
 protected:
  ~_ILocaliserDriverEvents() = default;
};
QUORIN_DEFINE_IID(_ILocaliserDriverEvents, 0x2B320999, 0xAEE3, 0x405B, 0x9B, 0xD4, 0xE9, 0x59, 0xD8,
                  0x61, 0x3F, 0xD6);
inline constexpr const IID& DIID__ILocaliserDriverEvents = IID__ILocaliserDriverEvents;

inline constexpr DISPID DISPID_OnButtonEvent = 1;
inline constexpr DISPID DISPID_OnError = 2;
inline constexpr DISPID DISPID_OnStatusMessage = 3;
inline constexpr DISPID DISPID_OnStateChange = 4;
