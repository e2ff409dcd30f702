// HELP: a help text per topic, as a multi-line 214 reply.
#pragma once

#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_Command_HELP : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kHELP; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;
  // The topic's text (topic compared ignoring case); the general text for an unknown topic.
  static const char* GetHelpText(const char* topic);
  static const char* GetGeneralText();
};
