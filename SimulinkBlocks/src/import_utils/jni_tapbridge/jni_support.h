#pragma once
// The JNI support layer of the JTAG chain bridge: wrappers that own Java
// references, the caches of the Java classes with their method and field IDs,
// the native peers of Java chain and factory objects (found through the
// objects' int field "tracker": 0 while an object has no peer, k once its
// peer is entry k - 1 of the table of its kind), and the release list of
// references given back when the outermost native call of a thread ends.
//
// Per thread: the JNI environment, the depth of native calls, the release
// list and the class caches (so that a call on another thread, a finalizer's
// say, never uses the environment or the class references of a call under
// way). Process-wide: the peer tables and the chain cache, guarded while they
// change and never across a call into Java.

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tapbridge {

// One Java reference (null when it holds none).
class jni_base {
public:
  jni_base() = default;
  virtual ~jni_base();
  // Called for every entry of the release list when the outermost native
  // call of the thread ends.
  virtual void release() = 0;
  jni_base(const jni_base&) = delete;
  jni_base& operator=(const jni_base&) = delete;

  jobject ref = nullptr;
};

// A weak global reference: the object stays collectable.
class jni_base_gc_release : public jni_base {
public:
  // Takes a weak reference to the object; the caller keeps its own reference.
  explicit jni_base_gc_release(jobject object);
  ~jni_base_gc_release() override;
  void release() override {}
};

// The peer of a Java JtagChain.
class jni_tapbridgeChain_c : public jni_base_gc_release {
public:
  using jni_base_gc_release::jni_base_gc_release;
};

// The peer of a Java JtagChainFactory.
class jni_tapbridgeChainFactory_c : public jni_base_gc_release {
public:
  using jni_base_gc_release::jni_base_gc_release;
};

// A global reference, given back at the end of the outermost call.
class jni_base_always_release : public jni_base {
public:
  jni_base_always_release() = default;
  // Takes a global reference, deletes the local one and enters the wrapper
  // in the release list.
  explicit jni_base_always_release(jobject local);
  ~jni_base_always_release() override;
  // Deletes the wrapper (and so its reference).
  void release() override;
};

// A JtagDevice made during the call.
class jni_tapbridgeDevice_c : public jni_base_always_release {
public:
  using jni_base_always_release::jni_base_always_release;
};

// A holder that outlives the call: release drops the reference, keeps the
// holder.
class jni_static : public jni_base_always_release {
public:
  void release() override;
};

// A Java class; cached while the holder holds a reference.
class jni_class : public jni_static {
public:
  jclass get() const { return static_cast<jclass>(ref); }
};

// ----------------------------------------------------------- thread state

// The environment of the thread's current native call.
JNIEnv* env();

// The scope of one native call: enter on construction (the outermost one on
// its thread binds the environment and fills the chain and factory class
// caches), leave on destruction (the outermost one drains the thread's
// release list).
class CallScope {
public:
  explicit CallScope(JNIEnv* env);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

// Appends to the thread's release list.
void add_to_release_list(jni_base_always_release* entry);

// ----------------------------------------------------------- class caches

struct ChainClass {
  jni_class holder;
  jmethodID constructor = nullptr;
  jmethodID setDevices = nullptr;
  jfieldID tracker = nullptr;
};

struct FactoryClass {
  jni_class holder;
  jmethodID setChains = nullptr;
  jfieldID tracker = nullptr;
};

struct DeviceClass {
  jni_class holder;
  jmethodID constructor = nullptr;
};

// The thread's caches, filled on demand (false when the class, a member or
// the registration of the natives cannot be had; no Java exception is left
// pending then).
ChainClass* chain_class();
FactoryClass* factory_class();
DeviceClass* device_class();

// --------------------------------------------------------------- peers

// The peer of a Java chain or factory object, made (and its tracker set) when
// it has none; null when the object's class cannot be cached.
jni_tapbridgeChain_c* chain_peer(jobject object);
jni_tapbridgeChainFactory_c* factory_peer(jobject object);

// Enters a new chain peer for an object that get-hardware made, and sets the
// object's tracker.
jni_tapbridgeChain_c* new_chain_peer(jobject object);

// The chain cache: found (with the peer, possibly null) or not.
bool cached_chain(std::uint32_t key, jni_tapbridgeChain_c*& peer);
void cache_chain(std::uint32_t key, jni_tapbridgeChain_c* peer);

} // namespace tapbridge
