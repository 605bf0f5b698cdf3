// The JTAG chain bridge in a real JVM started in-process with -Xcheck:jni: the
// Java doubles of tests/java call the natives, which enumerate the simulated
// JTAG world's cables and devices and hand Java objects back. The world's log
// shows every client call with its arguments.
//
// Peers live for the whole process, so tracker values are checked relative to
// each other (each CTest case runs in a process of its own; a run of the whole
// program shares the tables between tests).

#include "jtag_worlds.h"
#include "jvm.h"
#include "tapbridge_test_paths.h"
#include "tapwire/jtagsim.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jni_tapbridge_test {

namespace jvm = ostrel_test::jvm;
using Lines = std::vector<std::string>;

// The members of one set of the JTAG classes.
struct JtagClasses {
  // For the regular set these are global references; the broken-jar test fills them with local
  // ones that end with its frame.
  jclass factory = nullptr;
  jclass chain = nullptr;
  jmethodID factoryInit = nullptr;
  jmethodID getHardware = nullptr;
  jmethodID factoryFinalize = nullptr;
  jfieldID factoryTracker = nullptr;
  // Stays null in the broken-jar set, whose test does not read the array.
  jfieldID chains = nullptr;
  jfieldID setChainsCalls = nullptr;
  jmethodID chainInit = nullptr;
  jmethodID readDeviceChain = nullptr;
  jmethodID chainFinalize = nullptr;
  jfieldID chainTracker = nullptr;
};

class Bridge : public ::testing::Test {
protected:
  // Starts one JVM for the whole suite and looks up the classes, methods and fields once. A
  // missing member throws from field or method, so the tests do not run with a null ID.
  static void SetUpTestSuite() {
    // The second library path is a separate one because a JVM refuses to load the same native
    // library file into two class loaders.
    env_ = jvm::start({{ostrel_test::javaDoublesJar()},
                       {{"ostrel.tapbridge.library", ostrel_test::tapbridgeLibrary()},
                        {"ostrel.tapbridge.brokenLibrary", ostrel_test::tapbridgeCopy()}},
                       {"-Xcheck:jni"}});
    // Global references outlive the frame of a single test, and they keep the classes loaded,
    // which is what keeps the method and field IDs valid.
    good_ = members(global(jvm::findClass(env_, "com/pendric/jtag/JtagChainFactory")),
                    global(jvm::findClass(env_, "com/pendric/jtag/JtagChain")), true);
    device_ = global(jvm::findClass(env_, "com/pendric/jtag/JtagDevice"));
    name_ = field(good_.chain, "name", "Ljava/lang/String;");
    port_ = field(good_.chain, "port", "Ljava/lang/String;");
    server_ = field(good_.chain, "server", "Ljava/lang/String;");
    handle_ = field(good_.chain, "handle", "J");
    devices_ = field(good_.chain, "devices", "[Lcom/pendric/jtag/JtagDevice;");
    setDevicesCalls_ = field(good_.chain, "setDevicesCalls", "I");
    devicePosition_ = field(device_, "position", "I");
    deviceName_ = field(device_, "name", "Ljava/lang/String;");
    deviceIdentifier_ = field(device_, "identifier", "J");
  }

  // Each test gets a local frame of its own, so helpers may return local references without
  // freeing them. Popping it releases them all; otherwise they would pile up and keep Java objects
  // reachable in later tests.
  void SetUp() override { ASSERT_EQ(env_->PushLocalFrame(1024), 0); }
  void TearDown() override { env_->PopLocalFrame(nullptr); }

  // Takes over the local reference: it is deleted here and the caller must go on with the returned
  // one.
  static jclass global(jclass local) {
    auto g = static_cast<jclass>(env_->NewGlobalRef(local));
    env_->DeleteLocalRef(local);
    return g;
  }

  static jfieldID field(jclass c, const char* name, const char* signature) {
    // A failed lookup returns null and leaves a Java exception pending. takeException clears it,
    // since few JNI calls are allowed while one is pending, and supplies its text for the message.
    jfieldID id = env_->GetFieldID(c, name, signature);
    if (!id) throw std::runtime_error(std::string("no field ") + name + ": " + jvm::takeException(env_));
    return id;
  }

  static jmethodID method(jclass c, const char* name, const char* signature) {
    jmethodID id = env_->GetMethodID(c, name, signature);
    if (!id) throw std::runtime_error(std::string("no method ") + name + ": " + jvm::takeException(env_));
    return id;
  }

