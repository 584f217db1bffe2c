// tObjectManager: the one registry of host object wrappers and blanks, and their one owner.
//
// Entries keep their order of registration (shutdown destroys them first to last). Lookups are
// typed by kind and take constant time. Blanks are keyed by a reference the registry issues:
// 32 bits, never 0, never reused while the library is loaded. Nothing else destroys a
// registered object: it goes when the host releases it (Release) or with the registry.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "frame/object.h"

namespace transit {

class tRMTCall;
class tRMTConn;
class tRMTSession;
class tBlankObject;

class tObjectManager {
 public:
  tObjectManager();
  ~tObjectManager();
  tObjectManager(const tObjectManager&) = delete;
  tObjectManager& operator=(const tObjectManager&) = delete;

  // The wrapper of a host handle, created and registered on first sight; none for handle 0.
  tRMTCall* CallFor(WireHandle handle);
  tRMTConn* ConnFor(WireHandle handle);
  tRMTSession* SessionFor(WireHandle handle);

  // The registered object of that kind and key, or none; creates nothing.
  tInternalClass* FindObject(ObjectKind kind, WireHandle key) const;
  tBlankObject* FindBlank(WireHandle reference) const;

  // Registers a blank under a new reference and answers the reference.
  WireHandle RegisterBlank(std::unique_ptr<tBlankObject> blank);

  // Removes the entry and destroys its object (once its running operations have returned).
  // False when there is none.
  bool Release(ObjectKind kind, WireHandle key);
  // Destroys every object, first registered first; objects registered meanwhile go too.
  void Clear();
  // Destroys the wrappers of calls and connections; answers how many went. Blanks ask for
  // their calls and connection at each use, so a wrapper dropped now is made anew when next
  // needed. Only while no plug-in code is running: code on the stack may hold them.
  std::size_t DropCallWrappers();

  std::size_t Count() const { return entries_.size(); }
  // Entries of each kind.
  std::size_t CountOf(ObjectKind kind) const;

 private:
  friend class BusyGuard;
  // Destroys the released objects whose operations have all returned.
  void CollectReleased();

  struct Entry {
    ObjectKind kind;
    WireHandle key;
    std::unique_ptr<tInternalClass> object;
  };
  using Entries = std::list<Entry>;

  static bool IsCallWrapper(ObjectKind kind) {
    return kind == ObjectKind::kCall || kind == ObjectKind::kConn;
  }
  static std::uint64_t IndexKey(ObjectKind kind, WireHandle key) {
    return (static_cast<std::uint64_t>(kind) << 32) | key;
  }
  template <typename T>
  T* WrapperFor(ObjectKind kind, WireHandle handle);
  void Append(std::unique_ptr<tInternalClass> object);
  std::unique_ptr<tInternalClass> Detach(ObjectKind kind, WireHandle key);

  Entries entries_;
  std::unordered_map<std::uint64_t, Entries::iterator> index_;
  // Entries of calls and connections, so that a sweep with none costs nothing.
  std::size_t call_wrappers_ = 0;
  // Objects released by the host while one of their operations was running (the host may
  // release a blank from inside a request the blank sent).
  std::vector<std::unique_ptr<tInternalClass>> released_busy_;
};

// Marks an object busy for the guard's lifetime, so that a release re-entering from the host
// unregisters it at once but destroys it only after the operation returned.
class BusyGuard {
 public:
  explicit BusyGuard(tInternalClass* object);
  ~BusyGuard();
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  tInternalClass* object_;
};

// The registry between PT_Initialize and PT_Finalize; none otherwise.
tObjectManager* ObjectManager();
// A new, empty registry in place of the one before (which goes with its objects).
void StartObjectManager();
// Destroys the registry with its objects; it stays the registry while they are destroyed.
void StopObjectManager();
// The end of an outermost export: drops the call and connection wrappers when no plug-in code
// is running any more.
void SweepCallWrappers();

}  // namespace transit
