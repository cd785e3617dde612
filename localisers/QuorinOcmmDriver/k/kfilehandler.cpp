// File helpers.
#include "localisers/QuorinOcmmDriver/k/kfilehandler.h"

#include <unistd.h>

#include "framework/k/kerrors.h"
#include "platform/files/path.h"

// Asks the system whether the mapped path can be written, so a file that does not exist gives 1900
// too.
int KFileHandler::CheckPermissions(const std::string& fileName) {
  const std::string path = platform::MapPath(fileName);
  if (::access(path.c_str(), W_OK) == 0) return 0;
  return K_ROOT_ERROR(1900, nullptr);
}
