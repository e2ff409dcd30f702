// Where the sender gets its producers: real broker producers normally; in test mode the producers a test
// has handed in (the last one first), then stub producers.
#pragma once

class AMQProducer;

class ProducerFactory {
 public:
  // A new producer, owned by the caller.
  static AMQProducer* CreateProducer();
  // Hands in a producer for test mode; the factory owns it until CreateProducer gives it out.
  static void AddProducerImpl(AMQProducer* producer);
  // Sets test mode; returns the flag.
  static bool SetTestMode(bool testMode);
  static bool IsTestMode();

  ProducerFactory() = delete;
};
