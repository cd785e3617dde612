// The client's sink of FARO's arm events (_IFaroArmEvents): OnConnect is traced, OnDisconnect
// and OnPositionUpdate go to the client, other dispatch ids are ignored. It answers only for
// the events interface, IUnknown and IDispatch, and has no type information or names. Once
// detached (before its client goes) it passes nothing on; Detach waits for an event under way.
#pragma once

#include <mutex>

#include "localisers/QuorinFaroDriver/faroarmserver.h"
#include "platform/com/comobject.h"

class MFaroCP;

class MFaroEventSink : public CComObjectRootEx<CComMultiThreadModel>, public _IFaroArmEvents {
 public:
  BEGIN_COM_MAP(MFaroEventSink)
    COM_INTERFACE_ENTRY(_IFaroArmEvents)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  // A new sink with one reference for the caller.
  static MFaroEventSink* Create(MFaroCP* client);
  void Detach();

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

 private:
  std::mutex m_mutex;
  MFaroCP* m_client = nullptr;
};
