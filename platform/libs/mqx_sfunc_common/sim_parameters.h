#pragma once
// The process-wide design parameters: the parameter layer's default file,
// then the file that setParameterFile names, as kit values of the current
// context.

#include <memory>
#include <string>

#include "vorsk/parameters.h"

class SimParameters : public vorsk::Parameters {
public:
  // The instance, made on first use: it reads the default parameter file and
  // schema, then the named parameter file when one is named. A file that
  // cannot be read raises the parameter layer's error and leaves no instance.
  static SimParameters& getInstance();
  // Drops the instance; the next getInstance reads the files again.
  static void resetInstance();
  // The parameter file read over the defaults (empty: none, the default).
  // Takes effect with the next instance.
  static void setParameterFile(const std::string& path);
  static const std::string& getParameterFile();

private:
  explicit SimParameters(const std::string& path);
};
