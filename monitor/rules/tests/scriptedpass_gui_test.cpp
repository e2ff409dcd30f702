// One pass through every send, routing, requeuing, Exchange, rules and queue page as an administrator would make
// it: each page loaded from the embedded store, edited and applied; the changed parameter objects written
// back and saved; then "amconfig export" of the store, whose "SMTPSender", "RulesControlThread" and
// "KYRX2KService" nodes must equal the golden file (test folders shown as <base>).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/tests/FolderFixture.h"
#include "monitor/connections/tests/PageFixture.h"
#include "Common/Gui/CNewFolderDlg.h"
#include "monitor/queues/CDlgConfigQueueAction.h"
#include "monitor/queues/CDlgEditQueue.h"
#include "monitor/queues/CQueueConfig.h"
#include "monitor/routing/CDomainRouteDlg.h"
#include "monitor/routing/CRoutesConfig.h"
#include "monitor/routing/RoutesPanel.h"
#include "monitor/routing/CSmartHostConfigDlg.h"
#include "monitor/rules/CRulesConfigDlg.h"
#include "monitor/rules/CRulesExch2kConfig.h"
#include "monitor/rules/CRulesGeneralDlg.h"
#include "monitor/send/CRequeueIntervalConfig.h"
#include "monitor/send/CSendConnectDlg.h"
#include "monitor/send/CSendExchangeDlg.h"
#include "monitor/send/CSendGeneralDlg.h"
#include "monitor/send/CSendSMTPDlg.h"
#include "monitor/send/tests/SettingsStore.h"
#include "platform/ui/AfxWin.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// Converts a UTF-8 path into the CString the pages and DataManager take.
CString C(const std::string& path) { return CString(amwin::FromUtf8(path).c_str()); }

// Shows the page, runs the edits, applies it.
template <class Page>
void Pass(Page& page, const wchar_t* caption, const std::function<void(CWnd*)>& edit) {
  SCOPED_TRACE(CStringA(caption).GetString());
  // The host lives only for this call, so each page is closed before the next one opens.
  pagetest::PageHost host(page, Page::IDD, caption);
  edit(host.Page());
  // Any refusal, whether on leaving or on applying, fails the pass under the page's caption.
  EXPECT_EQ(host.QueryLeave(), 0);
  EXPECT_EQ(host.Apply(), 1);
}