  // Resolves the IDs from the classes passed in, because an ID belongs to the class it was looked
  // up in and cannot be used for a class of the same name from another loader.
  static JtagClasses members(jclass factory, jclass chain, bool withArrays) {
    JtagClasses m;
    m.factory = factory;
    m.chain = chain;
    m.factoryInit = method(factory, "<init>", "()V");
    m.getHardware = method(factory, "oziGetHardware", "()I");
    m.factoryFinalize = method(factory, "nativeFinalize", "()V");
    m.factoryTracker = field(factory, "tracker", "I");
    m.chains = field(factory, "chains", "[Lcom/pendric/jtag/JtagChain;");
    m.setChainsCalls = field(factory, "setChainsCalls", "I");
    m.chainInit = method(chain, "<init>", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V");
    m.readDeviceChain = method(chain, "oziReadDeviceChain", "(J)I");
    m.chainFinalize = method(chain, "nativeFinalize", "()V");
    m.chainTracker = field(chain, "tracker", "I");
    (void)withArrays;
    return m;
  }

  // --------------------------------------------------------------- calls

  static jobject newFactory(const JtagClasses& c = good_) {
    jobject o = env_->NewObject(c.factory, c.factoryInit);
    EXPECT_EQ(jvm::takeException(env_), "");
    return o;
  }

  static jobject newChain(const JtagClasses& c = good_, const char* name = "made by the test") {
    jstring text = env_->NewStringUTF(name);
    // Port and server stay null and the handle is zero, as for a chain that no enumeration
    // produced. The cast matters: the arguments are variadic, and a plain 0 would pass an int
    // where the JVM reads a 64-bit long.
    jobject o = env_->NewObject(c.chain, c.chainInit, text, nullptr, nullptr, jlong(0));
    EXPECT_EQ(jvm::takeException(env_), "");
    env_->DeleteLocalRef(text);
    return o;
  }

  // The native's answer; the Java exception it left, if any, in `exception`.
  static jint getHardware(jobject factory, std::string* exception = nullptr, const JtagClasses& c = good_) {
    jint r = env_->CallIntMethod(factory, c.getHardware);
    // The exception has to be taken before any further JNI call. A caller that passes a string
    // gets its text, empty if there was none, and judges it; without a string any exception fails
    // the test.
    std::string pending = jvm::takeException(env_);
    if (exception)
      *exception = pending;
    else
      EXPECT_EQ(pending, "");
    return r;
  }

  static jint readDeviceChain(jobject chain, jlong handle, std::string* exception = nullptr,
                              const JtagClasses& c = good_) {
    // When the native leaves an exception, this number means nothing; callers that expect one look
    // at the text instead.
    jint r = env_->CallIntMethod(chain, c.readDeviceChain, handle);
    std::string pending = jvm::takeException(env_);
    if (exception)
      *exception = pending;
    else
      EXPECT_EQ(pending, "");
    return r;
  }

  static void finalizeChain(jobject chain, const JtagClasses& c = good_) {
    // Calls the native method directly, so the tests do not depend on when a collector would run
    // it.
    env_->CallVoidMethod(chain, c.chainFinalize);
    EXPECT_EQ(jvm::takeException(env_), "");
  }

  static void finalizeFactory(jobject factory, const JtagClasses& c = good_) {
    env_->CallVoidMethod(factory, c.factoryFinalize);
    EXPECT_EQ(jvm::takeException(env_), "");
  }

  // ----------------------------------------------------------- reading

  // The elements of an object array field; nullopt when the field is null.
  static std::optional<std::vector<jobject>> arrayField(jobject o, jfieldID f) {
    // A null field means that the setter was never called, which callers must be able to tell from
    // an empty array.
    auto array = static_cast<jobjectArray>(env_->GetObjectField(o, f));
    if (!array) return std::nullopt;
    std::vector<jobject> elements;
    for (jsize i = 0; i < env_->GetArrayLength(array); ++i) {
      // The elements stay local references of the current frame and are valid until it is popped;
      // a null slot shows up as a null pointer.
      elements.push_back(env_->GetObjectArrayElement(array, i));
      EXPECT_EQ(jvm::takeException(env_), "");
    }
    env_->DeleteLocalRef(array);
    return elements;
  }

  static std::vector<jobject> chainsOf(jobject factory) {
    // Uses the field of the regular classes, so it must not be given a factory from the broken
    // jar.
    auto chains = arrayField(factory, good_.chains);
    EXPECT_TRUE(chains.has_value()) << "setChains was never called";
    // Falls back to an empty list after reporting the failure, so that the caller's size check
    // fails next instead of a null being followed.
    return chains.value_or(std::vector<jobject>{});
  }

  static std::vector<jobject> devicesOf(jobject chain) {
    auto devices = arrayField(chain, devices_);
    EXPECT_TRUE(devices.has_value()) << "setDevices was never called";
    return devices.value_or(std::vector<jobject>{});
  }

  static std::optional<std::string> text(jobject o, jfieldID f) {
    // A Java null becomes nullopt and stays distinct from an empty string.
    auto s = static_cast<jstring>(env_->GetObjectField(o, f));
    if (!s) return std::nullopt;
    std::string t = jvm::text(env_, s);
    env_->DeleteLocalRef(s);
    return t;
  }

  // The default field belongs to the chain class; for a factory its own tracker field must be
  // passed.
  static jint tracker(jobject o, jfieldID f = good_.chainTracker) { return env_->GetIntField(o, f); }

  // Sets a boolean switch in the regular chain class. The value lasts as long as the JVM, so a
  // test that turns one on has to turn it off again.
  static void setStatic(const char* name, bool value) {
    jfieldID f = env_->GetStaticFieldID(good_.chain, name, "Z");
    ASSERT_NE(f, nullptr) << jvm::takeException(env_);
    env_->SetStaticBooleanField(good_.chain, f, value ? JNI_TRUE : JNI_FALSE);
  }

  // Calls System.gc() until every weak reference is cleared; false when
  // they are not after many collections.
  static bool collect(const std::vector<jweak>& weaks) {
    jclass system = jvm::findClass(env_, "java/lang/System");
    jmethodID gc = env_->GetStaticMethodID(system, "gc", "()V");
    bool cleared = false;
    // System.gc is a request, not a guarantee, hence the repeated attempts.
    for (int attempt = 0; attempt < 200 && !cleared; ++attempt) {
      env_->CallStaticVoidMethod(system, gc);
      EXPECT_EQ(jvm::takeException(env_), "");
      cleared = true;
      // Comparing a weak reference with null is true once its object has been collected. All of
      // them must be cleared in the same pass, and one object that is still reachable makes the
      // result false.
      for (jweak w : weaks) cleared = cleared && env_->IsSameObject(w, nullptr);
    }
    env_->DeleteLocalRef(system);
    return cleared;
  }

  static Lines callsOf(const jtagsim::World& world, const std::string& call) {
    Lines lines;
    for (const std::string& line : world.log())
      if (line.rfind(call + "(", 0) == 0) lines.push_back(line);
    return lines;
  }

  // The form in which a connection's handle appears on the Java side: the chain pointer as a
  // 64-bit integer.
  static jlong handleOf(const jtagsim::Cable& cable) {
    return static_cast<jlong>(reinterpret_cast<std::intptr_t>(cable.chain()));
  }

  // A JNIEnv belongs to one thread, so these helpers work on the thread that started the JVM.
  static JNIEnv* env_;
  static JtagClasses good_;
  static jclass device_;
  static jfieldID name_, port_, server_, handle_, devices_, setDevicesCalls_;
  static jfieldID devicePosition_, deviceName_, deviceIdentifier_;
};

JNIEnv* Bridge::env_ = nullptr;
JtagClasses Bridge::good_;
jclass Bridge::device_ = nullptr;
jfieldID Bridge::name_ = nullptr;
jfieldID Bridge::port_ = nullptr;
jfieldID Bridge::server_ = nullptr;
jfieldID Bridge::handle_ = nullptr;
jfieldID Bridge::devices_ = nullptr;
jfieldID Bridge::setDevicesCalls_ = nullptr;
jfieldID Bridge::devicePosition_ = nullptr;
jfieldID Bridge::deviceName_ = nullptr;
jfieldID Bridge::deviceIdentifier_ = nullptr;

// ------------------------------------------------------------- the library

TEST_F(Bridge, TheLibraryExportsTheFourNativesAndNothingElse) {
  // Error output is merged in, so a failing nm puts its message into the list and makes the
  // comparison fail visibly.
  const std::string command = "nm -D --defined-only '" + ostrel_test::tapbridgeLibrary() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  Lines names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get())) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // A line of nm ends with the symbol after its last space. Without a space, rfind returns npos,
    // adding one gives 0, and the whole line is kept.
    names.push_back(text.substr(text.rfind(' ') + 1));
  }
  std::sort(names.begin(), names.end());
  // These are JNI's long names: after the double underscore come the argument types, none for
  // three of them and J, a Java long, for the fourth.
  EXPECT_EQ(names, (Lines{"Java_com_pendric_jtag_JtagChainFactory_nativeFinalize__",
                          "Java_com_pendric_jtag_JtagChainFactory_oziGetHardware__",
                          "Java_com_pendric_jtag_JtagChain_nativeFinalize__",
                          "Java_com_pendric_jtag_JtagChain_oziReadDeviceChain__J"}));
}

