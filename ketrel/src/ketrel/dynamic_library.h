#pragma once
// Run-time loading of a shared library by path and lookup of its entry points
// by exported C name.
//
// A library once loaded stays loaded for the life of the process: no
// operation unloads it, so an entry point's address stays callable whatever
// happens to the objects that loaded it. The library's own dependencies are
// found beside it (the modules of this project carry RUNPATH $ORIGIN). A
// library that cannot be loaded leaves the object usable with a null handle
// and prints "Couldn't load library '<name>'" on standard output.

#include <string>

// The handle of a loaded library (the dlopen handle); null when none.
typedef void* HINSTANCE;

class DynamicLibrary {
public:
  // Stores the file name and loads the library from exactly that path. The
  // flag is accepted and has no effect.
  DynamicLibrary(const char* fileName, bool flag = true);
  DynamicLibrary(std::string& fileName, bool flag = true);
  DynamicLibrary(const std::string& fileName, bool flag = true);
  // Copies share the handle; nothing is loaded or unloaded.
  DynamicLibrary(const DynamicLibrary& other);
  DynamicLibrary& operator=(const DynamicLibrary& other);
  // The library stays loaded.
  virtual ~DynamicLibrary();

  // The address of an exported entry point; null when the name is not
  // exported or the handle is null.
  void* getSymbolAddress(const char* name);
  void* getSymbolAddress(std::string& name);
  void* getSymbolAddress(const std::string& name);

  HINSTANCE getLibraryInstance();
  // Replaces the handle; the previous library is not unloaded.
  void setLibraryInstance(HINSTANCE instance);

  // The file name exactly as given to the constructor.
  const std::string& getFileName() const { return mFileName; }

private:
  void mConstructorImplementation(bool flag);

  std::string mFileName;
  HINSTANCE mLibraryInstance = nullptr;
};
