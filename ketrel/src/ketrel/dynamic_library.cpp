// Run-time library loading on dlopen and dlsym.

#include "ketrel/dynamic_library.h"

#include <cstdio>

#include <dlfcn.h>

DynamicLibrary::DynamicLibrary(const char* fileName, bool flag) : mFileName(fileName ? fileName : "") {
  mConstructorImplementation(flag);
}

DynamicLibrary::DynamicLibrary(std::string& fileName, bool flag)
    : DynamicLibrary(static_cast<const std::string&>(fileName), flag) {}

DynamicLibrary::DynamicLibrary(const std::string& fileName, bool flag) : mFileName(fileName) {
  mConstructorImplementation(flag);
}

DynamicLibrary::DynamicLibrary(const DynamicLibrary& other) = default;

DynamicLibrary& DynamicLibrary::operator=(const DynamicLibrary& other) = default;

DynamicLibrary::~DynamicLibrary() = default;

void DynamicLibrary::mConstructorImplementation(bool) {
  // Exactly the named file: a name without a slash, which dlopen would look
  // for on the library search path, is taken relative to the working
  // directory. RTLD_NOW: a missing symbol fails the load, not a later call.
  // The handle is never closed.
  std::string path = mFileName.find('/') == std::string::npos ? "./" + mFileName : mFileName;
  mLibraryInstance = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mLibraryInstance) {
    std::printf("Couldn't load library '%s'\n", mFileName.c_str());
    std::fflush(stdout);
  }
}

void* DynamicLibrary::getSymbolAddress(const char* name) {
  // A null handle must not reach dlsym, which would search the whole process.
  if (!mLibraryInstance || !name) return nullptr;
  return dlsym(mLibraryInstance, name);
}

void* DynamicLibrary::getSymbolAddress(std::string& name) { return getSymbolAddress(name.c_str()); }

void* DynamicLibrary::getSymbolAddress(const std::string& name) { return getSymbolAddress(name.c_str()); }

HINSTANCE DynamicLibrary::getLibraryInstance() { return mLibraryInstance; }

void DynamicLibrary::setLibraryInstance(HINSTANCE instance) { mLibraryInstance = instance; }
