// The base of every dashboard event: an ordered list of owned fields (the Header first), the requeue flag,
// the sender the queue thread hands it and the time it was queued. An event is made with new by the poster
// and belongs to the message task once posted; the task deletes it through the virtual destructor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dashboardevents/MessageMapper.h"

class AMQSender;

class MessageBase {
 public:
  MessageBase();
  virtual ~MessageBase();
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // Adds the late fields, then sends the fields through the sender; 0 when every broker took the event,
  // -1 otherwise (also when no sender has been set).
  virtual int call();
  // The id of the first field named "Header"; 0 when there is none.
  virtual int32_t getEventId() const;
  // A hook for fields that must be added just before sending; nothing here.
  virtual void addMappedMessages();
  virtual void setQueuedTime(const int64_t& seconds);
  virtual int64_t getQueuedTime() const;

  // The fields in order, as the sender takes them.
  const std::vector<MessageMapper*>& getMappedMessages() const { return m_fieldView; }
  void setRequeueMessage(bool requeue) { m_bRequeue = requeue; }
  bool isMessageToBeRequeued() const { return m_bRequeue; }
  void setMessageSender(AMQSender* sender) { m_pSender = sender; }
  // The header's display name, or an empty text.
  std::wstring getMessageName() const;

 protected:
  // Appends the field and takes ownership of it, also when appending fails.
  void addMappedMessage(MessageMapper* field);
  // The first field named `name`, or null.
  MessageMapper* findMappedMessage(const std::string& name) const;

 private:
  std::vector<std::unique_ptr<MessageMapper>> m_fields;
  std::vector<MessageMapper*> m_fieldView;  // the same fields, for the sender's interface
  bool m_bRequeue;
  AMQSender* m_pSender;  // not owned
  int64_t m_queuedTime;  // seconds since 1970
};
