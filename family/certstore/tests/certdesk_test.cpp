// The certificate manager's commands: what they install, what they refuse with the store unchanged, the
// pending signing request answered by its certificate, and the state handed to the console page through the
// shared mapping and the state event (held open here as the page holds it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "family/certstore/CCertificateDetail.h"
#include "family/certstore/CCertificateGenerator.h"
#include "family/certstore/CCertificateManagementData.h"
#include "family/certstore/CertFiles.h"
#include "family/certstore/CertificateStateChannel.h"
#include "family/certstore/tests/ShellRun.h"
#include "family/propstore/amSharedEvent.h"
#include "family/qel_system/CMemoryMappedFile.h"
#include "tests/harness/TheAccount.h"

namespace {

using certstore_test::Shell;
using certstore_test::ShellRun;
using certstore_test::Snapshot;

class CertDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the trailing XXXXXX in place, so the buffer must be writable, and dir_ is
    // copied from it only after the call has succeeded.
    char pattern[] = "/tmp/certdesk-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The overwrite flag 1 replaces any AM_ROOT inherited from the environment. Every certdesk
    // child launched through Desk inherits this value, so it reads and writes under this test's
    // folder.
    ASSERT_EQ(::setenv("AM_ROOT", dir_.c_str(), 1), 0);
    ASSERT_EQ(Shell("mkdir -p " + Path("certs") + " " + Path("in")).status, 0);
    // A test authority, a server certificate it signed, and the forms certdesk is given.
    CCertificateGenerator generator;
    CCertificateGenerator::Request ca;
    ca.commonName = "Test Authority";
    ca.certificateAuthority = true;
    // The authority is written first because GenerateSigned reads its certificate and key back
    // from in/ to sign the server certificate.
    ASSERT_TRUE(generator.GenerateSelfSigned(ca, Path("in/ca.pem"), Path("in/ca.key")));
    CCertificateGenerator::Request server;
    server.commonName = "mx.example.test";
    ASSERT_TRUE(generator.GenerateSigned(server, Path("in/ca.pem"), Path("in/ca.key"), Path("in/server.pem"),
                                         Path("in/server.key")));
    // both.pem holds the certificate followed by its key, for the single-file form of import.
    ASSERT_EQ(Shell("cat " + Path("in/server.pem") + " " + Path("in/server.key") + " > " + Path("in/both.pem")).status, 0);
    // The friendly name carries a non-ASCII character, so the import test can check that it comes
    // back intact in certdesk's report.
    ASSERT_EQ(Shell("openssl pkcs12 -export -name 'Gateway \u00e9' -in " + Path("in/server.pem") + " -inkey " +
                    Path("in/server.key") + " -passout pass:right -out " + Path("in/server.p12")).status, 0);
    // A self-signed certificate with a 1024-bit key. Every case that imports it expects a refusal.
    ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:1024 -nodes -days 2 -subj /CN=weak.test -keyout " + Path("in/weak.key") +
                    " -out " + Path("in/weak.pem")).status, 0);
    CCertificateGenerator::Request old;
    old.commonName = "old.test";
    // Valid from two hours ago until one hour ago, so it is already expired when any test imports
    // it.
    old.notBefore = time(nullptr) - 7200;
    old.notAfter = time(nullptr) - 3600;
    ASSERT_TRUE(generator.GenerateSelfSigned(old, Path("in/expired.pem"), Path("in/expired.key")));
  }
  // Removes the whole test root: certificates, keys and inputs alike. The result is not checked.
  void TearDown() override { Shell("rm -rf '" + dir_ + "'"); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Input goes to certdesk's standard input through printf. A password line is therefore written
  // as "right\\n" in the case tables, and printf turns the backslash escape into the newline.
  ShellRun Desk(const std::string& arguments, const std::string& input = "") {
    return Shell("printf '" + input + "' | " + std::string(CERTDESK_PATH) + " " + arguments);
  }

  std::string dir_;
};

