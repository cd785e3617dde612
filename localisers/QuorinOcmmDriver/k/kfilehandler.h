// File helpers of the K framework.
#pragma once

#include <string>

class KFileHandler {
 public:
  // 0 when the file may be written (the system's access test for write permission); otherwise
  // 1900 as the root of the calling thread's error tree.
  static int CheckPermissions(const std::string& fileName);
};
