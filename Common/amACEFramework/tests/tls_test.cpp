// TLS streams: implicit TLS with the openssl command-line client, STARTTLS, the cipher report, failed
// handshakes, and the context manager's set-up and replacement of the context.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "Common/amACEFramework/amACE_SSLContext_Manager.h"
#include "Common/amACEFramework/tests/FrameworkTestSupport.h"

namespace {

using fwtest::Client;

// The per-process folder sits under AM_ROOT, or /tmp when that is unset. The mkdir result is
// ignored; a failure shows later as empty credentials.
std::string Scratch() {
  const char* root = std::getenv("AM_ROOT");
  std::string folder = std::string(root != nullptr ? root : "/tmp") + "/tls_test." + std::to_string(getpid());
  std::system(("mkdir -p '" + folder + "'").c_str());
  return folder;
}

// The whole file is read as bytes; a missing file gives an empty vector.
std::vector<unsigned char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A self-signed RSA certificate and its key, made with the openssl program, as DER.
struct Credentials {
  std::vector<unsigned char> certificate;
  std::vector<unsigned char> key;
};

// openssl req makes a self-signed 2048-bit RSA certificate, valid 2 days, with the given common
// name. Both certificate and key are then converted to DER. The steps are joined with &&, so any
// failure returns empty Credentials, which SetUp asserts against.
Credentials MakeCredentials(const std::string& folder, const std::string& commonName) {
  const std::string stem = folder + "/" + commonName;
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + commonName +
                              " -keyout '" + stem + ".key.pem' -out '" + stem + ".pem' 2>/dev/null" +
                              " && openssl x509 -in '" + stem + ".pem' -outform DER -out '" + stem + ".der'" +
                              " && openssl pkey -in '" + stem + ".key.pem' -outform DER -out '" + stem + ".key.der'";
  if (std::system(command.c_str()) != 0) return {};
  return {Bytes(stem + ".der"), Bytes(stem + ".key.der")};
}

// Runs a shell command and returns what it printed (stdout and stderr).
std::string Output(const std::string& command) {
  std::string text;
  // stderr is merged into the pipe. If popen fails, the result is empty text; otherwise everything
  // is read until end of stream.
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
    pclose(pipe);
  }
  return text;
}

// The server reports the protocol as OpenSSL's version number, and s_client prints a name. This
// maps the number so the two can be compared.
std::string ProtocolName(int version) {
  switch (version) {
    case TLS1_3_VERSION:
      return "TLSv1.3";
    case TLS1_2_VERSION:
      return "TLSv1.2";
    default:
      return "version " + std::to_string(version);
  }
}

// A blocking TLS client over a loopback connection (the socket's time-outs bound every read).
class TlsClient {
 public:
  // The session is freed before the context it was made from.
  ~TlsClient() {
    if (m_pSession != nullptr) SSL_free(m_pSession);
    if (m_pContext != nullptr) SSL_CTX_free(m_pContext);
  }
  // Implicit TLS: TCP connect, then the handshake at once. For STARTTLS the test connects through
  // Tcp() and calls Handshake later on the same socket.
  bool Connect(uint16_t port) { return m_Tcp.Connect(port) && Handshake(); }
  Client& Tcp() { return m_Tcp; }
  // Switches the plain connection to TLS.
  bool Handshake() {
    m_pContext = SSL_CTX_new(TLS_client_method());
    m_pSession = SSL_new(m_pContext);
    SSL_set_fd(m_pSession, m_Tcp.Fd());
    return SSL_connect(m_pSession) == 1;
  }
  std::string PeerName() const {
    // SSL_get1_peer_certificate returns a counted reference, which X509_free releases. The common
    // name is truncated to 255 characters.
    X509* certificate = SSL_get1_peer_certificate(m_pSession);
    if (certificate == nullptr) return std::string();
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name);
    X509_free(certificate);
    return name;
  }
  std::string CipherName() const { return SSL_get_cipher_name(m_pSession); }
  // SSL_read is repeated until count bytes arrive; on an error or close the shorter result is
  // returned.
  std::string ReadBytes(size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
      const int n = SSL_read(m_pSession, bytes.data() + got, static_cast<int>(count - got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }
  bool Send(const std::string& line) {
    const std::string out = line + "\n";
    return SSL_write(m_pSession, out.data(), static_cast<int>(out.size())) == static_cast<int>(out.size());
  }
  // One byte is read at a time, so nothing after the newline is consumed. Data that follows, such
  // as a transmitted file, stays for the next read.
  std::string ReadLine() {
    std::string answer;
    char byte = 0;
    while (SSL_read(m_pSession, &byte, 1) == 1) {
      if (byte == '\n') return answer;
      answer += byte;
    }
    return "<no answer>";
  }
  std::string Ask(const std::string& line) { return Send(line) ? ReadLine() : "<send failed>"; }

 private:
  Client m_Tcp;
  SSL_CTX* m_pContext = nullptr;
  SSL* m_pSession = nullptr;
};

// Credentials are made once per suite and kept in static heap objects. Each test installs the
// first credentials, resets the echo connection's statics and records a handler baseline, which
// TearDown checks.
class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Folder = new std::string(Scratch());
    s_First = new Credentials(MakeCredentials(*s_Folder, "first.example"));
    s_Second = new Credentials(MakeCredentials(*s_Folder, "second.example"));
  }
  static void TearDownTestSuite() {
    std::system(("rm -rf '" + *s_Folder + "'").c_str());
    delete s_First;
    delete s_Second;
    delete s_Folder;
  }
  void SetUp() override {
    ASSERT_FALSE(s_First->certificate.empty()) << "the openssl program could not make a certificate";
    ASSERT_FALSE(s_Second->key.empty());
    // These statics are shared across tests. Setting them here starts each test with a 300-second
    // time-out and accepting connections.
    fwtest::EchoConnection::s_nTimeoutSeconds = 300;
    fwtest::EchoConnection::s_bRefuse = false;
    m_nBaseHandlers = amSocketAcceptHandlerBase::GetHandlerCount();
    ASSERT_TRUE(Install(*s_First));
  }
  void TearDown() override { EXPECT_TRUE(fwtest::AllHandlersCollected(m_nBaseHandlers)); }

  // One certificate forms the chain. The chain- and key-loaded flags are discarded; only the
  // overall result counts.
  static bool Install(const Credentials& credentials) {
    bool chainLoaded = false;
    bool keyLoaded = false;
    return amACE_SSLContext_Manager::Instance().SetUpContext({credentials.certificate}, credentials.key.data(),
                                                             static_cast<uint32_t>(credentials.key.size()),
                                                             chainLoaded, keyLoaded);
  }

  static inline std::string* s_Folder = nullptr;
  static inline Credentials* s_First = nullptr;
  static inline Credentials* s_Second = nullptr;
  fwtest::RunningProactor m_Proactor{4};
  long m_nBaseHandlers = 0;
};