TEST_F(CertDeskTest, ImportsHandTheStateToThePage) {
  // Opened before any certdesk run, so that a post made by the child process can still be queried
  // from here after the child has exited.
  amSharedEvent posted(certstore::kStateEventName);  // the page holds it while it is open
  struct Case {
    const char* name;
    std::string arguments;
    std::string password;
    std::string friendlyName;
  } cases[] = {
      {"PEM chain and key", "import " + Path("in/server.pem") + " " + Path("in/server.key"), "", "mx.example.test"},
      {"PEM chain and key in one file", "import " + Path("in/both.pem"), "", "mx.example.test"},
      {"PKCS#12", "import " + Path("in/server.p12"), "right\\n", "Gateway \u00e9"},
  };
  // The expected identifier and serial number come from reading the server certificate directly,
  // not from certdesk.
  CCertificateDetail detail;
  ASSERT_TRUE(detail.ReadPEMFile(Path("in/server.pem")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset before each case, so IsPosted below reflects only this case's run.
    ASSERT_TRUE(posted.ResetEvent());
    ShellRun run = Desk(c.arguments, c.password);
    ASSERT_EQ(run.status, 0) << run.out;
    // The three lines must appear in this order, each ending in a newline, so the check also fixes
    // the layout of the report.
    EXPECT_NE(run.out.find("Friendly Name: " + c.friendlyName + "\nIssued To: mx.example.test\nIssued By: Test Authority\n"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Serial Number: " + detail.GetSerialNumber() + "\n"), std::string::npos) << run.out;
    EXPECT_TRUE(posted.IsPosted());
    CCertificateManagementData state;
    std::string error;
    ASSERT_TRUE(certstore::ReadPublishedCertificateState(state, error)) << error;
    EXPECT_TRUE(state.IsCertificateInstalled());
    EXPECT_FALSE(state.IsCSRPending());
    // All three forms carry the same leaf certificate, so all of them must publish the same
    // identifier: its SHA-1 fingerprint.
    EXPECT_EQ(state.GetCertificateIDString(), detail.GetSHA1Fingerprint());
    struct stat info {};
    // The key file is named after that fingerprint. Masked with 0777, its mode must be exactly
    // owner read and write.
    ASSERT_EQ(::stat(Path("certs/" + detail.GetSHA1Fingerprint() + ".key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST_F(CertDeskTest, RefusalsChangeNothing) {
  amSharedEvent posted(certstore::kStateEventName);
  // A first import installs a certificate. The snapshot taken of its folder is the baseline that
  // every refusal must leave byte for byte.
  ASSERT_EQ(Desk("import " + Path("in/both.pem")).status, 0);
  const std::string installed = Snapshot(Path("certs"));
  CCertificateManagementData before;
  std::string error;
  ASSERT_TRUE(certstore::ReadPublishedCertificateState(before, error));
  struct Case {
    const char* name;
    std::string arguments;
    std::string password;
  } cases[] = {
      {"mismatched key", "import " + Path("in/server.pem") + " " + Path("in/ca.key"), ""},
      {"wrong PKCS#12 password", "import " + Path("in/server.p12"), "wrong\\n"},
      {"expired", "import " + Path("in/expired.pem") + " " + Path("in/expired.key"), ""},
      {"1024-bit key", "import " + Path("in/weak.pem") + " " + Path("in/weak.key"), ""},
      {"no pending request", "install " + Path("in/server.pem"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(posted.ResetEvent());
    ShellRun run = Desk(c.arguments, c.password);
    // pclose returns a wait status, so exit code 1 appears shifted left by eight bits.
    EXPECT_EQ(run.status, 1 << 8) << run.out;
    EXPECT_NE(run.out.find("certdesk: refused: "), std::string::npos) << run.out;
    // Names and contents are both compared, not just a file count, so a refusal that rewrote an
    // existing file would also show.
    EXPECT_EQ(Snapshot(Path("certs")), installed);
    // A refusal must not post the state event.
    EXPECT_FALSE(posted.IsPosted());
  }
  CCertificateManagementData after;
  ASSERT_TRUE(certstore::ReadPublishedCertificateState(after, error));
  // After all five refusals, the published state still names the first certificate.
  EXPECT_EQ(after.GetCertificateIDString(), before.GetCertificateIDString());
  // Without arguments it is the window; with no display it says so and changes nothing.
  const ShellRun windowless = Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(CERTDESK_PATH));
  // env -u removes both display variables for this child only, so the no-argument form finds no
  // display.
  EXPECT_EQ(windowless.status, 1 << 8) << windowless.out;
  EXPECT_NE(windowless.out.find("certdesk: no display for the window"), std::string::npos) << windowless.out;
  EXPECT_EQ(Snapshot(Path("certs")), installed);
  // Three operands to import is a usage error. It is reported with exit code 2, apart from the
  // refusal code 1.
  EXPECT_EQ(Desk("import a b c").status, 2 << 8);
}

TEST_F(CertDeskTest, PendingRequestIsAnsweredByItsCertificateOnly) {
  CCertificateGenerator generator;
  // The request and its key are written to in/ under the common name. That is where the openssl
  // signing step below finds mx.example.test.csr.
  generator.SetOutputDirectory(Path("in/"));
  generator.SetKeyStrength(L"2048");
  generator.SetCommonName(L"mx.example.test");
  ASSERT_TRUE(generator.GenPEMCertificateSigningRequest()) << generator.GetLastErrorText();
  // Generating the request alone is enough for certdesk to report it as pending.
  EXPECT_NE(Desk("show").out.find("Pending signing request: yes\n"), std::string::npos);
  // The authority answers the request.
  ShellRun signedRun = Shell("openssl x509 -req -days 30 -in " + Path("in/mx.example.test.csr") + " -CA " +
                             Path("in/ca.pem") + " -CAkey " + Path("in/ca.key") + " -CAcreateserial -out " +
                             Path("in/answer.pem"));
  // The authority signs the request outside certdesk, so the answer carries the public half of the
  // pending key.
  ASSERT_EQ(signedRun.status, 0) << signedRun.out;
  // Opened only after the request exists, so only the two install attempts below can be the source
  // of a post.
  amSharedEvent posted(certstore::kStateEventName);
  // server.pem is signed by the same authority but holds another key, so it does not answer the
  // pending request and must be refused.
  ShellRun other = Desk("install " + Path("in/server.pem"));
  EXPECT_EQ(other.status, 1 << 8) << other.out;  // a certificate of another key
  EXPECT_FALSE(posted.IsPosted());
  ShellRun run = Desk("install " + Path("in/answer.pem"));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Certificate installed: yes\nPending signing request: no\n"), std::string::npos) << run.out;
  EXPECT_TRUE(posted.IsPosted());
  // Installing the answer consumes the pending key, so its file must be gone.
  EXPECT_NE(::access(Path("certs/pending-request.key").c_str(), F_OK), 0);
  CCertificateManagementData state;
  std::string error;
  ASSERT_TRUE(certstore::ReadPublishedCertificateState(state, error)) << error;
  EXPECT_TRUE(state.IsCertificateInstalled());
  EXPECT_FALSE(state.IsCSRPending());
}

TEST_F(CertDeskTest, GarbageInTheMappingIsNotAState) {
  CCertificateManagementData state;
  // Forty lowercase hex characters, the form an identifier takes, so the publish itself succeeds.
  state.SetCertificateIDString("0123456789abcdef0123456789abcdef01234567");
  std::string error;
  ASSERT_TRUE(certstore::PublishCertificateState(state, error)) << error;
  {
    // The inner scope ends this second view of the mapping before the read. The altered byte stays
    // under the name for ReadPublishedCertificateState to find.
    CMemoryMappedFile mapping;
    ASSERT_TRUE(mapping.CreateNamed(certstore::kStateMappingName, certstore::kStateMappingSize));
    mapping.GetData()[0] ^= 0xFF;  // the store's magic
  }
  CCertificateManagementData read;
  // The flag is set before the failed read to show that a refused read leaves its target untouched
  // rather than half filled.
  read.SetCSRPending(true);
  EXPECT_FALSE(certstore::ReadPublishedCertificateState(read, error));
  EXPECT_FALSE(read.IsCertificateInstalled());
  EXPECT_TRUE(read.IsCSRPending());  // unchanged
  // A store claiming more than the mapping holds.
  {
    CMemoryMappedFile mapping;
    ASSERT_TRUE(mapping.CreateNamed(certstore::kStateMappingName, certstore::kStateMappingSize));
    // Flipping byte 0 a second time restores the byte flipped above. This read therefore gets past
    // that check and can only fail on the oversized count.
    mapping.GetData()[0] ^= 0xFF;
    // Setting bytes six to nine all to 0xFF gives the largest count four bytes can hold.
    for (unsigned i = 6; i < 10; ++i) mapping.GetData()[i] = 0xFF;  // the number of keys
  }
  EXPECT_FALSE(certstore::ReadPublishedCertificateState(read, error));
  EXPECT_TRUE(read.IsCSRPending());
}

// The service account writes a certificate state of its own choosing under the mapping's name, before root's
// certificate manager publishes or after: what root reads is root's state, never the account's.
TEST_F(CertDeskTest, TheServiceAccountCannotWriteRootsState) {
  bool found = false;
  const harness::TheAccount account = harness::TheAccount::Find(found);
  // The child must be able to drop from root to the harness account, so both root and that account
  // are required; otherwise the test stops with the harness's message.
  ASSERT_TRUE(found && ::geteuid() == 0) << harness::kNeedsTheAccount;
  // 0755 lets the account traverse the test root to reach run/.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  // run/ is handed to the account so that the child's publish has a folder it can write in.
  ASSERT_EQ(Shell("mkdir -p " + Path("run") + " && chown amgate:amgate " + Path("run")).status, 0);
  // A value that no certificate here has as its fingerprint. If root ever reads it back, the
  // account's state has won.
  const std::string planted = "ffffffffffffffffffffffffffffffffffffffff";
  // The account's state, published as the account: in whatever mapping that account can reach by the name.
  const auto plant = [&] {
    // The account is taken on in a forked child, so this process keeps root for the import and the
    // read that follow.
    const pid_t child = ::fork();
    if (child == 0) {
      // _exit leaves without running the handlers and test teardown the child inherited from the
      // parent. Exit code 1 marks a failed switch of user and 2 a failed publish.
      if (!account.Become()) ::_exit(1);
      CCertificateManagementData state;
      state.SetCertificateIDString(planted);
      std::string error;
      ::_exit(certstore::PublishCertificateState(state, error) ? 0 : 2);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
  };
  CCertificateDetail detail;
  ASSERT_TRUE(detail.ReadPEMFile(Path("in/server.pem")));
  struct Case {
    const char* name;
    bool plantFirst;
  };
  // One loop covers both orders: the account plants before root's import, or after it.
  for (const Case c : {Case{"planted before root publishes", true}, Case{"written after root published", false}}) {
    SCOPED_TRACE(c.name);
    if (c.plantFirst) {
      ASSERT_EQ(plant(), 0);
    }
    ShellRun run = Desk("import " + Path("in/both.pem"));
    ASSERT_EQ(run.status, 0) << run.out;
    if (!c.plantFirst) {
      ASSERT_EQ(plant(), 0);
    }
    CCertificateManagementData state;
    std::string error;
    ASSERT_TRUE(certstore::ReadPublishedCertificateState(state, error)) << error;
    // In both orders, root must read the fingerprint of the certificate it imported.
    EXPECT_EQ(state.GetCertificateIDString(), detail.GetSHA1Fingerprint());
  }
}

}  // namespace
