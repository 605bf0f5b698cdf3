// The in-process JVM of the JNI test programs.

#include "jvm.h"

#include <stdexcept>

namespace ostrel_test::jvm {

namespace {

// Null until start succeeds; env relies on that to tell whether there is a JVM. gOptions holds the
// option texts it was started with.
JavaVM* gVm = nullptr;
std::vector<std::string> gOptions;

// Class path entries a.jar and classes give "-Djava.class.path=a.jar:classes". The order of
// entries and properties is kept.
std::vector<std::string> optionTexts(const Options& options) {
  std::vector<std::string> texts;
  std::string path;
  for (const auto& entry : options.classPath) path += (path.empty() ? "" : ":") + entry;
  texts.push_back("-Djava.class.path=" + path);
  for (const auto& [name, value] : options.properties) texts.push_back("-D" + name + "=" + value);
  texts.push_back("-Xrs");
  return texts;
}

} // namespace

JNIEnv* start(const Options& options) {
  std::vector<std::string> texts = optionTexts(options);
  if (gVm) {
    // Texts are compared in order, so the same jars listed in another order count as other
    // options.
    if (texts != gOptions) throw std::runtime_error("the JVM of this program runs already with other options");
    return env();
  }
  std::vector<JavaVMOption> vmOptions;
  // Each option only points into its string, so texts must stay alive and unchanged until
  // JNI_CreateJavaVM returns.
  for (auto& t : texts) vmOptions.push_back(JavaVMOption{const_cast<char*>(t.c_str()), nullptr});
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_10;
  args.nOptions = static_cast<jint>(vmOptions.size());
  args.options = vmOptions.data();
  // An option the JVM does not know makes the start fail instead of being skipped.
  args.ignoreUnrecognized = JNI_FALSE;
  JNIEnv* environment = nullptr;
  jint status = JNI_CreateJavaVM(&gVm, reinterpret_cast<void**>(&environment), &args);
  if (status != JNI_OK) {
    // Keeps a failed start from looking like a running JVM to later calls.
    gVm = nullptr;
    throw std::runtime_error("cannot start the JVM (JNI_CreateJavaVM answered " + std::to_string(status) +
                             "): install the package openjdk-17-jdk-headless (scripts/setup.sh)");
  }
  gOptions = texts;
  return environment;
}

JNIEnv* env() {
  if (!gVm) throw std::runtime_error("the JVM of this program has not been started");
  JNIEnv* environment = nullptr;
  // GetEnv does not attach the thread, so a thread unknown to the JVM ends up here.
  if (gVm->GetEnv(reinterpret_cast<void**>(&environment), JNI_VERSION_10) != JNI_OK)
    throw std::runtime_error("this thread is not attached to the JVM");
  return environment;
}

std::string takeException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return {};
  jthrowable exception = env->ExceptionOccurred();
  // Must come before the lookups below, since JNI forbids most calls while an exception is
  // pending. The local reference keeps the exception object alive.
  env->ExceptionClear();
  jclass object = env->FindClass("java/lang/Object");
  // Looked up on Object, yet the call dispatches to the exception's own override.
  jmethodID toString = env->GetMethodID(object, "toString", "()Ljava/lang/String;");
  auto s = static_cast<jstring>(env->CallObjectMethod(exception, toString));
  std::string result = text(env, s);
  env->DeleteLocalRef(s);
  env->DeleteLocalRef(object);
  env->DeleteLocalRef(exception);
  return result;
}

std::string text(JNIEnv* env, jstring s) {
  if (!s) return {};
  // The bytes are modified UTF-8, so characters beyond the basic plane differ from standard UTF-8.
  const char* chars = env->GetStringUTFChars(s, nullptr);
  std::string result(chars ? chars : "");
  if (chars) env->ReleaseStringUTFChars(s, chars);
  return result;
}

jclass findClass(JNIEnv* env, const char* name) {
  jclass c = env->FindClass(name);
  if (!c) {
    // Also clears the Java exception, so the caller can go on using JNI after catching the C++
    // one.
    std::string why = takeException(env);
    throw std::runtime_error(std::string("class ") + name + " not found: " + why);
  }
  return c;
}

} // namespace ostrel_test::jvm
