// Splits the header section into fields and hands the Received ones to the address parser.
#include "family/rcvdlineparser/CReceivedLinesParser.h"

#include <cctype>
#include <string_view>

namespace {

bool IsReceivedName(std::string_view name) {
  static constexpr std::string_view kName = "received";
  if (name.size() != kName.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != kName[i]) return false;
  }
  return true;
}

// For a line "Name: value" (spaces or tabs allowed before the colon), the name and where the value
// starts; false for a line that is no field.
bool SplitField(std::string_view line, std::string_view& name, size_t& valueStart) {
  size_t i = 0;
  while (i < line.size() && line[i] > 32 && line[i] < 127 && line[i] != ':') ++i;
  if (i == 0) return false;
  name = line.substr(0, i);
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || line[i] != ':') return false;
  valueStart = i + 1;
  return true;
}

// A line without its LF and every CR at its end.
std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

CReceivedLinesParser::ParseResult CReceivedLinesParser::Parse(CRLPData& data) const {
  data.m_addresses.clear();
  const std::string& header = data.m_header;
  std::string body;       // the Received field being unfolded
  bool inReceived = false;
  bool complete = false;
  auto finishField = [&] {
    if (inReceived && data.m_parser) data.m_parser->FindAddresses(body, data.m_addresses);
    inReceived = false;
    body.clear();
  };
  size_t start = 0;
  while (!complete) {
    const size_t lf = header.find('\n', start);
    if (lf == std::string::npos) break;  // a line still being received
    const std::string_view line = TrimLine(std::string_view(header).substr(start, lf - start));
    start = lf + 1;
    std::string_view name;
    size_t valueStart = 0;
    if (line.empty()) {
      complete = true;
    } else if (line[0] == ' ' || line[0] == '\t') {
      if (inReceived) body.append(line);
    } else if (SplitField(line, name, valueStart)) {
      finishField();
      inReceived = IsReceivedName(name);
      if (inReceived) body.assign(line.substr(valueStart));
    } else {
      complete = true;  // not a header line: the message has no (more) header
    }
  }
  finishField();
  if (complete) {
    // The body is not needed: keep only the header section.
    data.m_header.resize(start);
    data.m_bHeaderComplete = true;
  }
  return complete || data.m_bTruncated ? PARSE_COMPLETE : PARSE_INCOMPLETE;
}
