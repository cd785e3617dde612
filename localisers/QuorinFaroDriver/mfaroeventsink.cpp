/*
 * Takes the arm server's events in through IDispatch and passes them to the client while there is
 * one. Invoke holds the mutex through its whole call into the client and Detach needs the same
 * mutex, so once Detach returns no call is running.
 */
#include "localisers/QuorinFaroDriver/mfaroeventsink.h"

#include "framework/core/tracing.h"
#include "localisers/QuorinFaroDriver/farodecode.h"

FLOW_CLASS(MFaroEventSink);

MFaroEventSink* MFaroEventSink::Create(MFaroCP* client) {
  CComObjectNoLock<MFaroEventSink>* sink = nullptr;
  if (FAILED(CComObjectNoLock<MFaroEventSink>::CreateInstance(&sink))) return nullptr;
  sink->AddRef();
  sink->m_client = client;
  return sink;
}

void MFaroEventSink::Detach() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_client = nullptr;
}

HRESULT MFaroEventSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT MFaroEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                               EXCEPINFO*, UINT*) {
  // The mutex is not recursive: the client must not call Detach from inside one of these handlers.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_client) return S_OK;
  switch (dispid) {
    case DISPID_FaroOnConnect: {
      FLOW_METHOD(MFaroEventSink, "OnConnect");
      break;
    }
    case DISPID_FaroOnDisconnect:
      m_client->OnArmDisconnect();
      break;
    case DISPID_FaroOnPositionUpdate: {
      MFaroCP::stPosData position;
      LONG statusWord = 0;
      // An event whose arguments cannot be read is dropped, yet still answered with S_OK.
      if (params && ReadPositionEvent(*params, position, statusWord)) {
        m_client->OnPositionUpdate(position, statusWord);
      }
      break;
    }
    default:
      break;
  }
  return S_OK;
}
