// libFuzzer target for the input of the AUTH and BDAT states. The first bytes choose a split pattern; the
// rest is the client's input, fed to a session in pieces cut at those points:
// - as command lines of an unknown peer with every AUTH mechanism on: the replies are the same as for the
//   input fed whole (challenges aside), every code is one these states give, a line inside an exchange is
//   logged as "***" only, and after 534 only QUIT is answered normally; a refused BDAT line's octets are
//   dropped the same whatever the cuts;
// - as one BDAT chunk: exactly the chunk's octets are taken, whatever the cuts, and the rest stays as input;
// - as a chunked body: the envelope-field renaming gives the same bytes whatever the cuts, and nothing but
//   the inserted "Old-" differs from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "family/sysconfig/AuthenticatedUser.h"
#include "receiveservice/fuzz/FuzzPieces.h"
#include "receiveservice/smtp/amAuthFailureTable.h"
#include "receiveservice/smtp/amEnvelopeFieldRenamer.h"
#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_Chunking.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

using fuzzpieces::Cut;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::shared_ptr<amSMTP_ServerConfig> AuthSnapshot() {
  auto snapshot = sessiontest::MakeSnapshot();
  snapshot->config.setIsAuthEnabled(true);
  snapshot->config.setIsAuthLoginEnabled(true);
  snapshot->config.setIsAuthPlainEnabled(true);
  snapshot->config.setIsAuthCRAMMD5Enabled(true);
  snapshot->config.setIsChunkingEnabled(false);  // no message file is opened here
  snapshot->config.setAuthenticatedUsers({AuthenticatedUser(L"alice", L"Secret")});
  return snapshot;
}

// The replies of a session fed `pieces`, one line assembly per piece through the state the session is in.
std::vector<std::string> RunAuthSession(const std::vector<std::string>& pieces) {
  // Each run starts with no failures counted for the peer's address.
  amAuthFailureTable::Instance().Clear();
  sessiontest::OfflineSession session(AuthSnapshot());
  session.Data().allowedCommands |= amSMTP_Command::kAUTH | amSMTP_Command::kMAIL;
  amSMTP_CommandParser& parser = session.Parser();
  std::vector<std::string> replies;
  static const std::set<int> kCodes = {214, 220, 221, 235, 250, 334, 421, 452, 454,
                                        500, 501, 502, 503, 504, 534, 535, 538, 550, 553, 555};
  for (const std::string& piece : pieces) {
    parser.GetInput().Append(piece.data(), static_cast<int>(piece.size()));
    // Every complete line is handled before the next piece, as the waiting states do.
    int stalls = 0;
    // Bounded by what was read: every pass takes a line or stalls, and a fixed bound would stop a long piece
    // short where the same lines cut into several pieces are all handled.
    const int passes = 64 + parser.GetInput().GetLength();
    for (int guard = 0; guard < passes && parser.GetInput().Find("\r\n") >= 0; ++guard) {
      std::unique_ptr<amSMTP_CommandParser_State> state = parser.TakeNextState();
      const bool exchange = state && state->GetStateId() == amSMTP_CommandParser_State::kProcessAuthentication;
      if (!state) state = std::make_unique<amSMTP_CommandParser_State_WaitForCommand>(&parser);
      const unsigned before = parser.GetPendingLength();
      amSMTP_ResponseList queue;
      state->ParseLines(parser.GetInput(), queue, &session.Connection());
      if (exchange && parser.GetPendingLength() < before) Check(session.Data().currentLine == L"***");
      for (auto& reply : queue) {
        Check(kCodes.count(reply->GetCode()) == 1);
        if (reply->IsClose() && reply->GetCode() >= 500) session.Connection().SetQuitOnly(true);
        std::string wire(reply->GetBuffer(), reply->GetLength());
        // A CRAM-MD5 challenge differs from run to run; the prompts do not.
        if (reply->GetCode() == 334 && wire != "334 VXNlcm5hbWU6\r\n" && wire != "334 UGFzc3dvcmQ6\r\n" &&
            wire != "334 \r\n") {
          wire = "334 challenge";
        }
        replies.push_back(wire);
      }
      // A state that takes nothing hands over to the next one: only a second pass without progress ends it.
      if (parser.GetPendingLength() < before) {
        stalls = 0;
      } else if (++stalls == 2) {
        break;
      }
    }
  }
  return replies;
}

std::string Joined(const std::vector<std::string>& replies) {
  std::string wire;
  for (const std::string& reply : replies) wire += reply;
  return wire;
}

void FuzzChunkFraming(const std::string& in, uint32_t seed) {
  sessiontest::OfflineSession session(AuthSnapshot());
  const uint64_t size = in.empty() ? 0 : static_cast<unsigned char>(in[0]) * 3u;
  amSMTP_CommandParser_State_Chunking chunk(&session.Parser(), size);
  CBufferEx<char>& input = session.Parser().GetInput();
  size_t fed = 0;
  amSMTP_ResponseList replies;
  for (const std::string& piece : Cut(in, seed)) {
    input.Append(piece.data(), static_cast<int>(piece.size()));
    fed += piece.size();
    chunk.ParseChunk(input, replies, &session.Connection());
    const size_t taken = std::min<uint64_t>(size, fed);
    Check(static_cast<size_t>(input.GetLength()) == fed - taken);
  }
  Check(std::string(input.View()) == in.substr(std::min<uint64_t>(size, in.size())));
  Check(replies.empty());
}

void FuzzRenamer(const std::string& in, uint32_t seed) {
  amEnvelopeFieldRenamer whole;
  std::string wholeOut;
  whole.Process(in.data(), in.size(), wholeOut);
  whole.Flush(wholeOut);
  amEnvelopeFieldRenamer split;
  std::string splitOut;
  for (const std::string& piece : Cut(in, seed)) split.Process(piece.data(), piece.size(), splitOut);
  split.Flush(splitOut);
  Check(splitOut == wholeOut);
  Check(wholeOut.size() >= in.size() && (wholeOut.size() - in.size()) % 4 == 0);
  if (in.find("Old-") != std::string::npos) return;
  std::string restored = wholeOut;
  for (size_t at = restored.find("Old-"); at != std::string::npos; at = restored.find("Old-", at)) restored.erase(at, 4);
  Check(restored == in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const uint32_t seed = data[0];
  const std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
  // What the client reads must not depend on how its bytes arrived; replies to pipelined lines that came in one
  // read go out as one write, so the wire text is compared, not the reply objects.
  Check(Joined(RunAuthSession(Cut(in, seed))) == Joined(RunAuthSession({in})));
  FuzzChunkFraming(in, seed);
  FuzzRenamer(in, seed);
  return 0;
}
