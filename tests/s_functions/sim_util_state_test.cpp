// The helpers' process-wide state: the storage cache, the scratch values,
// the error text handed to the host, and the way to the control object.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include "fixedpoint.h"
#include "mqx_control/model_cache.h"
#include "mqx_common/messages.h"
#include "mqx_sfunc_common/control.h"
#include "probe_model.h"
#include "sim_util/sim_util.h"

using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using simulation::WideTypedFormat;

// The query count runs on for the whole process, so these tests compare it with a value taken just
// before the calls under test.
TEST(StorageCache, AsksTheHostOncePerIdBetweenResets) {
  ProbeModel m;
  auto& d = m.probe("d", probeParameters("Add", 0, 1, "", "int16:4"));
  auto& c = m.probe("c", probeParameters("Add", 1, 0));
  m.model().connect(d.out(0), c.in(0));
  ASSERT_TRUE(m.start());
  SimStruct* S = m.block("c");
  const DTypeId id = ssGetInputPortDataType(S, 0);
  std::vector<WideTypedFormat> values(4);

  // Starting the model may already have filled the entry of this id; without the reset the reads
  // below could add no query at all.
  resetDataTypeStorageCache();
  const long before = sim_util::storageQueryCount();
  for (int i = 0; i < 3; ++i) readInputPortValues(S, 0, 16, true, values.data());
  checkDataTypeSupported(S, id);
  // Three reads of four values and the support check share a single query.
  EXPECT_EQ(sim_util::storageQueryCount(), before + 1);
  // Answered from the cache entry. The ssGet calls used for comparison go to the host directly and
  // do not count, as the unchanged total below shows.
  const sim_util::Storage storage = sim_util::dataTypeStorage(S, id);
  EXPECT_EQ(storage.category, ssGetDataTypeStorageContainCat(S, id));
  EXPECT_EQ(storage.size, ssGetDataTypeStorageContainerSize(S, id));
  EXPECT_EQ(sim_util::storageQueryCount(), before + 1);

  // After a reset the host is asked again, once.
  resetDataTypeStorageCache();
  readInputPortValues(S, 0, 16, true, values.data());
  readInputPortValues(S, 0, 16, true, values.data());
  // The first read after the reset fills the entry again and the second uses it: before + 1 + 1.
  EXPECT_EQ(sim_util::storageQueryCount(), before + 2);
}

TEST(StorageCache, IdsBeyondItsEntriesAreAskedEveryTimeAndNeverIndexIt) {
  ProbeModel m;
  m.probe("a", probeParameters("Add", 0, 0));
  ASSERT_TRUE(m.start());
  SimStruct* S = m.block("a");

  // The host gives ids up to its own limit: register formats until it
  // refuses. Every id it gave lies within the cache.
  DTypeId last = INVALID_DTYPE_ID;
  // The loops offer up to 128 * 61 = 7808 formats, and the goto leaves both at the first refusal.
  // Without a refusal control reaches the label as well, and the assertion on the last id decides.
  for (int w = 1; w <= 128; ++w) {
    for (int f = -30; f <= 30; ++f) {
      const DTypeId id = ssRegisterDataTypeFxpBinaryPoint(S, 1, w, f, 0);
      if (id == INVALID_DTYPE_ID) goto refused;
      last = std::max(last, id);
    }
  }
refused:
  // Clears whatever error the refused registration left on the block, so that it does not count as
  // a failure of the model.
  ssSetErrorStatus(S, nullptr);
  // The highest id of the host is the last index of the cache, so a change to one of the two
  // limits alone shows up here.
  ASSERT_EQ(last, sim_util::kStorageCacheEntries - 1);
  resetDataTypeStorageCache();
  long before = sim_util::storageQueryCount();
  EXPECT_EQ(sim_util::dataTypeStorage(S, last).category, ssGetDataTypeStorageContainCat(S, last));
  EXPECT_EQ(sim_util::dataTypeStorage(S, last).size, ssGetDataTypeStorageContainerSize(S, last));
  EXPECT_EQ(sim_util::storageQueryCount(), before + 1);

  // Ids of 1000 and more (and negative ids) are asked each time; the
  // sanitizer run shows that they never index the cache.
  before = sim_util::storageQueryCount();
  for (DTypeId id : {1000, 1001, 5000, 1 << 30, -1, -10}) {
    EXPECT_EQ(sim_util::dataTypeStorage(S, id).category, ssGetDataTypeStorageContainCat(S, id));
    EXPECT_EQ(sim_util::dataTypeStorage(S, id).category, FXP_STORAGE_UNKNOWN);
  }
  // Six ids looked up twice each make 12 queries: the second lookup is not served from memory
  // either.
  EXPECT_EQ(sim_util::storageQueryCount(), before + 12);
}

// ---------------------------------------------------------------------------

