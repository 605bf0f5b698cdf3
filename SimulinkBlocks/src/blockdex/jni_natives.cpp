// The Java side: the native methods of the blockset's Java Block class, the
// peers of its objects, and the calls of Blockdex back into those objects.
//
// The natives and the callbacks nest on one thread: while Blockdex runs a
// callback, the Java side answers with further native calls. A native never
// lets a C++ exception or a MATLAB error reach the JVM: it raises
// java.lang.RuntimeException with the text instead (and an int native
// answers -1).

#include "blockdex/jni_peer.h"

#include "blockdex/block_info.h"
#include "blockdex/matlab_helpers.h"
#include "blockdex/registry.h"
#include "matlab/host.h"
#include "mex.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Carries calls both ways between the Java Block objects and their Blockdex records. A native
// enters through runNative, which stores the JNI environment, binds the Block class, finds the
// object's peer by its tracker field and runs the body on it. In the other direction, Blockdex
// methods call Java through PeerObject with the stored environment and the method IDs that binding
// filled in, so they throw until a native has bound the class. A callback usually gets its answer
// through nested natives: the port lists are resized, Java is called, and the port natives fill
// the records. Trackers are positions in the peer list, so its slots are emptied but never
// removed.
JNIEnv* gEnvironment = nullptr;

// The bound classes, created when first bound and never destroyed.
jni_class* gBlockClass = nullptr;

// The order of `constants` defines the numbers that enumNumber returns. `bound` and `nameMethod`
// stay null until the first value of the class is converted.
struct EnumClass {
  const char* name;
  std::vector<const char*> constants;
  jni_class* bound = nullptr;
  jmethodID nameMethod = nullptr;
};

// The numbers are 0, 1 and 2 in this order, and portOf picks the port list by them.
EnumClass& directionClass() {
  static auto* c = new EnumClass{"com/pendric/ostrel/simulation/ExtendedDirection", {"INPORT", "OUTPORT", "EXTRAPORT"}};
  return *c;
}

// The order has to match SystemC's sc_o_mode, because the position is stored in the port and later
// cast to that type: SC_WRAP is 3.
EnumClass& overflowClass() {
  static auto* c = new EnumClass{"com/pendric/ostrel/systemc/OverflowMode",
                                 {"SC_SAT", "SC_SAT_ZERO", "SC_SAT_SYM", "SC_WRAP", "SC_WRAP_SM"}};
  return *c;
}

// The order has to match SystemC's sc_q_mode for the same reason: SC_TRN is 5.
EnumClass& quantizationClass() {
  static auto* c = new EnumClass{"com/pendric/ostrel/systemc/QuantizationMode",
                                 {"SC_RND", "SC_RND_ZERO", "SC_RND_MIN_INF", "SC_RND_INF", "SC_RND_CONV", "SC_TRN",
                                  "SC_TRN_ZERO"}};
  return *c;
}

// The callbacks of the Block class and its field "tracker".
struct BlockMembers {
  jmethodID loadCompletePortInformation = nullptr;
  jmethodID loadSFunctionParameters = nullptr;
  jmethodID loadSimulationModelInformation = nullptr;
  jmethodID loadStaticPortInformation = nullptr;
  jmethodID outputSimData = nullptr;
  jmethodID prepareIOBlockForSimulation = nullptr;
  jmethodID prepareLogFiles = nullptr;
  jmethodID registerSampleTime = nullptr;
  jmethodID requestDynamicParam = nullptr;
  jfieldID tracker = nullptr;
};

// Replaced as a whole once binding has succeeded, so it never holds a half-filled set. The IDs are
// valid while the class stays loaded, which the global reference in gBlockClass ensures.
BlockMembers gMembers;

const char* const kGarbageCollected = "Attempt to call a method on an object that has been garbage collected";

// ------------------------------------------------------------ Java strings

std::optional<std::string> toText(JNIEnv* env, jstring s) {
  // A null string stays distinct from an empty one, since some natives refuse a null name and
  // others turn it into empty text.
  if (!s) return std::nullopt;
  const char* chars = env->GetStringUTFChars(s, nullptr);
  // The JVM has its own OutOfMemoryError pending at this point; raise sees it and lets that one
  // reach Java instead of this text.
  if (!chars) throw std::runtime_error("out of memory reading a Java string");
  std::string copy(chars);
  env->ReleaseStringUTFChars(s, chars);
  return copy;
}

