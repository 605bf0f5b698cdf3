#pragma once
// Keyed messages: an id in upper case with underscores plus named string
// parameters. The texts belong to the host's catalogue, reached through an
// installed MessageInterface.

#include <map>
#include <string>

namespace util {

class MessageInterface {
public:
  using Parameters = std::map<std::string, std::string>;

  MessageInterface() = default;
  MessageInterface(const MessageInterface&) = default;
  MessageInterface& operator=(const MessageInterface&) = default;

  virtual void error(const std::string& id, const Parameters& parameters) = 0;
  virtual void warning(const std::string& id, const Parameters& parameters) = 0;
  virtual void info(const std::string& id, const Parameters& parameters) = 0;

  // One-argument forms: the same call with an empty parameter map.
  void error(const std::string& id);
  void warning(const std::string& id);
  void info(const std::string& id);

protected:
  // Objects are never deleted through this base.
  ~MessageInterface() = default;
};

// Error ends the process with exit code 1 and writes nothing; warning and
// info do nothing.
class NullMessageInterface : public MessageInterface {
public:
  using MessageInterface::error;
  using MessageInterface::info;
  using MessageInterface::warning;
  void error(const std::string& id, const Parameters& parameters) override;
  void warning(const std::string& id, const Parameters& parameters) override;
  void info(const std::string& id, const Parameters& parameters) override;
};

extern NullMessageInterface nullMessageInterface;

// Makes the given object the current interface of util. Must not be null and
// must outlive its use.
void setMessageInterface(MessageInterface* messageInterface);

// The current interface of util (library-internal use by the feature map).
MessageInterface& currentMessageInterface();

} // namespace util
