// The event base: field list ownership, the header look-ups and the send call.
#include "dashboardevents/MessageBase.h"

#include <memory>

#include "dashboardevents/AMQSender.h"
#include "dashboardevents/Header.h"

MessageBase::MessageBase() : m_bRequeue(false), m_pSender(nullptr), m_queuedTime(0) {}

MessageBase::~MessageBase() = default;

int MessageBase::call() {
  // The hook runs on every call, so a hook that appends fields would append them again when the
  // same event is called twice.
  addMappedMessages();
  if (m_pSender == nullptr) return -1;
  // The sender gets the raw field view; the event keeps ownership through m_fields.
  return m_pSender->sendMessage(m_fieldView) ? 0 : -1;
}

int32_t MessageBase::getEventId() const {
  // Found by name, so the header need not be the first field.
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
  // A null field is ignored and nothing is added.
  if (!owned) return;
  m_fieldView.reserve(m_fields.size() + 1);  // so that the second push_back cannot throw
  // Both vectors always hold the same fields in the same order.
  m_fields.push_back(std::move(owned));
  m_fieldView.push_back(field);
}

MessageMapper* MessageBase::findMappedMessage(const std::string& name) const {
  for (MessageMapper* field : m_fieldView) {
    // A linear scan where the first match wins; getName builds a string for each field it
    // compares.
    if (field->getName() == name) return field;
  }
  return nullptr;
}
