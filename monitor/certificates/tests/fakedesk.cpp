// A stand-in for certdesk in the page test's installation folder: it records that it ran, clicks the screen
// point the test names (AMTEST_CLICK="x,y") through the X server as a person would while it runs, and ends
// once the page has posted the attention event (at most 20 s), writing what it saw to AMTEST_CERTDESK_LOG.
// Exit 0 when the attention came, 1 when not.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "family/certstore/CertificateStateChannel.h"
#include "family/propstore/amSharedEvent.h"

namespace {

void Log(const char* line) {
  const char* path = std::getenv("AMTEST_CERTDESK_LOG");
  if (path != nullptr) std::ofstream(path, std::ios::app) << line << "\n";
}

bool Click(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
  return true;
}

bool AttentionPosted() {
  amSharedEvent attention(certstore::kAttentionEventName, TRUE);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (attention.IsPosted()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

int main() {
  Log("started");
  int x = 0;
  int y = 0;
  const char* point = std::getenv("AMTEST_CLICK");
  if (point == nullptr || std::sscanf(point, "%d,%d", &x, &y) != 2 || !Click(x, y)) {
    Log("no click");
    return 1;
  }
  const bool posted = AttentionPosted();
  Log(posted ? "attention" : "no attention");
  return posted ? 0 : 1;
}
