// Pseudo-terminals that play serial devices.
#include "platform/serial/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace platform::serial {

// Opens a master and slave pair and puts the slave in raw mode. The members are set only after the
// checks have passed, so a failure leaves both descriptors at -1 and the path empty, with whatever
// was opened closed again.
PseudoTerminal::PseudoTerminal() {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return;
  char name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof(name)) != 0) {
    ::close(master);
    return;
  }
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (slave < 0 || ::tcgetattr(slave, &raw) != 0) {
    if (slave >= 0) ::close(slave);
    ::close(master);
    return;
  }
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  master_ = master;
  heldSlave_ = slave;
  slavePath_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  CloseMaster();
  if (heldSlave_ >= 0) ::close(heldSlave_);
}

// The reset to -1 lets the destructor call this again after an explicit close without closing a
// reused descriptor.
void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

}  // namespace platform::serial
