// The event base: field list ownership, the header look-ups and the send call.
#include "dashboardevents/MessageBase.h"

#include <memory>

#include "dashboardevents/AMQSender.h"
#include "dashboardevents/Header.h"

MessageBase::MessageBase() : m_bRequeue(false), m_pSender(nullptr), m_queuedTime(0) {}

MessageBase::~MessageBase() {
  for (MessageMapper* field : m_fields) delete field;
}

int MessageBase::call() {
  addMappedMessages();
  if (m_pSender == nullptr) return -1;
  return m_pSender->sendMessage(m_fields) ? 0 : -1;
}

int32_t MessageBase::getEventId() const {
  const auto* header = dynamic_cast<const Header*>(findMappedMessage("Header"));
  return header != nullptr ? header->getEventId() : 0;
}

void MessageBase::addMappedMessages() {}

void MessageBase::setQueuedTime(const int64_t& seconds) { m_queuedTime = seconds; }

int64_t MessageBase::getQueuedTime() const { return m_queuedTime; }

std::wstring MessageBase::getMessageName() const {
  const auto* header = dynamic_cast<const Header*>(findMappedMessage("Header"));
  return header != nullptr ? header->getEventName() : std::wstring();
}

void MessageBase::addMappedMessage(MessageMapper* field) {
  std::unique_ptr<MessageMapper> owned(field);
  if (!owned) return;
  m_fields.push_back(owned.get());
  owned.release();
}

MessageMapper* MessageBase::findMappedMessage(const std::string& name) const {
  for (MessageMapper* field : m_fields) {
    if (field->getName() == name) return field;
  }
  return nullptr;
}
