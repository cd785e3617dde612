// The object behind a file HANDLE: an open Linux file descriptor, closed with the object.
#pragma once

#include "platform/sync/handle.h"

class FileObject : public PlatformObject {
 public:
  explicit FileObject(int fd) : fd_(fd) {}
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

namespace platform {

// Wraps an open descriptor (ownership passes to the handle) as a file HANDLE.
HANDLE FileHandleFromDescriptor(int fd);

// The descriptor behind a file handle, or -1 (last error ERROR_INVALID_HANDLE).
int FileDescriptorOf(HANDLE file);

}  // namespace platform
