// The controller connector.
#include "scanserver/KeskDscanner/link/ckeskdconnector.h"

#include "framework/core/mdiagnosticsregistry.h"
#include "scanserver/KeskDscanner/link/cdoubleconnectionconnector.h"
#include "scanserver/KeskDscanner/link/kkeskdcontrolconnectionclient.h"
#include "scanserver/KeskDscanner/link/kkeskddataconnectionclient.h"

// Both clients are detached before anything is opened, so a failed connect also ends the
// connections they had. A local connector then opens the two transports, and each is attached to
// its client and given a name in the diagnostics registry when there is one.
int cKeskDConnector::Connect(const char* address, KKeskDControlConnectionClient* control,
                             KKeskDDataConnectionClient* data) {
  control->Detach();
  data->Detach();
  cDoubleConnectionConnector connector(kControlSendSize, kControlReceiveSize, kDataSendSize,
                                       kDataReceiveSize, kTimeoutMs, kTimeoutMs, kTimeoutMs,
                                       kTimeoutMs);
  KNetObjectEthernetTCP* controlTransport = nullptr;
  KNetObjectEthernetTCP* dataTransport = nullptr;
  if (int result = connector.Go(address, m_controlPort, m_dataPort, &controlTransport,
                                &dataTransport)) {
    // Go has left both transport pointers null here, so there is nothing to delete and the clients
    // simply stay detached.
    return result;
  }
  MDiagnosticsRegistry* names = MDiagnosticsRegistry::GetInstance();
  control->Attach(controlTransport);
  if (names) names->RegisterObjectName(controlTransport, "KeskD control connection");
  data->Attach(dataTransport);
  if (names) names->RegisterObjectName(dataTransport, "KeskD data connection");
  return 0;
}
