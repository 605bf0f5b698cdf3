#pragma once
// The one JVM of a JNI test program, started in-process, and small helpers
// for calling Java from a test. Only the JNI test programs link it (and with
// it the JDK's libjvm).
//
// A JVM is started once per process and shared by every test of the program;
// a program started with one set of options cannot start another. The tests
// and the JVM share the thread that started it, so natives and callbacks nest
// on it.

#include <jni.h>

#include <string>
#include <utility>
#include <vector>

namespace ostrel_test::jvm {

struct Options {
  // Jars and class folders.
  std::vector<std::string> classPath;
  // System properties ("-Dname=value").
  std::vector<std::pair<std::string, std::string>> properties;
};

// Starts the JVM with the class path, the properties and -Xrs (the JVM leaves
// the process's signals alone) on the first call; every call answers the
// environment of the calling thread. Throws std::runtime_error when the JVM
// cannot start, or when a later call asks for other options.
JNIEnv* start(const Options& options);

// The environment of the started JVM; std::runtime_error before start.
JNIEnv* env();

// The pending Java exception's toString, cleared; empty when none.
std::string takeException(JNIEnv* env);

// A Java string as text ("" for null).
std::string text(JNIEnv* env, jstring s);

// A class by name; std::runtime_error naming it when it cannot be found.
jclass findClass(JNIEnv* env, const char* name);

} // namespace ostrel_test::jvm
