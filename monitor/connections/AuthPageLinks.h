// What the ESMTP commands page and the remote user authentication page ask of each other (the settings
// dialog's builder hands each a pointer to the other): users need an AUTH mechanism, and the last mechanism
// is switched off only after a question while users exist.
#pragma once

class IRemoteUserList {
 public:
  virtual ~IRemoteUserList() = default;
  virtual bool HasRemoteUsers() const = 0;
};

class IAuthCommands {
 public:
  virtual ~IAuthCommands() = default;
  virtual bool IsAllAuthDisabled() const = 0;
  virtual void EnableAllAuth() = 0;
  // Whether the page has a window (then it applies its own switches).
  virtual bool HasPageWindow() const = 0;
};
