// Walks the header section held by a CRLPData and collects the addresses of its Received fields.
#pragma once

#include "family/rcvdlineparser/CRLPData.h"

class CReceivedLinesParser {
 public:
  enum ParseResult {
    PARSE_INCOMPLETE = 0,  // the header section has not ended yet: more Received fields may follow
    PARSE_COMPLETE = 1,    // the header section has ended (or grew past CRLPData::kMaxHeaderBytes)
  };

  // Rebuilds data's address list from the lines given so far that end in LF (a line cut off at the
  // end of a block waits for the next one): every "Received:" field
  // (name case-blind, folded lines joined) in header order, through the data's IP address parser. A
  // field still open at the end of the bytes counts with the lines it has. The header section ends at
  // an empty line (CR LF CR LF, LF LF, or CRs alone on a line) or at a line that is neither a field
  // nor a continuation.
  ParseResult Parse(CRLPData& data) const;
  ParseResult Parse(CRLPData* data) const { return Parse(*data); }
};
