// amunrar: the RAR extractor program the RAR decomposer runs, one archive per run:
//   amunrar e -p- ARCHIVE FOLDER          (no password)
//   amunrar e -pPASSWORD ARCHIVE FOLDER
// Members are written flat into the existing FOLDER within the archive limits, narrowed to a message's budget
// when AMUNRAR_LIMITS is set; the exit code tells the outcome (see mimeletter/RarExtractor.h). It runs in a
// process group of its own so that it can be ended at a time limit.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mimeletter/RarExtractor.h"
#include "platform/win/Utf8.h"

using mimeletter::RarExtractor;

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc != 5 || std::strcmp(argv[1], "e") != 0 || std::strncmp(argv[2], "-p", 2) != 0) {
    std::fprintf(stderr, "usage: amunrar e -p-|-pPASSWORD ARCHIVE FOLDER\n");
    return RarExtractor::kExitUsage;
  }
  const std::string password = std::strcmp(argv[2], "-p-") == 0 ? std::string() : std::string(argv[2] + 2);
  // A message's decomposer hands over what is left of its budget; run by hand the archive's own limits apply.
  return RarExtractor::Extract(amwin::FromUtf8(argv[3]), amwin::FromUtf8(argv[4]), amwin::FromUtf8(password),
                               RarExtractor::LimitsOfText(std::getenv(RarExtractor::kLimitsVariable)));
}
