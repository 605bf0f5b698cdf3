// The Java natives and the calls back into Java in a real JVM started
// in-process, with the Java test doubles of tests/java. The tests, the JVM
// and the natives share the thread, so natives and callbacks nest as they do
// under the blockset's Java side. Each CTest case runs in a process of its
// own, so the first native call of each is resolved by the JVM through the
// exported long name (the natives are registered only inside that call).

#include "blockdex/blockdex.h"
#include "blockdex/jni_peer.h"
#include "blockdex_test_paths.h"
#include "blockdex_testing.h"
#include "jvm.h"
#include "matlab/host.h"
#include "mex.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

namespace jvm = ostrel_test::jvm;

// The JVM environment, the Block class and the method IDs are static and looked up once for the
// suite. Each test gets its own host, made current by scope_, and its own list of Java objects. A
// test drives the Java double through script() and reads what happened through log() and
// pending().
class Jni : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    env_ = jvm::start({{ostrel_test::blockdexJar()}, {{"ostrel.blockdex.library", ostrel_test::blockdexLibrary()}}});
    // The global reference keeps the class loaded, and the method IDs below stay valid just as
    // long as it is.
    block_ = static_cast<jclass>(env_->NewGlobalRef(jvm::findClass(env_, "com/pendric/ostrel/simulation/Block")));
    // GetMethodID answers null and leaves a Java exception pending when name and signature don't
    // match exactly. Its text is taken into the C++ exception, so the suite's setup fails with the
    // missing method named.
    auto method = [](const char* name, const char* signature) {
      jmethodID id = env_->GetMethodID(block_, name, signature);
      if (!id) throw std::runtime_error(std::string("no method ") + name + ": " + jvm::takeException(env_));
      return id;
    };
    constructor_ = method("<init>", "()V");
    setupCSide_ = method("setupCSide", "(Ljava/lang/String;IIIIZ)I");
    setupCSideParameters_ = method("setupCSideParameters", "([Ljava/lang/String;)V");
    setupCSideModel_ = method("setupCSideModel", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    addCSidePort_ = method("addCSidePort",
                           "(Lcom/pendric/ostrel/simulation/ExtendedDirection;IIIZLjava/lang/String;D"
                           "Lcom/pendric/ostrel/systemc/OverflowMode;Lcom/pendric/ostrel/systemc/QuantizationMode;ZZ)V");
    addCSideStaticPort_ =
        method("addCSideStaticPort", "(Lcom/pendric/ostrel/simulation/ExtendedDirection;IZZZLjava/lang/String;DZZ)V");
    addCSideStaticPortExtraInfo_ =
        method("addCSideStaticPortExtraInfo", "(Lcom/pendric/ostrel/simulation/ExtendedDirection;IIIZZ)V");
    storeDynamicParam_ = method("storeDynamicParam", "(Ljava/lang/String;Ljava/lang/String;)V");
    setCSideError_ = method("setCSideError", "(Ljava/lang/String;Ljava/lang/String;)V");
    rename_ = method("rename", "(Ljava/lang/String;)V");
    removeCSide_ = method("removeCSide", "(Ljava/lang/String;)V");
    nativeDispose_ = method("nativeDispose", "()V");
    executeMScriptForBlock_ = method("executeMScriptForBlock", "(Ljava/lang/String;)I");
    showErrorDialog_ = method("showErrorDialog", "(Ljava/lang/String;Ljava/lang/String;)V");
    setupConnectivity_ = method("setupConnectivity", "(Ljava/lang/String;)V");
    setScript_ = method("setScript", "(Ljava/lang/String;[Ljava/lang/String;)V");
    takeLog_ = method("takeLog", "()[Ljava/lang/String;");
    getTracker_ = method("getTracker", "()I");
  }

  Jni() : scope_(host_) {}
  ~Jni() override {
    for (jobject o : objects_) env_->DeleteGlobalRef(o);
  }

  // A new Java Block object (kept until the test ends).
  jobject newBlock() {
    jobject local = env_->NewObject(block_, constructor_);
    jobject global = env_->NewGlobalRef(local);
    // No return to Java happens here that would drop local references, so the local one is deleted
    // by hand once the global one exists.
    env_->DeleteLocalRef(local);
    objects_.push_back(global);
    return global;
  }

  // A constant of one of the enumerations, or null.
  jobject constant(const char* className, const char* name) {
    jclass c = jvm::findClass(env_, className);
    // The field descriptor is an L, the class name and a semicolon, because a constant of an
    // enumeration has the enumeration's own type.
    std::string signature = std::string("L") + className + ";";
    jfieldID field = env_->GetStaticFieldID(c, name, signature.c_str());
    EXPECT_NE(field, nullptr) << name;
    jobject value = env_->GetStaticObjectField(c, field);
    env_->DeleteLocalRef(c);
    return value;
  }
  jobject direction(const char* name) { return constant("com/pendric/ostrel/simulation/ExtendedDirection", name); }
  jobject overflow(const char* name) { return constant("com/pendric/ostrel/systemc/OverflowMode", name); }
  jobject quantization(const char* name) { return constant("com/pendric/ostrel/systemc/QuantizationMode", name); }

  jstring str(const std::string& text) { return env_->NewStringUTF(text.c_str()); }

  jobjectArray strings(const std::vector<const char*>& texts) {
    jclass stringClass = jvm::findClass(env_, "java/lang/String");
    // The array starts filled with null, so a null entry in texts is left as a Java null. The
    // Parameters test uses this to pass a missing name.
    jobjectArray array = env_->NewObjectArray(static_cast<jsize>(texts.size()), stringClass, nullptr);
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (texts[i]) env_->SetObjectArrayElement(array, static_cast<jsize>(i), str(texts[i]));
    env_->DeleteLocalRef(stringClass);
    return array;
  }

  int setupCSide(jobject b, const char* name, int params, int in, int out, int extra, bool flag = false) {
    return env_->CallIntMethod(b, setupCSide_, name ? str(name) : nullptr, params, in, out, extra,
                               static_cast<jboolean>(flag));
  }
  void script(jobject b, const char* callback, const std::vector<const char*>& commands) {
    // The callback name selects what is scripted, and each command is a text split by bars, such
    // as "return|true" or "throw|broken callback". A Java exception from setScript itself counts
    // as a failure.
    env_->CallVoidMethod(b, setScript_, str(callback), strings(commands));
    ASSERT_EQ(jvm::takeException(env_), "");
  }
  std::vector<std::string> log(jobject b) {
    // takeLog hands over the calls noted so far and empties the list, so a later log() shows what
    // came after.
    auto array = static_cast<jobjectArray>(env_->CallObjectMethod(b, takeLog_));
    std::vector<std::string> lines;
    for (jsize i = 0; i < env_->GetArrayLength(array); ++i) {
      auto s = static_cast<jstring>(env_->GetObjectArrayElement(array, i));
      lines.push_back(jvm::text(env_, s));
      env_->DeleteLocalRef(s);
    }
    return lines;
  }
  int tracker(jobject b) { return env_->CallIntMethod(b, getTracker_); }
  jni_Block_c* peerOf(jobject b) {
    int t = tracker(b);
    // The tracker is a one-based place in the peers' list, and 0 on a new object. Tracker 1 reads
    // element 0; a value of 0 or beyond the list answers null.
    if (t <= 0 || static_cast<std::size_t>(t) > blockdex_jni::peers().size()) return nullptr;
    return blockdex_jni::peers()[static_cast<std::size_t>(t) - 1];
  }
  // A block set up with port counts, its peer and record.
  Blockdex* setUp(jobject b, const char* name, int params = 0, int in = 1, int out = 1, int extra = 1) {
    EXPECT_EQ(setupCSide(b, name, params, in, out, extra), params);
    Blockdex* block = block_factory.find_block(name);
    EXPECT_NE(block, nullptr);
    // The lists are sized here by hand so that the port natives have elements to write to; an
    // index outside them is refused with a Java exception.
    block->inputs.resize(static_cast<std::size_t>(in));
    block->outputs.resize(static_cast<std::size_t>(out));
    block->extras.resize(static_cast<std::size_t>(extra));
    return block;
  }
  // The pending Java exception, cleared.
  std::string pending() { return jvm::takeException(env_); }

  static JNIEnv* env_;
  static jclass block_;
  static jmethodID constructor_, setupCSide_, setupCSideParameters_, setupCSideModel_, addCSidePort_,
      addCSideStaticPort_, addCSideStaticPortExtraInfo_, storeDynamicParam_, setCSideError_, rename_, removeCSide_,
      nativeDispose_, executeMScriptForBlock_, showErrorDialog_, setupConnectivity_, setScript_, takeLog_,
      getTracker_;

  matlab::Host host_;
  matlab::CurrentHost scope_;
  std::vector<jobject> objects_;
};

