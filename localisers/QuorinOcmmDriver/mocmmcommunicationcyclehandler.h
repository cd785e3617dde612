// The cycle handlers of the optical-CMM communication: a cycle of the server (one 6D value) as
// a localiser cycle for a sink of the driver. The tool handler reports the probe tip's pose
// (turned half a turn about its Y axis) with the tip radius and numbers trigger cycles 1, 2, 3,
// ...; the mount handler reports the scanner mount's pose, numbered by the server's timestamp.
// Tracking cycles (any group but 0) carry index 0. Both run on the thread that handles the
// connection's events and reuse one record.
#pragma once

#include <limits>
#include <vector>

#include "framework/driverfw/mcyclesamplingtool.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnection.h"

class KValue;

// The status word of a server value's status, read unsigned: 0 usable; 1..10 and 40 usable
// with a note; 11..100 a warning; 101..0x7FFF and anything above not usable.
DWORD OcmmValueStatusWord(int serverStatus);

class MOcmmCommunicationCycleHandler : public OrbisCycleHandler {
 public:
  // sink: not owned.
  explicit MOcmmCommunicationCycleHandler(ICycleSinkSamplingTool* sink) : m_sink(sink) {}
  virtual ~MOcmmCommunicationCycleHandler() = default;
  MOcmmCommunicationCycleHandler(const MOcmmCommunicationCycleHandler&) = delete;
  MOcmmCommunicationCycleHandler& operator=(const MOcmmCommunicationCycleHandler&) = delete;

  // A cycle of anything but exactly one 6D value is ignored.
  void OnCycle(int group, std::vector<KValue*>* values) override = 0;
  virtual void OnTipChange(double radius, DWORD status) = 0;

 protected:
  void Deliver() { m_sink->OnCycleSamplingTool(m_record); }

  MCycleSamplingTool m_record;

 private:
  ICycleSinkSamplingTool* m_sink;
};

class MOcmmCommunicationCycleHandlerTool : public MOcmmCommunicationCycleHandler {
 public:
  using MOcmmCommunicationCycleHandler::MOcmmCommunicationCycleHandler;

  void OnCycle(int group, std::vector<KValue*>* values) override;
  // Stored for the cycles that follow.
  void OnTipChange(double radius, DWORD status) override;

 private:
  double m_tipRadius = std::numeric_limits<double>::quiet_NaN();
  DWORD m_tipStatus = 0xF0208800u;
  LONG m_nextTriggerIndex = 1;
};

class MOcmmCommunicationCycleHandlerMount : public MOcmmCommunicationCycleHandler {
 public:
  using MOcmmCommunicationCycleHandler::MOcmmCommunicationCycleHandler;

  void OnCycle(int group, std::vector<KValue*>* values) override;
  // Only logged.
  void OnTipChange(double radius, DWORD status) override;
};