// The pointer is valid only while the optional lives, so callers keep the optional in a named
// local until the call that uses the pointer has returned.
const char* cString(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

// The text of a Java object's toString (empty when it cannot be had).
std::string objectText(JNIEnv* env, jobject object) {
  jclass objectClass = env->FindClass("java/lang/Object");
  if (!objectClass) {
    // Few JNI functions may be called while an exception is pending, so each failure here is
    // cleared before returning to a caller that goes on using the environment.
    env->ExceptionClear();
    return {};
  }
  // The ID comes from java.lang.Object, but the call below is virtual and runs the object's own
  // toString.
  jmethodID toString = env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;");
  env->DeleteLocalRef(objectClass);
  if (!toString) {
    env->ExceptionClear();
    return {};
  }
  auto text = static_cast<jstring>(env->CallObjectMethod(object, toString));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return {};
  }
  std::string result;
  try {
    result = toText(env, text).value_or(std::string("null"));
  } catch (const std::exception&) {
    // toText throws with an OutOfMemoryError pending; it is cleared so that the caller can still
    // report its own error, with an empty text.
    env->ExceptionClear();
  }
  env->DeleteLocalRef(text);
  return result;
}

// ------------------------------------------------------------- enumerations

// The number of an enumeration value from the text of its name method: its
// position among the constants; -1 for a null value, an unknown name, or a
// class that cannot be bound.
int enumNumber(JNIEnv* env, jobject value, EnumClass& c) {
  if (!value) return -1;
  // Binding happens on the first non-null value. A failure is not remembered, so the next value
  // tries again.
  if (!c.bound) {
    jclass local = env->FindClass(c.name);
    if (!local) {
      env->ExceptionClear();
      return -1;
    }
    jmethodID name = env->GetMethodID(local, "name", "()Ljava/lang/String;");
    if (!name) {
      env->ExceptionClear();
      env->DeleteLocalRef(local);
      return -1;
    }
    // The local reference ends with the native call. The global one also keeps the class loaded,
    // and with it the stored method ID valid.
    jobject global = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    if (!global) return -1;
    c.bound = new jni_class(global);
    c.nameMethod = name;
  }
  auto text = static_cast<jstring>(env->CallObjectMethod(value, c.nameMethod));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return -1;
  }
  std::optional<std::string> name = toText(env, text);
  env->DeleteLocalRef(text);
  if (!name) return -1;
  // The text is matched against the list above, so the order of the constants in the Java class
  // does not matter: "SC_SAT_SYM" gives 2 among the overflow modes.
  for (std::size_t i = 0; i < c.constants.size(); ++i)
    if (*name == c.constants[i]) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------- the Block class

bool bindBlockClass(JNIEnv* env);

// Raises java.lang.RuntimeException with the text (unless a Java exception is
// pending already, which then reaches the Java side).
void raise(JNIEnv* env, const std::string& text) {
  if (env->ExceptionCheck()) return;
  jclass runtime = env->FindClass("java/lang/RuntimeException");
  // A failed FindClass leaves its own exception pending, so Java still sees an error.
  if (!runtime) return;
  env->ThrowNew(runtime, text.c_str());
  env->DeleteLocalRef(runtime);
}

// The peer of the calling object: "tracker" above 0 selects it; 0 makes a new
// one. A tracker that names no live peer is refused.
jni_Block_c* findPeer(JNIEnv* env, jobject self) {
  // The tracker is the peer's position plus one, which leaves 0, the initial value of a Java int
  // field, to mean that no peer exists yet.
  jint tracker = env->GetIntField(self, gMembers.tracker);
  auto& peers = blockdex_jni::peers();
  if (tracker > 0) {
    if (static_cast<std::size_t>(tracker) > peers.size())
      throw std::runtime_error("Block tracker " + std::to_string(tracker) + " names no native peer");
    // Tracker 3 selects peers[2]. The slot is null once nativeDispose has run for that peer.
    jni_Block_c* peer = peers[static_cast<std::size_t>(tracker) - 1];
    if (!peer) throw std::runtime_error("the native peer of this Block has been disposed");
    return peer;
  }
  if (tracker < 0) throw std::runtime_error("Block tracker " + std::to_string(tracker) + " names no native peer");
  // `self` is a local reference that ends with this call, while the peer needs the object for
  // later callbacks.
  jobject global = env->NewGlobalRef(self);
  if (!global) throw std::runtime_error("out of memory making a native peer");
  peers.push_back(new jni_Block_c(global));
  // The size is read after the push, so the first peer gets tracker 1.
  env->SetIntField(self, gMembers.tracker, static_cast<jint>(peers.size()));
  return peers.back();
}

