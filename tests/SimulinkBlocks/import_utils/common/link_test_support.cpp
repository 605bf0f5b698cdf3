#include "link_test_support.h"

#include <fcntl.h>

#include <filesystem>
#include <vector>

namespace link_test {

std::set<int> openDescriptors() {
  std::vector<int> listed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    listed.push_back(std::stoi(entry.path().filename().string()));
  // The listing's own descriptor is closed by now and drops out here.
  std::set<int> result;
  for (int fd : listed)
    if (::fcntl(fd, F_GETFD) != -1) result.insert(fd);
  return result;
}

} // namespace link_test
