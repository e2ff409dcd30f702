// The reading face shared by the header block and its fields: bytes are handed over in order, and each call
// tells how many of them were taken.
#pragma once

class StateMachine {
 public:
  virtual ~StateMachine() = default;
  virtual int Read(const char* data, int length) = 0;
};
