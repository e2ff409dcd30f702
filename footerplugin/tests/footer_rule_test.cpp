// The footer rule on stored messages: domain matching, which messages get the text and where, the split of
// outside recipients into a ".msg" file of their own, Exchange-mode messages, and signed content kept whole.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "family/propstore/DataStore.h"
#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "footerplugin/CExchangeDN.h"
#include "footerplugin/FootersPI.h"
#include "footerplugin/FootersPI_RC.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/IAttachment.h"
#include "mimeletter/MimeWriter.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace footer_rule_test {

namespace fs = std::filesystem;

// Builds the wide string from the buffer's data and length, so the text ends at GetLength rather
// than at a terminating zero; with the CString and wide-pointer overloads beside it, every footer
// or address can be compared as UTF-8.
std::string Text(const CBufferEx<wchar_t>& text) { return amwin::ToUtf8(std::wstring(text.GetData(), text.GetLength())); }
std::string Text(const CString& text) { return amwin::ToUtf8(text.GetStdString()); }
std::string Text(const wchar_t* text) { return amwin::ToUtf8(text); }
// Turns a UTF-8 test string into the wide CString that the rule, the settings store and the
// message model take for values and file paths.
CString Wide(const std::string& text) { return CString(amwin::FromUtf8(text).c_str()); }

// Writes the envelope a stored message starts with: a "From <sender>" line, an X-Envelope-To line
// and a Return-Path line repeating the sender. With recipients {"a@x", "b@y"} the middle line
// reads "X-Envelope-To: <a@x>, <b@y>".
std::string Envelope(const std::string& sender, const std::vector<std::string>& recipients) {
  std::string text = "From <" + sender + "> Sat, 12 Dec 2026 10:00:00 +0000\r\n";
  // With no recipients the X-Envelope-To line is left out altogether rather than written empty;
  // the "no recipients" case depends on this.
  if (!recipients.empty()) {
    text += "X-Envelope-To: ";
    for (size_t i = 0; i < recipients.size(); ++i) text += (i > 0 ? ", <" : "<") + recipients[i] + ">";
    text += "\r\n";
  }
  return text + "Return-Path: <" + sender + ">\r\n";
}

// The headers and body that follow the envelope; later tests look for "body line\r\n" to find the
// body in written copies.
const std::string kPlainBody = "Subject: Hello\r\nContent-Type: text/plain\r\n\r\nbody line\r\n";

// A message of the Exchange side: only a derived message class answers type 4.
class ExchangeLetter : public CMimeLetter2 {
 public:
  using CMimeLetter2::CMimeLetter2;
  int GetMimeLetterType() const override { return 4; }
};

