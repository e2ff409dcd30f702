// Every setting of the receive and send configurations survives writeConfigData, a save into the
// configuration store, a load into a new manager and readConfigData: through the embedded SQLite store,
// through a PostgreSQL server started on loopback, and through the configuration file. One cycle sets
// every setting to its test value; further cycles set the settings whose table index has bit k, so two
// settings that shared a key would disagree in some cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "family/propstore/DataManager.h"
#include "family/sysconfig/tests/ConfigFields.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "tests/harness/PostgresServer.h"

namespace {

struct Place {
  std::wstring source;
  std::wstring section;
};

struct Backend {
  std::string name;
  // Where cycle n saves; each cycle gets a place of its own, so a value left by an earlier cycle can
  // never stand in for one a later cycle failed to store.
  std::function<Place(int cycle)> place;
};

// One server for all cycles, started on first use; a PostgreSQL that is missing or cannot start throws,
// which fails the test.
const harness::PostgresServer& Postgres() {
  static std::unique_ptr<harness::PostgresServer> server;
  if (!server) {
    auto started = std::make_unique<harness::PostgresServer>();
    started->Start();
    started->CreateUser("sysconfig", "sysconfig-pw");
    started->CreateDatabase("sysconfig", "sysconfig");
    started->DefineDsn("SysconfigPG", "sysconfig", "sysconfig", "sysconfig-pw");
    server = std::move(started);
  }
  return *server;
}

template <class Config>
Config WithFields(const std::vector<ConfigField<Config>>& fields, const std::function<bool(size_t)>& chosen) {
  Config config;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (chosen(i)) fields[i].setTestValue(config);
  }
  return config;
}

template <class Config>
void ExpectSameFields(const std::vector<ConfigField<Config>>& fields, const Config& expected, const Config& got,
                      const std::string& label) {
  for (const ConfigField<Config>& field : fields) {
    EXPECT_TRUE(field.same(expected, got)) << label << ": " << field.name << " changed on the way";
  }
}

void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

class RoundTripTest : public testing::TestWithParam<Backend> {};

TEST_P(RoundTripTest, EverySettingSurvivesTheStore) {
  const auto receiveFields = ReceiveFields();
  const auto sendFields = SendFields();
  // The test values must differ from the defaults, or a lost setting would go unnoticed.
  for (const auto& field : receiveFields) EXPECT_FALSE(field.hasTestValue(ReceiveServiceConfig())) << field.name;
  for (const auto& field : sendFields) EXPECT_FALSE(field.hasTestValue(SendServiceConfig())) << field.name;

  const size_t count = std::max(receiveFields.size(), sendFields.size());
  int bits = 0;
  while ((size_t{1} << bits) < count) ++bits;
  for (int cycle = 0; cycle <= bits; ++cycle) {
    const std::function<bool(size_t)> chosen = [cycle](size_t i) {
      return cycle == 0 || (i >> (cycle - 1) & 1) != 0;
    };
    const std::string label = GetParam().name + " cycle " + std::to_string(cycle);
    const ReceiveServiceConfig receive = WithFields(receiveFields, chosen);
    const SendServiceConfig send = WithFields(sendFields, chosen);
    for (size_t i = 0; i < receiveFields.size(); ++i) {
      ASSERT_EQ(receiveFields[i].hasTestValue(receive), chosen(i)) << receiveFields[i].name;
    }

    const Place place = GetParam().place(cycle);
    {
      DataManager out(false);
      receive.writeConfigData(&out);
      send.writeConfigData(&out);
      ASSERT_NE(out.SaveConfigData(place.source.c_str(), place.section.c_str()), 0)
          << label << ": " << amwin::ToUtf8(out.GetLastErrorText().GetStdString());
    }
    DataManager in(false);
    ASSERT_NE(in.LoadConfigData(place.source.c_str(), place.section.c_str(), L"[ConfigDataMap]", 270), 0)
        << label << ": " << amwin::ToUtf8(in.GetLastErrorText().GetStdString());
    ReceiveServiceConfig receiveLoaded;
    receiveLoaded.readConfigData(&in);
    SendServiceConfig sendLoaded;
    sendLoaded.readConfigData(&in);
    ExpectSameFields(receiveFields, receive, receiveLoaded, label);
    ExpectSameFields(sendFields, send, sendLoaded, label);
  }
}

std::wstring RootPath(const std::string& name) {
  return amwin::FromUtf8(amwin::RootFolder("data") + "/" + name);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, RoundTripTest,
    testing::Values(
        Backend{"SQLite",
                [](int cycle) {
                  return Place{L"DSN=SysconfigRoundTrip" + std::to_wstring(cycle) + L";", L"[ConfigData]"};
                }},
        Backend{"PostgreSQL",
                [](int cycle) {
                  Postgres();
                  return Place{L"DSN=SysconfigPG;", L"[RoundTrip" + std::to_wstring(cycle) + L"]"};
                }},
        Backend{"File",
                [](int cycle) {
                  return Place{RootPath("roundtrip-" + std::to_string(cycle) + ".txt"), L"[ConfigData]"};
                }}),
    [](const testing::TestParamInfo<Backend>& info) { return info.param.name; });

}  // namespace
