// What the classifier tests share: an installation root with the resource bundles and (when wanted) the engine,
// the classifier module copied into the root and registered with amregsvr, so that UserFileTypes.txt beside it
// belongs to the test, and objects created by class identifier exactly as the message model creates them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "fileclassify/FerrinClassifyInterfaces.h"
#include "platform/com/BstrPtr.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Ole.h"
#include "platform/registry/Registry.h"
#include "platform/win/InstallRoot.h"
#include "tests/harness/ChildProcess.h"

namespace classifytest {

namespace fs = std::filesystem;

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Points the registry's install path at `folder` (the engine is looked for in folder/ContentAccess).
inline void SetInstallPath(const std::string& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring value(folder.begin(), folder.end());
  RegSetValueExW(key, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// The installation root of the test program, prepared once: resources, the engine, the registered module.
class Installation {
 public:
  static Installation& Get() {
    static Installation installation;
    return installation;
  }
  const std::string& Root() const { return m_root; }
  std::string ModuleFolder() const { return m_root + "/lib"; }
  std::string UserFile() const { return ModuleFolder() + "/UserFileTypes.txt"; }
  // An install folder without the engine.
  std::string NoEngineFolder() const { return m_root + "/no-engine"; }
  void UseEngine(bool engine) { SetInstallPath(engine ? m_root : NoEngineFolder()); }

 private:
  Installation() : m_root(amwin::InstallRoot()) {
    fs::create_directories(m_root + "/ContentAccess");
    fs::create_directories(ModuleFolder());
    fs::create_directories(NoEngineFolder());
    fs::remove(m_root + "/resources");
    fs::create_directory_symlink(BUILD_RESOURCES, m_root + "/resources");
    fs::copy_file(UNPACKCORE_MODULE, m_root + "/ContentAccess/libunpackcore.so", fs::copy_options::overwrite_existing);
    const std::string module = ModuleFolder() + "/libFerrinClassify.so";
    fs::copy_file(FERRIN_CLASSIFY_MODULE, module, fs::copy_options::overwrite_existing);
    fs::remove(UserFile());
    harness::SpawnOptions options;
    options.argv = {AMREGSVR, module};
    std::string output;
    EXPECT_EQ(harness::RunProgram(options, output, std::chrono::seconds(60)), 0) << output;
    UseEngine(true);
  }
  std::string m_root;
};

// One classifier object created as the message model creates it: context 23 through IUnknown, OleRun, then the
// interfaces asked for; Initialize is the caller's.
struct Classifier {
  amcom::ComPtr<IHalskClassify> main;
  amcom::ComPtr<IFerrinClassifyFileTypeDetails> details;
  amcom::ComPtr<IFerrinClassifyToolTip> toolTip;
  amcom::ComPtr<IamContentClassify> content;

  HRESULT Create() {
    amcom::ComPtr<IUnknown> unknown;
    HRESULT hr =
        CoCreateInstance(CLSID_HalskClassify, nullptr, 23, IID_IUnknown, reinterpret_cast<void**>(unknown.Out()));
    if (FAILED(hr)) return hr;
    if (FAILED(hr = OleRun(unknown.Get()))) return hr;
    main = unknown.As<IHalskClassify>(IID_IHalskClassify);
    details = unknown.As<IFerrinClassifyFileTypeDetails>(IID_IFerrinClassifyFileTypeDetails);
    toolTip = unknown.As<IFerrinClassifyToolTip>(IID_IFerrinClassifyToolTip);
    content = unknown.As<IamContentClassify>(IID_IamContentClassify);
    return main && details && toolTip && content ? S_OK : E_NOINTERFACE;
  }
  ~Classifier() {
    if (main) main->Uninitialize();
  }

  // The type of a file ("" for S_FALSE) and the method; the HRESULT through `hr`.
  std::wstring Type(const std::string& path, LONG* method = nullptr, HRESULT* hr = nullptr) {
    amcom::BstrPtr file(std::wstring(path.begin(), path.end()));
    amcom::BstrPtr type;
    const HRESULT result = main->GetFileType(file.get(), type.out());
    if (hr != nullptr) *hr = result;
    if (method != nullptr) main->GetClassifyMethod(method);
    return type.str();
  }
};

}  // namespace classifytest
