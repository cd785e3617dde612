// A pseudo-terminal that plays a serial device: the device side is the master, the slave's
// path is what a port map entry points to. The slave is put in raw mode and held open, so that
// nothing is echoed and the master keeps reading while the port is closed and opened again.
#pragma once

#include <string>

namespace platform::serial {

class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // False when no pseudo-terminal could be made; the error is errno's.
  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  // Closes the master side: the port then reads as broken.
  void CloseMaster();

 private:
  int master_ = -1;
  int heldSlave_ = -1;
  std::string slavePath_;
};

}  // namespace platform::serial