// Every native: record the environment, bind the Block class (when that
// fails, do nothing and answer the failure value), find the peer, then run
// the body, turning any exception into a RuntimeException.
template <typename Result, typename Body>
Result runNative(JNIEnv* env, jobject self, Result failure, Body&& body) {
  // Stored before anything else, because the body may lead to callbacks and reference releases
  // that take the environment from gEnvironment.
  blockdex_jni::setEnvironment(env);
  // bindBlockClass clears its Java exceptions, so in this case Java gets the failure value without
  // an exception.
  if (!bindBlockClass(env)) return failure;
  try {
    jni_Block_c* peer = findPeer(env, self);
    return body(peer);
  } catch (const std::exception& e) {
    raise(env, e.what());
  } catch (const matlab::MexError& e) {
    raise(env, e.message());
  } catch (...) {
    raise(env, "unknown native error");
  }
  // Reached only after a catch. With the exception pending, Java does not see this value.
  return failure;
}

template <typename Body>
void runVoidNative(JNIEnv* env, jobject self, Body&& body) {
  // runNative must return something, so a dummy 0 serves as both result and failure value.
  runNative(env, self, 0, [&](jni_Block_c* peer) {
    body(peer);
    return 0;
  });
}

// The port a port native describes: the list by direction, the port by
// index; an index outside the list is refused before anything is written.
Blockdex::PortInfo& portOf(JNIEnv* env, Blockdex& block, jobject direction, jint index) {
  int number = enumNumber(env, direction, directionClass());
  // A null or unrecognised direction gives -1 and selects the extra ports, just as EXTRAPORT does.
  auto& ports = block.portsForDirection(number == 0 ? INPORT : number == 1 ? OUTPORT : EXTRAPORT);
  if (index < 0 || static_cast<std::size_t>(index) >= ports.size())
    throw std::out_of_range("port index " + std::to_string(index) + " is outside the " +
                            std::to_string(ports.size()) + " ports of the list");
  // The reference points into the vector and is valid only until the list is next resized, so
  // callers finish any call into Java before asking for it.
  return ports[static_cast<std::size_t>(index)];
}

} // namespace

// -------------------------------------------------------------- the wrappers

jni_base::~jni_base() = default;

// The reference is deleted through the environment of the latest native; before any native has run
// there is none, and the reference is left alone.
jni_base_always_release::~jni_base_always_release() {
  if (ref && gEnvironment) gEnvironment->DeleteGlobalRef(ref);
}

// The object is gone after this call, so callers must drop their pointers to it first.
void jni_base_always_release::release() { delete this; }

// Only the Java reference goes; the wrapper stays. A null `ref` makes bindBlockClass bind again
// and reuse the wrapper.
void jni_class::release() {
  if (ref && gEnvironment) gEnvironment->DeleteGlobalRef(ref);
  ref = nullptr;
}

namespace blockdex_jni {

JNIEnv* environment() { return gEnvironment; }
// A JNIEnv belongs to one thread, so the stored pointer is right only for callbacks made on the
// thread of the latest native.
void setEnvironment(JNIEnv* env) { gEnvironment = env; }

// The list is created on first use and never destroyed. Removing a slot would shift later
// positions and make the trackers held by Java objects select the wrong peer.
std::vector<jni_Block_c*>& peers() {
  static auto* list = new std::vector<jni_Block_c*>;
  return *list;
}

} // namespace blockdex_jni

// ---------------------------------------------------------------- the natives

#define BLOCK_NATIVE(name) Java_com_pendric_ostrel_simulation_Block_##name
// Adjacent literals join, so "(" STRING "IIIIZ)I" becomes "(Ljava/lang/String;IIIIZ)I".
#define STRING "Ljava/lang/String;"
#define DIRECTION "Lcom/pendric/ostrel/simulation/ExtendedDirection;"

