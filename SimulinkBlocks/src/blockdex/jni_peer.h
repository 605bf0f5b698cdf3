#pragma once
// The Java side of the framework: the native peers of the blockset's Java
// Block objects, the wrappers of JNI references, and the JNI environment of
// the latest native call. Needs the JDK's jni.h (the framework never links
// the JVM: the JVM hands its functions over in JNIEnv).

#include <jni.h>

#include <vector>

class Blockdex;

// A global JNI reference.
class jni_base {
public:
  explicit jni_base(jobject global) : ref(global) {}
  virtual ~jni_base();
  virtual void release() = 0;
  jni_base(const jni_base&) = delete;
  jni_base& operator=(const jni_base&) = delete;

  jobject ref;
};

// Deletes its global reference when destroyed; release deletes the object.
class jni_base_always_release : public jni_base {
public:
  using jni_base::jni_base;
  ~jni_base_always_release() override;
  void release() override;
};

class jni_static : public jni_base_always_release {
public:
  using jni_base_always_release::jni_base_always_release;
};

// A class reference held for the life of the process; release drops the
// reference and keeps the object.
class jni_class : public jni_static {
public:
  using jni_static::jni_static;
  void release() override;
  jclass get() const { return static_cast<jclass>(ref); }
};

class jni_AbstractBlock_c : public jni_base_always_release {
public:
  using jni_base_always_release::jni_base_always_release;
};

// The native peer of one Java Block object: a global reference to the object
// and the object's block (none at first).
class jni_Block_c : public jni_AbstractBlock_c {
public:
  using jni_AbstractBlock_c::jni_AbstractBlock_c;
  Blockdex* block = nullptr;
};

namespace blockdex_jni {

// The JNI environment of the latest native call (null before the first).
JNIEnv* environment();
void setEnvironment(JNIEnv* env);

// The peers in the order of their creation; the Java object's "tracker" is
// its peer's position plus one. A disposed peer's entry is null.
std::vector<jni_Block_c*>& peers();

} // namespace blockdex_jni
