// A device request in a process of its own, for the tests of the factory's
// GetDevice on a data folder of the test's own: the tests copy this program
// and the libraries into a fresh folder beside a "devices" folder of their
// making, so that the libraries find that folder.
//
//   device_request_probe FAMILY SPEED_GRADE [default-interface]
//
// Prints every error and warning the factory reports, one a line:
//   error ID key=value key=value ...
// then "device: built part=PART" or "device: none". With "default-interface" the
// factory keeps its default message interface (an error ends the process
// with exit code 1).

#include <cstdio>
#include <string>

#include "device/device.h"
#include "util/message_interface.h"

namespace {

class PrintingMessages : public util::MessageInterface {
public:
  using util::MessageInterface::error;
  using util::MessageInterface::info;
  using util::MessageInterface::warning;

  void error(const std::string& id, const Parameters& parameters) override { print("error", id, parameters); }
  void warning(const std::string& id, const Parameters& parameters) override {
    print("warning", id, parameters);
  }
  void info(const std::string&, const Parameters&) override {}

private:
  static void print(const char* kind, const std::string& id, const Parameters& parameters) {
    std::printf("%s %s", kind, id.c_str());
    for (const auto& [key, value] : parameters)
      std::printf(" %s=%s", key.c_str(), value.c_str());
    std::printf("\n");
  }
};

} // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return 2;
  PrintingMessages messages;
  if (argc < 4 || std::string(argv[3]) != "default-interface")
    device::setMessageInterface(&messages);
  const device::Device* device = device::deviceFactory.GetDevice(argv[1], "", argv[2], "auto");
  if (device != nullptr)
    std::printf("device: built part=%s\n", device->GetPartName().c_str());
  else
    std::printf("device: none\n");
  device::setMessageInterface(&util::nullMessageInterface);
  return 0;
}