// The JVM checks every JNI call of the natives: its reports fail the CTest
// cases through their output.
TEST_F(Bridge, TheJvmChecksEveryJniCall) {
  // Asks the running JVM for its own start options, which proves that the checking switch took
  // effect and was not merely passed.
  jclass factory = jvm::findClass(env_, "java/lang/management/ManagementFactory");
  jmethodID runtime = env_->GetStaticMethodID(factory, "getRuntimeMXBean", "()Ljava/lang/management/RuntimeMXBean;");
  ASSERT_NE(runtime, nullptr) << jvm::takeException(env_);
  jobject bean = env_->CallStaticObjectMethod(factory, runtime);
  ASSERT_EQ(jvm::takeException(env_), "");
  jclass beanClass = jvm::findClass(env_, "java/lang/management/RuntimeMXBean");
  jobject arguments = env_->CallObjectMethod(bean, method(beanClass, "getInputArguments", "()Ljava/util/List;"));
  ASSERT_EQ(jvm::takeException(env_), "");
  jclass object = jvm::findClass(env_, "java/lang/Object");
  // toString is looked up in Object because the list's concrete class is unknown; the call still
  // reaches the list's own version.
  auto text = static_cast<jstring>(env_->CallObjectMethod(arguments, method(object, "toString", "()Ljava/lang/String;")));
  ASSERT_EQ(jvm::takeException(env_), "");
  EXPECT_NE(jvm::text(env_, text).find("-Xcheck:jni"), std::string::npos) << jvm::text(env_, text);
}

// ------------------------------------------------------------ get-hardware

