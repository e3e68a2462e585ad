#include "platform/ManagedObject.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Kelvo {

namespace {

struct Registry {
    // Recursive: an object may register or unregister itself or others from
    // its notification, which runs with the lock held.
    std::recursive_mutex mutex;
    std::vector<ManagedObject*> objects;  // registration order, not owned
};

Registry& TheRegistry() {
    // Lives to exit: objects with static storage may unregister from their
    // destructors after this file's statics would have been destroyed.
    static Registry* registry = new Registry;
    return *registry;
}

bool Contains(const Registry& registry, const ManagedObject* object) {
    return std::find(registry.objects.begin(), registry.objects.end(), object) != registry.objects.end();
}

// Tells every object registered at the start; an object unregistered before
// its turn is skipped. The lock is held during each call, so that Unregister
// on another thread (a destructor) waits for a notification running on the
// object instead of deleting it under the call; the same thread may still
// register or unregister from a notification.
template <typename Call>
void NotifyAll(Call call) {
    Registry& registry = TheRegistry();
    std::vector<ManagedObject*> snapshot;
    {
        std::lock_guard<std::recursive_mutex> guard(registry.mutex);
        snapshot = registry.objects;
    }
    for (ManagedObject* object : snapshot) {
        std::lock_guard<std::recursive_mutex> guard(registry.mutex);
        if (Contains(registry, object)) call(object);
    }
}

}  // namespace

ManagedObject::ManagedObject() = default;

ManagedObject::~ManagedObject() { Unregister(); }

void ManagedObject::OnRelease() { ReleaseGLObject(); }

void ManagedObject::OnRestore() { RestoreGLObject(); }

void ManagedObject::Register() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(registry.mutex);
    if (!Contains(registry, this)) registry.objects.push_back(this);
}

void ManagedObject::Unregister() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(registry.mutex);
    auto it = std::find(registry.objects.begin(), registry.objects.end(), this);
    if (it != registry.objects.end()) registry.objects.erase(it);
}

bool ManagedObject::IsRegistered() const {
    Registry& registry = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(registry.mutex);
    return Contains(registry, this);
}

void ManagedObject::NotifyContextLost() {
    NotifyAll([](ManagedObject* object) { object->OnRelease(); });
}

void ManagedObject::NotifyContextRestored() {
    NotifyAll([](ManagedObject* object) { object->OnRestore(); });
}

int ManagedObject::GetRegisteredCount() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(registry.mutex);
    return static_cast<int>(registry.objects.size());
}

}  // namespace Kelvo
