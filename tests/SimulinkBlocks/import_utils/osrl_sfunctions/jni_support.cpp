// The Java side of the JNI tests of the S-functions.

#include "jni_support.h"

#include "jvm.h"
#include "osrl_test_paths.h"

#include <algorithm>
#include <stdexcept>

namespace osrl_jni {

namespace jvm = ostrel_test::jvm;

namespace {

// The Java class and its method IDs, shared by all calls in this file. An ID holds only while its
// class stays loaded, which the global reference in block ensures.
struct Methods {
  jclass block = nullptr;
  jmethodID constructor, setupCSide, setCSideError, storeDynamicParam, removeCSide, nativeDispose, setScript, takeLog;
};

const Methods& methods() {
  // Filled on the first call and kept for the process. If the lambda throws, the static stays
  // uninitialised and the next call tries the lookup again.
  static const Methods m = [] {
    JNIEnv* e = env();
    Methods r;
    r.block = static_cast<jclass>(e->NewGlobalRef(jvm::findClass(e, "com/pendric/ostrel/simulation/Block")));
    auto method = [&](const char* name, const char* signature) {
      jmethodID id = e->GetMethodID(r.block, name, signature);
      // GetMethodID answers null with a Java exception pending, so its text is taken into the
      // message here.
      if (!id) throw std::runtime_error(std::string("no method ") + name + ": " + jvm::takeException(e));
      return id;
    };
    r.constructor = method("<init>", "()V");
    r.setupCSide = method("setupCSide", "(Ljava/lang/String;IIIIZ)I");
    r.setCSideError = method("setCSideError", "(Ljava/lang/String;Ljava/lang/String;)V");
    r.storeDynamicParam = method("storeDynamicParam", "(Ljava/lang/String;Ljava/lang/String;)V");
    r.removeCSide = method("removeCSide", "(Ljava/lang/String;)V");
    r.nativeDispose = method("nativeDispose", "()V");
    r.setScript = method("setScript", "(Ljava/lang/String;[Ljava/lang/String;)V");
    r.takeLog = method("takeLog", "()[Ljava/lang/String;");
    return r;
  }();
  return m;
}

// Local references of one call, deleted when it ends.
class Locals {
public:
  // Declare it before making references: they go into this frame, and the destructor pops it even
  // when check throws. A jstring from str must not be used after that scope.
  explicit Locals(JNIEnv* e) : e_(e) { e_->PushLocalFrame(32); }
  ~Locals() { e_->PopLocalFrame(nullptr); }
  jstring str(const std::string& s) { return e_->NewStringUTF(s.c_str()); }

private:
  JNIEnv* e_;
};

// Turns a pending Java exception into a C++ one with what as its prefix. It has to come right
// after a call into Java, because few JNI functions may be called while an exception is pending.
void check(JNIEnv* e, const char* what) {
  std::string pending = jvm::takeException(e);
  if (!pending.empty()) throw std::runtime_error(std::string(what) + ": " + pending);
}

std::string flag(bool b) { return b ? "true" : "false"; }

// Writes six decimals, so 0.5 becomes 0.500000.
std::string number(double v) { return std::to_string(v); }

} // namespace

JNIEnv* env() {
  return jvm::start({{ostrel_test::blockdexJar()}, {{"ostrel.blockdex.library", ostrel_test::blockdexLibrary()}}});
}

// Compares whole lines, so a part of a logged line does not match.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

JavaPort externalJava(double sampleTime) {
  JavaPort p;
  p.external = true;
  p.sampleTime = sampleTime;
  return p;
}

JavaPort fixedJava(bool isSigned, int wl, int iwl, const std::string& name, const std::string& q,
                   const std::string& o) {
  JavaPort p;
  p.isSigned = isSigned;
  p.wl = wl;
  p.iwl = iwl;
  p.name = name;
  p.quantization = q;
  p.overflow = o;
  return p;
}

JavaPort doubleJava(const std::string& name) {
  JavaPort p;
  p.isDouble = true;
  p.name = name;
  return p;
}

// Creates the Java object, sets it up under the path and scripts one default answer. The object is
// kept as a global reference because the local frame ends with the constructor, while later
// methods still call on it.
JavaBlock::JavaBlock(const std::string& path, int parameters, int inputs, int outputs, int extras) : path_(path) {
  JNIEnv* e = env();
  const Methods& m = methods();
  Locals locals(e);
  object_ = e->NewGlobalRef(e->NewObject(m.block, m.constructor));
  const jint answer = e->CallIntMethod(object_, m.setupCSide, locals.str(path), parameters, inputs, outputs, extras,
                                       JNI_FALSE);
  check(e, "setupCSide");
  // The setup has to answer the parameter count it was given; anything else ends the construction.
  if (answer != parameters) throw std::runtime_error("setupCSide answered " + std::to_string(answer));
  // The framework asks the Java side to register sample times; it agrees
  // unless a test scripts otherwise.
  script("registerSampleTime", {"return|true"});
}

// Both calls need the object, so its global reference goes last. Java exceptions are taken and
// dropped after each call: a destructor must not throw, and the second call must not start with
// one pending.
JavaBlock::~JavaBlock() {
  JNIEnv* e = env();
  const Methods& m = methods();
  Locals locals(e);
  e->CallVoidMethod(object_, m.removeCSide, locals.str(path_));
  jvm::takeException(e);
  e->CallVoidMethod(object_, m.nativeDispose);
  jvm::takeException(e);
  e->DeleteGlobalRef(object_);
}

void JavaBlock::script(const std::string& callback, const std::vector<std::string>& commands) {
  JNIEnv* e = env();
  Locals locals(e);
  jclass stringClass = jvm::findClass(e, "java/lang/String");
  // The elements start as null and the loop fills each one. An empty command list gives an array
  // of length zero.
  jobjectArray array = e->NewObjectArray(static_cast<jsize>(commands.size()), stringClass, nullptr);
  for (std::size_t i = 0; i < commands.size(); ++i)
    e->SetObjectArrayElement(array, static_cast<jsize>(i), locals.str(commands[i]));
  e->CallVoidMethod(object_, methods().setScript, locals.str(callback), array);
  check(e, "setScript");
}

// Builds both scripts in one pass. For fixedJava(true, 16, 4) as first input, the static script
// gets static|INPORT|0|false|false|false||0.000000|false|false and extra|INPORT|0|4|12|true|false;
// the complete one gets port|INPORT|0|4|12|true||0.000000|SC_WRAP|SC_TRN|false|false. Overflow
// stands before quantization there.
void JavaBlock::describe(const std::vector<JavaPort>& inputs, const std::vector<JavaPort>& outputs,
                         const std::vector<JavaPort>& extras) {
  std::vector<std::string> staticScript, complete;
  auto add = [&](const char* direction, const std::vector<JavaPort>& ports) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
      const JavaPort& p = ports[i];
      const std::string index = std::to_string(i);
      staticScript.push_back(std::string("static|") + direction + "|" + index + "|" + flag(p.isComplex) + "|false|" +
                             flag(p.external) + "|" + p.name + "|" + number(p.sampleTime) + "|" +
                             flag(p.isDouble) + "|false");
      // External and double ports have no format: they get no extra line, and both bit counts in
      // the complete script are -1.
      const bool fixed = !p.external && !p.isDouble;
      if (fixed && p.formatInStatic)
        staticScript.push_back(std::string("extra|") + direction + "|" + index + "|" + std::to_string(p.iwl) + "|" +
                               std::to_string(p.wl - p.iwl) + "|" + flag(p.isSigned) + "|false");
      // bwr is the number of fraction bits and can be negative: wl 8 with iwl 10 gives -2.
      const int bwl = fixed ? p.iwl : -1, bwr = fixed ? p.wl - p.iwl : -1;
      complete.push_back(std::string("port|") + direction + "|" + index + "|" + std::to_string(bwl) + "|" +
                         std::to_string(bwr) + "|" + flag(p.isSigned) + "|" + p.name + "|" + number(p.sampleTime) +
                         "|" + p.overflow + "|" + p.quantization + "|" + flag(p.isDouble) + "|false");
    }
  };
  // The index restarts at 0 for each direction, so a port is identified by direction and index
  // together.
  add("INPORT", inputs);
  add("OUTPORT", outputs);
  add("EXTRAPORT", extras);
  script("loadStaticPortInformation", staticScript);
  script("loadCompletePortInformation", complete);
}

