#include <iostream>

#include "vokra/vokra.h"
#include "vokra_test_support.h"

namespace vokra {

namespace {
void record(const char* kind, const std::string& msg) {
  testing::messages().push_back(kind + msg);
  std::cerr << kind << msg;
}
} // namespace

void Fatal(const std::string& msg) { record("Fatal: ", msg); }
void Error(const std::string& msg) { record("Error: ", msg); }
void Warning(const std::string& msg) { record("Warning: ", msg); }
void Info(const std::string& msg) { record("Info: ", msg); }

std::vector<std::string>& testing::messages() {
  static std::vector<std::string> all;
  return all;
}

} // namespace vokra
