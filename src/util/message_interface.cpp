/*
 * Routes keyed messages to one process-wide interface, which is the null implementation until
 * setMessageInterface installs another. The one-argument forms forward to the virtual two-argument
 * ones, so an implementation overrides just those.
 */
#include "util/message_interface.h"

#include <cstdlib>

namespace util {

namespace {
MessageInterface* g_current = &nullMessageInterface;
}

NullMessageInterface nullMessageInterface;

void MessageInterface::error(const std::string& id) { error(id, Parameters{}); }
void MessageInterface::warning(const std::string& id) { warning(id, Parameters{}); }
void MessageInterface::info(const std::string& id) { info(id, Parameters{}); }

void NullMessageInterface::error(const std::string&, const Parameters&) { std::exit(1); }
void NullMessageInterface::warning(const std::string&, const Parameters&) {}
void NullMessageInterface::info(const std::string&, const Parameters&) {}

void setMessageInterface(MessageInterface* messageInterface) {
  // Null keeps the interface installed before, so g_current can always be dereferenced.
  if (messageInterface != nullptr) {
    g_current = messageInterface;
  }
}

MessageInterface& currentMessageInterface() { return *g_current; }

} // namespace util
