// Test helper: runs a callable on a thread made by CreateThread and closes its handle at the end.
#pragma once

#include <functional>

#include "platform/sync/thread.h"

class TestThread {
 public:
  explicit TestThread(std::function<DWORD()> body, DWORD flags = 0)
      : body_(std::move(body)), handle_(CreateThread(nullptr, 0, &TestThread::Entry, this, flags, &id_)) {}
  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;
  ~TestThread() {
    Join();
    CloseHandle(handle_);
  }

  HANDLE handle() const { return handle_; }
  DWORD id() const { return id_; }
  void Join() { WaitForSingleObject(handle_, INFINITE); }

 private:
  static DWORD Entry(LPVOID self) { return static_cast<TestThread*>(self)->body_(); }

  std::function<DWORD()> body_;
  DWORD id_ = 0;
  HANDLE handle_;
};
