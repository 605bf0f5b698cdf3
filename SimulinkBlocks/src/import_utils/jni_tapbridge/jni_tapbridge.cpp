// The JTAG chain bridge: the JTAG hardware and the devices of a chain, as the
// JTAG client tapwire reports them, handed to the blockset's Java objects.
//
// No C++ exception reaches the JVM: a failure of the bridge itself ("Attempt
// to call a method on an object that has been garbage collected") becomes a
// pending java.lang.RuntimeException and the native answers -1. A Java
// exception thrown by the Java side's callback stays pending for its caller.

#include "jni_tapbridge.h"

#include "jni_support.h"

#include "tapwire/tapwire.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

using namespace tapbridge;

namespace {

constexpr std::uint32_t kTimeLimit = 0x7FFFFFFF;
constexpr std::uint32_t kFirstCapacity = 8;
constexpr OZI_ERROR kArrayTooSmall = 47;
const char* const kGarbageCollected = "Attempt to call a method on an object that has been garbage collected";

// A failure to be raised in Java.
class BridgeFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Raises java.lang.RuntimeException with the text, unless a Java exception is
// pending already.
void raise_in_java(JNIEnv* e, const char* text) {
  if (e->ExceptionCheck()) return;
  jclass runtime = e->FindClass("java/lang/RuntimeException");
  if (!runtime) return;  // its own error is pending
  e->ThrowNew(runtime, text);
  e->DeleteLocalRef(runtime);
}

// True (with the exception cleared) when the last call left a Java exception.
bool failed(JNIEnv* e) {
  if (!e->ExceptionCheck()) return false;
  e->ExceptionClear();
  return true;
}

// Java strings of the texts, null for a null text; false when a conversion
// failed (the strings made before are in `strings`).
bool java_strings(const std::vector<const char*>& texts, std::vector<jstring>& strings) {
  JNIEnv* e = env();
  for (const char* text : texts) {
    if (!text) {
      strings.push_back(nullptr);
      continue;
    }
    jstring s = e->NewStringUTF(text);
    if (failed(e) || !s) return false;
    strings.push_back(s);
  }
  return true;
}

void delete_locals(const std::vector<jstring>& strings) {
  for (jstring s : strings)
    if (s) env()->DeleteLocalRef(s);
}

// A new Java chain of the record (a strong local reference, null when it
// could not be made), with its new peer.
jobject make_chain(const OZI_HARDWARE& record, jni_tapbridgeChain_c*& peer) {
  peer = nullptr;
  ChainClass* c = chain_class();
  if (!c) return nullptr;
  JNIEnv* e = env();
  std::vector<jstring> strings;
  jobject object = nullptr;
  if (java_strings({record.name, record.port, record.server}, strings)) {
    object = e->NewObject(c->holder.get(), c->constructor, strings[0], strings[1], strings[2],
                          static_cast<jlong>(reinterpret_cast<std::intptr_t>(record.chain)));
    if (failed(e)) object = nullptr;
  }
  delete_locals(strings);
  if (object) peer = new_chain_peer(object);
  return object;
}

// A new Java device (held by a wrapper until the outermost call ends), or
// null.
jobject make_device(std::uint32_t position, const OZI_DEVICE& record) {
  DeviceClass* c = device_class();
  if (!c) return nullptr;
  JNIEnv* e = env();
  std::vector<jstring> strings;
  jobject object = nullptr;
  if (java_strings({record.name}, strings)) {
    object = e->NewObject(c->holder.get(), c->constructor, static_cast<jint>(position), strings[0],
                          static_cast<jlong>(record.identifier));
    if (failed(e)) object = nullptr;
  }
  delete_locals(strings);
  if (!object) return nullptr;
  return (new jni_tapbridgeDevice_c(object))->ref;
}

// Hands an array of the elements (a null element leaves its slot null) to
// the peer's own Java object through `method`. No array, no call.
void hand_array(const jni_base& peer, const std::vector<jobject>& elements, jclass elementClass, jmethodID method) {
  JNIEnv* e = env();
  jobjectArray array = e->NewObjectArray(static_cast<jsize>(elements.size()), elementClass, nullptr);
  if (e->ExceptionCheck() || !array) return;  // the JVM's error stays pending
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!elements[i]) continue;
    e->SetObjectArrayElement(array, static_cast<jsize>(i), elements[i]);
    if (e->ExceptionCheck()) {
      e->DeleteLocalRef(array);
      return;
    }
  }
  jobject target = e->NewLocalRef(peer.ref);
  if (!target) {
    e->DeleteLocalRef(array);
    throw BridgeFailure(kGarbageCollected);
  }
  e->CallVoidMethod(target, method, array);
  e->ExceptionCheck();  // a Java exception of the callback stays pending
  e->DeleteLocalRef(target);
  e->DeleteLocalRef(array);
}