// s_client reads commands from a file, and -ign_eof keeps it reading replies after that input
// ends; timeout bounds the run at 60 s. The server's CIPHER reply gives the cipher name, the
// protocol version number, the verify result and the strength in bits. These are compared with the
// "New, <protocol>, Cipher is <name>" line s_client prints.
TEST_F(TlsTest, OpensslClientHandshakesEchoesAndSeesTheReportedCipher) {
  fwtest::Listener<fwtest::TlsEchoAcceptor> listener;
  ASSERT_TRUE(listener.IsOpen());
  const std::string input = *s_Folder + "/input.txt";
  std::ofstream(input) << "ECHO hello through tls\nCIPHER\nQUIT\n";
  const std::string transcript = Output("timeout 60 openssl s_client -connect 127.0.0.1:" +
                                        std::to_string(listener.Port()) + " -ign_eof < '" + input + "'");
  EXPECT_NE(transcript.find("\nhello through tls\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("\nBYE\n"), std::string::npos) << transcript;

  std::smatch client;
  ASSERT_TRUE(std::regex_search(transcript, client, std::regex("New, (\\S+), Cipher is (\\S+)"))) << transcript;
  std::smatch server;
  ASSERT_TRUE(std::regex_search(transcript, server, std::regex("CIPHER (\\S+) (\\d+) (-?\\d+) (\\d+)")))
      << transcript;
  EXPECT_EQ(server[1].str(), client[2].str()) << "cipher name";
  EXPECT_EQ(ProtocolName(std::stoi(server[2].str())), client[1].str()) << "protocol";
  // The verify result may be negative, per the pattern; with no client certificate it must be 0.
  EXPECT_EQ(server[3].str(), "0") << "no client certificate to verify";
  EXPECT_GE(std::stoi(server[4].str()), 128) << "cipher strength";
}

TEST_F(TlsTest, StartTlsSwitchesAPlainSession) {
  fwtest::Listener<> listener;
  ASSERT_TRUE(listener.IsOpen());
  TlsClient client;
  ASSERT_TRUE(client.Tcp().Connect(listener.Port()));
  // Before STARTTLS the session reports no cipher. After GO the client handshakes on the same
  // socket, and the server presents first.example, installed by SetUp.
  EXPECT_EQ(client.Tcp().Ask("CIPHER"), "NONE");
  ASSERT_EQ(client.Tcp().Ask("STARTTLS"), "GO");
  ASSERT_TRUE(client.Handshake());
  EXPECT_EQ(client.PeerName(), "first.example");
  EXPECT_EQ(client.Ask("ECHO secret"), "secret");
  const std::string cipher = client.Ask("CIPHER");
  // rfind at position 0 checks that the reply starts with "CIPHER <name> ".
  EXPECT_EQ(cipher.rfind("CIPHER " + client.CipherName() + " ", 0), 0u) << cipher;
  // A transmitted file goes through the TLS stream as well.
  const std::string path = *s_Folder + "/transmitted";
  std::string content;
  // At least 100000 bytes are sent, more than one TLS record can carry, so the file crosses
  // several records.
  for (int i = 0; content.size() < 100000; ++i) content += "secret line " + std::to_string(i) + "\n";
  std::ofstream(path, std::ios::binary) << content;
  ASSERT_TRUE(client.Send("SEND " + path));
  EXPECT_TRUE(client.ReadBytes(content.size()) == content) << "the transmitted bytes differ";
  EXPECT_EQ(client.ReadLine(), "SENT " + std::to_string(content.size()));
  EXPECT_EQ(client.Ask("QUIT"), "BYE");
}

TEST_F(TlsTest, FailedHandshakeEndsTheSession) {
  fwtest::Listener<fwtest::TlsEchoAcceptor> listener;
  ASSERT_TRUE(listener.IsOpen());
  Client plain;
  ASSERT_TRUE(plain.Connect(listener.Port()));
  // Plain text sent to the TLS acceptor fails the handshake. The loop reads until ReadLine reports
  // no more data, then every handler must be gone.
  ASSERT_TRUE(plain.Send("ECHO this is no TLS record\n\n\n\n\n"));
  bool ok = true;
  while (ok) plain.ReadLine(&ok);  // whatever alert comes, then the end of the stream
  EXPECT_TRUE(fwtest::AllHandlersCollected(m_nBaseHandlers));
}

// Installing new credentials adds a live context while an open session still holds the old one.
// The old session keeps echoing, and new connections see second.example. Once the old session
// quits, the live count returns to the baseline.
TEST_F(TlsTest, ReplacedContextLeavesOpenSessionsAndServesNewOnes) {
  fwtest::Listener<fwtest::TlsEchoAcceptor> listener;
  ASSERT_TRUE(listener.IsOpen());
  const long contextsBefore = amSSLContext::GetLiveCount();
  TlsClient old;
  ASSERT_TRUE(old.Connect(listener.Port()));
  EXPECT_EQ(old.PeerName(), "first.example");
  EXPECT_EQ(old.Ask("ECHO before"), "before");

  ASSERT_TRUE(Install(*s_Second));
  EXPECT_EQ(amSSLContext::GetLiveCount(), contextsBefore + 1) << "the old context is still lent to a session";
  EXPECT_EQ(old.Ask("ECHO after"), "after");
  TlsClient fresh;
  ASSERT_TRUE(fresh.Connect(listener.Port()));
  EXPECT_EQ(fresh.PeerName(), "second.example");
  EXPECT_EQ(fresh.Ask("ECHO new"), "new");

  EXPECT_EQ(old.Ask("QUIT"), "BYE");
  // The old context is released on the server's side after the session ends, hence the wait.
  EXPECT_TRUE(fwtest::WaitUntil([&] { return amSSLContext::GetLiveCount() == contextsBefore; }))
      << "the old context outlived its last session";
  EXPECT_EQ(fresh.Ask("QUIT"), "BYE");
}

struct SetUpCase {
  const char* name;
  bool useGarbageChain;
  bool useSecondKey;
  bool noKey;
  bool expectChainLoaded;
  bool expectKeyLoaded;
};

// Each bad set-up must return false and report which part loaded. The context that was current
// before must remain current.
TEST_F(TlsTest, FailedSetUpKeepsThePreviousContext) {
  const SetUpCase cases[] = {
      {"no key bytes", false, false, true, true, false},
      {"a chain that is not DER", true, false, false, false, true},
      {"a key of another certificate", false, true, false, true, false},
  };
  amACE_SSLContext_Manager& manager = amACE_SSLContext_Manager::Instance();
  // AcquireContext takes a reference that must be given back with ReleaseContext; current is
  // released after the loop.
  amSSLContextHolder* current = manager.AcquireContext();
  ASSERT_NE(current, nullptr);
  for (const SetUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Three ASCII bytes form a chain that is not DER.
    const amCertificateChain chain = c.useGarbageChain ? amCertificateChain{{'n', 'o', 't'}}
                                                       : amCertificateChain{s_First->certificate};
    const std::vector<unsigned char>& key = c.useSecondKey ? s_Second->key : s_First->key;
    // The flags start as the opposite of what is expected, which proves SetUpContext writes both.
    bool chainLoaded = !c.expectChainLoaded;
    bool keyLoaded = !c.expectKeyLoaded;
    EXPECT_FALSE(manager.SetUpContext(chain, c.noKey ? nullptr : key.data(),
                                      c.noKey ? 0 : static_cast<uint32_t>(key.size()), chainLoaded, keyLoaded));
    EXPECT_EQ(chainLoaded, c.expectChainLoaded);
    EXPECT_EQ(keyLoaded, c.expectKeyLoaded);
    amSSLContextHolder* after = manager.AcquireContext();
    EXPECT_EQ(after, current) << "a failed set-up replaced the context";
    // ReleaseContext sets the pointer it is given to null, which the next check shows.
    manager.ReleaseContext(after);
    EXPECT_EQ(after, nullptr);
  }
  manager.ReleaseContext(current);
}

}  // namespace
