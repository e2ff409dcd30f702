// The DNS settings of the registry, reverse names, and the resolver against a real dnsmasq on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "family/amdns/AresResolver.h"
#include "family/amdns/DnsQueryBatch.h"
#include "family/amdns/DnsServerSettings.h"
#include "platform/registry/Registry.h"
#include "tests/harness/LoopbackUdpSocket.h"
#include "tests/harness/DnsmasqServer.h"
#include "tests/harness/RbldnsdServer.h"

namespace {

using amdns::DnsLookupStatus;

// Removes the whole key, so each case starts from the defaults and leaves nothing behind.
void ClearSettings() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, amdns::kDnsSettingsKey); }

void WriteSetting(const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  // ASSERT_EQ in a void helper ends only the helper on failure; the calling test goes on.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, amdns::kDnsSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            0);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void WriteSetting(const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, amdns::kDnsSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            0);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

struct SettingsCase {
  const char* name;
  std::wstring server;  // empty: not written
  DWORD port;           // 0xFFFFFFFF: not written
  DWORD timeout;        // 0xFFFFFFFF: not written
  std::string expectServer;
  uint16_t expectPort;
  uint32_t expectTimeout;
};

// Marks a DWORD value that the case does not write; an empty server string does the same for
// "Server".
constexpr DWORD kUnset = 0xFFFFFFFFu;

class SettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTest, ReadsAndClampsTheRegistryValues) {
  const SettingsCase& c = GetParam();
  ClearSettings();
  if (!c.server.empty()) WriteSetting(L"Server", c.server);
  if (c.port != kUnset) WriteSetting(L"Port", c.port);
  if (c.timeout != kUnset) WriteSetting(L"TimeoutMs", c.timeout);
  const amdns::DnsServerSettings settings = amdns::DnsServerSettings::FromRegistry();
  EXPECT_EQ(settings.server, c.expectServer);
  EXPECT_EQ(settings.port, c.expectPort);
  EXPECT_EQ(settings.timeoutMs, c.expectTimeout);
  ClearSettings();
}

// Each case clears the key, writes only the values it sets and checks all three fields. The name
// function makes the case's name part of the test name, e.g.
// Values/SettingsTest.ReadsAndClampsTheRegistryValues/PortZero.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsTest,
    ::testing::Values(SettingsCase{"Defaults", L"", kUnset, kUnset, "", 53, 3000},
                      SettingsCase{"ServerPortTimeout", L"127.0.0.1", 5353, 1500, "127.0.0.1", 5353, 1500},
                      SettingsCase{"IPv6Server", L"::1", 53, kUnset, "::1", 53, 3000},
                      SettingsCase{"NotAnAddress", L"dns.example", kUnset, kUnset, "", 53, 3000},
                      SettingsCase{"PortZero", L"127.0.0.2", 0, kUnset, "127.0.0.2", 53, 3000},
                      SettingsCase{"PortTooBig", L"127.0.0.2", 70000, kUnset, "127.0.0.2", 53, 3000},
                      SettingsCase{"TimeoutTooSmall", L"", kUnset, 10, "", 53, 100},
                      SettingsCase{"TimeoutTooBig", L"", kUnset, 3600000, "", 53, 60000}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST(ReverseLookupName, BuildsArpaNames) {
  EXPECT_EQ(amdns::ReverseLookupName("192.0.2.10"), "10.2.0.192.in-addr.arpa");
  EXPECT_EQ(amdns::ReverseLookupName("2001:db8::10"),
            "0.1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa");
  // "192.0.2" is neither a full IPv4 text nor an IPv6 one, so both parses fail.
  EXPECT_EQ(amdns::ReverseLookupName("192.0.2"), "");
  EXPECT_EQ(amdns::ReverseLookupName("mail.test"), "");
  EXPECT_EQ(amdns::ReverseLookupName(""), "");
}

class ResolverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    harness::DnsmasqRecords records;
    records.hostLines = {"192.0.2.10 mail.test", "2001:db8::10 mail.test", "192.0.2.11 v4only.test"};
    records.ptrRecords = {"20.2.0.192.in-addr.arpa,ptr-only.test"};
    s_server = new harness::DnsmasqServer(records);
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  amdns::DnsServerSettings Settings() const {
    amdns::DnsServerSettings settings;
    settings.server = s_server->Address();
    settings.port = static_cast<uint16_t>(s_server->Port());
    // 2000 ms bounds each lookup, so a server that stops answering fails the test within seconds
    // rather than hanging it.
    settings.timeoutMs = 2000;
    return settings;
  }
  static harness::DnsmasqServer* s_server;
};