JNIEnv* Jni::env_ = nullptr;
jclass Jni::block_ = nullptr;
jmethodID Jni::constructor_, Jni::setupCSide_, Jni::setupCSideParameters_, Jni::setupCSideModel_,
    Jni::addCSidePort_, Jni::addCSideStaticPort_, Jni::addCSideStaticPortExtraInfo_, Jni::storeDynamicParam_,
    Jni::setCSideError_, Jni::rename_, Jni::removeCSide_, Jni::nativeDispose_, Jni::executeMScriptForBlock_,
    Jni::showErrorDialog_, Jni::setupConnectivity_, Jni::setScript_, Jni::takeLog_, Jni::getTracker_;

// ------------------------------------------------------------------ natives

TEST_F(Jni, LongNamesAreExported) {
  // JNI's long names put the argument types after two underscores: _2 stands for a semicolon, _3
  // for [ and a plain underscore for a slash. nativeDispose takes nothing and so ends in the bare
  // __. The JVM finds a native by this spelling, so a changed signature needs a changed name.
  const char* names[] = {
      "setupCSide__Ljava_lang_String_2IIIIZ",
      "setupCSideParameters___3Ljava_lang_String_2",
      "setupCSideModel__Ljava_lang_String_2Ljava_lang_String_2Ljava_lang_String_2",
      "addCSidePort__Lcom_pendric_ostrel_simulation_ExtendedDirection_2IIIZLjava_lang_String_2DLcom_pendric_ostrel_"
      "systemc_OverflowMode_2Lcom_pendric_ostrel_systemc_QuantizationMode_2ZZ",
      "addCSideStaticPort__Lcom_pendric_ostrel_simulation_ExtendedDirection_2IZZZLjava_lang_String_2DZZ",
      "addCSideStaticPortExtraInfo__Lcom_pendric_ostrel_simulation_ExtendedDirection_2IIIZZ",
      "storeDynamicParam__Ljava_lang_String_2Ljava_lang_String_2",
      "setCSideError__Ljava_lang_String_2Ljava_lang_String_2",
      "rename__Ljava_lang_String_2",
      "removeCSide__Ljava_lang_String_2",
      "nativeDispose__",
      "executeMScriptForBlock__Ljava_lang_String_2",
      "showErrorDialog__Ljava_lang_String_2Ljava_lang_String_2",
      "setupConnectivity__Ljava_lang_String_2",
  };
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so the test looks at
  // the JVM's own copy instead of loading one. dlclose drops the count this call added.
  void* library = dlopen(ostrel_test::blockdexLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "the JVM loaded the framework's library";
  for (const char* name : names) {
    std::string symbol = std::string("Java_com_pendric_ostrel_simulation_Block_") + name;
    EXPECT_NE(dlsym(library, symbol.c_str()), nullptr) << symbol;
  }
  dlclose(library);
}

TEST_F(Jni, TrackerAndPeer) {
  jobject b = newBlock();
  EXPECT_EQ(tracker(b), 0);
  // Peers from earlier tests in the same process may be in the list, so trackers are compared with
  // its length at the start.
  std::size_t before = blockdex_jni::peers().size();
  EXPECT_EQ(setupCSide(b, "jni/tracker", 2, 1, 3, 4, true), 2);
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(tracker(b), static_cast<int>(before + 1)) << "the list's new length";
  jni_Block_c* peer = peerOf(b);
  ASSERT_NE(peer, nullptr);
  Blockdex* block = block_factory.find_block("jni/tracker");
  ASSERT_NE(block, nullptr);
  // Block and peer point at each other; nativeDispose has to clear the block's side, as
  // DisposedPeerLeavesTheBlockWithoutOne checks.
  EXPECT_EQ(peer->block, block);
  EXPECT_EQ(block->peer, peer);
  EXPECT_EQ(block->output_count, 3);
  EXPECT_EQ(block->extra_count, 4);
  EXPECT_TRUE(block->setup_flag);
  EXPECT_TRUE(env_->IsSameObject(peer->ref, b));

  // The second call finds the same peer; a peer with a block keeps it (the
  // name is not used) and answers the new count.
  block->set_error("old error");
  EXPECT_EQ(setupCSide(b, "jni/other name", 5, 0, 0, 0), 5);
  EXPECT_EQ(peerOf(b), peer);
  EXPECT_EQ(tracker(b), static_cast<int>(before + 1));
  EXPECT_EQ(peer->block, block);
  EXPECT_EQ(block->param_count, 5);
  EXPECT_EQ(block->get_error(), "") << "setupCSide empties the error";
  EXPECT_EQ(block_factory.find_block("jni/other name"), nullptr);

  // A second object sharing the name finds the registered block.
  jobject c = newBlock();
  // The new object gets its own peer and tracker but shares the block record, so two peers can
  // point at one block.
  EXPECT_EQ(setupCSide(c, "jni/tracker", 1, 0, 0, 0), 1);
  EXPECT_EQ(peerOf(c)->block, block);
  EXPECT_EQ(tracker(c), static_cast<int>(before + 2));
}

TEST_F(Jni, Parameters) {
  jobject b = newBlock();
  Blockdex* block = setUp(b, "jni/parameters", 2);
  // The block has two parameters, so the third name is dropped without an exception; a surplus is
  // allowed, a shortage isn't.
  env_->CallVoidMethod(b, setupCSideParameters_, strings({"gain", "mode", "ignored"}));
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(block->param_names, (std::vector<std::string>{"gain", "mode"}));
  env_->CallVoidMethod(b, setupCSideParameters_, strings({nullptr, "mode"}));
  EXPECT_EQ(block->param_names, (std::vector<std::string>{"", "mode"})) << "a null element stays empty";
  // A shorter array: the names it has, the rest empty, and an exception.
  env_->CallVoidMethod(b, setupCSideParameters_, strings({"only"}));
  EXPECT_EQ(pending(), "java.lang.RuntimeException: the parameter array holds 1 names for 2 parameters");
  EXPECT_EQ(block->param_names, (std::vector<std::string>{"only", ""}));
  // A null array raises an exception as well and empties both names, so nothing stays from the
  // call before.
  env_->CallVoidMethod(b, setupCSideParameters_, nullptr);
  EXPECT_NE(pending(), "");
  EXPECT_EQ(block->param_names, (std::vector<std::string>{"", ""}));

  env_->CallVoidMethod(b, storeDynamicParam_, str("Gain"), str("3.5"));
  EXPECT_EQ(block->dynamic_params.at("Gain"), "3.5");
  env_->CallVoidMethod(b, setupCSideModel_, str("lib"), str("model"), str("/some/dir"));
  EXPECT_EQ(block->library, "lib");
  EXPECT_EQ(block->model, "model");
  EXPECT_EQ(pending(), "");
}

TEST_F(Jni, PortNatives) {
  jobject b = newBlock();
  Blockdex* block = setUp(b, "jni/ports", 0, 2, 1, 1);
  Blockdex::PortInfo& port = block->inputs[1];
  // The flags are set beforehand to tell fields the native writes from those it leaves:
  // type_registered is cleared, the other three survive.
  port.is_complex = port.static_option = port.type_from_outside = port.type_registered = true;
  // After the index come bwl, bwr, the sign, name, sample time, the two modes, is_double and
  // port_option. The modes are stored as positions in the lists below: SC_SAT_SYM is 2,
  // SC_RND_CONV is 4.
  env_->CallVoidMethod(b, addCSidePort_, direction("INPORT"), 1, 4, 12, JNI_TRUE, str("in2"), 0.5,
                       overflow("SC_SAT_SYM"), quantization("SC_RND_CONV"), JNI_FALSE, JNI_TRUE);
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(port.bwl, 4);
  EXPECT_EQ(port.bwr, 12);
  EXPECT_TRUE(port.is_signed);
  EXPECT_EQ(port.name, "in2");
  EXPECT_EQ(port.sample_time, 0.5);
  EXPECT_EQ(port.overflow_mode, 2);
  EXPECT_EQ(port.quantization_mode, 4);
  EXPECT_FALSE(port.is_double);
  EXPECT_TRUE(port.port_option);
  EXPECT_FALSE(port.type_registered) << "cleared whenever the port is described";
  EXPECT_TRUE(port.is_complex && port.static_option && port.type_from_outside) << "kept";

  // Every mode name to its number; the test-only constant and null give -1.
  const char* overflows[] = {"SC_SAT", "SC_SAT_ZERO", "SC_SAT_SYM", "SC_WRAP", "SC_WRAP_SM", "TEST_ONLY_MODE"};
  const char* quantizations[] = {"SC_RND",  "SC_RND_ZERO", "SC_RND_MIN_INF", "SC_RND_INF",
                                 "SC_RND_CONV", "SC_TRN",   "SC_TRN_ZERO",    "TEST_ONLY_MODE"};
  // Eight rounds cover the quantisation list. The overflow list has six names, so rounds 6 and 7
  // pass null; round 5 passes the test-only constant. Those three must store -1, while rounds 0 to
  // 4 store their own index.
  for (int i = 0; i < 8; ++i) {
    env_->CallVoidMethod(b, addCSidePort_, direction("OUTPORT"), 0, 1, 1, JNI_FALSE, str("out"), 1.0,
                         i < 6 ? overflow(overflows[i]) : nullptr, quantization(quantizations[i]), JNI_TRUE, JNI_FALSE);
    EXPECT_EQ(block->outputs[0].overflow_mode, i < 5 ? i : -1) << i;
    EXPECT_EQ(block->outputs[0].quantization_mode, i < 7 ? i : -1) << i;
  }
  // The loop passes no null quantisation, so that case gets a call of its own, with a known
  // overflow mode beside it.
  env_->CallVoidMethod(b, addCSidePort_, direction("OUTPORT"), 0, 1, 1, JNI_FALSE, str("out"), 1.0, overflow("SC_WRAP"),
                       nullptr, JNI_TRUE, JNI_FALSE);
  EXPECT_EQ(block->outputs[0].quantization_mode, -1);
  EXPECT_TRUE(block->outputs[0].is_double);

  // A null direction and an unknown one select the extra ports.
  for (jobject d : {static_cast<jobject>(nullptr), direction("TEST_ONLY_DIRECTION"), direction("EXTRAPORT")}) {
    block->extras[0] = Blockdex::PortInfo();
    env_->CallVoidMethod(b, addCSideStaticPort_, d, 0, JNI_TRUE, JNI_TRUE, JNI_FALSE, str("extra"), 2.0, JNI_FALSE,
                         JNI_TRUE);
    EXPECT_EQ(pending(), "");
    EXPECT_EQ(block->extras[0].name, "extra");
  }

  // The static description: bwl and bwr unknown again, sign and modes kept.
  Blockdex::PortInfo& stat = block->inputs[0];
  // Known values go in first, so the checks can tell what the static call resets, what it sets and
  // what it keeps.
  stat.bwl = 3;
  stat.bwr = 5;
  stat.is_signed = true;
  stat.overflow_mode = 0;
  stat.quantization_mode = 1;
  stat.type_registered = true;
  env_->CallVoidMethod(b, addCSideStaticPort_, direction("INPORT"), 0, JNI_TRUE, JNI_TRUE, JNI_TRUE, str("s"), 0.25,
                       JNI_TRUE, JNI_FALSE);
  EXPECT_TRUE(stat.is_complex);
  EXPECT_TRUE(stat.static_option);
  EXPECT_TRUE(stat.type_from_outside);
  EXPECT_EQ(stat.name, "s");
  EXPECT_EQ(stat.sample_time, 0.25);
  EXPECT_TRUE(stat.is_double);
  EXPECT_FALSE(stat.port_option);
  EXPECT_EQ(stat.bwl, -1);
  EXPECT_EQ(stat.bwr, -1);
  EXPECT_FALSE(stat.type_registered);
  EXPECT_TRUE(stat.is_signed);
  EXPECT_EQ(stat.overflow_mode, 0);
  EXPECT_EQ(stat.quantization_mode, 1);

  // The extra information sets four fields only.
  stat.type_registered = true;
  // Unlike the two describing natives, this one leaves type_registered as it was. The name "s"
  // shows that the earlier description survives too.
  env_->CallVoidMethod(b, addCSideStaticPortExtraInfo_, direction("INPORT"), 0, 6, 10, JNI_FALSE, JNI_FALSE);
  EXPECT_EQ(stat.bwl, 6);
  EXPECT_EQ(stat.bwr, 10);
  EXPECT_FALSE(stat.is_signed);
  EXPECT_FALSE(stat.is_double);
  EXPECT_TRUE(stat.type_registered);
  EXPECT_EQ(stat.name, "s");

  // An index outside the list: an exception in Java, nothing written.
  Blockdex::PortInfo saved = block->inputs[1];
  // With two inputs the valid indexes are 0 and 1, so 2 is the first one past the end; -1 is tried
  // on the output side. The 9s would show up if the output were written: outputs[0].bwl still
  // holds the 1 stored above.
  env_->CallVoidMethod(b, addCSidePort_, direction("INPORT"), 2, 9, 9, JNI_TRUE, str("x"), 1.0, nullptr, nullptr,
                       JNI_FALSE, JNI_FALSE);
  EXPECT_EQ(pending(), "java.lang.RuntimeException: port index 2 is outside the 2 ports of the list");
  env_->CallVoidMethod(b, addCSideStaticPortExtraInfo_, direction("OUTPORT"), -1, 9, 9, JNI_TRUE, JNI_TRUE);
  EXPECT_NE(pending(), "");
  EXPECT_EQ(block->inputs.size(), 2u);
  EXPECT_EQ(block->inputs[1].name, saved.name);
  EXPECT_EQ(block->outputs[0].bwl, 1);
}

TEST_F(Jni, NativesWithoutABlockDoNothing) {
  jobject b = newBlock();
  // The first native call on an object creates its peer, even when there is no block to act on.
  // These calls are ignored without a Java exception.
  env_->CallVoidMethod(b, storeDynamicParam_, str("x"), str("y"));
  env_->CallVoidMethod(b, addCSidePort_, direction("INPORT"), 0, 1, 1, JNI_TRUE, str("x"), 1.0, nullptr, nullptr,
                       JNI_FALSE, JNI_FALSE);
  env_->CallVoidMethod(b, rename_, str("jni/nowhere"));
  env_->CallVoidMethod(b, removeCSide_, str("jni/nowhere"));
  EXPECT_EQ(pending(), "");
  EXPECT_NE(peerOf(b), nullptr);
  EXPECT_EQ(peerOf(b)->block, nullptr);
  // This native and the last setupCSide return a value and answer -1: the first has no block to
  // name to the script, the second has neither a block nor a name to make one from.
  EXPECT_EQ(env_->CallIntMethod(b, executeMScriptForBlock_, str("blockdex_script")), -1);
  EXPECT_TRUE(host_.calls("blockdex_script").empty()) << "no MATLAB call without a block";
  EXPECT_EQ(setupCSide(b, nullptr, 1, 0, 0, 0), -1) << "no block and no name";
}

TEST_F(Jni, ErrorsRenameAndRemove) {
  jobject a = newBlock();
  // The peer has no block yet, so the name makes one. On the second call the peer already has it,
  // and the name "ignored" plays no part.
  env_->CallVoidMethod(a, setCSideError_, str("jni/errors"), str("bad parameter"));
  Blockdex* block = block_factory.find_block("jni/errors");
  ASSERT_NE(block, nullptr) << "setCSideError makes the block";
  EXPECT_EQ(block->get_error(), "bad parameter");
  env_->CallVoidMethod(a, setCSideError_, str("ignored"), str(""));
  EXPECT_EQ(block->get_error(), "") << "an empty text leaves the block without an error";

  // The same record moves to the new name: the pointer stays valid, and the old name is free for
  // another block.
  env_->CallVoidMethod(a, rename_, str("jni/renamed"));
  EXPECT_EQ(block->name, "jni/renamed");
  EXPECT_EQ(block_factory.find_block("jni/renamed"), block);
  EXPECT_EQ(block_factory.find_block("jni/errors"), nullptr);

  // Another block now under the old name: removing the renamed block by its
  // old name erases its own entry only.
  jobject c = newBlock();
  Blockdex* other = setUp(c, "jni/errors");
  // a's block now stands under "jni/renamed", so the name passed here finds c's block. a's peer
  // stays, without a block, and the pointer block isn't used after this.
  env_->CallVoidMethod(a, removeCSide_, str("jni/errors"));
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(block_factory.find_block("jni/errors"), other);
  EXPECT_EQ(block_factory.find_block("jni/renamed"), nullptr);
  EXPECT_EQ(peerOf(a)->block, nullptr);

  env_->CallVoidMethod(c, removeCSide_, str("jni/errors"));
  EXPECT_EQ(block_factory.find_block("jni/errors"), nullptr);
  env_->CallVoidMethod(c, nativeDispose_);
  EXPECT_EQ(peerOf(c), nullptr);
  // A native on a disposed object is refused in Java.
  env_->CallVoidMethod(c, storeDynamicParam_, str("x"), str("y"));
  // A new object gets a peer on its first native call, but a disposed one gets an exception rather
  // than a fresh peer.
  EXPECT_EQ(pending(), "java.lang.RuntimeException: the native peer of this Block has been disposed");
}

TEST_F(Jni, DisposedPeerLeavesTheBlockWithoutOne) {
  jobject b = newBlock();
  Blockdex* block = setUp(b, "jni/disposed");
  script(b, "prepareIOBlockForSimulation", {"return|true"});
  // The callback works while the peer exists. The same call after nativeDispose_ must end in a C++
  // exception, because the block has no peer left to call through.
  EXPECT_TRUE(block->prepare_io_for_simulation());
  env_->CallVoidMethod(b, nativeDispose_);
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(block->peer, nullptr);
  try {
    block->prepare_io_for_simulation();
    ADD_FAILURE() << "called a disposed peer";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Attempt to call a method on an object that has been garbage collected");
  }
  EXPECT_EQ(block_factory.find_block("jni/disposed"), block) << "the block was not removed";
}

// ------------------------------------------------------------ callbacks

TEST_F(Jni, CallbacksAndNesting) {
  jobject b = newBlock();
  Blockdex* block = setUp(b, "jni/nesting", 0, 0, 0, 0);
  // The null name is fine here because the peer has a block already. The new counts aren't
  // followed by a resize in the test, so prepare_for_simulation has to size the lists before the
  // scripted ports arrive.
  EXPECT_EQ(setupCSide(b, nullptr, 2, 1, 2, 1), 2);
  script(b, "loadSFunctionParameters", {"params|gain|mode"});
  script(b, "loadCompletePortInformation",
         {"port|INPORT|0|4|12|true|in|0.5|SC_SAT|SC_RND|false|false",
          "port|OUTPORT|0|2|6|false|out|0.5|SC_WRAP|SC_TRN|false|false", "static|OUTPORT|1|true|false|false|cplx|0.5|true|false",
          "static|EXTRAPORT|0|false|false|true|ext|0|false|false"});
  // C++ calls Java here, and the scripted callbacks call the natives again on the same thread,
  // before prepare_for_simulation returns. Parameter names are asked for first, then the ports.
  block->prepare_for_simulation(true);
  EXPECT_EQ(log(b), (std::vector<std::string>{"loadSFunctionParameters", "loadCompletePortInformation"}));
  EXPECT_EQ(block->param_names, (std::vector<std::string>{"gain", "mode"}));
  ASSERT_EQ(block->outputs.size(), 2u);
  std::vector<OSRL_Type*> in, out, extra;
  block->add_input_port_types(in);
  block->add_output_port_types(out);
  block->add_extra_port_types(extra);
  auto* signedIn = dynamic_cast<OSRL_Signed*>(in.at(0));
  ASSERT_NE(signedIn, nullptr);
  EXPECT_EQ(signedIn->getWidth(), 16);
  EXPECT_EQ(signedIn->getBWL(), 4);
  *signedIn = 100.0;
  // Sixteen bits with four integer bits, sign included, end at 8 - 2^-12, since one step is
  // 1/4096. 100 saturates there; wrapping would give 100 - 96 = 4 instead.
  EXPECT_EQ(signedIn->toDouble(), 8.0 - 1.0 / 4096) << "SC_SAT from the Java side";
  // Output 0 was described as neither double nor signed and becomes unsigned. The static line for
  // output 1 sets is_complex and is_double, which selects the complex double type.
  EXPECT_NE(dynamic_cast<OSRL_Unsigned*>(out.at(0)), nullptr);
  EXPECT_NE(dynamic_cast<OSRL_Double_Complex*>(out.at(1)), nullptr);
  EXPECT_EQ(extra.at(0), nullptr) << "typed outside";
  block->delete_input_port_types(in);
  block->delete_output_port_types(out);
  block->delete_extra_port_types(extra);
  EXPECT_EQ(block->get_sample_time(), 0.5);

  // The other callbacks and their answers.
  block->initialise_param_names();
  EXPECT_TRUE(log(b).empty()) << "names present: nothing asked";
  script(b, "loadStaticPortInformation", {});
  block->load_static_port_information();
  script(b, "prepareLogFiles", {"return|true"});
  EXPECT_TRUE(block->prepare_log_files());
  // No answer was scripted for this callback; it is still called, as the log below shows, and
  // gives false.
  EXPECT_FALSE(block->prepare_io_for_simulation());
  script(b, "registerSampleTime", {"return|true"});
  EXPECT_TRUE(block->register_sample_time(0.25));
  script(b, "requestDynamicParam", {"dynamic|Gain|2", "return|true"});
  // During the callback the Java side stores Gain in the block and then answers true. The value is
  // on record when get_dynamic_param asks, so the log shows one request.
  EXPECT_TRUE(block->has_dynamic_param("Gain"));
  EXPECT_EQ(block->get_dynamic_param("Gain"), "2");
  block->output_simdata(1.5, -2.0);
  EXPECT_EQ(log(b), (std::vector<std::string>{"loadStaticPortInformation", "prepareLogFiles",
                                              "prepareIOBlockForSimulation", "registerSampleTime 0.25",
                                              "requestDynamicParam Gain", "outputSimData 1.5 -2.0"}));
  EXPECT_EQ(pending(), "");
}

TEST_F(Jni, JavaExceptionsFromCallbacks) {
  jobject b = newBlock();
  Blockdex* block = setUp(b, "jni/exceptions");
  // These three callbacks turn a Java exception into std::logic_error carrying its text, and clear
  // it. The two after the loop return normally and leave it pending, so the next JNI call has to
  // reckon with it.
  const char* checked[] = {"loadCompletePortInformation", "loadSimulationModelInformation", "outputSimData"};
  for (const char* callback : checked) {
    SCOPED_TRACE(callback);
    script(b, callback, {"throw|broken callback"});
    try {
      if (std::string(callback) == "loadCompletePortInformation") block->prepare_for_simulation(false);
      if (std::string(callback) == "loadSimulationModelInformation") {
        blockdex::testing::PlainParamMap params;
        delete block->create_model(params);
      }
      if (std::string(callback) == "outputSimData") block->output_simdata(0, 0);
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Exception thrown by JniStubs : java.lang.IllegalStateException: broken callback");
    }
    EXPECT_EQ(pending(), "") << "taken and cleared";
  }
  // The other calls leave the exception pending for the Java side.
  script(b, "prepareLogFiles", {"throw|left pending"});
  EXPECT_FALSE(block->prepare_log_files());
  EXPECT_EQ(pending(), "java.lang.IllegalStateException: left pending");
  script(b, "loadStaticPortInformation", {"throw|static"});
  EXPECT_NO_THROW(block->load_static_port_information());
  EXPECT_EQ(pending(), "java.lang.IllegalStateException: static");
}

TEST_F(Jni, CreateModelThroughTheJavaSide) {
  jobject b = newBlock();
  Blockdex* block = setUp(b, "jni/model", 0, 3, 1, 0);
  std::string command = "model|blockdex_test_models|Pipelined|" + ostrel_test::blockdexModules();
  script(b, "loadSimulationModelInformation", {command.c_str()});
  script(b, "loadCompletePortInformation",
         {"port|INPORT|0|4|4|true|a|1|SC_WRAP|SC_TRN|false|false", "port|INPORT|1|4|4|true|b|1|SC_WRAP|SC_TRN|false|false",
          "port|INPORT|2|1|0|false|en|1|SC_WRAP|SC_TRN|false|false",
          "port|OUTPORT|0|4|4|true|sum|1|SC_WRAP|SC_TRN|false|false"});
  block->prepare_for_simulation(false);
  blockdex::testing::PlainParamMap params;
  params.number("depth", 1).number("enable", 1);
  std::unique_ptr<Model> model(block->create_model(params));
  ASSERT_NE(model, nullptr) << host_.console();
  EXPECT_EQ(block->library, "blockdex_test_models");
  std::vector<OSRL_Type*> in, out, none;
  block->add_input_port_types(in);
  block->add_output_port_types(out);
  model->start(params, out, *block, none);
  std::vector<double> seen;
  // outputs() runs before update(), so with one stage a step shows the sum of the step before: 0,
  // then 1.5 + 0.5 = 2, 2.25 + 0.5 = 2.75 and -3 + 0.5 = -2.5. The last sum, 4.5, isn't read.
  for (double a : {1.5, 2.25, -3.0, 4.0}) {
    *in[0] = a;
    *in[1] = 0.5;
    *in[2] = 1.0;
    seen.push_back(model->outputs(in, out)[0]->toDouble());
    model->update(in);
  }
  EXPECT_EQ(seen, (std::vector<double>{0.0, 2.0, 2.75, -2.5}));
  // The model goes first, while the port values passed to start() still exist.
  model.reset();
  block->delete_input_port_types(in);
  block->delete_output_port_types(out);

  // A model that cannot be found is MATLAB's error.
  std::string missing = "model|blockdex_test_models|Missing|" + ostrel_test::blockdexModules();
  script(b, "loadSimulationModelInformation", {missing.c_str()});
  try {
    // The block turns an unknown model into a MATLAB error, which the host throws as MexError;
    // ModelDriver reports the same case as runtime_error.
    block->create_model(params);
    ADD_FAILURE() << "created";
  } catch (const matlab::MexError& e) {
    EXPECT_EQ(e.message(), "Model 'blockdex_test_models':'Missing' cannot be found");
  }
}

// ---------------------------------------------------------- MATLAB services

TEST_F(Jni, MatlabServices) {
  jobject b = newBlock();
  setUp(b, "jni/matlab");
  host_.addFunction("blockdex_script", [](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    char* name = nrhs ? mxArrayToString(prhs[0]) : nullptr;
    std::string block = name ? name : "";
    mxFree(name);
    // A wrong block name is an error and would give -1, so the 3 below also proves that the
    // registered name was passed.
    if (block != "jni/matlab") mexErrMsgTxt("wrong block");
    plhs[0] = mxCreateDoubleScalar(3.9);
  });
  host_.addFunction("blockdex_failing_script", [](int, mxArray**, int, const mxArray**) { mexErrMsgTxt("fails"); });
  EXPECT_EQ(env_->CallIntMethod(b, executeMScriptForBlock_, str("blockdex_script")), 3);
  // A failing script is reported by -1 alone. The dialog and connectivity natives have no result,
  // so their MATLAB errors become Java exceptions.
  EXPECT_EQ(env_->CallIntMethod(b, executeMScriptForBlock_, str("blockdex_failing_script")), -1);
  EXPECT_EQ(pending(), "");

  std::vector<std::string> calls;
  for (const char* name : {"hilite_system", "errordlg"}) {
    host_.addFunction(name, [&calls, name](int, mxArray**, int nrhs, const mxArray** prhs) {
      std::string line = name;
      for (int i = 0; i < nrhs; ++i) {
        char* text = mxArrayToString(prhs[i]);
        line += std::string(" [") + (text ? text : "?") + "]";
        mxFree(text);
      }
      calls.push_back(line);
    });
  }
  env_->CallVoidMethod(b, showErrorDialog_, str("The title"), str("The message"));
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(calls, (std::vector<std::string>{"hilite_system [jni/matlab]", "errordlg [The message] [The title]"}));
  // Adding a function under a known name replaces the earlier handler, so errordlg now fails while
  // hilite_system still works.
  host_.addFunction("errordlg", [](int, mxArray**, int, const mxArray**) { mexErrMsgTxt("no display"); });
  env_->CallVoidMethod(b, showErrorDialog_, str("t"), str("m"));
  EXPECT_EQ(pending(), "java.lang.RuntimeException: no display") << "MATLAB's error handed to Java";

  host_.addFunction("pdc_ostrel_internal_get_connectivity",
                    [](int, mxArray**, int, const mxArray**) { mexErrMsgTxt("model not open"); });
  env_->CallVoidMethod(b, setupConnectivity_, str("model"));
  EXPECT_EQ(pending(),
            "java.lang.RuntimeException: pdc_ostrel_get_connectivity failed with the following error:\nmodel not open");
  host_.addFunction("pdc_ostrel_internal_get_connectivity", [](int, mxArray**, int, const mxArray**) {});
  env_->CallVoidMethod(b, setupConnectivity_, str("model"));
  EXPECT_EQ(pending(), "");
  // The call record spans both handlers of this name, the failing one and its replacement.
  EXPECT_EQ(host_.calls("pdc_ostrel_internal_get_connectivity").size(), 2u);
}

} // namespace
