// Library initialisation. Connections can be made only between initializeLibrary and the matching
// shutdownLibrary; the calls nest (a count), so two owners may each initialise and shut down. The count
// is process-wide by nature: it stands for the library's own process-wide set-up.
#pragma once

namespace activemq {
namespace library {

class ActiveMQCPP {
 public:
  static void initializeLibrary();
  // Without a matching initialise it does nothing. Connections already made stay usable.
  static void shutdownLibrary();
  static bool isInitialized();
};

}  // namespace library
}  // namespace activemq
