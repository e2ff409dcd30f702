// Events, mutexes and semaphores: the Windows functions over the kernel objects; see NamedSync.h.
#include "platform/win/NamedSync.h"

#include <functional>
#include <memory>
#include <string>

#include "platform/win/EventObject.h"
#include "platform/win/Handle.h"
#include "platform/win/MutexObject.h"
#include "platform/win/NamedObjectRegistry.h"
#include "platform/win/SemaphoreObject.h"
#include "platform/win/SharedObjectFile.h"

using amwin::KernelObject;
using amwin::kobj::EventObject;
using amwin::kobj::MutexObject;
using amwin::kobj::NamedObjectRegistry;
using amwin::kobj::SemaphoreObject;
using amwin::kobj::SharedObjectFile;

namespace {

using Opener = std::function<std::shared_ptr<KernelObject>(const std::string& stem, bool* existed)>;

// Puts the object in the handle table and sets the last error only when a handle came back; a
// failed insert returns null without this function touching the last error.
HANDLE Publish(std::shared_ptr<KernelObject> object, DWORD lastError) {
  HANDLE handle = amwin::InsertHandle(std::move(object));
  if (handle != nullptr) SetLastError(lastError);
  return handle;
}

// The named object of kind T: found in this process, opened from another, or (with `create`) made.
template <class T>
HANDLE OpenNamed(LPCWSTR name, bool create, const Opener& open) {
  // Objects are keyed by this stem, so every name that maps to the same stem reaches the same
  // object.
  const std::string stem = SharedObjectFile::PathStem(name);
  bool existed = false;
  // The registry lock covers both the lookup and the open, so two threads opening one new name get
  // one object; `existed` is set either by a live registry entry or by the opener.
  std::shared_ptr<KernelObject> object =
      NamedObjectRegistry::FindOrOpen(stem, [&](bool* found) { return open(stem, found); }, &existed);
  if (!object) return nullptr;
  // The registry holds objects of every kind under one namespace, so, for example, CreateMutexW on
  // a name an event already holds finds the event and is refused here.
  if (!std::dynamic_pointer_cast<T>(object)) {
    SetLastError(ERROR_INVALID_HANDLE);  // the name holds another kind of object
    return nullptr;
  }
  // ERROR_ALREADY_EXISTS is reported only by the Create functions; an Open that succeeds reports
  // ERROR_SUCCESS even though the object existed.
  return Publish(std::move(object), create && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
}

// An Open needs a name to find something; an unnamed one could never match, so it fails with
// ERROR_INVALID_PARAMETER.
bool CheckOpenName(LPCWSTR name) {
  if (!SharedObjectFile::IsUnnamed(name)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace

HANDLE CreateEventW(struct _SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  // Unnamed objects bypass the registry: each call makes a fresh object that only handles to it
  // can reach.
  if (SharedObjectFile::IsUnnamed(name)) {
    return Publish(EventObject::CreateLocal(manualReset != FALSE, initialState != FALSE), ERROR_SUCCESS);
  }
  // The creation parameters reach the opener, which is called only when no live object for the
  // stem is in the registry.
  return OpenNamed<EventObject>(name, true, [&](const std::string& stem, bool* existed) {
    return EventObject::OpenShared(stem, true, manualReset != FALSE, initialState != FALSE, existed);
  });
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!CheckOpenName(name)) return nullptr;
  // With create false nothing new is made, so the two event flags passed here are never used to
  // build one.
  return OpenNamed<EventObject>(name, false, [](const std::string& stem, bool* existed) {
    return EventObject::OpenShared(stem, false, false, false, existed);
  });
}

BOOL SetEvent(HANDLE event) {
  std::shared_ptr<EventObject> object = amwin::ReferenceHandleAs<EventObject>(event);
  if (!object) return FALSE;
  object->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  std::shared_ptr<EventObject> object = amwin::ReferenceHandleAs<EventObject>(event);
  if (!object) return FALSE;
  object->Reset();
  return TRUE;
}

HANDLE CreateMutexW(struct _SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCWSTR name) {
  if (SharedObjectFile::IsUnnamed(name)) {
    return Publish(MutexObject::CreateLocal(initialOwner != FALSE), ERROR_SUCCESS);
  }
  return OpenNamed<MutexObject>(name, true, [&](const std::string& stem, bool* existed) {
    return MutexObject::OpenShared(stem, true, initialOwner != FALSE, existed);
  });
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (!CheckOpenName(name)) return nullptr;
  return OpenNamed<MutexObject>(name, false, [](const std::string& stem, bool* existed) {
    return MutexObject::OpenShared(stem, false, false, existed);
  });
}

BOOL ReleaseMutex(HANDLE mutex) {
  std::shared_ptr<MutexObject> object = amwin::ReferenceHandleAs<MutexObject>(mutex);
  if (!object) return FALSE;
  // Release reads and changes the owner and recursion count, which the mutex requires to be done
  // under the dispatcher lock.
  amwin::DispatcherLock lock;
  return object->Release(amwin::CurrentThreadTid()) ? TRUE : FALSE;
}

HANDLE CreateSemaphoreW(struct _SECURITY_ATTRIBUTES*, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  // Checked before any name is looked up, so bad counts fail even for an existing name; for
  // example initial 5 with maximum 3 fails here.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (SharedObjectFile::IsUnnamed(name)) {
    return Publish(SemaphoreObject::CreateLocal(initialCount, maximumCount), ERROR_SUCCESS);
  }
  return OpenNamed<SemaphoreObject>(name, true, [&](const std::string& stem, bool* existed) {
    return SemaphoreObject::OpenShared(stem, true, initialCount, maximumCount, existed);
  });
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) {
  if (!CheckOpenName(name)) return nullptr;
  return OpenNamed<SemaphoreObject>(name, false, [](const std::string& stem, bool* existed) {
    return SemaphoreObject::OpenShared(stem, false, 0, 1, existed);
  });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  std::shared_ptr<SemaphoreObject> object = amwin::ReferenceHandleAs<SemaphoreObject>(semaphore);
  if (!object) return FALSE;
  // The handle is resolved first, so an invalid handle fails before a bad count is looked at.
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int32_t previous = 0;
  {
    // Only the release runs under the lock; on failure `previousCount` is left unwritten.
    amwin::DispatcherLock lock;
    if (!object->Release(releaseCount, &previous)) return FALSE;
  }
  if (previousCount != nullptr) *previousCount = previous;
  return TRUE;
}
