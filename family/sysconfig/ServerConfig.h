// Base of the configuration objects: a service's settings, loaded from and stored into a configuration
// data manager only through these two operations.
#pragma once

class DataManager;

class ServerConfig {
 public:
  virtual ~ServerConfig();
  // Fills every setting from the manager's node, with the default for each setting that is absent or
  // unreadable (a null manager or a missing node gives all defaults). Unreadable values and list items
  // are traced and skipped; the other settings still load.
  virtual void readConfigData(const DataManager* dataManager) = 0;
  // Stores every setting into the manager's node (created when missing), leaving the node's other keys
  // alone. Throws ConfigException when the manager is null or refuses a value.
  virtual void writeConfigData(DataManager* dataManager) const = 0;

 protected:
  ServerConfig() = default;
  ServerConfig(const ServerConfig&) = default;
  ServerConfig& operator=(const ServerConfig&) = default;
};
