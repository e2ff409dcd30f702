// See UuencodedWrite.h.
#include "bench/banner_footer/UuencodedWrite.h"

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

// A plain message whose body is a line of text and `blocks` uuencoded files of three bytes each (about 50 bytes a
// block).
std::string UuencodedMessage(int blocks) {
  std::string text =
      "From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\n"
      "X-Envelope-To: <one@example.test>\r\n"
      "From: sender@example.org\r\nTo: one@example.test\r\nSubject: uuencoded\r\n\r\nthe files:\r\n";
  // The reserve allows 52 bytes a block, more than each block takes: the fixed text of a block is
  // 34 bytes plus the digits of its index, so block 19999 takes 39 bytes.
  text.reserve(static_cast<size_t>(blocks) * 52 + text.size());
  for (int i = 0; i < blocks; ++i) {
    text += "begin 644 f";
    text += std::to_string(i);
    // Every block carries the same encoded line; only the file name after "begin 644" changes with
    // the index.
    text += ".bin\r\n#86)C\r\n`\r\nend\r\n\r\n";
  }
  return text;
}

// Converts through UTF-8 to the wide strings the message model takes for file and folder paths.
CStringW Wide(const std::string& text) { return CStringW(amwin::FromUtf8(text).c_str()); }

// The footer rule's work on the message, timed whole: open, demime, a plain banner and footer, write. -1 on
// failure.
RunCost TimedRule(const std::string& file, const std::string& work, size_t& written) {
  // Declared outside the timed lambda so that its length can still be read once the timing has
  // ended.
  CBufferEx<char> out;
  // The lambda returns nothing, so a failed open is reported through this flag instead.
  bool opened = true;
  const RunCost cost = Measure([&] {
    // Built inside the lambda, so opening, demiming and the message's destruction at the lambda's
    // end all count in the cost.
    CMimeLetter2 message(Wide(file), Wide(work), nullptr, 0, 0);
    // A null head is taken as a message that could not be opened or demimed, and the banner and
    // footer are skipped.
    if (message.GetAttachmentHead() == nullptr) {
      opened = false;
      return;
    }
    message.SetBanner(CBufferEx<wchar_t>(L"Scanned by the gateway"));
    message.SetFooter(CBufferEx<wchar_t>(L"Confidential"));
    out << message;
  });
  // On failure nothing was written, so `written` is 0.
  written = static_cast<size_t>(out.GetLength());
  // Returning {-1, -1} lets the caller test only `cpu < 0` to spot a failure.
  return opened ? cost : RunCost{-1, -1};
}

// Opens and demimes the message (not timed), then times its write unchanged. -1 on failure.
RunCost TimedWrite(const std::string& file, const std::string& work, size_t& written) {
  // Built outside any timing, and destroyed only after the write has been measured, so neither
  // step counts here.
  CMimeLetter2 message(Wide(file), Wide(work), nullptr, 0, 0);
  if (message.GetAttachmentHead() == nullptr) return {-1, -1};
  CBufferEx<char> out;
  const RunCost cost = Measure([&] { out << message; });
  written = static_cast<size_t>(out.GetLength());
  return cost;
}

}  // namespace

int RunUuencodedWrite(int blocks, int rounds) {
  ScaledMessages messages("uu-write", UuencodedMessage, blocks);
  if (!messages.Ready()) return 1;
  // The message sizes come from the ScaledMessages object, so the printed half is the block count
  // it actually wrote.
  const int half = messages.HalfSize();
  std::printf("uuencoded message: %d blocks (%.1f MB), half: %d blocks; rounds: %d, load average before: %s\n",
              blocks, static_cast<double>(messages.FullBytes()) / 1e6, half, rounds, LoadAverage().c_str());
  std::vector<double> ruleCpu, ruleHalfCpu, writeCpu, writeHalfCpu;
  // Each of the four runs below gets its own work folder from NextWork, so no run meets another
  // run's part files.
  for (int round = 1; round <= rounds; ++round) {
    size_t ruleBytes = 0, ruleHalfBytes = 0, writeBytes = 0, writeHalfBytes = 0;
    const RunCost rule = TimedRule(messages.Full(), messages.NextWork(), ruleBytes);
    const RunCost ruleHalf = TimedRule(messages.Half(), messages.NextWork(), ruleHalfBytes);
    const RunCost write = TimedWrite(messages.Full(), messages.NextWork(), writeBytes);
    const RunCost writeHalf = TimedWrite(messages.Half(), messages.NextWork(), writeHalfBytes);
    // A rule run whose output is no longer than the unchanged write means the banner and footer
    // were not added, and the round is rejected.
    if (rule.cpu < 0 || ruleHalf.cpu < 0 || write.cpu < 0 || writeHalf.cpu < 0 || ruleBytes <= writeBytes) {
      std::fprintf(stderr, "a uuencoded message could not be demimed or written\n");
      return 1;
    }
    std::printf("round %d: rule %.3f s CPU (%.3f s), at half the blocks %.3f s CPU; write alone %.3f s CPU (%.3f s), "
                "at half the blocks %.3f s CPU; load %s\n",
                round, rule.cpu, rule.elapsed, ruleHalf.cpu, write.cpu, write.elapsed, writeHalf.cpu,
                LoadAverage().c_str());
    // Only CPU times are kept for the ratios; elapsed times are printed but not summarised.
    ruleCpu.push_back(rule.cpu);
    ruleHalfCpu.push_back(ruleHalf.cpu);
    writeCpu.push_back(write.cpu);
    writeHalfCpu.push_back(writeHalf.cpu);
  }
  // For example, medians of 0.80 s and 0.40 s print 2.00. Doubling the blocks under quadratic cost
  // would print about 4.
  std::printf("rule, %d blocks / %d blocks: %.2f (CPU medians; about 2 when linear)\n", blocks, half,
              Median(ruleCpu) / Median(ruleHalfCpu));
  std::printf("write alone, %d blocks / %d blocks: %.2f (CPU medians; about 2 when linear)\n", blocks, half,
              Median(writeCpu) / Median(writeHalfCpu));
  return 0;
}

}  // namespace bench
