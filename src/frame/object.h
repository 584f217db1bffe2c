// Objects that stand for host objects, and the kinds the registry keeps apart.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace transit {

enum class ObjectKind : std::int32_t { kCall = 1, kConn = 2, kBlank = 3, kSession = 4 };

// Base of every object that stands for a host object. It remembers the key it is registered
// under; the registry owns it from registration on.
class tInternalClass {
 public:
  tInternalClass(ObjectKind kind, WireHandle handle) : kind_(kind), handle_(handle), key_(handle) {}
  virtual ~tInternalClass() = default;
  tInternalClass(const tInternalClass&) = delete;
  tInternalClass& operator=(const tInternalClass&) = delete;

  // The host let go of the object (or the plug-in shuts down). Runs before any part of the
  // object is destroyed, also when its destruction waits for a running operation.
  virtual void BeforeRelease() {}

  ObjectKind Kind() const { return kind_; }
  // The host's handle of the object; 0 for a blank that lives only inside the plug-in.
  WireHandle Handle() const { return handle_; }
  // The registry key: the host handle, or a blank's own reference.
  WireHandle RegistryKey() const { return key_; }
  // The host released the object while one of its operations ran; it goes when they return.
  bool Released() const { return released_; }

 protected:
  friend class tObjectManager;
  friend class BusyGuard;
  void SetRegistryKey(WireHandle key) { key_ = key; }

 private:
  // Operations of this object on the stack; a release meanwhile waits for them to return.
  int busy_ = 0;
  bool released_ = false;
  ObjectKind kind_;
  WireHandle handle_;
  WireHandle key_;
};

}  // namespace transit
