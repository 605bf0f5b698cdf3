// The JNI support layer of the JTAG chain bridge.

#include "jni_support.h"

#include "jni_tapbridge.h"

#include <map>
#include <mutex>
#include <utility>

namespace tapbridge {

namespace {

// Keeps the per-thread and process-wide state behind the bridge's native calls. A CallScope binds
// the thread's JNI environment, and fill loads a class cache and queues its global reference for
// release. Objects reach their native peers through the tracker number, an index into tables that
// only grow, under one mutex. When the outermost scope ends, the release list is drained, so the
// next outermost call looks the classes up afresh. Code that uses env() needs an open scope on its
// thread.
const char* const kChainClass = "com/pendric/jtag/JtagChain";
const char* const kFactoryClass = "com/pendric/jtag/JtagChainFactory";
const char* const kDeviceClass = "com/pendric/jtag/JtagDevice";

struct ThreadState {
  JNIEnv* env = nullptr;
  int depth = 0;
  std::vector<jni_base_always_release*> releaseList;
  ChainClass chain;
  FactoryClass factory;
  DeviceClass device;

  ThreadState() = default;
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;
  // At thread exit no JNI call is safe: references still held (never, once
  // the outermost call has drained the list) are dropped, not deleted.
  ~ThreadState() {
    // The members are destroyed after this body, and their destructor calls DeleteGlobalRef
    // through env() for a non-null ref; nulling the refs first prevents that.
    chain.holder.ref = nullptr;
    factory.holder.ref = nullptr;
    device.holder.ref = nullptr;
  }
};

ThreadState& state() {
  thread_local ThreadState s;
  return s;
}

// Process-wide, never destroyed: peers live until the library is unloaded.
std::mutex& tableMutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::vector<jni_tapbridgeChain_c*>& chainPeers() {
  static auto* v = new std::vector<jni_tapbridgeChain_c*>;
  return *v;
}

std::vector<jni_tapbridgeChainFactory_c*>& factoryPeers() {
  static auto* v = new std::vector<jni_tapbridgeChainFactory_c*>;
  return *v;
}

std::map<std::uint32_t, jni_tapbridgeChain_c*>& chainCache() {
  static auto* m = new std::map<std::uint32_t, jni_tapbridgeChain_c*>;
  return *m;
}

// A class with its members looked up, the natives registered and a global
// reference held; false (nothing held, no Java exception pending) when any
// step fails. Lookup is a function over the local class reference.
template <typename Lookup>
bool fill(jni_class& holder, const char* path, Lookup&& lookup) {
  // Within one outermost call the first successful fill serves later requests; the drain then
  // nulls ref, so the next call repeats the lookup and the registration.
  if (holder.ref) return true;
  JNIEnv* e = env();
  jclass local = e->FindClass(path);
  if (!local) {
    e->ExceptionClear();
    return false;
  }
  const bool ok = lookup(e, local);
  if (!ok || e->ExceptionCheck()) {
    e->ExceptionClear();
    e->DeleteLocalRef(local);
    return false;
  }
  holder.ref = e->NewGlobalRef(local);
  e->DeleteLocalRef(local);
  if (!holder.ref) {
    e->ExceptionClear();
    return false;
  }
  // Queued once per fill, because the check at the top returns while ref is set. The holder is a
  // member of ThreadState, which is why its release must not delete it.
  add_to_release_list(&holder);
  return true;
}

// A member ID, or null with the lookup's exception cleared.
template <typename Id, typename Get>
bool look_up(JNIEnv* e, Id& id, Get&& get) {
  id = get();
  // A failed JNI lookup leaves an exception pending, and further lookups must not run with one;
  // callers chain with && so that the first null stops them.
  if (!id) e->ExceptionClear();
  return id != nullptr;
}

bool register_natives(JNIEnv* e, jclass c, const JNINativeMethod (&methods)[2]) {
  if (e->RegisterNatives(c, methods, 2) == 0) return true;
  e->ExceptionClear();
  return false;
}

// A new peer of the object, entered in the table; the object's tracker then
// holds the table's size.
template <typename Peer>
Peer* enter_peer(jobject object, jfieldID tracker, std::vector<Peer*>& table) {
  auto* peer = new Peer(object);
  jint position = 0;
  {
    std::lock_guard<std::mutex> lock(tableMutex());
    table.push_back(peer);
    // Taken after the push, so the first peer gets 1 and 0 stays free to mean no peer. Entries are
    // never removed, which keeps old tracker values valid.
    position = static_cast<jint>(table.size());
  }
  env()->SetIntField(object, tracker, position);
  return peer;
}

template <typename Peer, typename Class>
Peer* peer_of(jobject object, Class* cache, std::vector<Peer*>& table) {
  if (!cache) return nullptr;
  const jint tracker = env()->GetIntField(object, cache->tracker);
  if (tracker > 0) {
    std::lock_guard<std::mutex> lock(tableMutex());
    // With three entries, tracker 3 gives table[2]; tracker 4 is out of range and, like 0, leads
    // to a new peer.
    if (static_cast<std::size_t>(tracker) <= table.size()) return table[static_cast<std::size_t>(tracker) - 1];
  }
  return enter_peer(object, cache->tracker, table);
}

} // namespace

// --------------------------------------------------------------- wrappers

jni_base::~jni_base() = default;

jni_base_gc_release::jni_base_gc_release(jobject object) {
  JNIEnv* e = env();
  ref = e->NewWeakGlobalRef(object);
  if (!ref) e->ExceptionClear();
}

jni_base_gc_release::~jni_base_gc_release() {
  if (ref) env()->DeleteWeakGlobalRef(ref);
}

// Consumes the local reference: callers must go on with ref, which is null if the global one could
// not be made. Instances that keep the base release must come from new, since it deletes them.
jni_base_always_release::jni_base_always_release(jobject local) {
  JNIEnv* e = env();
  ref = e->NewGlobalRef(local);
  if (!ref) e->ExceptionClear();
  e->DeleteLocalRef(local);
  add_to_release_list(this);
}

jni_base_always_release::~jni_base_always_release() {
  if (ref) env()->DeleteGlobalRef(ref);
  ref = nullptr;
}

void jni_base_always_release::release() { delete this; }

void jni_static::release() {
  if (ref) env()->DeleteGlobalRef(ref);
  ref = nullptr;
}

// ------------------------------------------------------------ thread state

JNIEnv* env() { return state().env; }

CallScope::CallScope(JNIEnv* environment) {
  ThreadState& s = state();
  // A Java callback may enter another native on the same thread; only the step from depth 0 to 1
  // binds the environment. Failed class fills are ignored here because each later request tries
  // again.
  if (s.depth++ == 0) {
    s.env = environment;
    chain_class();
    factory_class();
  }
}

CallScope::~CallScope() {
  ThreadState& s = state();
  if (--s.depth == 0) {
    std::vector<jni_base_always_release*> entries;
    // Swapping the list out first means the loop runs over a vector that no add_to_release_list
    // call can change.
    entries.swap(s.releaseList);
    for (jni_base_always_release* entry : entries) entry->release();
  }
}

void add_to_release_list(jni_base_always_release* entry) { state().releaseList.push_back(entry); }

// ------------------------------------------------------------ class caches

ChainClass* chain_class() {
  ChainClass& c = state().chain;
  static const JNINativeMethod natives[2] = {
      {const_cast<char*>("oziReadDeviceChain"), const_cast<char*>("(J)I"),
       reinterpret_cast<void*>(&Java_com_pendric_jtag_JtagChain_oziReadDeviceChain__J)},
      {const_cast<char*>("nativeFinalize"), const_cast<char*>("()V"),
       reinterpret_cast<void*>(&Java_com_pendric_jtag_JtagChain_nativeFinalize__)}};
  const bool ok = fill(c.holder, kChainClass, [&](JNIEnv* e, jclass k) {
    return look_up(e, c.constructor,
                   [&] { return e->GetMethodID(k, "<init>", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"); }) &&
           look_up(e, c.setDevices, [&] { return e->GetMethodID(k, "setDevices", "([Lcom/pendric/jtag/JtagDevice;)V"); }) &&
           look_up(e, c.tracker, [&] { return e->GetFieldID(k, "tracker", "I"); }) && register_natives(e, k, natives);
  });
  return ok ? &c : nullptr;
}

FactoryClass* factory_class() {
  FactoryClass& c = state().factory;
  static const JNINativeMethod natives[2] = {
      {const_cast<char*>("oziGetHardware"), const_cast<char*>("()I"),
       reinterpret_cast<void*>(&Java_com_pendric_jtag_JtagChainFactory_oziGetHardware__)},
      {const_cast<char*>("nativeFinalize"), const_cast<char*>("()V"),
       reinterpret_cast<void*>(&Java_com_pendric_jtag_JtagChainFactory_nativeFinalize__)}};
  const bool ok = fill(c.holder, kFactoryClass, [&](JNIEnv* e, jclass k) {
    return look_up(e, c.setChains, [&] { return e->GetMethodID(k, "setChains", "([Lcom/pendric/jtag/JtagChain;)V"); }) &&
           look_up(e, c.tracker, [&] { return e->GetFieldID(k, "tracker", "I"); }) && register_natives(e, k, natives);
  });
  return ok ? &c : nullptr;
}

DeviceClass* device_class() {
  DeviceClass& c = state().device;
  const bool ok = fill(c.holder, kDeviceClass, [&](JNIEnv* e, jclass k) {
    return look_up(e, c.constructor, [&] { return e->GetMethodID(k, "<init>", "(ILjava/lang/String;J)V"); });
  });
  return ok ? &c : nullptr;
}

// ------------------------------------------------------------------- peers

jni_tapbridgeChain_c* chain_peer(jobject object) { return peer_of(object, chain_class(), chainPeers()); }

jni_tapbridgeChainFactory_c* factory_peer(jobject object) {
  return peer_of(object, factory_class(), factoryPeers());
}

// Unlike chain_peer, this does not read the tracker: it enters a new peer every time, so it suits
// only objects just constructed.
jni_tapbridgeChain_c* new_chain_peer(jobject object) {
  ChainClass* c = chain_class();
  return c ? enter_peer(object, c->tracker, chainPeers()) : nullptr;
}

// A true answer can come with a null peer, stored when a chain could not be made, so callers test
// both. On false, peer is left untouched.
bool cached_chain(std::uint32_t key, jni_tapbridgeChain_c*& peer) {
  std::lock_guard<std::mutex> lock(tableMutex());
  auto it = chainCache().find(key);
  if (it == chainCache().end()) return false;
  peer = it->second;
  return true;
}

void cache_chain(std::uint32_t key, jni_tapbridgeChain_c* peer) {
  std::lock_guard<std::mutex> lock(tableMutex());
  // Replaces an earlier peer under the same key without deleting it; the peer table still holds
  // it, so a tracker that points to it keeps working.
  chainCache()[key] = peer;
}

} // namespace tapbridge
