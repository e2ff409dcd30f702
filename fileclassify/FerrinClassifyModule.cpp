// The server module's exports: class objects for the classifier and the file-type enumerator, and
// registration with their ProgIDs.
#include <memory>

#include "fileclassify/CEnumFileTypes.h"
#include "fileclassify/CHalskClassify.h"
#include "fileclassify/FileTypeTableLoader.h"
#include "platform/com/ComApi.h"
#include "platform/com/ServerRegistration.h"
#include "platform/com/SimpleClassFactory.h"

namespace {

// Both registrations start from this entry: apartment threading, the classifier's type library,
// and programmable.
amcom::ServerClassEntry ClassifierEntry() {
  amcom::ServerClassEntry entry;
  entry.clsid = CLSID_HalskClassify;
  entry.description = L"HalskClassify Class";
  entry.progId = L"HalskClassify.HalskClassify.1";
  entry.versionIndependentProgId = L"HalskClassify.HalskClassify";
  entry.threadingModel = L"Apartment";
  entry.typeLib = &LIBID_HalskClassify;
  entry.programmable = true;
  return entry;
}

amcom::ServerClassEntry EnumeratorEntry() {
  // Threading model, type library and the programmable flag carry over; only the class ID,
  // description and ProgIDs change.
  amcom::ServerClassEntry entry = ClassifierEntry();
  entry.clsid = CLSID_EnumFileTypes;
  entry.description = L"EnumFileTypes Class";
  entry.progId = L"HalskClassify.EnumFileTypes.1";
  entry.versionIndependentProgId = L"HalskClassify.EnumFileTypes";
  return entry;
}

// An enumerator made on its own walks the table the classifier would load (without an engine).
HRESULT MakeEnumerator(REFIID riid, void** ppv) {
  // Each enumerator made this way loads its own table without an engine. The builtIn result is not
  // checked, so an enumerator is returned either way.
  auto table = std::make_shared<FileTypeTable>();
  bool builtIn = false;
  LoadClassifierTable(*table, nullptr, CHalskClassify::UserFilePath(), builtIn);
  return CEnumFileTypes::Make(std::move(table), riid, ppv);
}

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  // A null out pointer fails before any class ID is looked at.
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Only these two class IDs get class objects here; any other, including the decomposition
  // enumerator's, gets CLASS_E_CLASSNOTAVAILABLE.
  if (rclsid == CLSID_HalskClassify) return amcom::SimpleClassFactory::Make(&CHalskClassify::Make, riid, ppv);
  if (rclsid == CLSID_EnumFileTypes) return amcom::SimpleClassFactory::Make(&MakeEnumerator, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT DllRegisterServer() {
  // The module's own path is found from the address of one of its functions.
  const std::string self = amcom::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  HRESULT hr = amcom::RegisterServerClass(ClassifierEntry(), self);
  // The enumerator is registered only when the classifier's registration succeeded. If it fails,
  // the classifier stays registered.
  if (SUCCEEDED(hr)) hr = amcom::RegisterServerClass(EnumeratorEntry(), self);
  return hr;
}

extern "C" HRESULT DllUnregisterServer() {
  // Both are unregistered even when the first fails; the first failure is the one reported.
  const HRESULT first = amcom::UnregisterServerClass(ClassifierEntry());
  const HRESULT second = amcom::UnregisterServerClass(EnumeratorEntry());
  return FAILED(first) ? first : second;
}
