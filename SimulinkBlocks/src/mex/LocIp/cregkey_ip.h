#pragma once
// The reader of the registry key in which the IP-core parameterisation tool
// lists the installed cores: one value per core, its name and its directory.
// A core is kept when its directory holds a wizard file that marks it as a
// core of this blockset.

#include <cstdint>
#include <string>
#include <vector>

class cregkey_ip {
public:
  // Reads the whole key, opened once: the kept cores in enumeration order.
  cregkey_ip();
  virtual ~cregkey_ip();

  // The number of kept cores.
  int size() const { return static_cast<int>(names_.size()); }
  // The name of kept core i and its directory in double quotes; empty texts
  // for an index out of range.
  std::string name(int i) const;
  std::string quoted_path(int i) const;
  // The number of values enumerated, kept or not.
  int32_t enumerated() const { return index_; }

  // True when `directory` (without a trailing separator) holds a file
  // wizard.xml of which one line contains the marker os_trel="true". Lines
  // are read whole, whatever their length; reading ends at the end of the
  // file or at a read failure.
  static bool wizard_file_passes(const std::string& directory);

private:
  std::vector<std::string> names_;
  std::vector<std::string> paths_;
  int32_t index_ = 0;
};