// Runs a native's body in a call scope; a failure of the bridge becomes a
// Java RuntimeException and the answer `failure`.
template <typename Body>
auto guarded(JNIEnv* environment, decltype(std::declval<Body>()()) failure, Body&& body) {
  CallScope scope(environment);
  try {
    return body();
  } catch (const std::exception& e) {
    raise_in_java(environment, e.what());
  } catch (...) {
    raise_in_java(environment, "Internal error in the JTAG chain bridge");
  }
  return failure;
}

jint read_device_chain(jobject self, jlong handle) {
  jni_tapbridgeChain_c* peer = chain_peer(self);
  if (!peer) return -1;
  OZI_CHAIN* chain = reinterpret_cast<OZI_CHAIN*>(static_cast<std::intptr_t>(handle));
  std::uint32_t count = kFirstCapacity;
  std::vector<OZI_DEVICE> records(count);
  ozi_lock_chain(chain, kTimeLimit);
  OZI_ERROR result = ozi_read_device_chain(chain, &count, records.data(), true);
  if (result == kArrayTooSmall) {
    records.assign(count, OZI_DEVICE{});
    result = ozi_read_device_chain(chain, &count, records.data(), true);
  }
  ozi_unlock_chain(chain);

  // Only the records of a successful read are looked at.
  const std::size_t filled = result == 0 ? std::min<std::size_t>(count, records.size()) : 0;
  std::vector<jobject> devices;
  for (std::size_t i = 0; i < filled; ++i) devices.push_back(make_device(static_cast<std::uint32_t>(i), records[i]));
  DeviceClass* deviceClass = device_class();
  ChainClass* chainClass = chain_class();
  if (deviceClass && chainClass) hand_array(*peer, devices, deviceClass->holder.get(), chainClass->setDevices);
  return 0;
}

jint get_hardware(jobject self) {
  jni_tapbridgeChainFactory_c* peer = factory_peer(self);
  if (!peer) return -1;
  std::uint32_t count = kFirstCapacity;
  std::vector<OZI_HARDWARE> records(count);
  OZI_ERROR result = ozi_get_hardware(&count, records.data(), kTimeLimit);
  if (result == kArrayTooSmall) {
    records.assign(count, OZI_HARDWARE{});
    result = ozi_get_hardware(&count, records.data(), kTimeLimit);
  }

  // Only the records of a successful enumeration are looked at. Each chain
  // is held by a strong local reference until the array has been handed over,
  // so that none is collected in between.
  const std::size_t filled = result == 0 ? std::min<std::size_t>(count, records.size()) : 0;
  JNIEnv* e = env();
  if (e->EnsureLocalCapacity(static_cast<jint>(filled) + 16) != 0) failed(e);
  std::vector<jobject> chains;
  for (std::size_t i = 0; i < filled; ++i) {
    const OZI_HARDWARE& record = records[i];
    jni_tapbridgeChain_c* cached = nullptr;
    jobject object = nullptr;
    if (cached_chain(record.key, cached) && cached) object = e->NewLocalRef(cached->ref);
    // A key seen for the first time, one whose chain could not be made, or
    // one whose chain has been collected: a new chain.
    if (!object) {
      jni_tapbridgeChain_c* made = nullptr;
      object = make_chain(record, made);
      cache_chain(record.key, made);
    }
    chains.push_back(object);
  }
  FactoryClass* factoryClass = factory_class();
  ChainClass* chainClass = chain_class();
  try {
    if (factoryClass && chainClass) hand_array(*peer, chains, chainClass->holder.get(), factoryClass->setChains);
  } catch (...) {
    for (jobject chain : chains)
      if (chain) e->DeleteLocalRef(chain);
    throw;
  }
  for (jobject chain : chains)
    if (chain) e->DeleteLocalRef(chain);
  return 0;
}

// Finds (or makes) the object's peer; its release does nothing.
template <typename Find>
void finalize(Find&& find, jobject self) {
  if (auto* peer = find(self)) peer->release();
}

} // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_pendric_jtag_JtagChainFactory_oziGetHardware__(JNIEnv* env, jobject self) {
  return guarded(env, jint(-1), [&] { return get_hardware(self); });
}

JNIEXPORT void JNICALL Java_com_pendric_jtag_JtagChainFactory_nativeFinalize__(JNIEnv* env, jobject self) {
  guarded(env, 0, [&] {
    finalize(factory_peer, self);
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_com_pendric_jtag_JtagChain_oziReadDeviceChain__J(JNIEnv* env, jobject self, jlong chain) {
  return guarded(env, jint(-1), [&] { return read_device_chain(self, chain); });
}

JNIEXPORT void JNICALL Java_com_pendric_jtag_JtagChain_nativeFinalize__(JNIEnv* env, jobject self) {
  guarded(env, 0, [&] {
    finalize(chain_peer, self);
    return 0;
  });
}
}
