#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace cva {

// GLib values that are not GObjects (variants, hash tables, strings, library-specific types), released with
// their own function.
template <class T, auto Release>
struct GReleaser {
  void operator()(T* value) const { Release(value); }
};
template <class T, auto Release>
using GPtr = std::unique_ptr<T, GReleaser<T, Release>>;

// Holds one reference to a GObject and drops it when destroyed.
template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static GObjectRef adopt(T* object) {
    GObjectRef ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own.
  static GObjectRef share(T* object) {
    return adopt(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
  }
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  GObjectRef(const GObjectRef& other)
      : object_(other.object_ ? static_cast<T*>(g_object_ref(other.object_)) : nullptr) {}
  GObjectRef& operator=(const GObjectRef& other) { return *this = share(other.object_); }
  ~GObjectRef() { reset(nullptr); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  void reset(T* object) {
    if (object_) g_object_unref(object_);
    object_ = object;
  }
  T* object_ = nullptr;
};

// A reference that does not keep the object alive: `get` answers a strong reference, or nothing once the
// object is gone. Late answers use it so that they become no-ops.
template <class T>
class GWeak {
 public:
  explicit GWeak(T* object) { g_weak_ref_init(&ref_, object); }
  GWeak(const GWeak&) = delete;
  GWeak& operator=(const GWeak&) = delete;
  ~GWeak() { g_weak_ref_clear(&ref_); }
  GObjectRef<T> get() { return GObjectRef<T>::adopt(static_cast<T*>(g_weak_ref_get(&ref_))); }

 private:
  GWeakRef ref_;
};

// One signal handler, disconnected when destroyed (if the object still exists).
class SignalConnection {
 public:
  SignalConnection() = default;
  template <class Callback>
  SignalConnection(gpointer instance, const char* signal, Callback callback, gpointer data)
      : instance_(instance), id_(g_signal_connect(instance, signal, G_CALLBACK(callback), data)) {
    g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      if (other.instance_) {
        g_object_remove_weak_pointer(G_OBJECT(other.instance_), &other.instance_);
        instance_ = std::exchange(other.instance_, nullptr);
        id_ = std::exchange(other.id_, 0);
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

 private:
  void disconnect() {
    if (!instance_) return;
    g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
    g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
  }
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

// A GError the caller owns.
class GErrorOwner {
 public:
  GErrorOwner() = default;
  GErrorOwner(const GErrorOwner&) = delete;
  GErrorOwner& operator=(const GErrorOwner&) = delete;
  ~GErrorOwner() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  const char* message() const { return error_ ? error_->message : ""; }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

// A GLib string the caller owns.
class GOwnedString {
 public:
  explicit GOwnedString(char* text) : text_(text) {}
  GOwnedString(const GOwnedString&) = delete;
  GOwnedString& operator=(const GOwnedString&) = delete;
  ~GOwnedString() { g_free(text_); }
  const char* get() const { return text_; }

 private:
  char* text_;
};

}  // namespace cva
