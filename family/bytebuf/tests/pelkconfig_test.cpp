// The host settings store: absent until created, values by name, removal, and destruction back to absent.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "family/bytebuf/PelkConfig.h"

namespace {

// The instance is absent until CreateInstance, and a second call returns the same one. A miss
// clears the output and returns false. An empty value is present, unlike a missing one. Setting a
// null value removes the name. A null name is neither stored nor found.
TEST(PelkConfig, ValuesByNameUntilDestroyed) {
  EXPECT_EQ(PelkConfig::GetInstance(), nullptr);
  PelkConfig* config = PelkConfig::CreateInstance();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(PelkConfig::CreateInstance(), config);
  CBufferEx<char> value("stale");
  EXPECT_FALSE(config->GetValue("MaxThreadTime", value));
  EXPECT_TRUE(value.IsEmpty());
  config->SetValue("MaxThreadTime", "100");
  config->SetValue("Empty", "");
  EXPECT_TRUE(config->GetValue("MaxThreadTime", value));
  EXPECT_EQ(std::string(value.View()), "100");
  EXPECT_TRUE(config->GetValue("Empty", value));
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_FALSE(config->GetValue("maxthreadtime", value));  // names keep their case
  config->SetValue("MaxThreadTime", nullptr);
  EXPECT_FALSE(config->GetValue("MaxThreadTime", value));
  config->SetValue(nullptr, "x");
  EXPECT_FALSE(config->GetValue(nullptr, value));
  config->Clear();
  EXPECT_FALSE(config->GetValue("Empty", value));
  PelkConfig::DestroyInstance();
  EXPECT_EQ(PelkConfig::GetInstance(), nullptr);
}

// Each thread uses its own name, so every read must see that thread's latest write. The instance
// is destroyed at the end, so later tests find it absent.
TEST(PelkConfig, ReadersAndWritersOnSeveralThreads) {
  PelkConfig* config = PelkConfig::CreateInstance();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([config, t] {
      std::string name = "k" + std::to_string(t);
      CBufferEx<char> value;
      for (int i = 0; i < 2000; ++i) {
        config->SetValue(name.c_str(), std::to_string(i).c_str());
        ASSERT_TRUE(config->GetValue(name.c_str(), value));
        ASSERT_EQ(std::string(value.View()), std::to_string(i));
      }
    });
  }
  for (auto& t : threads) t.join();
  PelkConfig::DestroyInstance();
}

}  // namespace
