// STARTTLS's answers, and the certificate expiry check over a store certificate and over PEM files: the
// detail-file dates, the margin before the end, the mark on the configuration snapshot and its removal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "family/certstore/CCertificateGenerator.h"
#include "family/certstore/amcertdesk.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/service/amReceiveServiceCertExpiryCheckTimer.h"
#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_TLS_Handshake.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

using sessiontest::MakeSnapshot;
using sessiontest::OfflineSession;
using sessiontest::SetRegistryNumber;
using Timer = amReceiveServiceCertExpiryCheckTimer;

// Every path these tests build lies under the directory named by AM_ROOT.
std::string Root() { return std::getenv("AM_ROOT"); }

TEST(StartTlsCommand, AnswersByWhatTheSessionOffers) {
  struct Case {
    const char* name;
    bool offered;
    bool available;
    int invalid;
    const char* line;
    const char* reply;
    bool handshakeNext;
  } cases[] = {
      {"offered", true, true, 0, "STARTTLS\r\n", "220 Go ahead\r\n", true},
      {"with an argument", true, true, 0, "STARTTLS now\r\n", "501 Syntax error (no parameters allowed)\r\n", false},
      {"implicit-TLS port or TLS switched off", false, true, 0, "STARTTLS\r\n", "500 Command not recognized\r\n", false},
      {"no usable certificate", true, false, 0, "STARTTLS\r\n", "500 Command not recognized\r\n", false},
      {"certificate marked invalid", true, true, 1, "STARTTLS\r\n", "500 Command not recognized\r\n", false},
  };
  // 220 and a pending handshake state come only when STARTTLS is offered, TLS is available, the
  // snapshot is unmarked and no argument is given. An argument gives 501; any of the other
  // conditions failing gives 500, as if the command were unknown.
  for (const Case& c : cases) {
    auto snapshot = MakeSnapshot();
    snapshot->certificateInvalid = c.invalid;
    OfflineSession session(snapshot);
    // TLS availability is process-wide state, which is why every test here sets it back to false
    // when it finishes.
    ReceiveServiceState::SetTLSAvailable(c.available);
    session.Data().startTlsOffered = c.offered;
    // The command is allowed in every case, so each refusal comes only from the offer, the
    // availability or the mark.
    session.Data().allowedCommands |= amSMTP_Command::kSTARTTLS;
    EXPECT_EQ(session.Feed(c.line), c.reply) << c.name;
    EXPECT_EQ(session.Parser().HasNextState(), c.handshakeNext) << c.name;
  }
  ReceiveServiceState::SetTLSAvailable(false);
}

TEST(StartTlsCommand, PlaintextPipelinedBehindItIsNotRunBeforeTheHandshake) {
  OfflineSession session;
  ReceiveServiceState::SetTLSAvailable(true);
  session.Data().startTlsOffered = true;
  session.Data().allowedCommands |= amSMTP_Command::kSTARTTLS;
  EXPECT_EQ(session.Feed("STARTTLS\r\nRSET\r\nMAIL FROM:<a@b>\r\n"), "220 Go ahead\r\n");
  // The smuggled lines wait unanswered; the handshake state throws them away (end to end in e2e_tls).
  EXPECT_EQ(session.Input(), "RSET\r\nMAIL FROM:<a@b>\r\n");
  // TakeNextState hands over ownership of the pending state, here the handshake.
  std::unique_ptr<amSMTP_CommandParser_State> next = session.Parser().TakeNextState();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetStateId(), amSMTP_CommandParser_State::kTLS_Handshake);
  ReceiveServiceState::SetTLSAvailable(false);
}

TEST(CertificateDates, DetailLinesParseWithRunsOfBlanks) {
  struct Case {
    const char* line;
    bool ok;
    time_t when;
  } cases[] = {
      {"Not After : Jan  5 12:00:00 2026 GMT", true, 1767614400},
      {"Not Before: Jan 5 12:00:00 2026 GMT", true, 1767614400},
      {"Not After :   Jan   5   12:00:00    2026   GMT", true, 1767614400},
      {"Not Before: Dec 31 23:59:59 2025 GMT", true, 1767225599},
      {"Not After : Feb 29 00:00:00 2028 GMT", true, 1835395200},
      {"Not After  Jan  5 12:00:00 2026 GMT", false, 0},
      {"Not After : Jax  5 12:00:00 2026 GMT", false, 0},
      {"Not After : Jan 32 12:00:00 2026 GMT", false, 0},
      {"Not After : Jan  5 12:00 2026 GMT", false, 0},
      {"Not After : Jan  5 12:00:00 26 GMT", false, 0},
      {"Not After : Jan  5 12:00:00", false, 0},
      {"Not After : ", false, 0},
  };
  for (const Case& c : cases) {
    time_t when = 0;
    EXPECT_EQ(Timer::ParseCertificateDate(c.line, when), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(when, c.when) << c.line;
    }
  }
}

class ExpiryCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    setlocale(LC_CTYPE, "C.UTF-8");
    // mkdir's failure when the folder already exists is ignored, so repeated runs reuse it.
    certs_ = Root() + "/certs";
    ::mkdir(Root().c_str(), 0755);
    ::mkdir(certs_.c_str(), 0755);
  }
  void TearDown() override { ReceiveServiceState::SetTLSAvailable(false); }

  // A self-signed certificate valid from now + startOffset for `seconds`.
  void MakeCertificate(const std::string& certificate, const std::string& key, long startOffset, long seconds) {
    CCertificateGenerator generator;
    CCertificateGenerator::Request request;
    request.commonName = "mx.test";
    // A negative start offset makes the certificate already valid. Start -60 with 60 + lifetime
    // seconds therefore ends lifetime seconds from now.
    request.notBefore = time(nullptr) + startOffset;
    request.notAfter = request.notBefore + seconds;
    ASSERT_TRUE(generator.GenerateSelfSigned(request, certificate, key)) << generator.GetLastErrorText();
  }

  std::shared_ptr<amSMTP_ServerConfig> Publish(const std::string& certificateId) {
    auto snapshot = MakeSnapshot();
    snapshot->certificateId = amwin::FromUtf8(certificateId);
    // The snapshot becomes current and TLS is switched on, so the check can be seen turning it
    // off.
    amSMTP_ServerConfigFactory::Instance().SetCurrent(snapshot);
    ReceiveServiceState::SetTLSAvailable(true);
    return snapshot;
  }

  // This reads whichever snapshot is current, which may differ from one a test still holds.
  static int CurrentMark() { return amSMTP_ServerConfigFactory::Instance().GetCurrent()->certificateInvalid.load(); }

  std::string certs_;
};

TEST_F(ExpiryCheck, StoreCertificateCountsAsExpiredTenMinutesEarly) {
  // 0 makes the check look up the store certificate by the snapshot's identifier; the PEM test
  // sets 1 to use mycert.pem instead.
  SetRegistryNumber(L"UsePermanentCertificate", 0);
  struct Case {
    const char* name;
    long lifetime;
    int mark;
    bool available;
  } cases[] = {{"ends in 5 minutes", 300, 1, false}, {"ends in 15 minutes", 900, 0, true}};
  for (const Case& c : cases) {
    MakeCertificate(certs_ + "/c.pem", certs_ + "/c.key", -60, 60 + c.lifetime);
    amcertdesk store;
    std::string id;
    ASSERT_TRUE(store.ImportPEMFiles(certs_ + "/c.pem", certs_ + "/c.key", id));
    std::shared_ptr<amSMTP_ServerConfig> published = Publish(id);
    Timer timer;
    timer.CheckCertificate();
    // The mark goes on the snapshot sessions already hold.
    EXPECT_EQ(published->certificateInvalid.load(), c.mark) << c.name;
    EXPECT_EQ(ReceiveServiceState::IsTLSAvailable(), c.available) << c.name;
    // The certificate is removed so that the next case imports its own.
    store.Remove(id);
  }
}

TEST_F(ExpiryCheck, StoreCertificateValidAgainInstallsAnUnmarkedSnapshot) {
  SetRegistryNumber(L"UsePermanentCertificate", 0);
  MakeCertificate(certs_ + "/c.pem", certs_ + "/c.key", -60, 86400);
  amcertdesk store;
  std::string id;
  ASSERT_TRUE(store.ImportPEMFiles(certs_ + "/c.pem", certs_ + "/c.key", id));
  std::shared_ptr<amSMTP_ServerConfig> marked = Publish(id);
  // A valid certificate does not clear the mark in place. A new unmarked snapshot is installed as
  // current, and the marked one keeps its 1.
  marked->certificateInvalid = 1;
  Timer timer;
  timer.CheckCertificate();
  EXPECT_EQ(marked->certificateInvalid.load(), 1);
  EXPECT_NE(amSMTP_ServerConfigFactory::Instance().GetCurrent(), marked);
  EXPECT_EQ(CurrentMark(), 0);
  // An unknown identifier leaves everything as it is.
  std::shared_ptr<amSMTP_ServerConfig> unknown = Publish("0123456789abcdef0123456789abcdef01234567");
  timer.CheckCertificate();
  EXPECT_EQ(amSMTP_ServerConfigFactory::Instance().GetCurrent(), unknown);
  EXPECT_EQ(CurrentMark(), 0);
}

TEST_F(ExpiryCheck, PemCertificateDatesComeFromADetailFileMadeAgainForANewCertificate) {
  SetRegistryNumber(L"UsePermanentCertificate", 1);
  // Not valid before tomorrow.
  MakeCertificate(certs_ + "/mycert.pem", certs_ + "/mykey.pem", 86400, 86400);
  // An empty identifier is enough here, since the dates come from the PEM files.
  Publish("");
  Timer timer;
  timer.CheckCertificate();
  EXPECT_EQ(CurrentMark(), 1);
  EXPECT_FALSE(ReceiveServiceState::IsTLSAvailable());
  struct stat info {};
  // Among the account's state: the certificates' folder is root's.
  ASSERT_EQ(::stat((Root() + "/run/certdetail.txt").c_str(), &info), 0);

  // A valid certificate put in its place: the old detail file must not decide any more.
  MakeCertificate(certs_ + "/mycert.pem", certs_ + "/mykey.pem", -60, 86400);
  // TLS is turned back on because the previous check turned it off; the check must leave it on for
  // a valid certificate.
  ReceiveServiceState::SetTLSAvailable(true);
  timer.CheckCertificate();
  EXPECT_EQ(CurrentMark(), 0);
  EXPECT_TRUE(ReceiveServiceState::IsTLSAvailable());

  // A certificate that ended a minute ago; with no detail file at all it is made anew.
  MakeCertificate(certs_ + "/mycert.pem", certs_ + "/mykey.pem", -3600, 3540);
  ::unlink((Root() + "/run/certdetail.txt").c_str());
  timer.CheckCertificate();
  EXPECT_EQ(CurrentMark(), 1);
  time_t notBefore = 0;
  time_t notAfter = 0;
  // The dates read back span exactly the generated lifetime, showing they come from the new
  // certificate rather than the earlier ones.
  ASSERT_TRUE(Timer::ReadCertificateDates(certs_, "mycert.pem", notBefore, notAfter));
  EXPECT_EQ(notAfter - notBefore, 3540);
  EXPECT_LT(notAfter, time(nullptr));
}

}  // namespace