extern "C" {

JNIEXPORT jint JNICALL BLOCK_NATIVE(setupCSide__Ljava_lang_String_2IIIIZ)(JNIEnv* env, jobject self, jstring name,
                                                                          jint params, jint inputs, jint outputs,
                                                                          jint extras, jboolean flag) {
  return runNative(env, self, jint(-1), [&](jni_Block_c* peer) -> jint {
    // The name matters only while the peer has no block. Later calls update the counts of the same
    // record, whatever name they pass.
    if (!peer->block) {
      auto text = toText(env, name);
      if (!text) return -1;
      // A name already registered returns the existing record, which keeps its first peer, so
      // several peers can point at one block.
      peer->block = block_factory.get_block(text->c_str(), peer);
    }
    peer->block->set_counts(params, inputs, outputs, extras, flag != JNI_FALSE);
    return peer->block->param_count;
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(setupCSideParameters___3Ljava_lang_String_2)(JNIEnv* env, jobject self,
                                                                                 jobjectArray names) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    Blockdex* block = peer->block;
    if (!block) return;
    if (block->param_count < 0) throw std::invalid_argument("negative parameter count");
    std::size_t count = static_cast<std::size_t>(block->param_count);
    // A null array counts as holding no names.
    std::size_t given = names ? static_cast<std::size_t>(env->GetArrayLength(names)) : 0;
    // The list has param_count entries whatever the array holds: for 3 parameters and 2 names the
    // third stays empty, and names beyond the count are ignored.
    std::vector<std::string> copies(count);
    for (std::size_t i = 0; i < count && i < given; ++i) {
      auto element = static_cast<jstring>(env->GetObjectArrayElement(names, static_cast<jsize>(i)));
      copies[i] = toText(env, element).value_or(std::string());
      // Local references would otherwise pile up until the native returns, one for each parameter.
      env->DeleteLocalRef(element);
    }
    // Stored before the shortage is reported, so the padded list is in place even when the
    // exception below reaches Java.
    block->set_param_names(copies);
    if (given < count)
      throw std::invalid_argument("the parameter array holds " + std::to_string(given) + " names for " +
                                  std::to_string(count) + " parameters");
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(setupCSideModel__Ljava_lang_String_2Ljava_lang_String_2Ljava_lang_String_2)(
    JNIEnv* env, jobject self, jstring library, jstring model, jstring directory) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    if (!peer->block) return;
    auto l = toText(env, library), m = toText(env, model), d = toText(env, directory);
    peer->block->set_model(cString(l), cString(m), cString(d));
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(
    addCSidePort__Lcom_pendric_ostrel_simulation_ExtendedDirection_2IIIZLjava_lang_String_2DLcom_pendric_ostrel_systemc_OverflowMode_2Lcom_pendric_ostrel_systemc_QuantizationMode_2ZZ)(
    JNIEnv* env, jobject self, jobject direction, jint index, jint bwl, jint bwr, jboolean isSigned, jstring name,
    jdouble sampleTime, jobject overflow, jobject quantization, jboolean isDouble, jboolean option) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    if (!peer->block) return;
    // Text and mode names are fetched first, since they call into the JVM and can throw. Once
    // portOf has returned, the record is written without further calls into Java.
    auto text = toText(env, name);
    int o = enumNumber(env, overflow, overflowClass());
    int q = enumNumber(env, quantization, quantizationClass());
    Blockdex::PortInfo& port = portOf(env, *peer->block, direction, index);
    // is_complex, static_option and type_from_outside are not part of this call and keep what
    // addCSideStaticPort wrote.
    port.bwl = bwl;
    port.bwr = bwr;
    port.is_signed = isSigned != JNI_FALSE;
    port.name = text.value_or(std::string());
    port.sample_time = sampleTime;
    // An unrecognised mode is stored as -1 without complaint. It is refused only when a
    // fixed-point value is made for the port, so a double port may have one.
    port.overflow_mode = o;
    port.quantization_mode = q;
    port.is_double = isDouble != JNI_FALSE;
    port.port_option = option != JNI_FALSE;
    port.type_registered = false;
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(
    addCSideStaticPort__Lcom_pendric_ostrel_simulation_ExtendedDirection_2IZZZLjava_lang_String_2DZZ)(
    JNIEnv* env, jobject self, jobject direction, jint index, jboolean isComplex, jboolean staticOption,
    jboolean fromOutside, jstring name, jdouble sampleTime, jboolean isDouble, jboolean option) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    if (!peer->block) return;
    auto text = toText(env, name);
    Blockdex::PortInfo& port = portOf(env, *peer->block, direction, index);
    port.is_complex = isComplex != JNI_FALSE;
    port.static_option = staticOption != JNI_FALSE;
    port.type_from_outside = fromOutside != JNI_FALSE;
    port.name = text.value_or(std::string());
    port.sample_time = sampleTime;
    port.is_double = isDouble != JNI_FALSE;
    port.port_option = option != JNI_FALSE;
    // A static description carries no widths, so earlier ones are dropped.
    // addCSideStaticPortExtraInfo therefore has to come after this call, or its widths are lost.
    port.bwl = -1;
    port.bwr = -1;
    port.type_registered = false;
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(addCSideStaticPortExtraInfo__Lcom_pendric_ostrel_simulation_ExtendedDirection_2IIIZZ)(
    JNIEnv* env, jobject self, jobject direction, jint index, jint bwl, jint bwr, jboolean isSigned,
    jboolean isDouble) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    if (!peer->block) return;
    // Only the number format is written; name, sample time and the complex flag stay as the static
    // description left them.
    Blockdex::PortInfo& port = portOf(env, *peer->block, direction, index);
    port.bwl = bwl;
    port.bwr = bwr;
    port.is_signed = isSigned != JNI_FALSE;
    port.is_double = isDouble != JNI_FALSE;
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(storeDynamicParam__Ljava_lang_String_2Ljava_lang_String_2)(JNIEnv* env,
                                                                                               jobject self,
                                                                                               jstring name,
                                                                                               jstring value) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    if (!peer->block) return;
    auto n = toText(env, name), v = toText(env, value);
    // A null name or value is passed on as a null pointer, which store_dynamic_param turns into
    // empty text.
    peer->block->store_dynamic_param(cString(n), cString(v));
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(setCSideError__Ljava_lang_String_2Ljava_lang_String_2)(JNIEnv* env, jobject self,
                                                                                           jstring name,
                                                                                           jstring text) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    // An error can arrive before setupCSide, so the record is created here if needed, with its
    // counts still 0. A later setupCSide finds that record and clears the error through
    // set_counts.
    if (!peer->block) {
      auto n = toText(env, name);
      if (!n) return;
      peer->block = block_factory.get_block(n->c_str(), peer);
    }
    auto t = toText(env, text);
    peer->block->set_error(cString(t));
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(rename__Ljava_lang_String_2)(JNIEnv* env, jobject self, jstring name) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    if (!peer->block) return;
    auto n = toText(env, name);
    // The peer keeps the same record; only the record's name and its registry entry change. A null
    // name becomes the empty text.
    peer->block->rename_block(cString(n));
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(removeCSide__Ljava_lang_String_2)(JNIEnv* env, jobject self, jstring) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    Blockdex* block = peer->block;
    if (!block) return;
    // Exactly the entries that map to this block go (after a rename the name
    // given may belong to another block), and no peer keeps pointing at it.
    block_factory.remove_block(block);
    // Several peers can share a record, so each pointer to it is cleared, including this peer's
    // own.
    for (jni_Block_c* other : blockdex_jni::peers())
      if (other && other->block == block) other->block = nullptr;
    // Deleted last, when neither the registry nor a peer refers to it. The peer itself lives on,
    // and a later setupCSide can give it a new record.
    delete block;
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(nativeDispose__)(JNIEnv* env, jobject self) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    // A block that was not removed is left without a peer: its later calls
    // into Java fail instead of reaching a destroyed peer.
    for (auto& entry : block_factory.blocks)
      if (entry.second && entry.second->peer == peer) entry.second->peer = nullptr;
    // Covers a record that has lost its registry entry, for example through a rename, and so was
    // not met by the loop above.
    if (peer->block && peer->block->peer == peer) peer->block->peer = nullptr;
    // The slot is emptied, not erased, so the other trackers stay valid and a later native on this
    // object is refused as disposed.
    for (auto& slot : blockdex_jni::peers())
      if (slot == peer) slot = nullptr;
    // Last, because the steps above still compare against the pointer. The block record is not
    // deleted here; that is the work of removeCSide.
    peer->release();
  });
}

JNIEXPORT jint JNICALL BLOCK_NATIVE(executeMScriptForBlock__Ljava_lang_String_2)(JNIEnv* env, jobject self,
                                                                                 jstring function) {
  return runNative(env, self, jint(-1), [&](jni_Block_c* peer) -> jint {
    // A missing block and a null function name give the same -1 as a raised error, but without an
    // exception.
    if (!peer->block) return -1;
    auto f = toText(env, function);
    if (!f) return -1;
    return execute_mscript_for_block(f->c_str(), peer->block->name);
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(showErrorDialog__Ljava_lang_String_2Ljava_lang_String_2)(JNIEnv* env,
                                                                                             jobject self,
                                                                                             jstring title,
                                                                                             jstring message) {
  runVoidNative(env, self, [&](jni_Block_c* peer) {
    auto t = toText(env, title), m = toText(env, message);
    // The dialog does not need a block; without one, a null pointer is passed in place of the
    // name.
    show_error_dialog(peer->block ? &peer->block->name : nullptr, cString(t), cString(m));
  });
}

JNIEXPORT void JNICALL BLOCK_NATIVE(setupConnectivity__Ljava_lang_String_2)(JNIEnv* env, jobject self,
                                                                             jstring text) {
  // The peer is not used, but going through runNative still creates one for an object whose
  // tracker is 0.
  runVoidNative(env, self, [&](jni_Block_c*) {
    auto t = toText(env, text);
    setup_connectivity(cString(t));
  });
}

} // extern "C"

namespace {

bool bindBlockClass(JNIEnv* env) {
  // A wrapper whose reference was released counts as unbound, so the whole binding runs again.
  if (gBlockClass && gBlockClass->ref) return true;
  jclass local = env->FindClass("com/pendric/ostrel/simulation/Block");
  if (!local) {
    env->ExceptionClear();
    return false;
  }
  // The IDs are collected in a local copy, so a failure halfway leaves gMembers as it was.
  BlockMembers m;
  struct Method {
    jmethodID* id;
    const char* name;
    const char* signature;
  };
  const Method methods[] = {
      {&m.loadCompletePortInformation, "loadCompletePortInformation", "()V"},
      {&m.loadSFunctionParameters, "loadSFunctionParameters", "()V"},
      {&m.loadSimulationModelInformation, "loadSimulationModelInformation", "()V"},
      {&m.loadStaticPortInformation, "loadStaticPortInformation", "()V"},
      {&m.outputSimData, "outputSimData", "(DD)V"},
      {&m.prepareIOBlockForSimulation, "prepareIOBlockForSimulation", "()Z"},
      {&m.prepareLogFiles, "prepareLogFiles", "()Z"},
      {&m.registerSampleTime, "registerSampleTime", "(D)Z"},
      {&m.requestDynamicParam, "requestDynamicParam", "(" STRING ")Z"},
  };
  bool ok = true;
  for (const Method& method : methods) {
    *method.id = env->GetMethodID(local, method.name, method.signature);
    // A failed lookup leaves a Java exception pending, and no further lookup may be made until it
    // is cleared, so the loop stops at the first one.
    if (!*method.id) {
      ok = false;
      break;
    }
  }
  // Skipped after a failed method lookup, because that exception is still pending.
  if (ok) m.tracker = env->GetFieldID(local, "tracker", "I");
  ok = ok && m.tracker;
  if (ok) {
    // The names and signatures must match the Java declarations exactly, or registration fails as
    // a whole. The casts are there because JNINativeMethod declares its text fields as char*.
    const JNINativeMethod natives[] = {
        {const_cast<char*>("setupCSide"), const_cast<char*>("(" STRING "IIIIZ)I"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(setupCSide__Ljava_lang_String_2IIIIZ))},
        {const_cast<char*>("setupCSideParameters"), const_cast<char*>("([" STRING ")V"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(setupCSideParameters___3Ljava_lang_String_2))},
        {const_cast<char*>("setupCSideModel"), const_cast<char*>("(" STRING STRING STRING ")V"),
         reinterpret_cast<void*>(
             &BLOCK_NATIVE(setupCSideModel__Ljava_lang_String_2Ljava_lang_String_2Ljava_lang_String_2))},
        {const_cast<char*>("addCSidePort"),
         const_cast<char*>("(" DIRECTION "IIIZ" STRING "DLcom/pendric/ostrel/systemc/OverflowMode;"
                           "Lcom/pendric/ostrel/systemc/QuantizationMode;ZZ)V"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(
             addCSidePort__Lcom_pendric_ostrel_simulation_ExtendedDirection_2IIIZLjava_lang_String_2DLcom_pendric_ostrel_systemc_OverflowMode_2Lcom_pendric_ostrel_systemc_QuantizationMode_2ZZ))},
        {const_cast<char*>("addCSideStaticPort"), const_cast<char*>("(" DIRECTION "IZZZ" STRING "DZZ)V"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(
             addCSideStaticPort__Lcom_pendric_ostrel_simulation_ExtendedDirection_2IZZZLjava_lang_String_2DZZ))},
        {const_cast<char*>("addCSideStaticPortExtraInfo"), const_cast<char*>("(" DIRECTION "IIIZZ)V"),
         reinterpret_cast<void*>(
             &BLOCK_NATIVE(addCSideStaticPortExtraInfo__Lcom_pendric_ostrel_simulation_ExtendedDirection_2IIIZZ))},
        {const_cast<char*>("storeDynamicParam"), const_cast<char*>("(" STRING STRING ")V"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(storeDynamicParam__Ljava_lang_String_2Ljava_lang_String_2))},
        {const_cast<char*>("setCSideError"), const_cast<char*>("(" STRING STRING ")V"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(setCSideError__Ljava_lang_String_2Ljava_lang_String_2))},
        {const_cast<char*>("rename"), const_cast<char*>("(" STRING ")V"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(rename__Ljava_lang_String_2))},
        {const_cast<char*>("removeCSide"), const_cast<char*>("(" STRING ")V"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(removeCSide__Ljava_lang_String_2))},
        {const_cast<char*>("nativeDispose"), const_cast<char*>("()V"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(nativeDispose__))},
        {const_cast<char*>("executeMScriptForBlock"), const_cast<char*>("(" STRING ")I"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(executeMScriptForBlock__Ljava_lang_String_2))},
        {const_cast<char*>("showErrorDialog"), const_cast<char*>("(" STRING STRING ")V"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(showErrorDialog__Ljava_lang_String_2Ljava_lang_String_2))},
        {const_cast<char*>("setupConnectivity"), const_cast<char*>("(" STRING ")V"),
         reinterpret_cast<void*>(&BLOCK_NATIVE(setupConnectivity__Ljava_lang_String_2))},
    };
    ok = env->RegisterNatives(local, natives, static_cast<jint>(std::size(natives))) == 0;
  }
  // A failure in any step above ends up as a null here, so the cleanup is written once. Nothing
  // records the failure, and the next native tries again.
  jobject global = ok ? env->NewGlobalRef(local) : nullptr;
  if (!global) {
    env->ExceptionClear();
    env->DeleteLocalRef(local);
    return false;
  }
  env->DeleteLocalRef(local);
  gMembers = m;
  if (gBlockClass) {
    // The existing wrapper is reused after a release, so pointers to it remain valid.
    gBlockClass->ref = global;
  } else {
    gBlockClass = new jni_class(global);
  }
  return true;
}

// ------------------------------------------------ calls into the Java object

// A local reference to the peer's object for one call.
class PeerObject {
public:
  explicit PeerObject(jni_Block_c* peer) : env_(gEnvironment) {
    // A null peer is expected here: nativeDispose leaves it in a record that was not removed.
    if (!peer || !peer->ref || !env_ || !gBlockClass) throw std::runtime_error(kGarbageCollected);
    // The callback may run nested natives, including the one that disposes of the peer and its
    // reference. The local reference keeps the object alive until the call has returned.
    object_ = env_->NewLocalRef(peer->ref);
    if (!object_) throw std::runtime_error(kGarbageCollected);
  }
  ~PeerObject() { env_->DeleteLocalRef(object_); }
  PeerObject(const PeerObject&) = delete;
  PeerObject& operator=(const PeerObject&) = delete;

  JNIEnv* env() const { return env_; }
  jobject get() const { return object_; }

  // After the calls that check: a pending Java exception is taken, cleared
  // and thrown as std::logic_error with its toString.
  void check() const {
    if (!env_->ExceptionCheck()) return;
    // The exception is fetched before it is cleared, since clearing drops it, and cleared before
    // objectText, whose JNI calls are not allowed while it is pending.
    jthrowable exception = env_->ExceptionOccurred();
    env_->ExceptionClear();
    std::string text = objectText(env_, exception);
    env_->DeleteLocalRef(exception);
    // When the callback was started from within a native, runNative turns this into a
    // RuntimeException for the outer Java caller.
    throw std::logic_error("Exception thrown by JniStubs : " + text);
  }

private:
  JNIEnv* env_;
  jobject object_ = nullptr;
};

// With `check` false, an exception thrown by the Java method stays pending in the environment and
// is not turned into a C++ one.
void callVoid(jni_Block_c* peer, jmethodID method, bool check) {
  PeerObject object(peer);
  object.env()->CallVoidMethod(object.get(), method);
  if (check) object.check();
}

bool callBoolean(jni_Block_c* peer, jmethodID method) {
  PeerObject object(peer);
  return object.env()->CallBooleanMethod(object.get(), method) != JNI_FALSE;
}

} // namespace

Model* Blockdex::create_model(ParamMap& params) {
  // Has to come first: during this callback the Java side can call setupCSideModel, which sets the
  // library and model used in the next line.
  callVoid(peer, gMembers.loadSimulationModelInformation, true);
  ModelFactory* factory = create_model_factory(library, model);
  if (!factory) {
    std::string text = "Model '" + library + "':'" + model + "' cannot be found";
    // mexErrMsgTxt does not return, so the factory is not null below.
    mexErrMsgTxt(text.c_str());
  }
  return factory->create(params, this);
}

void Blockdex::initialise_param_names() {
  // A block without parameters keeps an empty list, so Java is asked again on each call.
  if (param_names.empty()) callVoid(peer, gMembers.loadSFunctionParameters, false);
}

void Blockdex::load_static_port_information() {
  // The lists must have their length before the callback, because portOf refuses an index outside
  // the list and does not grow it.
  resize_ports();
  callVoid(peer, gMembers.loadStaticPortInformation, false);
}

void Blockdex::prepare_for_simulation(bool reload_parameters) {
  if (reload_parameters) callVoid(peer, gMembers.loadSFunctionParameters, false);
  // Comes after the parameter callback, so counts changed during it are taken into account, and
  // before the port callback, whose nested natives need the slots.
  resize_ports();
  callVoid(peer, gMembers.loadCompletePortInformation, true);
}

bool Blockdex::prepare_io_for_simulation() { return callBoolean(peer, gMembers.prepareIOBlockForSimulation); }

bool Blockdex::prepare_log_files() { return callBoolean(peer, gMembers.prepareLogFiles); }

bool Blockdex::register_sample_time(double sample_time) {
  // Written out because callBoolean passes no arguments to the Java method.
  PeerObject object(peer);
  return object.env()->CallBooleanMethod(object.get(), gMembers.registerSampleTime, sample_time) != JNI_FALSE;
}

void Blockdex::output_simdata(double a, double b) {
  PeerObject object(peer);
  object.env()->CallVoidMethod(object.get(), gMembers.outputSimData, a, b);
  object.check();
}

bool Blockdex::has_dynamic_param(const std::string& key) {
  PeerObject object(peer);
  jstring text = object.env()->NewStringUTF(key.c_str());
  // Without the string the question cannot be asked. The JVM's exception is cleared and the
  // parameter counts as absent.
  if (!text) {
    object.env()->ExceptionClear();
    return false;
  }
  // During this call Java can deliver the value through storeDynamicParam. get_dynamic_param reads
  // only the stored map and never asks Java itself.
  bool answer = object.env()->CallBooleanMethod(object.get(), gMembers.requestDynamicParam, text) != JNI_FALSE;
  object.env()->DeleteLocalRef(text);
  return answer;
}