// Each test gets a fresh temporary folder holding "mail" and "embedded/", a settings store that is
// reused by every Configure call, and a rule object that every Configure call builds anew.
class FooterRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // LC_CTYPE is set to C.UTF-8 before any message is opened, so C library conversions between
    // wide and multibyte text handle characters beyond ASCII.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // DoNotMarkAsProcessed is set to 1 under the Server key of the product's registry root before
    // any rule runs; the test stops at once if the key cannot be opened or written.
    RegistryKey key(std::wstring(qelreg::kRoot) + L"\\Server", HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
    ASSERT_TRUE(key.setDWORDValue(L"DoNotMarkAsProcessed", 1));
    // Mail holds the stored ".msg" files and any split copies. Embedded is the folder passed to
    // the rule as WorkDirectory.
    fs::create_directories(Mail());
    fs::create_directories(Embedded());
  }

  std::string Mail() const { return m_folder.Path() + "/mail"; }
  // Embedded keeps a trailing slash and is passed on as it stands; Mail has none, and callers join
  // it with "/".
  std::string Embedded() const { return m_folder.Path() + "/embedded/"; }

  // Settings of the rule: domain, text, switches; the private store's work folder when given.
  void Configure(const std::string& domain, const std::string& text, int banner = 0, int override = 0,
                 bool workDirectory = true) {
    // Reset drops keys from an earlier case of the same test, so only the settings written here
    // reach Configure.
    m_settings.Reset();
    m_settings.SetData(L"DomainName", Wide(domain));
    m_settings.SetData(L"FooterText", Wide(text));
    m_settings.SetData(L"AddAsBanner", banner);
    m_settings.SetData(L"OverrideFooters", override);
    // The private store always carries LocalAdmin. It carries WorkDirectory unless workDirectory
    // is false, which is how the signed-content test without a work folder leaves it out.
    DataStore privateStore;
    privateStore.SetData(L"LocalAdmin", L"admin@example.test");
    if (workDirectory) privateStore.SetData(L"WorkDirectory", Wide(Embedded()));
    // A new FootersPI replaces the previous one, so state a rule keeps between messages, such as
    // Exchange mode, starts fresh with each call. ARuleLoadedAgainInsertsItsNewText instead calls
    // Configure again on the existing rule.
    m_rule = std::make_unique<FootersPI>();
    m_rule->SetRuleName(L"Footers");
    m_rule->SetExtPrivateDS(privateStore);
    ASSERT_EQ(m_rule->Configure(&m_settings), 1);
  }

  // Writes the bytes under Mail and opens them as Letter, either CMimeLetter2 or the Exchange
  // subclass. Unnamed files are numbered per fixture from 1, so the first is "m1.msg", a name the
  // split tests look for; the model's second path is m_folder/work.
  template <typename Letter = CMimeLetter2>
  std::unique_ptr<Letter> Open(const std::string& bytes, const std::string& name = "") {
    const std::string path = Mail() + "/" + (name.empty() ? "m" + std::to_string(++m_count) + ".msg" : name);
    harness::WriteTextFile(path, bytes);
    return std::make_unique<Letter>(Wide(path), Wide(m_folder.Path() + "/work"), nullptr, 0, 0);
  }

  // Serialises the message through its stream operator into a char buffer; comparing this with the
  // stored bytes shows whether a message was left unchanged.
  static std::string Write(CMimeLetter2& message) {
    CBufferEx<char> out;
    out << message;
    return std::string(out.GetData(), out.GetLength());
  }

  // Reads the To recipients by index until GetToRecip returns false, copying each address by its
  // data and length.
  static std::vector<std::string> Recipients(CMimeLetter2& message) {
    std::vector<std::string> found;
    CRecipient recipient;
    for (int i = 0; message.GetToRecip(i, recipient); ++i) {
      found.emplace_back(recipient.GetAddress().GetData(), recipient.GetAddress().GetLength());
    }
    return found;
  }

  // Looks only at the folder itself, not below it. The extension must include its dot, as in
  // ".msg" or ".tmp".
  std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == extension) found.push_back(entry.path().string());
    }
    return found;
  }

 public:
  // Public so that SplitIntoReadOnlyFolder, a free function run in the forked child, can reach the
  // configured rule.
  FootersPI* Rule() { return m_rule.get(); }

 protected:
  harness::TempFolder m_folder{"footer-rule-"};
  DataStore m_settings;
  std::unique_ptr<FootersPI> m_rule;
  int m_count = 0;
};