std::vector<std::string> JavaBlock::log() {
  JNIEnv* e = env();
  Locals locals(e);
  auto array = static_cast<jobjectArray>(e->CallObjectMethod(object_, methods().takeLog));
  check(e, "takeLog");
  std::vector<std::string> lines;
  // The lines are copied into C++ strings, so the result stays valid after the local frame is
  // popped.
  for (jsize i = 0; i < e->GetArrayLength(array); ++i)
    lines.push_back(jvm::text(e, static_cast<jstring>(e->GetObjectArrayElement(array, i))));
  return lines;
}

void JavaBlock::setError(const std::string& text) {
  JNIEnv* e = env();
  Locals locals(e);
  e->CallVoidMethod(object_, methods().setCSideError, locals.str(path_), locals.str(text));
  check(e, "setCSideError");
}

// Unlike setError, this passes no path; the Java object itself is the only link to the block.
void JavaBlock::storeDynamicParam(const std::string& name, const std::string& value) {
  JNIEnv* e = env();
  Locals locals(e);
  e->CallVoidMethod(object_, methods().storeDynamicParam, locals.str(name), locals.str(value));
  check(e, "storeDynamicParam");
}

// Looks the path up on each call instead of keeping a pointer, so it follows whatever record is
// registered at that moment and throws if there is none.
Blockdex& JavaBlock::block() const {
  Blockdex* b = block_factory.find_block(path_.c_str());
  if (!b) throw std::runtime_error("no block record under '" + path_ + "'");
  return *b;
}

} // namespace osrl_jni
