// Secured directory connections against a real slapd with a self-signed certificate: StartTLS and LDAPS by
// the profile's SSL switch, trusted only through the CA file named in the registry.
#include <gtest/gtest.h>

#include <string>

#include "family/kyrldap/CLDAPProviderFactory.h"
#include "platform/registry/Registry.h"
#include "tests/harness/SlapdServer.h"

namespace {

using harness::SlapdServer;

// Writes the CA file path as .reg import text. Backslashes are doubled because that format escapes
// them in string values, so C:\certs\ca.pem is written as C:\\certs\\ca.pem. An empty path writes
// an empty value, which the end of the test uses to withdraw the authority.
void SetCAFile(const std::string& path) {
  std::string escaped;
  for (const char ch : path) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
  ASSERT_EQ(0, amwin::RegImportText("Windows Registry Editor Version 5.00\r\n\r\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server\\LDAP]\r\n"
                                    "\"CACertFile\"=\"" + escaped + "\"\r\n"));
}

// Every case binds as the same reader with a simple DN and password. Only the port and the SSL
// switch vary between cases.
CLDAPProfile Profile(int port, int ssl) {
  CLDAPProfile profile;
  profile.SetName(L"Secure");
  profile.SetServerName(L"127.0.0.1");
  profile.SetPortNo(port);
  profile.SetUseSSL(ssl);
  profile.SetSearchBase(L"dc=example,dc=test");
  profile.SetUserName(L"cn=reader,dc=example,dc=test");
  profile.SetPassword(L"reader-secret");
  profile.SetLogOn(CLDAPProfile::LOGON_SIMPLE_DN);
  profile.SetTimeOut(5);
  return profile;
}

// Searches by the mail value of one of the three generated entries. Answers the size of the result
// array after a successful Search and -1 when Search fails, so a failed search never passes for an
// empty one.
int Found(ILDAPProvider& provider, const CLDAPProfile& profile) {
  CLDAPResult searchTemplate;
  CLDAPAttribute mail(L"mail");
  mail.AddValue(L"user1@example.test");
  searchTemplate.AddAttribute(mail);
  CamTypedPtrArray<CLDAPResult> results;
  results.Add(&searchTemplate);
  return provider.Search(profile, results) ? results.GetSize() : -1;
}

TEST(LdapTls, StartTlsAndLdapsFollowTheProfileAndTrustOnlyTheConfiguredAuthority) {
  SlapdServer server(SlapdServer::PersonEntries(3, "user", "example.test"), true);
  CLDAPProviderFactory factory(CLDAPProviderFactory::TYPE_LOOKUPS, 1);
  ILDAPProvider& provider = *factory.GetProvider();

  SetCAFile(server.CertificateFile());
  struct Case {
    int port;
    int ssl;
    bool connects;
  };
  // Each case pairs a port with a security mode. Only plain LDAP sent to the LDAPS port is
  // expected to fail, because that port expects a TLS handshake first.
  const Case trusted[] = {
      {server.Port(), CLDAPProfile::SSL_STARTTLS, true},
      {server.LdapsPort(), CLDAPProfile::SSL_LDAPS, true},
      {server.Port(), CLDAPProfile::SSL_NONE, true},
      {server.LdapsPort(), CLDAPProfile::SSL_NONE, false},  // plain LDAP to the LDAPS port
  };
  for (const Case& c : trusted) {
    const CLDAPProfile profile = Profile(c.port, c.ssl);
    EXPECT_EQ(provider.Connect(profile) != 0, c.connects) << c.port << " ssl " << c.ssl;
    if (c.connects) {
      // Searching proves the secured connection carries real traffic, not just a completed
      // handshake.
      EXPECT_EQ(Found(provider, profile), 1) << c.port << " ssl " << c.ssl;
    }
    // Disconnect runs after failed connects too, so each case starts from no connection.
    provider.Disconnect();
  }

  // Without the authority the self-signed certificate is refused.
  SetCAFile("");
  // With the empty CA value the self-signed certificate has no authority behind it. The StartTLS
  // failure must name StartTLS in its error text, and LDAPS must be refused as well.
  EXPECT_EQ(provider.Connect(Profile(server.Port(), CLDAPProfile::SSL_STARTTLS)), 0);
  EXPECT_NE(provider.GetLastErrorText().find(L"StartTLS"), std::wstring::npos);
  EXPECT_EQ(provider.Connect(Profile(server.LdapsPort(), CLDAPProfile::SSL_LDAPS)), 0);
}

}  // namespace
