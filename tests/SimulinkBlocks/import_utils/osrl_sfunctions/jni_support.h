#pragma once
// The blockset's Java side in the JNI tests of the S-functions: the Java
// double of Block (tests/java) in the program's in-process JVM. A JavaBlock
// is a Java Block object set up under a block path (setupCSide), whose
// callbacks answer from scripts the test sets; its record in block_factory
// is the Blockdex the S-functions find.

#include "blockdex/blockdex.h"

#include <jni.h>

#include <string>
#include <vector>

namespace osrl_jni {

// The JVM's environment (started on first use).
JNIEnv* env();

// One port as the Java side describes it: an external port (its value is a
// Simulink signal), a fixed-point port (wl bits, iwl integer bits, modes by
// their Java names) or a double port, with its type name and sample time.
struct JavaPort {
  bool external = false;
  bool isDouble = false;
  bool isSigned = true;
  bool isComplex = false;
  int wl = 0;
  int iwl = 0;
  std::string quantization = "SC_TRN";
  std::string overflow = "SC_WRAP";
  std::string name;
  double sampleTime = 0.0;
  // The format is told in the static description already (else only in the
  // complete one, and the static description leaves bwl at -1).
  bool formatInStatic = true;
};

JavaPort externalJava(double sampleTime = 0.0);
JavaPort fixedJava(bool isSigned, int wl, int iwl, const std::string& name = "", const std::string& q = "SC_TRN",
                   const std::string& o = "SC_WRAP");
JavaPort doubleJava(const std::string& name = "");

// Whether a log holds the line.
bool contains(const std::vector<std::string>& lines, const std::string& line);

class JavaBlock {
public:
  JavaBlock(const std::string& path, int parameters, int inputs, int outputs, int extras = 0);
  // Removes the block's record (removeCSide) and disposes of the peer.
  ~JavaBlock();
  JavaBlock(const JavaBlock&) = delete;
  JavaBlock& operator=(const JavaBlock&) = delete;

  // The commands a callback runs (see the Java double), replacing earlier
  // ones.
  void script(const std::string& callback, const std::vector<std::string>& commands);
  // The static (loadStaticPortInformation) and complete
  // (loadCompletePortInformation) descriptions of the ports.
  void describe(const std::vector<JavaPort>& inputs, const std::vector<JavaPort>& outputs,
                const std::vector<JavaPort>& extras = {});
  // The callbacks logged since the last call.
  std::vector<std::string> log();
  // The block's error text, set through the native setCSideError.
  void setError(const std::string& text);
  void storeDynamicParam(const std::string& name, const std::string& value);

  Blockdex& block() const;
  const std::string& path() const { return path_; }

private:
  std::string path_;
  jobject object_ = nullptr;
};

} // namespace osrl_jni
