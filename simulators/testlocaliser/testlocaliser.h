// Type library of the test localiser driver: a localiser driver server built on the driver
// framework like every real one, whose device is a script. Tests create it through the
// registry as any driver (CLSID_TestLocaliser or its ProgIDs, CLSCTX_ALL) and use it through
// ILocaliserDriverControl, ILocaliserDriverData and _ILocaliserDriverEvents
// (api/interfaces/localiserdriver.h); they script it through ITestLocaliserControl, queried
// from the same object.
//
// Registration: the library exports DllRegisterServer (a local server, as the driver servers
// are); a test loads it and calls it, for example
//     HMODULE module = LoadLibraryA(QUORIN_TEST_LOCALISER);
//     auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
//     reg();
// with, in the test's list file,
//     add_dependencies(<test> QuorinTestLocaliser)
//     target_compile_definitions(<test> PRIVATE
//       QUORIN_TEST_LOCALISER="$<TARGET_FILE:QuorinTestLocaliser>")
// The program QuorinTestLocaliser_server takes /RegServer and /UnregServer as well.
//
// The device: Connect, Disconnect, Initialise and Disable run the device work that
// SetBehaviour sets (success by default) and log what they were given (GetLog). Initialise
// takes the API's cycle consumer and reports the trigger properties of SetTriggerProperties
// (default 1 Hz, 100 Hz, 0). The cycles, button events and errors a test scripts are delivered
// in order on the driver's acquisition thread; WaitUntilDelivered waits for them.
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "platform/com/typelib.h"

// The device work of the driver's commands.
enum TestLocaliserHook : LONG {
  TestLocaliserHook_Connect = 0,     // Connect, and Resume from Error
  TestLocaliserHook_Disconnect = 1,  // Disconnect (from Idle, Busy, Error)
  TestLocaliserHook_Initialise = 2,  // Initialise (also the second half of a re-initialisation)
  TestLocaliserHook_Disable = 3,     // Disable from Ready (also the first half of a
                                     // re-initialisation)
};

enum TestLocaliserBehaviour : LONG {
  TestLocaliserBehaviour_Succeed = 0,
  // Raises ("MTestLocaliserDriver", <hook name>, "Failed"): the command returns 0x80040304
  // after OnError, and the driver is in Error.
  TestLocaliserBehaviour_Fail = 1,
  // Waits until ReleaseBlocked; the command's caller waits with it, and later commands queue.
  TestLocaliserBehaviour_Block = 2,
  // Takes the given milliseconds, then succeeds.
  TestLocaliserBehaviour_Delay = 3,
};

// Every method returns the link's HRESULT once LoseConnection has cut it.
struct ITestLocaliserControl : IUnknown {
  // What hook does from now on; milliseconds is the time of TestLocaliserBehaviour_Delay.
  virtual HRESULT SetBehaviour(TestLocaliserHook hook, TestLocaliserBehaviour behaviour,
                               ULONG milliseconds) = 0;
  // Lets every hook that waits in TestLocaliserBehaviour_Block go on.
  virtual HRESULT ReleaseBlocked() = 0;
  // Waits up to milliseconds until a hook waits in TestLocaliserBehaviour_Block: S_OK, or
  // S_FALSE when none does.
  virtual HRESULT WaitUntilBlocked(ULONG milliseconds) = 0;

  // The trigger properties the next Initialise reports.
  virtual HRESULT SetTriggerProperties(DOUBLE minimum, DOUBLE maximum,
                                       ULONG maximumReconstructedPositions) = 0;

  // Delivered in order to the consumer of the last successful Initialise: SignalStartAdding,
  // AddCycle per cycle, SignalFinishAdding. LOCALISER_E_PRECONDITION when the driver holds no
  // consumer (not Initialised, or Initialised without one). Each cycle also becomes the
  // current position. A failing consumer call is reported (OnError) and moves the driver to
  // Error.
  virtual HRESULT SignalStartAdding() = 0;
  virtual HRESULT AddCycles(ULONG count, const LocaliserCycle* cycles) = 0;
  virtual HRESULT SignalFinishAdding() = 0;
  // What GetCurrentPosition reports from now on: the poses, the radius and the 7 items
  // (items may be null: the items are then left as they are).
  virtual HRESULT SetCurrentPosition(const Item6D* toolPose, const Item1D* toolTipRadius,
                                     const Item6D* mountPose, const Item1D* items) = 0;

  // OnButtonEvent from the driver's thread.
  virtual HRESULT FireButtonEvent(BYTE button, ButtonEvent event) = 0;
  // OnStatusMessage with text from the status-message thread.
  virtual HRESULT PostStatusMessage(BSTR text) = 0;
  // An error of the device, ("MTestLocaliserDriver", "Device", errorName): a recoverable one
  // is reported (OnError) and moves the driver to Error, which Resume leaves; a spontaneous
  // one (a thread of the driver broke) is reported and every later command fails with
  // 0x80040304 ("ProcessorStopped").
  virtual HRESULT RaiseError(BSTR errorName, BOOL spontaneous) = 0;
  // Moves the driver to state as its device would (Running and Interrupted while measuring,
  // ...), through the driver's state machine: S_OK, or the status of the refused move
  // (0x80040304 with OnError for a forbidden one).
  virtual HRESULT ChangeState(LocaliserState state) = 0;
  // The driver is held Busy, as a calibration handle holds it (Block), and let go again
  // (Unblock): S_OK or the command's status HRESULT.
  virtual HRESULT Block() = 0;
  virtual HRESULT Unblock() = 0;

  // The server is lost: every later call of the object returns RPC_S_SERVER_UNAVAILABLE
  // (0x800706BA) when serverGone, else RPC_E_DISCONNECTED (0x80010108); the event sinks are
  // dropped and nothing more reaches the client.
  virtual HRESULT LoseConnection(BOOL serverGone) = 0;

  // Waits up to milliseconds until everything scripted before has been delivered: S_OK, or
  // S_FALSE on time-out.
  virtual HRESULT WaitUntilDelivered(ULONG milliseconds) = 0;
  // What the driver received, one line each: "SetLocale <locale>", "Connect <settings>",
  // "Disconnect", "Initialise <frequency> <settings>", "Disable".
  virtual HRESULT GetLog(BSTR* log) = 0;

 protected:
  ~ITestLocaliserControl() = default;
};
QUORIN_DEFINE_IID(ITestLocaliserControl, 0xA4D2C7E1, 0x3B58, 0x4F96, 0x8E, 0x0D, 0x71, 0xC5, 0xB2,
                  0xA9, 0xF0, 0x34);

inline constexpr CLSID CLSID_TestLocaliser = {
    0x6C1E3B52, 0x9F47, 0x4D8A, {0xB3, 0xE0, 0x2A, 0x7D, 0x5C, 0x91, 0x4F, 0x68}};

inline constexpr const char16_t* kTestLocaliserProgId = u"Quorin.TestLocaliser.Driver.1";
inline constexpr const char16_t* kTestLocaliserIndependentProgId = u"Quorin.TestLocaliser.Driver";