TEST_F(Bridge, GetHardwareListsEveryConnectionWithOneClientCallUpToEight) {
  // The counts lie around the first request's room for eight records: none, one, exactly full, and
  // one too many.
  for (int cables : {0, 1, 8, 9}) {
    SCOPED_TRACE(cables);
    jtagsim::World world;
    for (int i = 0; i < cables; ++i) world.addCable("cable " + std::to_string(i));
    jobject factory = newFactory();
    EXPECT_EQ(getHardware(factory), 0);
    // With nine cables the first call answers 47 and a second one asks for exactly nine; up to
    // eight, one call is enough.
    const Lines expected =
        cables <= 8 ? Lines{"ozi_get_hardware(8, out, 2147483647) -> 0"}
                    : Lines{"ozi_get_hardware(8, out, 2147483647) -> 47", "ozi_get_hardware(9, out, 2147483647) -> 0"};
    EXPECT_EQ(world.log(), expected);
    // The array is handed over once even when it is empty or when the enumeration took two client
    // calls.
    EXPECT_EQ(env_->GetIntField(factory, good_.setChainsCalls), 1);
    const std::vector<jobject> chains = chainsOf(factory);
    ASSERT_EQ(chains.size(), std::size_t(cables));
    for (int i = 0; i < cables; ++i) {
      const jtagsim::Cable& cable = world.cable(std::size_t(i));
      ASSERT_NE(chains[std::size_t(i)], nullptr);
      EXPECT_EQ(text(chains[std::size_t(i)], name_), cable.name());
      EXPECT_EQ(text(chains[std::size_t(i)], port_), cable.port());
      EXPECT_EQ(text(chains[std::size_t(i)], server_), cable.server());
      EXPECT_EQ(env_->GetLongField(chains[std::size_t(i)], handle_), handleOf(cable));
    }
  }
}

TEST_F(Bridge, NullTextsBecomeNullStrings) {
  jtagsim::World world;
  // Each text is missing alone once and both are missing together once, so a null in one field
  // must not affect the other.
  world.addCable("no port").setPort(std::nullopt);
  world.addCable("no server").setServer(std::nullopt);
  world.addCable("neither").setPort(std::nullopt).setServer(std::nullopt);
  jobject factory = newFactory();
  ASSERT_EQ(getHardware(factory), 0);
  const std::vector<jobject> chains = chainsOf(factory);
  ASSERT_EQ(chains.size(), 3u);
  EXPECT_EQ(text(chains[0], port_), std::nullopt);
  EXPECT_EQ(text(chains[0], server_), world.cable(0).server());
  EXPECT_EQ(text(chains[1], port_), world.cable(1).port());
  EXPECT_EQ(text(chains[1], server_), std::nullopt);
  EXPECT_EQ(text(chains[2], port_), std::nullopt);
  EXPECT_EQ(text(chains[2], server_), std::nullopt);
  EXPECT_EQ(text(chains[2], name_), "neither");
}

TEST_F(Bridge, PeersAreNumberedInTheOrderTheyAreMadeAndFoundAgain) {
  jtagsim::World world;
  world.addCable("a");
  world.addCable("b");
  jobject first = newFactory();
  jobject second = newFactory();
  // Zero marks an object that has no peer yet.
  EXPECT_EQ(tracker(first, good_.factoryTracker), 0);
  ASSERT_EQ(getHardware(first), 0);
  // Other tests in the same process may have used up numbers, so the expectations build on k. If k
  // is 5, the second factory gets 6 and the last one 7.
  const jint k = tracker(first, good_.factoryTracker);
  EXPECT_GT(k, 0);
  ASSERT_EQ(getHardware(first), 0);
  EXPECT_EQ(tracker(first, good_.factoryTracker), k) << "a second call finds the same peer";
  ASSERT_EQ(getHardware(second), 0);
  EXPECT_EQ(tracker(second, good_.factoryTracker), k + 1);

  // The chains made by the first call: consecutive peers.
  const std::vector<jobject> chains = chainsOf(first);
  ASSERT_EQ(chains.size(), 2u);
  // Chains are numbered apart from factories. The repeated enumerations above found the same two
  // connections and made no further chain peers, which is why the next new chain gets c + 2.
  const jint c = tracker(chains[0]);
  EXPECT_GT(c, 0);
  EXPECT_EQ(tracker(chains[1]), c + 1);
  // A chain that never had a peer gets the next one from nativeFinalize, and
  // nothing else happens.
  jobject fresh = newChain();
  EXPECT_EQ(tracker(fresh), 0);
  // Clears the entries of the enumerations, so that an empty log afterwards speaks for the
  // finalize calls alone.
  world.clearLog();
  finalizeChain(fresh);
  EXPECT_EQ(tracker(fresh), c + 2);
  // A second finalize finds the peer made by the first and keeps its number.
  finalizeChain(fresh);
  EXPECT_EQ(tracker(fresh), c + 2);
  EXPECT_EQ(env_->GetIntField(fresh, setDevicesCalls_), 0);
  EXPECT_TRUE(world.log().empty());
  jobject freshFactory = newFactory();
  finalizeFactory(freshFactory);
  // The chain peers made in between have not moved the factories' count.
  EXPECT_EQ(tracker(freshFactory, good_.factoryTracker), k + 2);
  EXPECT_EQ(env_->GetIntField(freshFactory, good_.setChainsCalls), 0);
  EXPECT_TRUE(world.log().empty());
}

