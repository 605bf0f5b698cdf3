#pragma once
// Where installed files and the working directory are.

#include <string>

// The absolute path of the first regular file among <root>/lib/mex/<name>,
// <root>/lib/mex/<name>.mex, <root>/help/<name> and <root>/<name>, where the
// root is the environment variable FABRIX_ROOTDIR when set, else the
// directory above the one that holds this library (the build tree's root).
// The empty text when none exists, and for a name that is empty, "." or
// "..", or holds a "/" (a name never leaves the install tree).
std::string findInstall(const char* name);

// The process's working directory (MATLAB's current folder in the host).
std::string findCWD();
