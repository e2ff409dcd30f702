// This process's named kernel objects; see NamedObjectRegistry.h.
#include "platform/win/NamedObjectRegistry.h"

#include <pthread.h>

#include <mutex>
#include <unordered_map>

namespace amwin::kobj {

namespace {

// Process-wide by nature: the name space of kernel objects is per process. Never destroyed.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<KernelObject>> objects;

  void PruneExpired() {
    for (auto it = objects.begin(); it != objects.end();) {
      it = it->second.expired() ? objects.erase(it) : std::next(it);
    }
  }
};

Registry& TheRegistry() {
  static Registry* registry = [] {
    auto* created = new Registry;
    // A forked child opens names afresh: it must not share its parent's descriptors, whose locks are the
    // parent's.
    pthread_atfork([] { TheRegistry().mutex.lock(); }, [] { TheRegistry().mutex.unlock(); },
                   [] {
                     TheRegistry().objects.clear();
                     TheRegistry().mutex.unlock();
                   });
    return created;
  }();
  return *registry;
}

}  // namespace

std::shared_ptr<KernelObject> NamedObjectRegistry::FindOrOpen(const std::string& stem, const Opener& open,
                                                              bool* existed) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.objects.find(stem);
  if (it != registry.objects.end()) {
    if (std::shared_ptr<KernelObject> object = it->second.lock()) {
      *existed = true;
      return object;
    }
  }
  std::shared_ptr<KernelObject> object = open(existed);
  if (!object) return nullptr;
  if (registry.objects.size() >= 64 && registry.objects.size() % 64 == 0) registry.PruneExpired();
  registry.objects[stem] = object;
  return object;
}

}  // namespace amwin::kobj
