// The engine version event.
#include "dashboardevents/NerovanVersion.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

NerovanVersion::NerovanVersion(const std::string& kelmVersion, const std::string& varnetVersion,
                               const std::string& heuristicsVersion, const std::string& pellisorVersion,
                               const std::string& durnVersion, const std::string& sobrekVersion,
                               const std::string& urlVersion, const std::string& urlRtuVersion) {
  setRequeueMessage(true);
  addMappedMessage(new Header(EVENT_ID));
  // Each version becomes one string entry, keyed by the exact text shown, spaces included;
  // renaming a key changes what goes out in the map message.
  addMappedMessage(new StringMappedMessage("Kelm Version", kelmVersion));
  addMappedMessage(new StringMappedMessage("Varnet Version", varnetVersion));
  addMappedMessage(new StringMappedMessage("Heuristics Version", heuristicsVersion));
  addMappedMessage(new StringMappedMessage("Pellisor Version", pellisorVersion));
  addMappedMessage(new StringMappedMessage("Durn Version", durnVersion));
  addMappedMessage(new StringMappedMessage("Sobrek Version", sobrekVersion));
  // "URL Version" and "URL RTU Version" are separate entries; findMappedMessage compares whole
  // names, so neither matches the other.
  addMappedMessage(new StringMappedMessage("URL Version", urlVersion));
  // Eight string entries follow the header, in the order of the parameters; empty versions still
  // add their entries.
  addMappedMessage(new StringMappedMessage("URL RTU Version", urlRtuVersion));
}
