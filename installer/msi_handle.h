// Owning wrapper for an installer handle: the handle is closed when its
// owner goes out of scope, so every early return releases what it opened.
#pragma once

#include <utility>

#include "installer/msi_api.h"

class MsiHandle {
 public:
  MsiHandle() = default;
  explicit MsiHandle(MSIHANDLE handle) : handle_(handle) {}
  MsiHandle(const MsiHandle&) = delete;
  MsiHandle& operator=(const MsiHandle&) = delete;
  MsiHandle(MsiHandle&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
  MsiHandle& operator=(MsiHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, 0));
    return *this;
  }
  ~MsiHandle() { reset(); }

  MSIHANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }

  // For functions that hand a new handle back through a pointer.
  MSIHANDLE* out() {
    reset();
    return &handle_;
  }

  void reset(MSIHANDLE handle = 0) {
    if (handle_) MsiCloseHandle(handle_);
    handle_ = handle;
  }

 private:
  MSIHANDLE handle_ = 0;
};
