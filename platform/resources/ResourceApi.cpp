// The Windows resource calls, answered from the process's open bundles.
#include "platform/resources/ResourceApi.h"

#include <algorithm>
#include <memory>

#include "platform/resources/LoadedBundles.h"
#include "platform/resources/ResourceBundle.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

// Resolves a module handle to its open bundle. A null handle stands for the program's own module,
// so calls that pass no module still find the process's empty bundle. An unknown handle yields
// null with ERROR_INVALID_HANDLE set, and each caller below then returns its own failure value.
std::shared_ptr<const amres::ResourceBundle> BundleOf(HMODULE module) {
  amres::LoadedBundles& loaded = amres::LoadedBundles::Instance();
  std::shared_ptr<const amres::ResourceBundle> bundle = loaded.Get(module ? module : loaded.ProcessModule());
  if (!bundle) SetLastError(ERROR_INVALID_HANDLE);
  return bundle;
}

// Gives both forms of a type or name the single key that ResourceKey builds. MAKEINTRESOURCEW(206)
// becomes "#206", and the texts "206" and "#0206" also become "#206", so numeric and textual
// lookups reach the same entry.
std::wstring KeyOf(LPCWSTR nameOrNumber) {
  if (IS_INTRESOURCE(nameOrNumber)) {
    // IS_INTRESOURCE holds only when the pointer's value fits in 16 bits, so the cast to unsigned
    // keeps the whole number.
    return L"#" + std::to_wstring(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(nameOrNumber)));
  }
  return amres::ResourceBundle::ResourceKey(nameOrNumber);
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR libraryName) {
  // A null name becomes an empty view. FolderForLibrary returns no folder for it, and LoadBundle
  // then fails with ERROR_INVALID_PARAMETER.
  return amres::LoadBundle(libraryName == nullptr ? std::wstring_view() : std::wstring_view(libraryName));
}

HMODULE LoadLibraryExW(LPCWSTR libraryName, HANDLE, DWORD) {
  return LoadLibraryW(libraryName);
}

BOOL FreeLibrary(HMODULE module) {
  return amres::LoadedBundles::Instance().Release(module);
}

HMODULE GetModuleHandleW(LPCWSTR libraryName) {
  amres::LoadedBundles& loaded = amres::LoadedBundles::Instance();
  if (libraryName == nullptr) return loaded.ProcessModule();
  const std::string folder = amres::ResourceBundle::FolderForLibrary(libraryName);
  if (folder.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A bundle that is already open is returned as it is.
  if (HMODULE open = loaded.Find(folder)) return open;
  // A deliverable's own module is loaded whenever its code runs, so its bundle is opened on first ask and stays.
  std::string name = amwin::ToUtf8(libraryName);
  // Only the file part decides what happens next. "x\ORDARCV_res.dll" is reduced to
  // "ORDARCV_res.dll", a bundle name, so it is not opened here and yields null. "MimeLetter.dll"
  // is not a bundle name, so its bundle is acquired.
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return amres::ResourceBundle::IsBundleName(name) ? nullptr : loaded.Acquire(folder);
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  // A negative size is rejected before any lookup. Zero is allowed because it selects the pointer
  // form below.
  if (buffer == nullptr || bufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring text;
  if (!amres::LoadStringText(instance, id, text)) {
    // With bufferMax 0 the buffer is a pointer slot rather than characters, so nothing is written
    // there on failure.
    if (bufferMax > 0) buffer[0] = L'\0';
    return 0;
  }
  if (bufferMax == 0) {
    // The caller asked for the string in place; LoadStringText's copy would not outlive this call.
    std::shared_ptr<const amres::ResourceBundle> bundle = BundleOf(instance);
    // LoadStringText has already rejected missing and empty strings, so this lookup finds the same
    // entry. The pointer refers into the bundle's map node, which std::map keeps in place.
    const std::wstring* stored = bundle ? bundle->FindString(id) : nullptr;
    if (stored == nullptr) return 0;
    *reinterpret_cast<const wchar_t**>(buffer) = stored->c_str();
    return static_cast<int>(stored->size());
  }
  // One slot is kept for the terminator. "Hello" with bufferMax 4 copies "Hel" and returns 3;
  // bufferMax 1 writes only the terminator and returns 0.
  const int count = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(bufferMax - 1)));
  std::copy_n(text.data(), count, buffer);
  buffer[count] = L'\0';
  return count;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<const amres::ResourceBundle> bundle = BundleOf(module);
  if (!bundle) return nullptr;
  // The handle is the address of the stored byte string itself. LoadResource, LockResource and
  // SizeofResource all read it back as a std::string*.
  const std::string* data = bundle->FindData(KeyOf(type), KeyOf(name));
  if (data == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return const_cast<std::string*>(data);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  std::shared_ptr<const amres::ResourceBundle> bundle = BundleOf(module);
  if (!bundle) return nullptr;
  // OwnsData scans this bundle's raw resources, so a handle taken from another bundle is refused
  // with ERROR_RESOURCE_DATA_NOT_FOUND.
  if (resource == nullptr || !bundle->OwnsData(resource)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return resource;
}

LPVOID LockResource(HGLOBAL data) {
  if (data == nullptr) return nullptr;
  // LoadResource hands the handle back unchanged, so this is the stored string's byte buffer.
  return static_cast<std::string*>(data)->data();
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  std::shared_ptr<const amres::ResourceBundle> bundle = BundleOf(module);
  if (!bundle) return 0;
  if (resource == nullptr || !bundle->OwnsData(resource)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  // The size is the byte count of the file that was read into the bundle.
  return static_cast<DWORD>(static_cast<const std::string*>(resource)->size());
}

namespace amres {

HMODULE LoadBundle(std::wstring_view libraryName, const std::string& resourceFolder) {
  // Fails here only when the name has no file part; any other failure comes from Acquire.
  const std::string folder = ResourceBundle::FolderForLibrary(libraryName, resourceFolder);
  if (folder.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadedBundles::Instance().Acquire(folder);
}

bool LoadStringText(HMODULE module, UINT id, std::wstring& out) {
  // out is cleared first, so on any failure the caller sees an empty string.
  out.clear();
  std::shared_ptr<const ResourceBundle> bundle = BundleOf(module);
  if (!bundle) return false;
  const std::wstring* text = bundle->FindString(id);
  // An empty entry is no string, as in a Windows string table.
  if (text == nullptr || text->empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  out = *text;
  return true;
}

bool LoadMessageText(HMODULE module, DWORD id, std::wstring& out) {
  out.clear();
  std::shared_ptr<const ResourceBundle> bundle = BundleOf(module);
  if (!bundle) return false;
  // Unlike LoadStringText, an empty message text counts as found and is returned with true.
  const std::wstring* text = bundle->FindMessage(id);
  if (text == nullptr) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return false;
  }
  out = *text;
  return true;
}

}  // namespace amres