TEST_F(Bridge, AConnectionReportedAgainKeepsItsJavaObject) {
  jtagsim::World world;
  jtagsim::Cable& a = world.addCable("a");
  world.addCable("b");
  world.addCable("c");
  jobject factory = newFactory();
  ASSERT_EQ(getHardware(factory), 0);
  const std::vector<jobject> before = chainsOf(factory);
  ASSERT_EQ(before.size(), 3u);
  jobject other = newFactory();
  ASSERT_EQ(getHardware(other), 0);
  const std::vector<jobject> seenByOther = chainsOf(other);
  ASSERT_EQ(seenByOther.size(), 3u);
  // Two local references to one object can differ as pointers, so identity is asked of the JVM.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(env_->IsSameObject(before[i], seenByOther[i])) << i;

  // A connection no longer reported is left out; a new one is new.
  world.removeCable(a);
  world.addCable("d");
  // The array is now b, c, d: the two connections that stayed move up, and the new one follows
  // them.
  ASSERT_EQ(getHardware(factory), 0);
  const std::vector<jobject> after = chainsOf(factory);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(env_->IsSameObject(after[0], before[1]));
  EXPECT_TRUE(env_->IsSameObject(after[1], before[2]));
  EXPECT_EQ(text(after[2], name_), "d");
  for (jobject old : before) EXPECT_FALSE(env_->IsSameObject(after[2], old));
}