TEST_F(FooterRuleTest, AddressesMatchTheWholeDomainWithoutRegardToCase) {
  Configure("example.test", "footer");
  // The whole domain must match in any letter case. A subdomain, a longer suffix, or a bare domain
  // without "@" gives 0, and so do an empty address and an Exchange-style one.
  const std::pair<const wchar_t*, int> cases[] = {
      {L"user@example.test", 1},     {L"User@EXAMPLE.Test", 1}, {L"user@sub.example.test", 0},
      {L"user@example.test.org", 0}, {L"example.test", 0},      {L"", 0},
      {L"/o=Org/ou=Site/cn=user", 0},
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(m_rule->MatchUser(address), expected) << Text(address);
  // A null address is accepted and gives 0.
  EXPECT_EQ(m_rule->MatchUser(nullptr), 0);
}

TEST_F(FooterRuleTest, ExchangeNamesMatchByOrganisationUnitAndLastCommonName) {
  // Tags are read in either all-lower or all-upper case, and the last cn wins: "jdoe", not
  // "Recipients".
  const CExchangeDN dn(L"/o=Org/OU=Site/cn=Recipients/CN=jdoe");
  EXPECT_EQ(Text(dn.GetOrganisation()), "Org");
  EXPECT_EQ(Text(dn.GetOrgUnit()), "Site");
  EXPECT_EQ(Text(dn.GetCommonName()), "jdoe");
  EXPECT_EQ(Text(CExchangeDN(L"/Ou=Mixed").GetOrgUnit()), "");  // mixed letter case is no tag

  // Each case here that starts with "/" answers 1, even "/Ou=x", whose mixed-case tag CExchangeDN
  // does not read. A slash later in the address, as in "a@b/o=x", is not enough.
  const std::pair<const wchar_t*, int> exchange[] = {
      {L"/o=Org/ou=Site/cn=x", 1}, {L"/O=ORG/CN=x", 1}, {L"a@b/o=x", 0}, {L"plain", 0}, {L"/Ou=x", 1}};
  for (const auto& [address, expected] : exchange) {
    EXPECT_EQ(FootersPI::IsExchangeAddress(address), expected) << Text(address);
  }
  struct Case {
    const char* domain;
    const wchar_t* address;
    int expected;
  };
  // Every part the configured domain names must match the address, ignoring case. An organisation
  // alone matches any unit, and an added unit must match as well. A cn in the domain is compared
  // with the address's last cn, so ".../cn=R/cn=JDOE" matches "jdoe". A domain without "/o="
  // matches nothing here.
  const Case cases[] = {
      {"/o=Org", L"/O=org/OU=Any/cn=a", 1},           {"/o=Org/ou=Site", L"/o=ORG/ou=SITE/cn=a", 1},
      {"/o=Org/ou=Site", L"/o=Org/ou=Other/cn=a", 0}, {"/o=Org/ou=Site/cn=jdoe", L"/o=Org/ou=Site/cn=R/cn=JDOE", 1},
      {"/o=Org/ou=Site/cn=jdoe", L"/o=Org/ou=Site/cn=ann", 0}, {"/o=Org", L"/o=Other/ou=Site", 0},
      {"/ou=Site", L"/o=Org/ou=Site", 0},
  };
  for (const Case& c : cases) {
    Configure(c.domain, "footer");
    EXPECT_EQ(m_rule->MatchExchangeUser(c.address), c.expected) << c.domain << " " << Text(c.address);
  }
}

TEST_F(FooterRuleTest, WhoGetsTheFooterFollowsSenderAndRecipientsAndTheTextIsExpandedPerMessage) {
  struct Case {
    const char* name;
    const char* domain;
    const char* sender;
    std::vector<std::string> recipients;
    bool footer;
  };
  // An empty domain adds the footer for everyone, and an inside sender in any letter case gets it.
  // A subdomain counts as outside. An outside sender gets nothing with only outside recipients or
  // with none, but gets the footer when every recipient is inside.
  const Case cases[] = {
      {"empty domain: everyone", "", "a@outside.org", {"b@else.org"}, true},
      {"sender inside, other case", "example.test", "a@EXAMPLE.test", {"b@else.org"}, true},
      {"sender in a subdomain, all outside", "example.test", "a@sub.example.test", {"b@else.org"}, false},
      {"sender and recipients outside", "example.test", "a@outside.org", {"b@else.org", "c@else.org"}, false},
      {"no recipients", "example.test", "a@outside.org", {}, false},
      {"all recipients inside", "example.test", "a@outside.org", {"b@example.test", "c@Example.Test"}, true},
  };
  for (const Case& c : cases) {
    Configure(c.domain, "From $S for rule $N");
    const std::string bytes = Envelope(c.sender, c.recipients) + kPlainBody;
    auto message = Open(bytes);
    // MOVEMENT_CONTINUE is expected in every case, whether or not a footer was added.
    EXPECT_EQ(m_rule->Execute(static_cast<CFile*>(message.get())), MOVEMENT_CONTINUE) << c.name;
    const std::string expected = c.footer ? std::string("From ") + c.sender + " for rule Footers" : "";
    // With expected "", find returns 0 for any footer, so in the no-footer cases only the IsEmpty
    // check decides.
    EXPECT_EQ(Text(message->GetFooter()).find(expected) == 0 && (c.footer || message->GetFooter().IsEmpty()), true)
        << c.name << ": " << Text(message->GetFooter());
    if (!c.footer) {
      // When nothing is added, the written message must equal the stored bytes exactly.
      EXPECT_EQ(Write(*message), bytes) << c.name;
    }
    // No ".tmp" file may be left in the mail folder after any case.
    EXPECT_TRUE(FilesIn(Mail(), ".tmp").empty()) << c.name;
  }
  // The template stays: the next message is expanded from it afresh.
  Configure("", "From $S");
  auto first = Open(Envelope("one@a.org", {"x@b.org"}) + kPlainBody);
  auto second = Open(Envelope("two@a.org", {"x@b.org"}) + kPlainBody);
  m_rule->Execute(static_cast<CFile*>(first.get()));
  m_rule->Execute(static_cast<CFile*>(second.get()));
  EXPECT_EQ(Text(second->GetFooter()).rfind("From two@a.org", 0), 0u) << Text(second->GetFooter());
  // The settings keep the text as configured: no message's values are left in them.
  EXPECT_EQ(Text(m_rule->GetFooter().GetFooterText()), "From $S");
}

TEST_F(FooterRuleTest, MixedRecipientsAreSplitIntoANewMsgFileThatGetsNothing) {
  Configure("example.test", "Inside footer");
  // An outside sender with one inside and two outside recipients calls for a split.
  auto message = Open(Envelope("a@outside.org", {"in@example.test", "out1@else.org", "out2@else.org"}) + kPlainBody);
  m_rule->Execute(static_cast<CFile*>(message.get()));
  // Only the inside recipient stays on the original, and the original gets the footer.
  EXPECT_EQ(Recipients(*message), std::vector<std::string>{"in@example.test"});
  EXPECT_NE(Write(*message).find("Inside footer"), std::string::npos);

  std::vector<std::string> split = FilesIn(Mail(), ".msg");
  // Once the original is removed from the list, exactly one ".msg" must remain: the split copy,
  // whose name starts with "__s".
  std::erase(split, Mail() + "/m1.msg");
  ASSERT_EQ(split.size(), 1u);
  EXPECT_EQ(fs::path(split[0]).filename().string().rfind("__s", 0), 0u);
  EXPECT_TRUE(FilesIn(Mail(), ".tmp").empty());
  // Opened as a message, the copy lists both outside recipients in order. Its bytes hold the body
  // but not the footer.
  CMimeLetter2 copy(Wide(split[0]), Wide(m_folder.Path() + "/work"), nullptr, 0, 0);
  EXPECT_EQ(Recipients(copy), (std::vector<std::string>{"out1@else.org", "out2@else.org"}));
  const std::string copyBytes = harness::ReadTextFile(split[0]);
  EXPECT_EQ(copyBytes.find("Inside footer"), std::string::npos);
  EXPECT_NE(copyBytes.find("body line\r\n"), std::string::npos);
}

TEST_F(FooterRuleTest, TheFooterOfASplitMessageNamesEveryRecipientItCameWith) {
  // The text is made from the message as it came, before the outside recipients are split off; the HTML
  // variant still gets its values escaped.
  Configure("example.test", "To $R");
  // The apostrophe makes escaping visible. The plain footer keeps "o'ut" and ends with "\r\n", the
  // HTML one has "&#39;", and recipients are joined by "; ".
  auto message = Open(Envelope("a@outside.org", {"in@example.test", "o'ut@else.org"}) + kPlainBody);
  m_rule->Execute(static_cast<CFile*>(message.get()));
  EXPECT_EQ(Recipients(*message), std::vector<std::string>{"in@example.test"});
  EXPECT_EQ(Text(message->GetFooter()), "To in@example.test; o'ut@else.org\r\n");
  EXPECT_NE(Text(message->GetHTMLFooter()).find(">To in@example.test; o&#39;ut@else.org<"), std::string::npos)
      << Text(message->GetHTMLFooter());
}

// In a child with a mount namespace of its own, the mail folder is bound read-only over itself: the split
// cannot write its copy. Exit code: 0 when every recipient stayed, no footer was added and nothing was left
// in the folder; otherwise the number of the first check that failed.
int SplitIntoReadOnlyFolder(FooterRuleTest* test, const std::string& mail, const std::string& work) {
  // Codes 10 to 13 name the setup step that failed, so they are never confused with the check
  // codes 1 to 3. unshare needs the privilege to create a mount namespace.
  if (unshare(CLONE_NEWNS) != 0) return 10;
  // Making every mount private keeps the bind mounts below from spreading back to the parent's
  // namespace, where the folder must stay writable.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 11;
  // The folder is bound over itself and then remounted read-only. The read-only flag only takes
  // effect on a remount of the bind.
  if (mount(mail.c_str(), mail.c_str(), nullptr, MS_BIND, nullptr) != 0) return 12;
  if (mount(nullptr, mail.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return 13;
  // Opens the m1.msg that the parent wrote before forking.
  CMimeLetter2 message(Wide(mail + "/m1.msg"), Wide(work), nullptr, 0, 0);
  FootersPI& rule = *test->Rule();
  // Runs the rule the parent configured, reached through the child's copy of the fixture.
  rule.Execute(static_cast<CFile*>(&message));
  CRecipient recipient;
  int count = 0;
  while (message.GetToRecip(count, recipient)) ++count;
  // All three recipients written to the envelope must still be on the message.
  if (count != 3) return 1;
  if (!message.GetFooter().IsEmpty() || !message.GetHTMLFooter().IsEmpty()) return 2;
  int files = 0;
  // Only m1.msg may be left, so no partial split copy or temporary file survives.
  for (const auto& entry : fs::directory_iterator(mail)) files += entry.is_regular_file() ? 1 : 0;
  return files == 1 ? 0 : 3;
}

TEST_F(FooterRuleTest, ASplitThatCannotBeWrittenKeepsEveryRecipientAndLeavesTheMessageAlone) {
  Configure("example.test", "Inside footer");
  const std::string bytes =
      Envelope("a@outside.org", {"in@example.test", "out1@else.org", "out2@else.org"}) + kPlainBody;
  // Open writes m1.msg, and reset closes the model at once, so only the child has the file open
  // when the rule runs.
  Open(bytes).reset();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit ends the child without running destructors or atexit handlers, leaving the fixture's
  // objects to the parent.
  if (child == 0) _exit(SplitIntoReadOnlyFolder(this, Mail(), m_folder.Path() + "/work"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The stored message must keep its original bytes after the child's run.
  EXPECT_EQ(harness::ReadTextFile(Mail() + "/m1.msg"), bytes);
}

TEST_F(FooterRuleTest, AnExchangeMessageIsNeverSplitAndTheRuleStaysInExchangeMode) {
  Configure("example.test", "footer");
  auto message = Open<ExchangeLetter>(Envelope("a@outside.org", {"in@example.test", "out@else.org"}) + kPlainBody);
  m_rule->Execute(static_cast<CFile*>(message.get()));
  // Exchange mode is taken from the message. Both recipients stay, the footer is added, and no
  // split copy appears beside the one ".msg".
  EXPECT_EQ(m_rule->IsExchangeMode(), 1);
  EXPECT_EQ(Recipients(*message).size(), 2u);
  EXPECT_EQ(Text(message->GetFooter()).rfind("footer", 0), 0u);
  std::vector<std::string> msgs = FilesIn(Mail(), ".msg");
  EXPECT_EQ(msgs.size(), 1u);

  // Later messages of the ordinary kind are not split either.
  auto later = Open(Envelope("a@outside.org", {"in@example.test", "out@else.org"}) + kPlainBody);
  // The same rule object runs again, so Exchange mode carries over. Two ".msg" files means the two
  // stored messages and no split copy.
  m_rule->Execute(static_cast<CFile*>(later.get()));
  EXPECT_EQ(Recipients(*later).size(), 2u);
  EXPECT_EQ(FilesIn(Mail(), ".msg").size(), 2u);
}

// How the message model stores an HTML banner or footer.
std::string Wrapped(const std::string& html, int banner) {
  // Footers get two "<br>" before the table and banners none, so Wrapped("x", 0) is
  // "<br><br><table bgcolor=white style=\"color:black\"><tr><td>x</td></tr></table>".
  return std::string(banner ? "" : "<br><br>") + "<table bgcolor=white style=\"color:black\"><tr><td>" + html +
         "</td></tr></table>";
}

// A rule given new settings inserts the new text, judged afresh as plain or HTML, from the next message on.
TEST_F(FooterRuleTest, ARuleLoadedAgainInsertsItsNewText) {
  const struct {
    const char* first;
    const char* second;
    const char* plain;  // the plain footer after the second load
    const char* html;   // the HTML footer's text after the second load
  } cases[] = {
      {"first text", "second text", "second text\r\n", "second text"},
      {"plain first", "<html>markup</html>", "", "<html>markup</html>"},
      {"<html>markup</html>", "plain again", "plain again\r\n", "plain again"},
  };
  for (const auto& c : cases) {
    // Each case runs one message under the first text before the settings change, so the first
    // text has really been in use.
    Configure("", c.first);
    auto before = Open(Envelope("a@b.org", {"c@d.org"}) + kPlainBody);
    m_rule->Execute(static_cast<CFile*>(before.get()));
    m_settings.SetData(L"FooterText", Wide(c.second));
    // Configure is called on the same rule with only FooterText changed. A text starting with
    // "<html>" fills only the HTML footer, leaving the plain one empty; a plain text gets "\r\n"
    // added.
    ASSERT_EQ(m_rule->Configure(&m_settings), 1);
    auto after = Open(Envelope("a@b.org", {"c@d.org"}) + kPlainBody);
    m_rule->Execute(static_cast<CFile*>(after.get()));
    EXPECT_EQ(Text(after->GetFooter()), c.plain) << c.second;
    EXPECT_EQ(Text(after->GetHTMLFooter()), Wrapped(c.html, 0)) << c.second;
  }
}

TEST_F(FooterRuleTest, TextsArePlacedAsFooterOrBannerInBothVariantsMergedOrReplaced) {
  struct Case {
    const char* name;
    const char* text;
    int banner;
    int override;
    const char* oldHtml;
    const char* oldPlain;
    const char* html;
    const char* plain;
  };
  // CRLF, lone LF and lone CR all become "<br>\r\n" in the HTML variant. Plain texts end with
  // "\r\n". Markup characters and both quote kinds are escaped, and upper-case <HTML> also counts
  // as HTML.
  const Case cases[] = {
      {"plain two-line footer", "one\r\ntwo", 0, 0, "", "", "one<br>\r\ntwo", "one\r\ntwo\r\n"},
      {"lone line feeds and returns", "a\nb\rc", 0, 0, "", "", "a<br>\r\nb<br>\r\nc", nullptr},
      {"escaping", "<a&b> \"q\" 'x'", 0, 0, "", "", "&lt;a&amp;b&gt; &quot;q&quot; &#39;x&#39;", nullptr},
      {"upper-case HTML only sets the HTML variant", "<HTML><b>x</b></HTML>", 0, 0, "", "",
       "<HTML><b>x</b></HTML>", ""},
      {"footer merged", "B", 0, 0, "A", "PA", "B", "B\r\n"},
      {"footer replaced", "B", 0, 1, "A", "PA", "B", "B\r\n"},
      {"banner merged", "B", 1, 0, "A", "PA", "B", "B\r\n"},
      {"banner replaced", "B", 1, 1, "A", "PA", "B", "B\r\n"},
  };
  for (const Case& c : cases) {
    Configure("", c.text, c.banner, c.override);
    auto message = Open(Envelope("a@b.org", {"c@d.org"}) + kPlainBody);
    // Only cases that give an old HTML text load an old pair into the message before the rule
    // runs.
    if (*c.oldHtml != '\0') {
      const CBufferEx<wchar_t> oldHtml(Wide(c.oldHtml).GetString());
      const CBufferEx<wchar_t> oldPlain(Wide(c.oldPlain).GetString());
      if (c.banner) {
        message->SetHTMLBanner(oldHtml);
        message->SetBanner(oldPlain);
      } else {
        message->SetHTMLFooter(oldHtml);
        message->SetFooter(oldPlain);
      }
    }
    // The old values are read back from the model, in the form it stores them, rather than taken
    // from the case.
    const std::string oldHtml = Text(c.banner ? message->GetHTMLBanner() : message->GetHTMLFooter());
    const std::string oldPlain = Text(c.banner ? message->GetBanner() : message->GetFooter());
    m_rule->Execute(static_cast<CFile*>(message.get()));
    // The model stores each HTML text in its white one-cell table; a merge takes the stored form as it is.
    std::string html = c.html;
    // "footer merged" expects Wrapped(Wrapped("A",0)+"<P>B</P>",0): the stored old text, the new
    // one in a paragraph, then wrapped again. A replace expects only Wrapped("B",0).
    if (!c.override && !oldHtml.empty()) html = oldHtml + "<P>" + html + "</P>";
    EXPECT_EQ(Text(c.banner ? message->GetHTMLBanner() : message->GetHTMLFooter()), Wrapped(html, c.banner))
        << c.name;
    // A null plain value means this case does not check the plain variant.
    if (c.plain != nullptr) {
      std::string plain = c.plain;
      // The plain merge is the old text as read back, then "\r\n", then the new text. It is
      // skipped when the new plain text is empty, as for HTML-only texts.
      if (!c.override && !oldPlain.empty() && !plain.empty()) plain = oldPlain + "\r\n" + plain;
      EXPECT_EQ(Text(c.banner ? message->GetBanner() : message->GetFooter()), plain) << c.name;
    }
  }
}

// A multipart/signed message with boundary "SS": one text/plain part and one signature part whose
// base64 content is fixed test data.
const std::string kSigned =
    "Subject: signed\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; boundary=\"SS\"\r\n\r\n"
    "--SS\r\nContent-Type: text/plain\r\n\r\nsigned text\r\n"
    "--SS\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n\r\nMIAGCSqGSIb3DQEHAqCAMIACAQEx\r\n--SS--\r\n";

TEST_F(FooterRuleTest, SignedContentIsAttachedWholeAndTheFooterGoesOnTheOuterMessage) {
  // With From: and To: lines the attached copy is opened as a message in its own right, its parts decoded.
  const struct {
    const char* name;
    std::string signedMessage;
    std::string file;  // the stored message's name, without its extension
  } cases[] = {
      {"no address lines", kSigned, "signed"},
      {"with address lines", "From: a@b.org\r\nTo: c@d.org\r\n" + kSigned, "addressed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Configure("", "Outer footer");
    // The upper-case ".MSG" extension is dropped when the attached copy is named "<name>.eml".
    auto message = Open(Envelope("a@b.org", {"c@d.org"}) + c.signedMessage, c.file + ".MSG");
    // The signed part must be recognised before the rule runs, or the case would not test
    // attaching at all.
    ASSERT_EQ(FootersPI::HasDigitallyManagedPart(message->GetAttachmentHead()), 1);
    m_rule->Execute(static_cast<CFile*>(message.get()));
    const std::string written = Write(*message);
    EXPECT_NE(written.find("Outer footer"), std::string::npos) << written;
    EXPECT_NE(written.find("Content-Type: message/rfc822"), std::string::npos) << written;
    // The signed part travels byte for byte inside the attached message.
    EXPECT_NE(written.find(kSigned.substr(kSigned.find("--SS\r\n"))), std::string::npos) << written;
    // The copy was written to the work folder as "<name>.eml" and moved among the message's part files; nothing
    // of it (no decoded part of the signed message) stays in the work folder.
    for (const auto& entry : fs::recursive_directory_iterator(Embedded())) ADD_FAILURE() << entry.path();
    // The "<name>.eml" copy must sit in the message's attachment folder.
    EXPECT_TRUE(fs::exists(Text(CString(message->GetAttachDir())) + "/" + c.file + ".eml")) << written;
    EXPECT_NE(written.find("Content-Type: multipart/mixed"), std::string::npos) << written;
    // find equals rfind when the signed content type appears at most once, so the signed part is
    // not written twice.
    EXPECT_EQ(written.find("multipart/signed; protocol"), written.rfind("multipart/signed; protocol")) << written;
    // Even after the message is destroyed, the work folder must stay empty.
    message.reset();
    for (const auto& entry : fs::recursive_directory_iterator(Embedded())) ADD_FAILURE() << entry.path();
  }
}

TEST_F(FooterRuleTest, SignedContentWithoutAWorkFolderIsLeftAsItCame) {
  // With no WorkDirectory in the private store, the signed message is written back byte for byte
  // and no footer is added.
  Configure("", "Outer footer", 0, 0, false);
  const std::string bytes = Envelope("a@b.org", {"c@d.org"}) + kSigned;
  auto message = Open(bytes);
  m_rule->Execute(static_cast<CFile*>(message.get()));
  EXPECT_EQ(Write(*message), bytes);
}

TEST(FooterRuleEditorTest, TheConfigurationSideDescribesTheRuleAndNeverRuns) {
  FootersPI_RC editor;
  CString text;
  // A null store gives 0 and no description.
  EXPECT_EQ(editor.GetDescription(nullptr, text, 0), 0);
  const struct {
    const wchar_t* domain;
    int banner;
    const char* expected;
  } cases[] = {
      {L"", 1, "Add Banner for all users"},
      {L"example.test", 1, "Add Banner for: example.test"},
      {L"", 0, "Add Footer for all users"},
      {L"example.test", 0, "Add Footer for: example.test"},
  };
  for (const auto& c : cases) {
    DataStore store;
    store.SetData(L"DomainName", c.domain);
    store.SetData(L"AddAsBanner", c.banner);
    // The description depends on AddAsBanner and DomainName; an empty domain reads "for all
    // users".
    EXPECT_EQ(editor.GetDescription(&store, text, 0), 1);
    EXPECT_EQ(Text(text), c.expected);
  }
  DataStore empty;
  // A store without keys reads as a footer for all users.
  EXPECT_EQ(editor.GetDescription(&empty, text, 0), 1);
  EXPECT_EQ(Text(text), "Add Footer for all users");
  editor.GetTitle(text);
  EXPECT_EQ(Text(text), "Footers and Banners");
  CATEGORY category = 0;
  EXPECT_EQ(editor.GetCategory(category), 1);
  EXPECT_EQ(category, 0x10003);
  EXPECT_EQ(editor.GetNumPages(), 2);
  // This editor builds no dialog for page 2. Validate and LoadConfigParms give 0 on an empty
  // store, and Execute returns -1.
  EXPECT_EQ(editor.CreateConfigDialog(2, 0), nullptr);
  EXPECT_EQ(editor.Validate(&empty), 0);
  EXPECT_EQ(editor.LoadConfigParms(&empty), 0);
  EXPECT_EQ(editor.Execute(nullptr), -1);
}

TEST_F(FooterRuleTest, NoStoreIsRefusedAndClearResetsTheHostsDataObject) {
  FootersPI rule;
  // A null store is refused with 0.
  EXPECT_EQ(rule.LoadConfigParms(nullptr), 0);
  DataStore data;
  data.SetData(L"x", 1);
  // Clear only empties a store after SetDataObject has given the rule one; the count then drops to
  // 0.
  rule.Clear();  // no data object: nothing happens
  rule.SetDataObject(&data);
  rule.Clear();
  EXPECT_EQ(data.GetCount(), 0);
}

}  // namespace footer_rule_test