// The named nodes of an exported configuration file, each as "[name]" and its value lines.
std::string Nodes(const std::string& exported, const std::vector<std::string>& names) {
  // numbers maps each node number, as text, to its name, read from the lines before [ConfigData].
  std::map<std::string, std::string> numbers;
  std::map<std::string, std::string> bodies;
  std::istringstream in(exported);
  std::string line, current;
  bool data = false;
  while (std::getline(in, line)) {
    if (line == "[ConfigData]") {
      data = true;
      continue;
    }
    if (!data) {
      const size_t eq = line.find("\" = ");
      // A header line `"SMTPSender" = 12` gives eq 11, so numbers["12"] becomes "SMTPSender".
      if (line.size() > 1 && line[0] == '"' && eq != std::string::npos) numbers[line.substr(eq + 4)] = line.substr(1, eq - 1);
      continue;
    }
    // "node 12" makes the named node current; an unknown number maps to an empty name, and
    // operator[] inserts it, so that node's lines are dropped.
    if (line.rfind("node ", 0) == 0) {
      current = numbers[line.substr(5)];
      continue;
    }
    // Keeps the non-empty lines that do not start with '#', in file order, under their node.
    if (!current.empty() && !line.empty() && line[0] != '#') bodies[current] += line + "\n";
  }
  std::string out;
  // Nodes come out in the order asked for; a node absent from the export gives just its "[name]"
  // line.
  for (const std::string& name : names) out += "[" + name + "]\n" + bodies[name];
  return out;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // cannot loop.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

using ScriptedPass = pagetest::FolderPages;

TEST_F(ScriptedPass, EveryPageThenTheExportEqualsTheGolden) {
  const std::string processed = MakeFolder("processed") + "/";
  const std::string pickup = MakeFolder("pickup") + "/";
  const std::string work = MakeFolder("work") + "/";
  // Given without a trailing "/", as the folder for bad messages typed on the configuration page.
  const std::string bad = MakeFolder("bad");
  const std::string exchange = MakeFolder("exchange");
  SendServiceConfig send;
  // The send service's processed path is the same folder as the rules service's OutDirectory.
  send.setProcessedPath(amwin::FromUtf8(processed));
  settingstest::StoredSettings store(send, [&](DataManager& m) {
    const wchar_t* node = CRulesServiceParams::kNode;
    m.UpdateData(node, L"InDirectory", C(pickup).GetString());
    m.UpdateData(node, L"OutDirectory", C(processed).GetString());
    m.UpdateData(node, L"WorkDirectory", C(work).GetString());
    m.UpdateData(L"KYRX2KService", L"OutDirectory", C(processed).GetString());
    m.UpdateData(L"KYRX2KService", L"SMTPVSPort", 25);
    // Only these log objects start enabled; the others keep whatever the store held.
    for (const wchar_t* log : {L"SendLogObject1", L"SendLogObject3", L"RulesLogObject3", L"RulesLogObject5",
                               L"KYRX2KLogObject1", L"KYRX2KLogObject3"}) {
      m.UpdateData(log, L"Enable", 1);
    }
  });
  // The routing and smart host pages take the DataManager itself besides the params.
  DataManager* dm = &store.Manager();

  CSendGeneralDlg general;
  general.SetData(&store.Send(), 1);
  Pass(general, L"Send Service", [](CWnd* p) { uitest::SetText(p, CSendGeneralDlg::kLevel, L"4321"); });
  CSendSMTPDlg smtp;
  smtp.SetData(&store.Send());
  Pass(smtp, L"SMTP Properties", [](CWnd* p) {
    uitest::Click(p, CSendSMTPDlg::kCustom);
    uitest::SetText(p, CSendSMTPDlg::kDomain, L"gateway.example.test");
  });
  CSendConnectDlg connect;
  connect.SetData(&store.Send());
  Pass(connect, L"Connections", [](CWnd* p) {
    uitest::SetText(p, CSendConnectDlg::kMaxOut, L"200");
    uitest::SetText(p, CSendConnectDlg::kPerDomain, L"20");
    uitest::SetText(p, CSendConnectDlg::kTimeout, L"120");
  });
  CRoutesConfig routes;
  routes.SetData(dm, &store.Send());
  Pass(routes, L"Routing", [](CWnd* p) {
    // Registered before Add is clicked, because the click returns only after the route dialog has
    // closed.
    uitest::OnNextModal([](CWnd* d) {
      uitest::SetText(d, CDomainRouteDlg::kDomain, L"Partner.Test");
      uitest::SetText(d, CDomainRouteDlg::kHost, L"mx.partner.test");
      uitest::SetText(d, CDomainRouteDlg::kPreference, L"20");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, RoutesPanel::kAdd);
  });
  CSmartHostConfigDlg smart;
  smart.SetData(dm, &store.Rules(), &store.Send(), TRUE);
  Pass(smart, L"Smart Host Routing", [](CWnd* p) {
    // Nested modals: the smart host dialog opens first, and its own Add opens the relay host
    // dialog.
    uitest::OnNextModal([](CWnd* d) {
      uitest::OnNextModal([](CWnd* r) {
        uitest::SetText(r, CEditSmartRelayHost::kHost, L"relay.example.test");
        uitest::SetText(r, CEditSmartRelayHost::kPort, L"587");
        uitest::Click(r, IDOK);
      });
      uitest::Click(d, RoutesPanel::kAdd);
      uitest::SetText(d, CSmartHostDlg::kName, L"outbound");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, CSmartHostConfigDlg::kAdd);
  });
  CRequeueIntervalConfig requeue;
  requeue.SetData(&store.Send());
  Pass(requeue, L"Requeuing Scheme", [](CWnd* p) {
    uitest::SetText(p, CRequeueIntervalConfig::kInterval1, L"10");
    uitest::SetText(p, CRequeueIntervalConfig::kCount1, L"3");
    uitest::Click(p, CRequeueIntervalConfig::kDeleteDead);
  });
  CSendExchangeDlg exchangeSend;
  exchangeSend.SetData(&store.Exchange(), nullptr, 1);
  Pass(exchangeSend, L"Send Service", [&](CWnd* p) {
    uitest::SetText(p, CSendExchangeDlg::kFolder, C(exchange));
    uitest::SetText(p, CSendExchangeDlg::kPort, L"2525");
  });
  CRulesGeneralDlg rulesGeneral;
  rulesGeneral.SetData(&store.Rules(), 1);
  Pass(rulesGeneral, L"Rules Service", [](CWnd* p) {
    uitest::Click(p, CRulesGeneralDlg::kAlert);
    uitest::SetText(p, CRulesGeneralDlg::kThreshold, L"500");
  });
  CRulesConfigDlg rulesConfig;
  rulesConfig.SetData(1, &store.Rules(), 1);
  Pass(rulesConfig, L"Configuration", [&](CWnd* p) {
    uitest::SetText(p, CRulesConfigDlg::kThreads, L"4");
    uitest::Click(p, CRulesConfigDlg::kMove);
    uitest::SetText(p, CRulesConfigDlg::kFolder, C(bad));
  });
  CQueueConfig queues;
  // No queue name is passed to SetData.
  queues.SetData(L"", &store.Rules(), nullptr);
  Pass(queues, L"Queue Management", [&](CWnd* p) {
    uitest::OnNextModal([&](CWnd* e) {
      uitest::SetText(e, CDlgEditQueue::kName, L"Quarantine");
      uitest::OnNextModal([&](CWnd* n) {
        uitest::SetText(n, CNewFolderDlg::kFolder, C(base_ + "/Quarantine"));
        uitest::Click(n, IDOK);
      });
      uitest::Click(e, CDlgEditQueue::kNewFolder);
      uitest::Click(e, CDlgEditQueue::kManagement);
      uitest::Select(e, CDlgEditQueue::kAction, 0);  // Release
      uitest::OnNextModal([](CWnd* a) {
        uitest::Click(a, CDlgConfigQueueAction::kDelay);
        // The queued action waits three days.
        static_cast<CCustomDateTimeCtrl*>(uitest::Control(a, CDlgConfigQueueAction::kDuration))->SetDays(3);
        uitest::Click(a, IDOK);
      });
      uitest::Click(e, CDlgEditQueue::kConfigure);
      uitest::Click(e, IDOK);
    });
    uitest::Click(p, CQueueConfig::kAdd);
  });
  CRulesExch2kConfig exchangeServer;
  exchangeServer.SetData(&store.Rules());
  Pass(exchangeServer, L"Exchange Server", [](CWnd* p) {
    uitest::SetText(p, CRulesExch2kConfig::kServer, L" exch01.example.test ");
    uitest::SetText(p, CRulesExch2kConfig::kPort, L"8080");
  });
  // No page showed any message during the whole pass.
  EXPECT_TRUE(uitest::Boxes().empty());
  // Writes the store so that the export below reads the edited values.
  store.SaveAndReload();

  const std::string exported = std::string(std::getenv("AM_ROOT")) + "/exported.txt";
  // The tool's path comes from AMCONFIG_PATH, and its console output is discarded; only the file
  // and the exit status are used.
  const std::string command = std::string(AMCONFIG_PATH) + " export 'DSN=ORDAConfig;' " + exported + " > /dev/null";
  // std::system returns 0 here only when the export command ran and exited with status 0.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(exported);
  std::stringstream text;
  text << in.rdbuf();
  const std::string nodes =
      Replace(Nodes(text.str(), {"SMTPSender", "RulesControlThread", "KYRX2KService"}), base_, "<base>");
  std::ifstream goldenFile(std::filesystem::path(std::getenv("AM_SOURCE_DIR")) / "monitor/rules/tests/golden/scripted_pass.txt");
  std::stringstream golden;
  golden << goldenFile.rdbuf();
  // On a mismatch the actual nodes are written under AM_ROOT, so they can be compared with the
  // golden file.
  if (nodes != golden.str()) std::ofstream(std::string(std::getenv("AM_ROOT")) + "/scripted_pass.txt") << nodes;
  EXPECT_EQ(nodes, golden.str());
}

}  // namespace AM_UNITY_ID
}  // namespace
