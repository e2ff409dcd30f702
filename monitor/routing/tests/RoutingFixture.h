// What the route dialog and routing page tests share: the route dialogs' control ids, the fixture (the
// installation root with the bundles, a store with a certificate installed) and a route dialog run on a route.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Common/Gui/GuiResources.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/routing/CDomainRouteDlg.h"
#include "monitor/routing/CRoutesConfig.h"
#include "monitor/send/tests/SettingsStore.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"

namespace routingtest {

using enum CDomainRouteDlg::Control;

enum Kind { kDomainDialog, kRelayDialog };
struct DialogIds {
  int domain;
  int host;
  int port;
};
inline DialogIds IdsOf(Kind kind) {
  return kind == kDomainDialog ? DialogIds{kDomain, kHost, kPort}
                               : DialogIds{0, CEditSmartRelayHost::kHost, CEditSmartRelayHost::kPort};
}

class Routing : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
    certified_.UpdateData(L"CertificateManagement", L"CertificateInstalled", 1);
  }
  DataManager certified_{false};
};

// Runs the route dialog of `kind` on `route`: `script` edits and presses the buttons. The dialog's answer
// and, on OK, the route it built.
inline INT_PTR RunRouteDialog(Kind kind, DataManager* dm, const MailRoute& route, BOOL defaultMode,
                       const std::function<void(CWnd*)>& script, MailRoute* out = nullptr) {
  std::unique_ptr<CDomainRouteDlg> dialog;
  if (kind == kDomainDialog) {
    dialog = std::make_unique<CDomainRouteDlg>(dm, route, defaultMode);
  } else {
    dialog = std::make_unique<CEditSmartRelayHost>(dm, route);
  }
  const INT_PTR result = uitest::RunModal(*dialog, script);
  if (result == IDOK && out != nullptr) *out = dialog->GetRoute();
  return result;
}

inline MailRoute Filled(Kind kind) {
  MailRoute route(kind == kDomainDialog ? L"example.test" : L"hub", L"mx.example.test", 25, 10);
  return route;
}

}  // namespace routingtest