TEST(GlobalTempVars, TheFirstAllocAllocatesAndOnlyTheLastFreeFrees) {
  // The counters are static, so a use left over from an earlier test would shift the counts below.
  ASSERT_EQ(GlobalTempVars::refCount(), 0);
  ASSERT_FALSE(GlobalTempVars::allocated());
  // Reserve keeps the larger value for inputs and outputs separately, and Alloc takes its sizes
  // from them, so the reservations come first.
  GlobalTempVars::Reserve(100, 30);
  GlobalTempVars::Reserve(8192, 8192);
  GlobalTempVars::Reserve(10, 8000); // never lowers
  EXPECT_EQ(GlobalTempVars::maxInputs(), 8192);
  EXPECT_EQ(GlobalTempVars::maxOutputs(), 8192);

  GlobalTempVars::Alloc();
  ASSERT_TRUE(GlobalTempVars::allocated());
  EXPECT_EQ(GlobalTempVars::refCount(), 1);
  WideTypedFormat* inputs = GlobalTempVars::inputs();
  WideTypedFormat* outputs = GlobalTempVars::outputs();
  ASSERT_NE(inputs, nullptr);
  ASSERT_NE(outputs, nullptr);
  // Every value is usable (the sanitizers check the bounds).
  mpz_set_si(inputs[8191].m_value, -12345);
  // This number needs 97 bits, more than one 64-bit limb, so GMP has to enlarge the storage of the
  // value.
  mpz_set_str(outputs[8191].m_value, "123456789012345678901234567890", 10);
  for (int i = 0; i < GlobalTempVars::kScratchValues; ++i) mpz_set_ui(GlobalTempVars::scratch(i).m_value, 7);
  EXPECT_EQ(mpz_cmp_ui(inputs[0].m_value, 0), 0);

  // A second use raises the count and nothing else. New arrays here would leave the first user
  // with dangling pointers.
  GlobalTempVars::Alloc();
  EXPECT_EQ(GlobalTempVars::refCount(), 2);
  EXPECT_EQ(GlobalTempVars::inputs(), inputs);
  GlobalTempVars::Free();
  EXPECT_TRUE(GlobalTempVars::allocated());
  EXPECT_EQ(GlobalTempVars::inputs(), inputs);
  EXPECT_EQ(mpz_get_si(inputs[8191].m_value), -12345);
  GlobalTempVars::Free();
  EXPECT_FALSE(GlobalTempVars::allocated());
  EXPECT_EQ(GlobalTempVars::refCount(), 0);
  EXPECT_EQ(GlobalTempVars::inputs(), nullptr);
  EXPECT_EQ(GlobalTempVars::outputs(), nullptr);
  // The last Free also drops the reservations, so the next run has to reserve again before it
  // allocates.
  EXPECT_EQ(GlobalTempVars::maxInputs(), 0);
  EXPECT_EQ(GlobalTempVars::maxOutputs(), 0);
}

TEST(GlobalTempVars, AReleaseThatWasNeverTakenFreesNothingOfTheBlocksThatRun) {
  ASSERT_EQ(GlobalTempVars::refCount(), 0);
  GlobalTempVars::Reserve(16, 16);
  // A block that never took a use releases one (its start failed).
  GlobalTempVars::Free();
  // Had the count gone to -1, the two Allocs below would bring it to 1 and the one Free to 0,
  // taking the arrays from the block that still runs.
  EXPECT_EQ(GlobalTempVars::refCount(), 0);
  // Two blocks start, one terminates: the other still has its arrays.
  GlobalTempVars::Alloc();
  GlobalTempVars::Alloc();
  GlobalTempVars::Free();
  ASSERT_TRUE(GlobalTempVars::allocated());
  // Index 15 exists because the surplus Free at count 0 left the reservation of 16 in place.
  mpz_set_ui(GlobalTempVars::inputs()[15].m_value, 3);
  mpz_set_ui(GlobalTempVars::outputs()[15].m_value, 4);
  GlobalTempVars::Free();
  EXPECT_FALSE(GlobalTempVars::allocated());
  GlobalTempVars::Free();
  EXPECT_EQ(GlobalTempVars::refCount(), 0);
}

// ---------------------------------------------------------------------------

TEST(ReportException, TheHostReadsTheCutMessageAfterTheCallback) {
  // Lengths below the limit, exactly at it, one above and far above.
  for (size_t length : {size_t{40}, size_t{1999}, size_t{2000}, size_t{5000}}) {
    std::string message;
    for (size_t i = 0; i < length; ++i) message += static_cast<char>('a' + i % 26);
    ProbeModel m([&](SimStruct* S, const std::string& phase) {
      if (phase != "outputs") return;
      // The exception and its text are gone when the callback returns.
      try {
        OSRLA_showErrorMessageNoLookup(message);
      } catch (const OSRLAException& e) {
        reportExceptionToSimulink(S, e);
      }
    });
    m.probe("a", probeParameters("Add", 0, 0));
    simhost::Simulation sim(m.model());
    EXPECT_FALSE(sim.run(2));
    // The substr leaves 40 and 1999 characters whole, cuts one from 2000 and 3001 from 5000.
    EXPECT_EQ(sim.errorText(), message.substr(0, 1999)) << length;
  }
}

// ---------------------------------------------------------------------------

TEST(ControlLookup, TheControlObjectRegisteredUnderTheControlPath) {
  ProbeModel m;
  m.probe("a", probeParameters("Add", 0, 0));
  ASSERT_TRUE(m.compile());
  SimStruct* S = m.block("a");
  // The lookup starts at the root's user data, which holds the model cache; the block itself holds
  // no link to the control object.
  SimStruct* root = ssGetRootSS(S);
  EXPECT_EQ(getControl(S), nullptr); // no model cache

  CModelOptions options(false);
  CModelCache cache(nullptr);
  ssSetUserData(root, &cache);
  // A cache that holds an ordinary model must still give null, not that model.
  cache.registerModel("top/x", new CModel(&options, "x"));
  EXPECT_EQ(getControl(S), nullptr); // no control object registered

  auto* control = new CControl(new CModelOptions(false), "top/Control", true, false, 32, 32, "", false, 256, 4096,
                               16384, 18, false, false, false, 0.0, 0.0);
  cache.registerModel("top/Control", control);
  EXPECT_EQ(getControl(S), control);
  // Registering the control object recorded its path; nothing here sets it separately.
  EXPECT_EQ(cache.getControlPath(), "top/Control");
  // The cache is destroyed before the probe model, being declared later, so the root must not keep
  // a pointer to it.
  ssSetUserData(root, nullptr);
  EXPECT_EQ(getControl(S), nullptr);
}
