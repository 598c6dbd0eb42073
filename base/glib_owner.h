// Owners for what the GLib-based libraries (libmsi, libgcab, GIO) hand out:
// objects that must be unreferenced, strings and other values that must be
// freed, and errors. Each is released when its owner goes out of scope, so
// every early return releases what it was given. Includes nothing of ours,
// so that every room may use it.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

// Calls `Free` on a pointer that is not null.
template <auto Free>
struct GFreeWith {
  template <typename T>
  void operator()(T* pointer) const {
    if (pointer) Free(pointer);
  }
};

// A value that `Free` releases: GOwned<GChecksum, g_checksum_free>.
template <typename T, auto Free>
using GOwned = std::unique_ptr<T, GFreeWith<Free>>;

// One reference to a GObject (a libmsi database, query or record, a libgcab
// cabinet, a GFile ...), dropped by the owner.
template <typename T>
using GRef = GOwned<T, g_object_unref>;

// Takes one more reference to an object that someone else owns.
template <typename T>
GRef<T> GAddRef(T* object) {
  return GRef<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// A string the library allocated for the caller to free.
using GText = GOwned<gchar, g_free>;

// A GError that frees itself. Pass out() to a call; a second call through
// out() first clears what the last one left.
class GErrorHolder {
 public:
  GErrorHolder() = default;
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  ~GErrorHolder() { g_clear_error(&error_); }

  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  const GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  bool Matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }
  std::string message(const char* none = "unknown error") const {
    return error_ && error_->message ? error_->message : none;
  }

 private:
  GError* error_ = nullptr;
};
