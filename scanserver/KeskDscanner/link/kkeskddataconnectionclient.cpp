// The data connection client.
#include "scanserver/KeskDscanner/link/kkeskddataconnectionclient.h"

#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdreply.h"

// Connects a table of reusable message objects to a transport: the table owns the three kinds this
// end can receive, and OnIncomingData has the transport pick and fill one of them, then lets it
// dispatch itself back into this object. Each received message restarts the reception watch, which
// HandleEvents reads to decide between waiting, asking and reporting a loss. A failed send or
// receive detaches at once, after which these calls do nothing and return 0 until the next Attach.
KKeskDDataConnectionClient::KKeskDDataConnectionClient(KStopwatch::Clock clock)
    : m_receptionWatch(std::move(clock)) {
  m_table.Add(new KMessageKeskDLifetickRequest);
  m_table.Add(new KMessageKeskDLifetickReply);
  m_table.Add(new KMessageKeskDData_Image);
}

KKeskDDataConnectionClient::~KKeskDDataConnectionClient() {
  Detach();
  m_table.DeleteAll();
}

void KKeskDDataConnectionClient::Attach(KNetObjectEthernetTCP* transport) {
  // Drops the previous transport and its outstanding request, so the new connection does not
  // inherit a wait for an old reply.
  Detach();
  if (transport) {
    m_transport.reset(transport);
    m_connected = 1;
  }
  m_receptionWatch.Restart();
}

void KKeskDDataConnectionClient::Detach() {
  if (!m_connected) return;
  m_lifetickOutstanding = false;
  m_transport.reset();
  m_connected = 0;
}

winsock::SOCKET KKeskDDataConnectionClient::GetSocket() const {
  return m_transport ? m_transport->GetSocket() : winsock::INVALID_SOCKET;
}

int KKeskDDataConnectionClient::SetImageTarget(std::uint8_t** buffer, std::uint32_t* size,
                                               ImageDataCallback callback, void* user) {
  auto* image = static_cast<KMessageKeskDData_Image*>(
      m_table.Find(KMessageKeskDData_Image::s_classInfo.id));
  if (!image) return 2700;
  image->SetTarget(buffer, size);
  m_callback = callback;
  m_user = user;
  return 0;
}

int KKeskDDataConnectionClient::OnIncomingData(bool* more) {
  if (more) *more = false;
  for (int taken = 0;; ++taken) {
    // Checked on every pass because dispatching a message may detach, for instance when
    // SendLifetick fails, and m_transport is then null.
    if (!m_connected) return 0;
    if (taken == kBatch) {
      if (more) *more = true;
      return 0;
    }
    KMessage* message = nullptr;
    if (m_transport->Receive(&message, m_table) != 0) {
      Detach();
      return K_CASCADE_ERROR(250506, this);
    }
    if (!message) return 0;
    m_receptionWatch.Restart();
    if (message->GenerateEvent(this) != 0) return K_CASCADE_ERROR(250506, this);
  }
}

int KKeskDDataConnectionClient::HandleEvents() {
  if (!m_connected) return 0;
  if (m_lifetickOutstanding) {
    // Sending the request does not restart the watch, so a request sent at 5001 ms leaves about
    // 5011 ms for an answer. Any message pushes the limit back, but only a lifetick reply clears
    // the flag and allows a further request.
    if (m_receptionWatch.ElapsedMs() >= kLostAfterMs) return K_ROOT_ERROR(250500, this);
    return 0;
  }
  if (m_receptionWatch.ElapsedMs() >= kRequestAfterMs) {
    if (RequestLifetick() != 0) return K_CASCADE_ERROR(250503, this);
    m_lifetickOutstanding = true;
  }
  return 0;
}

int KKeskDDataConnectionClient::RequestLifetick() {
  if (!m_connected) return 0;
  KMessageKeskDLifetickRequest request;
  if (m_transport->Send(request, nullptr) != 0) {
    Detach();
    return K_CASCADE_ERROR(250504, this);
  }
  return 0;
}

int KKeskDDataConnectionClient::SendLifetick() {
  if (!m_connected) return 0;
  KMessageKeskDLifetickReply reply;
  if (m_transport->Send(reply, nullptr) != 0) {
    Detach();
    return K_CASCADE_ERROR(250505, this);
  }
  return 0;
}

int KKeskDDataConnectionClient::OnLifetickReply() {
  m_lifetickOutstanding = false;
  return 0;
}

int KKeskDDataConnectionClient::OnImage(std::uint8_t* buffer, std::uint32_t length) {
  return m_callback ? m_callback(buffer, length, m_user) : 0;
}
