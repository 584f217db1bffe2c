#include "frame/registry.h"

#include "frame/activity.h"
#include "frame/blank_object.h"
#include "frame/wrappers.h"

namespace transit {

namespace {
#ifdef _WIN32
// A DLL's statics are destroyed at process detach, under the loader lock, where releasing blanks
// (and the host requests that go with it) must not happen: the registry of a host that never
// called PT_Finalize is left to the process's end.
std::unique_ptr<tObjectManager>& g_manager = *new std::unique_ptr<tObjectManager>;
#else
std::unique_ptr<tObjectManager> g_manager;
#endif
// Blank references count up for the whole life of the library.
WireHandle g_last_reference = 0;

WireHandle NextReference() {
  if (++g_last_reference == 0) ++g_last_reference;
  return g_last_reference;
}
}  // namespace

tObjectManager* ObjectManager() {
  return g_manager.get();
}

void StartObjectManager() {
  StopObjectManager();
  g_manager = std::make_unique<tObjectManager>();
}

void StopObjectManager() {
  if (!g_manager) return;
  // Objects destroyed now may still ask the registry for wrappers; it answers until they are.
  g_manager->Clear();
  g_manager.reset();
}

tObjectManager::tObjectManager() = default;

tObjectManager::~tObjectManager() {
  Clear();
}

void SweepCallWrappers() {
  if (g_manager && ActivityScope::Depth() == 0) g_manager->DropCallWrappers();
}

void tObjectManager::Clear() {
  released_busy_.clear();
  while (!entries_.empty()) {
    Entry entry = std::move(entries_.front());
    index_.erase(IndexKey(entry.kind, entry.key));
    if (IsCallWrapper(entry.kind)) --call_wrappers_;
    entries_.pop_front();
    try {
      entry.object->BeforeRelease();
    } catch (...) {
      // Shutdown goes on whatever an object does on its way out.
    }
    entry.object.reset();
  }
}

template <typename T>
T* tObjectManager::WrapperFor(ObjectKind kind, WireHandle handle) {
  if (handle == 0) return nullptr;
  if (auto* found = FindObject(kind, handle)) return static_cast<T*>(found);
  auto wrapper = std::make_unique<T>(handle);
  T* raw = wrapper.get();
  Append(std::move(wrapper));
  return raw;
}

tRMTCall* tObjectManager::CallFor(WireHandle handle) {
  return WrapperFor<tRMTCall>(ObjectKind::kCall, handle);
}

tRMTConn* tObjectManager::ConnFor(WireHandle handle) {
  return WrapperFor<tRMTConn>(ObjectKind::kConn, handle);
}

tRMTSession* tObjectManager::SessionFor(WireHandle handle) {
  return WrapperFor<tRMTSession>(ObjectKind::kSession, handle);
}

tInternalClass* tObjectManager::FindObject(ObjectKind kind, WireHandle key) const {
  if (key == 0) return nullptr;
  const auto it = index_.find(IndexKey(kind, key));
  return it == index_.end() ? nullptr : it->second->object.get();
}

tBlankObject* tObjectManager::FindBlank(WireHandle reference) const {
  return static_cast<tBlankObject*>(FindObject(ObjectKind::kBlank, reference));
}

WireHandle tObjectManager::RegisterBlank(std::unique_ptr<tBlankObject> blank) {
  const WireHandle reference = NextReference();
  blank->SetRegistryKey(reference);
  Append(std::move(blank));
  return reference;
}

void tObjectManager::Append(std::unique_ptr<tInternalClass> object) {
  const ObjectKind kind = object->Kind();
  const WireHandle key = object->RegistryKey();
  entries_.push_back(Entry{kind, key, std::move(object)});
  index_[IndexKey(kind, key)] = std::prev(entries_.end());
  if (IsCallWrapper(kind)) ++call_wrappers_;
}

std::size_t tObjectManager::CountOf(ObjectKind kind) const {
  std::size_t n = 0;
  for (const Entry& entry : entries_) n += entry.kind == kind ? 1 : 0;
  return n;
}

std::size_t tObjectManager::DropCallWrappers() {
  std::size_t dropped = 0;
  for (auto it = entries_.begin(); call_wrappers_ > 0 && it != entries_.end();) {
    if (!IsCallWrapper(it->kind)) {
      ++it;
      continue;
    }
    // Out of the registry first, as in Release.
    std::unique_ptr<tInternalClass> object = std::move(it->object);
    index_.erase(IndexKey(it->kind, it->key));
    it = entries_.erase(it);
    --call_wrappers_;
    ++dropped;
    object.reset();
  }
  return dropped;
}

std::unique_ptr<tInternalClass> tObjectManager::Detach(ObjectKind kind, WireHandle key) {
  const auto it = index_.find(IndexKey(kind, key));
  if (it == index_.end()) return nullptr;
  std::unique_ptr<tInternalClass> object = std::move(it->second->object);
  if (IsCallWrapper(kind)) --call_wrappers_;
  entries_.erase(it->second);
  index_.erase(it);
  return object;
}

bool tObjectManager::Release(ObjectKind kind, WireHandle key) {
  std::unique_ptr<tInternalClass> object = Detach(kind, key);
  if (!object) return false;
  try {
    object->BeforeRelease();
  } catch (...) {
    // The release goes on whatever the object does on its way out.
  }
  if (object->busy_ > 0) {
    object->released_ = true;
    released_busy_.push_back(std::move(object));
    return true;
  }
  object.reset();
  return true;
}

void tObjectManager::CollectReleased() {
  for (std::size_t i = 0; i < released_busy_.size();) {
    if (released_busy_[i]->busy_ > 0) {
      ++i;
      continue;
    }
    // Out of the list first: the object's destructor may release others meanwhile.
    std::unique_ptr<tInternalClass> object = std::move(released_busy_[i]);
    released_busy_.erase(released_busy_.begin() + static_cast<std::ptrdiff_t>(i));
    object.reset();
  }
}

BusyGuard::BusyGuard(tInternalClass* object) : object_(object) {
  if (object_ != nullptr) ++object_->busy_;
}

BusyGuard::~BusyGuard() {
  if (object_ == nullptr || --object_->busy_ > 0) return;
  if (auto* manager = ObjectManager()) manager->CollectReleased();
}

}  // namespace transit