harness::DnsmasqServer* ResolverTest::s_server = nullptr;

struct PtrCase {
  std::wstring ip;
  DnsLookupStatus status;
  std::wstring name;
};

TEST_F(ResolverTest, ReverseLookups) {
  const std::vector<PtrCase> cases = {
      {L"192.0.2.10", DnsLookupStatus::Found, L"mail.test"},
      {L"2001:db8::10", DnsLookupStatus::Found, L"mail.test"},
      {L"192.0.2.20", DnsLookupStatus::Found, L"ptr-only.test"},
      {L"192.0.2.99", DnsLookupStatus::NotFound, L""},
      {L"192.0.2", DnsLookupStatus::Failed, L""},
      {L"", DnsLookupStatus::Failed, L""},
  };
  amdns::AresResolver resolver(Settings());
  for (const PtrCase& c : cases) {
    // Preset so the test checks that lookupPTR clears or overwrites name on every outcome, not
    // only on success.
    std::wstring name = L"stale";
    EXPECT_EQ(resolver.lookupPTR(c.ip, name), c.status) << std::string(c.ip.begin(), c.ip.end());
    EXPECT_EQ(name, c.name);
  }
}

struct ForwardCase {
  std::wstring name;
  DnsLookupStatus status;
  std::vector<std::wstring> addresses;
};

TEST_F(ResolverTest, ForwardLookups) {
  const std::vector<ForwardCase> cases = {
      {L"mail.test", DnsLookupStatus::Found, {L"192.0.2.10", L"2001:db8::10"}},
      {L"mail.test.", DnsLookupStatus::Found, {L"192.0.2.10", L"2001:db8::10"}},
      {L"v4only.test", DnsLookupStatus::Found, {L"192.0.2.11"}},
      {L"nothere.test", DnsLookupStatus::NotFound, {}},
      // Outside the server's own names it refuses: a failure, not an absence.
      {L"example.com", DnsLookupStatus::Failed, {}},
      {L"", DnsLookupStatus::Failed, {}},
  };
  amdns::AresResolver resolver(Settings());
  for (const ForwardCase& c : cases) {
    // Preset for the same reason: a left-over "stale" would show the vector was not cleared.
    std::vector<std::wstring> addresses = {L"stale"};
    EXPECT_EQ(resolver.lookupAddresses(c.name, addresses), c.status) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(addresses, c.addresses);
  }
}

TEST(ResolverFailure, SilentAndStoppedServersFail) {
  harness::LoopbackUdpSocket silent;  // bound, never answers
  ASSERT_NE(silent.Port(), 0);
  const int stoppedPort = harness::FreeLoopbackUdpPort();
  // The silent socket leaves every query to time out, and the port with nothing bound stands for a
  // stopped server. Both must come out Failed, never NotFound, and 300 ms keeps the two rounds
  // short.
  for (int port : {silent.Port(), stoppedPort}) {
    amdns::DnsServerSettings settings;
    settings.server = "127.0.0.1";
    settings.port = static_cast<uint16_t>(port);
    settings.timeoutMs = 300;
    amdns::AresResolver resolver(settings);
    std::wstring name;
    EXPECT_EQ(resolver.lookupPTR(L"192.0.2.10", name), DnsLookupStatus::Failed) << port;
    std::vector<std::wstring> addresses;
    EXPECT_EQ(resolver.lookupAddresses(L"mail.test", addresses), DnsLookupStatus::Failed) << port;
  }
}

}  // namespace
