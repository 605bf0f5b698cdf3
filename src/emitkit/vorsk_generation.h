#pragma once
// The doors of generation: routing of the base libraries' keyed messages to
// the generation layer's message functions, and the check and clean-up of a
// design before any generation work.

#include <map>
#include <string>

#include "util/message_interface.h"

namespace vorsk {

class Design;

// The one message interface of the process that the base libraries (util,
// device, simulation) report through once generation is set up: errors are
// raised as the generation layer's keyed errors and never return, warnings
// and information go to its current message handler.
class OSRLAMessageInterface : public util::MessageInterface {
public:
  constexpr OSRLAMessageInterface() = default;

  using util::MessageInterface::error;
  using util::MessageInterface::info;
  using util::MessageInterface::warning;
  [[noreturn]] void error(const std::string& id, const std::map<std::string, std::string>& parameters) override;
  void warning(const std::string& id, const std::map<std::string, std::string>& parameters) override;
  void info(const std::string& id, const std::map<std::string, std::string>& parameters) override;

  // The instance. It is constant-initialised and never destroyed, so it is
  // there before any code runs and still there while libraries report from
  // their destructors at process exit.
  static OSRLAMessageInterface& instance();
};

// Routes the internal restrictions of the kit, simulation and device
// libraries to the generation layer's handler (reported with exit status
// 100), then installs the instance into simulation, device and util. Nothing
// undoes it; calling it again changes nothing.
void setupStaticsForGeneration();

// Ends with the keyed error "READYBLOCK_INCORRECT_USE" ("readyBlockHumanId")
// when a ready block of the design is used wrongly; otherwise removes the
// terminals and checks the stall/valid signalling.
void checkAndSanitizeDesign(Design& design);

} // namespace vorsk
