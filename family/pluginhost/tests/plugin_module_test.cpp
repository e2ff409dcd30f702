// The plug-in loader against real shared objects: a sample module, one without the entry points, a
// missing file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "family/pluginhost/IPlugIn_RC.h"
#include "family/pluginhost/PlugInModule.h"
#include "family/propstore/DataStore.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CRuntimeClass.h"
#include "platform/win/Utf8.h"

namespace plugin_module_test {

// The second Load returns the cached module without calling InitDLL again.
TEST(PlugInModuleTest, AModuleIsInitialisedOnceAndCreatesOnlyTheClassesItOffers) {
  std::string error;
  PlugInModule* module = PlugInModule::Load(SAMPLE_PLUGIN, error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(PlugInModule::Load(SAMPLE_PLUGIN, error), module);
  ASSERT_EQ(module->GetClassNames().size(), 1u);
  EXPECT_EQ(module->GetClassNames()[0].GetStdString(), L"SamplePI");

  // Loaded again here only to read its count: the same handle, the same InitDLL calls.
  void* handle = dlopen(SAMPLE_PLUGIN, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  // RTLD_NOLOAD gives a handle only for an object already loaded, so a non-null handle shows that
  // Load kept the module loaded.
  ASSERT_NE(handle, nullptr);
  auto initCount = reinterpret_cast<int (*)()>(dlsym(handle, "SampleInitCount"));
  ASSERT_NE(initCount, nullptr);
  // One call, although Load ran twice in this test and perhaps in others in this process.
  EXPECT_EQ(initCount(), 1);
  // Drops only the reference this dlopen added; the module stays loaded.
  dlclose(handle);

  // SampleHidden is registered but not offered. "samplepi" differs only in case. CObject is a host
  // class the module does not offer.
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"SamplePI", true}, {L"SamplePI_RC", true}, {L"SampleHidden", false}, {L"samplepi", false},
      {L"CObject", false},
  };
  for (const auto& [name, creatable] : cases) {
    std::unique_ptr<CObject> object(module->CreateObject(name));
    ASSERT_EQ(object != nullptr, creatable) << amwin::ToUtf8(name);
    if (object) {
      // The created class is the one asked for, so the _RC name yields the configuration class,
      // not the rule.
      EXPECT_EQ(CString(object->GetRuntimeClass()->m_lpszClassName).GetStdString(), name);
    }
  }
  // The module's classes are in the one registry, so the host sees them as they are.
  EXPECT_NE(CRuntimeClass::FromName(L"SamplePI"), nullptr);
}

TEST(PlugInModuleTest, TheModulesRulesAreSeenThroughTheHostsBaseClasses) {
  std::string error;
  PlugInModule* module = PlugInModule::Load(SAMPLE_PLUGIN, error);
  ASSERT_NE(module, nullptr) << error;
  std::unique_ptr<CObject> rule(module->CreateObject(L"SamplePI"));
  std::unique_ptr<CObject> config(module->CreateObject(PlugInModule::ConfigClassName(L"SamplePI")));
  ASSERT_TRUE(rule && config);
  // This works across the module boundary because the module's classes and the host's share one
  // registry.
  ASSERT_TRUE(rule->IsKindOf(RUNTIME_CLASS(PlugIn)));
  EXPECT_FALSE(rule->IsKindOf(RUNTIME_CLASS(IPlugIn_RC)));
  ASSERT_TRUE(config->IsKindOf(RUNTIME_CLASS(IPlugIn_RC)));

  // Safe to cast only after the IsKindOf check above.
  auto* plugIn = static_cast<PlugIn*>(rule.get());
  DataStore settings;
  DataStore data;
  plugIn->SetDataObject(&data);
  EXPECT_EQ(plugIn->IsConfigured(), 0);
  // SamplePI's LoadConfigParms succeeds for any non-null store.
  EXPECT_EQ(plugIn->Configure(&settings), 1);
  EXPECT_EQ(plugIn->IsConfigured(), 1);
  EXPECT_EQ(plugIn->GetRuleHead(), &settings);
  EXPECT_EQ(plugIn->Execute(nullptr), MOVEMENT_CONTINUE);
  // Execute added one "Seen" entry to the data object.
  EXPECT_EQ(data.GetCount(), 1);
  plugIn->Clear();
  // SamplePI's Clear resets the borrowed data object.
  EXPECT_EQ(data.GetCount(), 0);
  // A null store fails to load, and the rule is then no longer configured.
  EXPECT_EQ(plugIn->Configure(nullptr), 0);
  EXPECT_EQ(plugIn->IsConfigured(), 0);

  auto* rc = static_cast<IPlugIn_RC*>(config.get());
  CATEGORY category = 0;
  EXPECT_EQ(rc->GetCategory(category), 1);
  EXPECT_EQ(category, 0x10001u);
  // SamplePI_RC does not override GetHelpContext, so the base's 0 shows.
  EXPECT_EQ(rc->GetHelpContext(), 0);
}

// A local subclass, since PlugIn's constructor is protected.
TEST(PlugInBaseTest, ThePrivateStoreIsHandedOutAsACopyTheCallerOwns) {
  class Rule : public PlugIn {
   public:
    Movement Execute(CObject*) override { return MOVEMENT_CONTINUE; }
    void Clear() override {}
    int LoadConfigParms(IDataStore*) override { return 1; }
  } rule;
  // Nothing was handed over yet.
  EXPECT_EQ(rule.GetExtPrivateDS(0), nullptr);
  DataStore given;
  given.SetData(L"WorkDirectory", L"/work/");
  rule.SetExtPrivateDS(given);
  given.SetData(L"WorkDirectory", L"/changed/");  // the rule kept its own copy

  // The copy holds the value from the time of SetExtPrivateDS.
  std::unique_ptr<IDataStore> first(rule.GetExtPrivateDS(0));
  ASSERT_NE(first, nullptr);
  IDataStoreData* value = nullptr;
  CString text;
  ASSERT_TRUE(first->GetData(L"WorkDirectory", value));
  value->ItemString(0, text);
  EXPECT_EQ(text.GetStdString(), L"/work/");
  // Emptying one handed-out copy leaves the kept store alone; the next copy still has its one
  // entry.
  first->Reset();
  std::unique_ptr<IDataStore> second(rule.GetExtPrivateDS(0));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetCount(), 1);
  // Only index 0 exists.
  EXPECT_EQ(rule.GetExtPrivateDS(1), nullptr);
}

// NO_ENTRY_PLUGIN exports InitDLL but no GetClassNames, so the message names GetClassNames.
TEST(PlugInModuleTest, AFileThatIsNoPlugInIsRefusedWithTheReason) {
  std::string error;
  EXPECT_EQ(PlugInModule::Load(NO_ENTRY_PLUGIN, error), nullptr);
  EXPECT_NE(error.find("lacks GetClassNames"), std::string::npos) << error;
  error.clear();
  // A dlopen failure reports the path before the loader's text.
  EXPECT_EQ(PlugInModule::Load("/nonexistent/libnothing.so", error), nullptr);
  EXPECT_NE(error.find("cannot load plug-in /nonexistent/libnothing.so"), std::string::npos) << error;
}

}  // namespace plugin_module_test
