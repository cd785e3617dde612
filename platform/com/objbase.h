// The COM run time: apartments, task memory, activation by CLSID and ProgID, class objects of
// running servers, and passing interfaces between threads.
//
// Apartments are counted per thread: the first CoInitializeEx of a thread gives S_OK, each
// further one in the same model S_FALSE (and needs its own CoUninitialize), one in the other
// model RPC_E_CHANGED_MODE. Objects are called directly from any thread (no marshalling). A
// thread that never initialised COM belongs to the implicit multithreaded apartment while
// another thread is in the multithreaded apartment; otherwise activation gives
// CO_E_NOTINITIALIZED.
//
// Activation looks first at the class objects registered by CoRegisterClassObject, then at
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (for CLSCTX_INPROC_SERVER) and LocalServer32
// (for CLSCTX_LOCAL_SERVER): the default value is the path of the shared library to load,
// optionally in double quotes; its DllGetClassObject gives the class object. A local server's
// library is loaded into the calling process (registrar.h). Failures: REGDB_E_CLASSNOTREG (no
// such class or server key), CO_E_DLLNOTFOUND (the library does not load), CO_E_ERRORINDLL (no
// DllGetClassObject), or the HRESULT of DllGetClassObject.
#pragma once

#include "platform/chars/tchar.h"
#include "platform/com/unknown.h"

enum tagCOINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum tagCLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
};
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                             CLSCTX_REMOTE_SERVER;

enum tagREGCLS : DWORD {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
  REGCLS_SUSPENDED = 4,
};

// Where a remote server would run; only null (this machine) is served.
struct COSERVERINFO;

HRESULT CoInitialize(LPVOID pvReserved);
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();

LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo,
                         REFIID riid, LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv);

// Makes pUnk the class object of rclsid for this process's activations. REGCLS_MULTIPLEUSE
// with CLSCTX_LOCAL_SERVER also serves CLSCTX_INPROC_SERVER requests; REGCLS_SINGLEUSE serves
// one activation; REGCLS_SUSPENDED waits for CoResumeClassObjects. The cookie (never 0) is
// for CoRevokeClassObject.
HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);
HRESULT CoResumeClassObjects();

// Unloads the libraries that activation loaded and whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// HKEY_CLASSES_ROOT\<ProgID>\CLSID, or the CLSID of the ProgID its CurVer names.
// CO_E_CLASSSTRING for an unknown or malformed ProgID.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// The ProgID registered under the class key, in task memory (CoTaskMemFree);
// REGDB_E_CLASSNOTREG when there is none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// A braced GUID "{...}" or a ProgID; CO_E_CLASSSTRING when it is neither. A null text gives
// CLSID_NULL.
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);

// The exports of an in-process server, as activation calls them.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using LPFNCANUNLOADNOW = HRESULT (*)();
using LPFNREGISTERSERVER = HRESULT (*)();

// A stream as the thread-passing functions use it: it carries one interface from one thread to
// another (CoMarshalInterThreadInterfaceInStream, CoGetInterfaceAndReleaseStream). Objects are
// called directly from every thread, so the stream holds the interface itself.
struct IStream : IUnknown {
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

 protected:
  ~IStream() = default;
};
QUORIN_DEFINE_IID(IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x46);
using LPSTREAM = IStream*;

HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, LPUNKNOWN pUnk, LPSTREAM* ppStm);
// Always releases pStm.
HRESULT CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID* ppv);

namespace platform {

// True when the calling thread may use activation (own or implicit apartment).
bool ThreadHasApartment();

}  // namespace platform