TEST_F(Bridge, OnlyTheRecordsOfASuccessfulEnumerationAreRead) {
  struct Row {
    const char* name;
    int result;
    unsigned times;
    std::size_t chains;
    Lines calls;
  };
  // A result of 47 is tried a second time and then given up, while another error ends the
  // enumeration at once. In the last row the second call succeeds and both cables arrive.
  const std::vector<Row> rows = {
      {"47 twice", 47, 2, 0,
       {"ozi_get_hardware(8, out, 2147483647) -> 47 (injected)", "ozi_get_hardware(8, out, 2147483647) -> 47 (injected)"}},
      {"another error", OZI_INVALID_ARGUMENT, 1, 0, {"ozi_get_hardware(8, out, 2147483647) -> 1 (injected)"}},
      {"47 once", 47, 1, 2,
       {"ozi_get_hardware(8, out, 2147483647) -> 47 (injected)", "ozi_get_hardware(8, out, 2147483647) -> 0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    jtagsim::World world;
    world.addCable("a");
    world.addCable("b");
    world.failNext("ozi_get_hardware", row.result, row.times);
    jobject factory = newFactory();
    // A client error does not show in the native's answer: it still returns 0 and hands over an
    // array, which is then empty.
    EXPECT_EQ(getHardware(factory), 0);
    EXPECT_EQ(world.log(), row.calls);
    EXPECT_EQ(env_->GetIntField(factory, good_.setChainsCalls), 1);
    const std::vector<jobject> chains = chainsOf(factory);
    ASSERT_EQ(chains.size(), row.chains);
    for (jobject chain : chains) EXPECT_NE(chain, nullptr);
  }
}

TEST_F(Bridge, NewChainsStayReachableUntilTheArrayIsHandedOver) {
  jtagsim::World world;
  // Nine cables also take the path with the second, larger client call.
  for (int i = 0; i < 9; ++i) world.addCable("gc " + std::to_string(i));
  setStatic("collectInConstructor", true);
  jobject factory = newFactory();
  const jint result = getHardware(factory);
  // Switched off before the first ASSERT, because an early return would leave it on for later
  // tests in this process.
  setStatic("collectInConstructor", false);
  ASSERT_EQ(result, 0);
  const std::vector<jobject> chains = chainsOf(factory);
  ASSERT_EQ(chains.size(), 9u);
  for (std::size_t i = 0; i < chains.size(); ++i) {
    // A new chain that nothing kept reachable could vanish while the later ones are made, so each
    // slot is checked for its object and its name.
    ASSERT_NE(chains[i], nullptr) << "slot " << i;
    EXPECT_EQ(text(chains[i], name_), "gc " + std::to_string(i));
  }
}

TEST_F(Bridge, AChainWhoseJavaObjectWasCollectedIsMadeAnew) {
  jtagsim::World world;
  for (int i = 0; i < 3; ++i) world.addCable("collected " + std::to_string(i));
  jobject factory = newFactory();
  std::vector<jweak> weaks;
  jint highest = 0;
  // The inner frame holds the references that chainsOf returns; as long as they exist the
  // collector cannot take the chains.
  ASSERT_EQ(env_->PushLocalFrame(64), 0);
  ASSERT_EQ(getHardware(factory), 0);
  for (jobject chain : chainsOf(factory)) {
    weaks.push_back(env_->NewWeakGlobalRef(chain));
    highest = std::max(highest, tracker(chain));
  }
  // The factory's own array is the other thing that keeps the chains alive, so it is dropped too.
  env_->SetObjectField(factory, good_.chains, nullptr);
  env_->PopLocalFrame(nullptr);
  ASSERT_EQ(weaks.size(), 3u);
  // The rest proves something only if the old objects are really gone, hence an ASSERT.
  ASSERT_TRUE(collect(weaks)) << "the chains were not collected";
  for (jweak w : weaks) env_->DeleteWeakGlobalRef(w);

  // The cables and their handles are unchanged, so the bridge meets connections it already knows
  // whose Java objects no longer exist.
  ASSERT_EQ(getHardware(factory), 0);
  const std::vector<jobject> chains = chainsOf(factory);
  ASSERT_EQ(chains.size(), 3u);
  for (std::size_t i = 0; i < chains.size(); ++i) {
    ASSERT_NE(chains[i], nullptr) << "slot " << i;
    EXPECT_EQ(text(chains[i], name_), "collected " + std::to_string(i));
    // Peer numbers rise, so a number above the old maximum shows that the dead object's peer was
    // not used again.
    EXPECT_GT(tracker(chains[i]), highest) << "a new peer";
  }
}

TEST_F(Bridge, APeerWhoseObjectIsGoneRaisesAJavaExceptionAndAnswersMinusOne) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("a");
  cable.addDevice("d", 1);
  // A chain and a factory with peers whose objects are then collected; new
  // objects that carry their trackers reach those peers.
  jint chainPeer = 0, factoryPeer = 0;
  std::vector<jweak> weaks;
  ASSERT_EQ(env_->PushLocalFrame(16), 0);
  {
    jobject chain = newChain();
    // nativeFinalize gives an object a peer without any client call, which makes it the shortest
    // way to get one here.
    finalizeChain(chain);
    chainPeer = tracker(chain);
    jobject factory = newFactory();
    finalizeFactory(factory);
    factoryPeer = tracker(factory, good_.factoryTracker);
    // The weak references must be made while the frame still holds the objects.
    weaks = {env_->NewWeakGlobalRef(chain), env_->NewWeakGlobalRef(factory)};
  }
  env_->PopLocalFrame(nullptr);
  ASSERT_TRUE(collect(weaks));
  for (jweak w : weaks) env_->DeleteWeakGlobalRef(w);

  // Java discards a native's answer when it leaves an exception, so the
  // natives are called here directly, as exported, to see both.
  const std::string failure =
      "java.lang.RuntimeException: Attempt to call a method on an object that has been garbage collected";
  // RTLD_NOLOAD yields a handle only if the library is already loaded, so the functions found work
  // on the same tables of peers as the JVM's calls.
  void* library = dlopen(ostrel_test::tapbridgeLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "the JVM has loaded the bridge";
  auto readNative = reinterpret_cast<jint (*)(JNIEnv*, jobject, jlong)>(
      dlsym(library, "Java_com_pendric_jtag_JtagChain_oziReadDeviceChain__J"));
  auto hardwareNative =
      reinterpret_cast<jint (*)(JNIEnv*, jobject)>(dlsym(library, "Java_com_pendric_jtag_JtagChainFactory_oziGetHardware__"));
  // This gives back the extra reference taken above; the JVM still holds its own, so the two
  // function pointers stay valid.
  dlclose(library);
  ASSERT_NE(readNative, nullptr);
  ASSERT_NE(hardwareNative, nullptr);

  jobject chain = newChain();
  // The tracker is how the bridge finds an object's peer, so writing the old number leads this new
  // chain to the peer whose object is gone.
  env_->SetIntField(chain, good_.chainTracker, chainPeer);
  EXPECT_EQ(readNative(env_, chain, handleOf(cable)), -1);
  EXPECT_EQ(jvm::takeException(env_), failure);
  EXPECT_EQ(env_->GetIntField(chain, setDevicesCalls_), 0);
  // The failure must not leave the cable's chain locked.
  EXPECT_FALSE(cable.chainLocked());
  // Through Java the exception reaches the caller.
  std::string exception;
  // The returned number is ignored on purpose: with an exception pending Java delivers no result.
  readDeviceChain(chain, handleOf(cable), &exception);
  EXPECT_EQ(exception, failure);

  jobject factory = newFactory();
  env_->SetIntField(factory, good_.factoryTracker, factoryPeer);
  EXPECT_EQ(hardwareNative(env_, factory), -1);
  EXPECT_EQ(jvm::takeException(env_), failure);
  getHardware(factory, &exception);
  EXPECT_EQ(exception, failure);
  EXPECT_EQ(env_->GetIntField(factory, good_.setChainsCalls), 0);
}

// -------------------------------------------------------- read-device-chain

TEST_F(Bridge, ReadDeviceChainHandsTheDevicesToTheChain) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::optional<std::string>, std::uint32_t>> devices;
  };
  // Nine devices with the identifiers 100 to 108; the row named eight uses the first eight of
  // them, to sit on either side of the first request's room.
  std::vector<std::pair<std::optional<std::string>, std::uint32_t>> nine;
  for (std::uint32_t i = 0; i < 9; ++i) nine.push_back({"dev" + std::to_string(i), 100 + i});
  const std::vector<Row> rows = {
      {"no devices", {}},
      {"a null name and identifiers with bit 31",
       {{jtag_worlds::kFlash, jtag_worlds::kFlashIdentifier},
        {std::nullopt, 0x80000000u},
        {jtag_worlds::kFpga, jtag_worlds::kFpgaIdentifier},
        {"top", 0xFFFFFFFFu}}},
      {"eight", std::vector<std::pair<std::optional<std::string>, std::uint32_t>>(nine.begin(), nine.begin() + 8)},
      {"nine", nine},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    jtagsim::World world;
    jtagsim::Cable& cable = world.addCable("chain");
    for (const auto& [name, identifier] : row.devices) cable.addDevice(name, identifier);
    jobject factory = newFactory();
    ASSERT_EQ(getHardware(factory), 0);
    const std::vector<jobject> chains = chainsOf(factory);
    ASSERT_EQ(chains.size(), 1u);
    // Drops the enumeration's entry, so the log compared below begins with the lock.
    world.clearLog();
    EXPECT_EQ(readDeviceChain(chains[0], env_->GetLongField(chains[0], handle_)), 0);
    Lines expected = {"ozi_lock_chain(chain 1, 2147483647) -> 0"};
    // As with the hardware list, more than eight devices cost a second read that asks for the
    // exact number. Both reads happen under a single lock.
    if (row.devices.size() > 8) {
      expected.push_back("ozi_read_device_chain(chain 1, 8, out, true) -> 47");
      expected.push_back("ozi_read_device_chain(chain 1, " + std::to_string(row.devices.size()) + ", out, true) -> 0");
    } else {
      expected.push_back("ozi_read_device_chain(chain 1, 8, out, true) -> 0");
    }
    expected.push_back("ozi_unlock_chain(chain 1) -> 0");
    EXPECT_EQ(world.log(), expected);
    EXPECT_FALSE(cable.chainLocked());
    EXPECT_EQ(env_->GetIntField(chains[0], setDevicesCalls_), 1);
    const std::vector<jobject> devices = devicesOf(chains[0]);
    ASSERT_EQ(devices.size(), row.devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
      ASSERT_NE(devices[i], nullptr);
      // The position is the device's index in the chain, counted from zero.
      EXPECT_EQ(env_->GetIntField(devices[i], devicePosition_), jint(i));
      EXPECT_EQ(text(devices[i], deviceName_), row.devices[i].first);
      // The identifier is an unsigned 32-bit number in a signed 64-bit field. 0x80000000 must
      // arrive as 2147483648 and 0xFFFFFFFF as 4294967295; with sign extension they would be
      // -2147483648 and -1.
      EXPECT_EQ(env_->GetLongField(devices[i], deviceIdentifier_), jlong(row.devices[i].second))
          << "zero-extended: never negative";
    }
  }
}

