// MConfigurationRoot: the folder inside which a client's file names are taken, the scanner
// service's installation folder. A relative name lies below it; an absolute name is taken
// only when it lies inside it. Names with ".." or empty components are refused, and no
// component may be a symbolic link: every file is reached by opening one component after the
// other without following links.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class MConfigurationRoot {
 public:
  enum class Result { Done, Refused, Failed };

  // The root as a path of this system.
  static std::string Folder();

  // The file's bytes; Failed when it cannot be opened or read.
  static Result Read(const std::string& name, std::vector<unsigned char>* bytes);
  // Writes the bytes to a new file beside the target and renames it over the target, so that
  // a failed write leaves the target as it was. Failed when it cannot be written.
  static Result Replace(const std::string& name, const unsigned char* bytes, size_t size);

 private:
  // The components of the name below the root; false when the name is refused.
  static bool Components(const std::string& name, std::vector<std::string>* components);
  // The folder holding the last component, opened without following links; -1 on failure.
  static int OpenParent(const std::vector<std::string>& components);
};
