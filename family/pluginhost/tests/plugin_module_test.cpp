// The plug-in loader against real shared objects: a sample module, one without the entry points, a
// missing file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "family/pluginhost/PlugInModule.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CRuntimeClass.h"
#include "platform/win/Utf8.h"

namespace plugin_module_test {

TEST(PlugInModuleTest, AModuleIsInitialisedOnceAndCreatesOnlyTheClassesItOffers) {
  std::string error;
  PlugInModule* module = PlugInModule::Load(SAMPLE_PLUGIN, error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(PlugInModule::Load(SAMPLE_PLUGIN, error), module);
  ASSERT_EQ(module->GetClassNames().size(), 1u);
  EXPECT_EQ(module->GetClassNames()[0].GetStdString(), L"SamplePI");

  // Loaded again here only to read its count: the same handle, the same InitDLL calls.
  void* handle = dlopen(SAMPLE_PLUGIN, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto initCount = reinterpret_cast<int (*)()>(dlsym(handle, "SampleInitCount"));
  ASSERT_NE(initCount, nullptr);
  EXPECT_EQ(initCount(), 1);
  dlclose(handle);

  const std::pair<const wchar_t*, bool> cases[] = {
      {L"SamplePI", true}, {L"SamplePI_RC", true}, {L"SampleHidden", false}, {L"samplepi", false},
      {L"CObject", false},
  };
  for (const auto& [name, creatable] : cases) {
    std::unique_ptr<CObject> object(module->CreateObject(name));
    ASSERT_EQ(object != nullptr, creatable) << amwin::ToUtf8(name);
    if (object) {
      EXPECT_EQ(CString(object->GetRuntimeClass()->m_lpszClassName).GetStdString(), name);
    }
  }
  // The module's classes are in the one registry, so the host sees them as they are.
  EXPECT_NE(CRuntimeClass::FromName(L"SamplePI"), nullptr);
}

TEST(PlugInModuleTest, AFileThatIsNoPlugInIsRefusedWithTheReason) {
  std::string error;
  EXPECT_EQ(PlugInModule::Load(NO_ENTRY_PLUGIN, error), nullptr);
  EXPECT_NE(error.find("lacks GetClassNames"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(PlugInModule::Load("/nonexistent/libnothing.so", error), nullptr);
  EXPECT_NE(error.find("cannot load plug-in /nonexistent/libnothing.so"), std::string::npos) << error;
}

}  // namespace plugin_module_test