TEST_F(Bridge, AFailedReadHandsAnEmptyArrayAndUnlocksTheChain) {
  struct Row {
    const char* name;
    int result;
    unsigned times;
    Lines reads;
  };
  const std::vector<Row> rows = {
      {"an error", OZI_INVALID_HANDLE, 1, {"ozi_read_device_chain(chain 1, 8, out, true) -> 2 (injected)"}},
      {"47 after the retry",
       47,
       2,
       {"ozi_read_device_chain(chain 1, 8, out, true) -> 47 (injected)",
        "ozi_read_device_chain(chain 1, 8, out, true) -> 47 (injected)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    jtagsim::World world;
    jtagsim::Cable& cable = world.addCable("chain");
    // The chain has two devices, so an empty array afterwards can come only from the failed read.
    cable.addDevice("d0", 1);
    cable.addDevice("d1", 2);
    jobject factory = newFactory();
    ASSERT_EQ(getHardware(factory), 0);
    jobject chain = chainsOf(factory).at(0);
    world.clearLog();
    world.failNext("ozi_read_device_chain", row.result, row.times);
    // A failed read, like a failed enumeration, still answers 0; the empty array is what Java gets
    // to see.
    EXPECT_EQ(readDeviceChain(chain, handleOf(cable)), 0);
    Lines expected = {"ozi_lock_chain(chain 1, 2147483647) -> 0"};
    expected.insert(expected.end(), row.reads.begin(), row.reads.end());
    // The unlock has to come last even when the read failed, or the chain would stay locked for
    // whoever wants it next.
    expected.push_back("ozi_unlock_chain(chain 1) -> 0");
    EXPECT_EQ(world.log(), expected);
    EXPECT_FALSE(cable.chainLocked());
    EXPECT_EQ(env_->GetIntField(chain, setDevicesCalls_), 1);
    EXPECT_TRUE(devicesOf(chain).empty());
  }
}

// A JNIEnv is valid on its own thread only. If the bridge kept the latest one in a place shared by
// its calls, a call from a second thread in the middle of this one would replace it, and the rest
// of this call would work with the wrong environment.
TEST_F(Bridge, AFinalizeOnASecondThreadDuringACallbackLeavesTheCallItsOwnEnvironment) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("threads");
  cable.addDevice("d0", 10);
  cable.addDevice("d1", 11);
  jobject factory = newFactory();
  ASSERT_EQ(getHardware(factory), 0);
  jobject chain = chainsOf(factory).at(0);
  const jint own = tracker(chain);
  setStatic("finalizeOnThreadInSetDevices", true);
  const jint result = readDeviceChain(chain, handleOf(cable));
  // Cleared before any check, and before the second read below, which then runs without the other
  // thread.
  setStatic("finalizeOnThreadInSetDevices", false);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(tracker(chain), own);
  const std::vector<jobject> devices = devicesOf(chain);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(text(devices[0], deviceName_), "d0");
  EXPECT_EQ(text(devices[1], deviceName_), "d1");
  jfieldID last = env_->GetStaticFieldID(good_.chain, "lastThreadTracker", "I");
  ASSERT_NE(last, nullptr);
  // Peer numbers rise, so a chain that gets its peer during the callback ends up above this one.
  EXPECT_GT(env_->GetStaticIntField(good_.chain, last), own) << "the other thread's chain got a peer";
  // The calls after it still work on this thread.
  EXPECT_EQ(readDeviceChain(chain, handleOf(cable)), 0);
  EXPECT_EQ(devicesOf(chain).size(), 2u);
}

// ------------------------------------------------------------- broken jar

TEST_F(Bridge, TheBrokenJarsChainsGetNoPeerAndTheirNativesAnswerMinusOne) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("broken");
  cable.addDevice("d", 1);
  // The broken jar in a class loader of its own (no parent but the
  // bootstrap loader), so that its JtagChain is the one the bridge finds.
  jclass urlClass = jvm::findClass(env_, "java/net/URL");
  jstring spec = env_->NewStringUTF(("file:" + ostrel_test::brokenJtagJar()).c_str());
  jobject url = env_->NewObject(urlClass, method(urlClass, "<init>", "(Ljava/lang/String;)V"), spec);
  ASSERT_EQ(jvm::takeException(env_), "");
  // The third argument is the initial value of every element, so the single slot already holds the
  // URL.
  jobjectArray urls = env_->NewObjectArray(1, urlClass, url);
  jclass loaderClass = jvm::findClass(env_, "java/net/URLClassLoader");
  // With a null parent the loader does not ask the application's class path first, where it would
  // find the regular classes of the same names.
  jobject loader = env_->NewObject(loaderClass, method(loaderClass, "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V"),
                                   urls, nullptr);
  ASSERT_EQ(jvm::takeException(env_), "");
  jmethodID loadClass = method(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  auto load = [&](const char* name) {
    // loadClass takes the name with dots, unlike JNI's own class lookup, which uses slashes.
    jstring n = env_->NewStringUTF(name);
    auto c = static_cast<jclass>(env_->CallObjectMethod(loader, loadClass, n));
    EXPECT_EQ(jvm::takeException(env_), "");
    return c;
  };
  jclass brokenChainClass = load("com.pendric.jtag.JtagChain");
  jclass brokenFactoryClass = load("com.pendric.jtag.JtagChainFactory");
  ASSERT_NE(brokenChainClass, nullptr);
  // Makes sure the class really came from the other loader; with the regular one the checks below
  // would test the wrong thing.
  ASSERT_FALSE(env_->IsSameObject(brokenChainClass, good_.chain));
  // Filled by hand, without the factory's chains field, because IDs from the regular classes must
  // not be used on these.
  JtagClasses broken;
  broken.factory = brokenFactoryClass;
  broken.chain = brokenChainClass;
  broken.factoryInit = method(brokenFactoryClass, "<init>", "()V");
  broken.getHardware = method(brokenFactoryClass, "oziGetHardware", "()I");
  broken.factoryFinalize = method(brokenFactoryClass, "nativeFinalize", "()V");
  broken.factoryTracker = field(brokenFactoryClass, "tracker", "I");
  broken.setChainsCalls = field(brokenFactoryClass, "setChainsCalls", "I");
  broken.chainInit = method(brokenChainClass, "<init>", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V");
  broken.readDeviceChain = method(brokenChainClass, "oziReadDeviceChain", "(J)I");
  broken.chainFinalize = method(brokenChainClass, "nativeFinalize", "()V");
  broken.chainTracker = field(brokenChainClass, "tracker", "I");

  jobject chain = newChain(broken);
  // No string is passed, so an exception would fail the test: here -1 comes back without one,
  // unlike for a peer whose object was collected.
  EXPECT_EQ(readDeviceChain(chain, handleOf(cable), nullptr, broken), -1);
  EXPECT_EQ(tracker(chain, broken.chainTracker), 0);
  finalizeChain(chain, broken);
  EXPECT_EQ(tracker(chain, broken.chainTracker), 0) << "nativeFinalize does nothing without a peer";
  // Without a peer the native stops before any client call, so the cable was not even locked.
  EXPECT_TRUE(world.log().empty());

  // The factory's own class is whole: it gets a peer and enumerates, but no
  // chain can be made and no array handed over.
  jobject factory = newFactory(broken);
  EXPECT_EQ(getHardware(factory, nullptr, broken), 0);
  EXPECT_GT(tracker(factory, broken.factoryTracker), 0);
  EXPECT_EQ(env_->GetIntField(factory, broken.setChainsCalls), 0);
  // The enumeration itself ran and succeeded, so the missing array is due to the Java side alone.
  EXPECT_EQ(world.log(), (Lines{"ozi_get_hardware(8, out, 2147483647) -> 0"}));
}

} // namespace jni_tapbridge_test
