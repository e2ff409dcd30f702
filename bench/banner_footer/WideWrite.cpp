// See WideWrite.h.
#include "bench/banner_footer/WideWrite.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bench/banner_footer/ScaledMessages.h"
#include "bench/common/RunCost.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "platform/win/Utf8.h"

namespace bench {
namespace {

// A message of `parts` text parts of about 40 bytes each under one multipart/mixed.
std::string WideMessage(int parts) {
  std::string text =
      "From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\n"
      "X-Envelope-To: <one@example.test>\r\n"
      "From: sender@example.org\r\nTo: one@example.test\r\nSubject: wide\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n";
  // A part takes 41 bytes plus the digits of its index, so 48 a part covers every index below
  // 10,000,000.
  text.reserve(static_cast<size_t>(parts) * 48 + text.size());
  for (int i = 0; i < parts; ++i) {
    text += "--BB\r\nContent-Type: text/plain\r\n\r\npart ";
    text += std::to_string(i);
    text += "\r\n";
  }
  // The closing delimiter ends the multipart after the last part.
  return text + "--BB--\r\n";
}

// Opens and demimes the message (not timed), then times its write; `changed` gives it a banner and footer, which
// makes the writer rebuild the multipart part by part. -1 on failure.
RunCost TimedWrite(const std::string& file, const std::string& work, bool changed, size_t& written) {
  // Opening and demiming happen here, before the timing, so only the write below is measured.
  CMimeLetter2 message(CStringW(amwin::FromUtf8(file).c_str()), CStringW(amwin::FromUtf8(work).c_str()), nullptr,
                       0, 0);
  // A null head counts as a failed open or demime.
  if (message.GetAttachmentHead() == nullptr) return {-1, -1};
  if (changed) {
    message.SetBanner(CBufferEx<wchar_t>(L"Scanned by the gateway"));
    message.SetFooter(CBufferEx<wchar_t>(L"Confidential"));
  }
  CBufferEx<char> out;
  // The message is destroyed after this point, so its teardown stays outside the cost.
  const RunCost cost = Measure([&] { out << message; });
  written = static_cast<size_t>(out.GetLength());
  return cost;
}

}  // namespace

int RunWideWrite(int parts, int rounds) {
  ScaledMessages messages("wide-write", WideMessage, parts);
  if (!messages.Ready()) return 1;
  const int half = messages.HalfSize();
  std::printf("wide message: %d parts (%.1f MB), half: %d parts; rounds: %d, load average before: %s\n", parts,
              static_cast<double>(messages.FullBytes()) / 1e6, half, rounds, LoadAverage().c_str());
  std::vector<double> changedCpu, unchangedCpu, halfCpu;
  for (int round = 1; round <= rounds; ++round) {
    size_t changedBytes = 0, unchangedBytes = 0, halfBytes = 0;
    // Each of the three runs gets a fresh work folder, so none reuses the part files of another.
    const RunCost unchanged = TimedWrite(messages.Full(), messages.NextWork(), false, unchangedBytes);
    const RunCost changed = TimedWrite(messages.Full(), messages.NextWork(), true, changedBytes);
    const RunCost small = TimedWrite(messages.Half(), messages.NextWork(), false, halfBytes);
    // The changed write must produce more bytes than the unchanged one; otherwise the banner and
    // footer never reached the output.
    if (unchanged.cpu < 0 || changed.cpu < 0 || small.cpu < 0 || changedBytes <= unchangedBytes) {
      std::fprintf(stderr, "a wide message could not be demimed or written\n");
      return 1;
    }
    std::printf("round %d: unchanged write %.3f s CPU (%.3f s), changed %.3f s CPU (%.3f s), unchanged at half the "
                "parts %.3f s CPU (%.3f s); load %s\n",
                round, unchanged.cpu, unchanged.elapsed, changed.cpu, changed.elapsed, small.cpu, small.elapsed,
                LoadAverage().c_str());
    unchangedCpu.push_back(unchanged.cpu);
    changedCpu.push_back(changed.cpu);
    halfCpu.push_back(small.cpu);
  }
  // The unchanged median is the base of both ratios below.
  const double unchanged = Median(unchangedCpu);
  // For example, 0.30 s changed over 0.12 s unchanged prints 2.50.
  std::printf("changed write / unchanged write: %.2f (CPU medians; within 3 expected)\n", Median(changedCpu) / unchanged);
  // Doubling the parts under linear cost gives about 2; quadratic cost would give about 4.
  std::printf("unchanged write, %d parts / %d parts: %.2f (CPU medians; about 2 when linear)\n", parts, half,
              unchanged / Median(halfCpu));
  return 0;
}

}  // namespace bench
