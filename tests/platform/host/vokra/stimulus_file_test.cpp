// The test-bench side of vokra: StimulusFile reads back what the execution
// model's stimulus records hold, CompareStm compares only the bits a record
// carries, Assert and unreadable files make the exit status 1.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/execution_model.h"
#include "simulation/temp_stacks.h"
#include "vokra/vokra.h"
#include "vokra_test_support.h"

namespace {

using Port = simulation::ExecModelPortInfo;

std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "vokra_" + name + "_" + std::to_string(::getpid()) + ".stm";
}

// The low w bits of v read as a w-bit two's-complement number.
mpz_class lowBitsSigned(const mpz_class& v, int w) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), w);
  if (mpz_tstbit(r.get_mpz_t(), w - 1)) {
    mpz_class range;
    mpz_setbit(range.get_mpz_t(), w);
    r -= range;
  }
  return r;
}

class StimulusFileTest : public ::testing::Test {
protected:
  StimulusFileTest() {
    simulation::allocateTempVarStacks();
    vokra::testing::messages().clear();
  }
  ~StimulusFileTest() override { simulation::deallocateTempVarStacks(); }
};

TEST_F(StimulusFileTest, ReadsBackEveryFieldOfTheModelsRecords) {
  // Ports of 1, 32, 33, 64, 65 and 100 bits, one without storage (one word
  // 0), one left out of records and one of negative width (no words).
  const std::vector<int> widths = {1, 32, 33, 16, 64, 65, 100, -3};
  simulation::ExecutionModel m("stim");
  m.setStorageLayout(static_cast<int>(widths.size()), 0);
  for (std::size_t i = 0; i < widths.size(); ++i)
    m.setLocationInfo(static_cast<unsigned>(i), simulation::LocationInfo{widths[i]});
  m.selectStoragePage({0}, 0);
  simulation::InOutLocations* g = m.createNamedInOutStorage(
      "g", {Port(0, Port::INPUT_PORT, "a", true), Port(1, Port::INPUT_PORT, "b", true),
            Port(2, Port::INPUT_PORT, "c", true), Port(-1, Port::INPUT_PORT, "none", true),
            Port(3, Port::INPUT_PORT, "skipped", false), Port(4, Port::INPUT_PORT, "d", true),
            Port(5, Port::INPUT_PORT, "e", true), Port(6, Port::INPUT_PORT, "f", true),
            Port(7, Port::INPUT_PORT, "neg", true)});

  // Records of boundary values (each port's extremes, signed and unsigned,
  // and -1), then seeded random ones.
  std::vector<std::vector<mpz_class>> records;
  const std::vector<int> located = {0, 1, 2, 4, 5, 6};
  for (int kind = 0; kind < 5; ++kind) {
    std::vector<mpz_class> values(widths.size());
    for (int l : located) {
      const int w = widths[static_cast<std::size_t>(l)];
      mpz_class top;
      mpz_setbit(top.get_mpz_t(), w - 1);
      const mpz_class choices[] = {-top, top - 1, 2 * top - 1, mpz_class(-1), mpz_class(0)};
      values[static_cast<std::size_t>(l)] = choices[kind];
    }
    records.push_back(values);
  }
  std::mt19937_64 rng(80);
  for (int r = 0; r < 20; ++r) {
    std::vector<mpz_class> values(widths.size());
    for (int l : located) {
      mpz_class v;
      for (int k = 0; k < 4; ++k)
        v = (v << 64) + mpz_class(std::to_string(rng()));
      mpz_fdiv_r_2exp(v.get_mpz_t(), v.get_mpz_t(), widths[static_cast<std::size_t>(l)] + 1);
      values[static_cast<std::size_t>(l)] = rng() % 2 ? -v : v;
    }
    records.push_back(values);
  }
  const std::string path = tempPath("fields");
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (const auto& values : records) {
    for (int l : located)
      m.write(l, values[static_cast<std::size_t>(l)].get_mpz_t());
    m.writeStimulusRecord(f, g);
  }
  std::fclose(f);

  vokra::StimulusFile stm(path);
  for (std::size_t r = 0; r < records.size(); ++r) {
    ASSERT_TRUE(stm.NextLine()) << r;
    std::int64_t a = 7, b = 7, c = 7, none = 7, d = 7;
    vokra::mp_int e = 7, fw = 7, neg = 7;
    stm.Get<1>(a);
    stm.Get<32>(b);
    stm.Get<33>(c);
    stm.Get<32>(none); // the word of the port without storage
    stm.Get<64>(d);
    stm.Get<65>(e);
    stm.Get<100>(fw);
    stm.Get<-3>(neg);
    const auto& v = records[r];
    EXPECT_EQ(mpz_class(a), lowBitsSigned(v[0], 1)) << r;
    EXPECT_EQ(mpz_class(b), lowBitsSigned(v[1], 32)) << r;
    EXPECT_EQ(mpz_class(c), lowBitsSigned(v[2], 33)) << r;
    EXPECT_EQ(none, 0);
    EXPECT_EQ(mpz_class(d), lowBitsSigned(v[4], 64)) << r;
    EXPECT_EQ(e, lowBitsSigned(v[5], 65)) << r;
    EXPECT_EQ(fw, lowBitsSigned(v[6], 100)) << r;
    EXPECT_EQ(neg, 0);
    // A value that fits its port comes back as it was when signed.
    if (v[5] >= -(mpz_class(1) << 64) && v[5] < (mpz_class(1) << 64)) {
      EXPECT_EQ(e, v[5]) << r;
    }
  }
  EXPECT_FALSE(stm.NextLine()) << "the last record ends the file";
  EXPECT_FALSE(stm.NextLine());
  EXPECT_TRUE(vokra::testing::messages().empty());
  std::remove(path.c_str());
}

TEST_F(StimulusFileTest, SkipLinesAndShortRecords) {
  const std::string path = tempPath("skip");
  {
    std::ofstream out(path);
    out << "1 \n2 \n3 \n\n-5 \n";
  }
  vokra::StimulusFile stm(path);
  stm.SkipLines(2);
  std::int64_t v = 0;
  ASSERT_TRUE(stm.NextLine());
  stm.Get<8>(v);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(stm.GetLineNumber(), 3);
  ASSERT_TRUE(stm.NextLine()) << "an empty line is a record without words";
  stm.Get<0>(v);
  EXPECT_EQ(v, 0);
  ASSERT_TRUE(stm.NextLine());
  stm.Get<3>(v); // -5 holds the bits 011
  EXPECT_EQ(v, 3);
  stm.Get<40>(v); // nothing left: reported, read as 0
  EXPECT_EQ(v, 0);
  ASSERT_EQ(vokra::testing::messages().size(), 1u);
  EXPECT_EQ(vokra::testing::messages()[0], "Error: Record too short in " + path + " line 5\n");
  // It counts as a failed check (which would make the exit status 1).
  EXPECT_EQ(vokra::detail::FailureCount(), 1);
  vokra::detail::FailureCount() = 0;
  EXPECT_FALSE(stm.NextLine());
  stm.SkipLines(3); // past the end: nothing
  EXPECT_FALSE(stm.NextLine());
  std::remove(path.c_str());
}

TEST_F(StimulusFileTest, CompareStmComparesTheBitsOfTheRecord) {
  const std::string path = tempPath("compare");
  {
    std::ofstream out(path);
    out << "255 -1 -1 -1 7 \n";
  }
  vokra::StimulusFile stm(path);
  ASSERT_TRUE(stm.NextLine());
  std::int64_t byte = 0;
  vokra::mp_int wide;
  stm.Get<8>(byte);
  stm.Get<96>(wide);
  EXPECT_EQ(byte, -1);
  EXPECT_EQ(wide, -1);
  // A signed model value and an unsigned one with the same low bits match.
  EXPECT_TRUE(vokra::CompareStm(byte, std::int64_t{-1}));
  EXPECT_TRUE(vokra::CompareStm(byte, std::int64_t{255}));
  EXPECT_TRUE(vokra::CompareStm(byte, vokra::mp_int(255 + 1024)));
  EXPECT_FALSE(vokra::CompareStm(byte, std::int64_t{254}));
  EXPECT_TRUE(vokra::CompareStm(wide, (vokra::mp_int(1) << 96) - 1));
  EXPECT_FALSE(vokra::CompareStm(wide, (vokra::mp_int(1) << 95) - 1));
  // A field that no record filled compares exactly.
  const std::int64_t plain = -1;
  EXPECT_FALSE(vokra::CompareStm(plain, std::int64_t{255}));
  EXPECT_TRUE(vokra::CompareStm(plain, vokra::mp_int(-1)));
  std::remove(path.c_str());
}

class StimulusFileDeathTest : public StimulusFileTest {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StimulusFileDeathTest, FailedChecksAndUnreadableFilesMakeTheExitStatusOne) {
  EXPECT_EXIT(
      {
        vokra::Assert(true, "fine");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(
      {
        vokra::Assert(false, "Stimulus mismatch");
        vokra::Assert(false, "Stimulus mismatch");
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Error: Stimulus mismatch\nError: Stimulus mismatch\n");
  EXPECT_EXIT(
      {
        vokra::StimulusFile missing("/nonexistent/in.stm");
        std::exit(missing.NextLine() ? 2 : 0);
      },
      ::testing::ExitedWithCode(1), "Error: Cannot open stimulus file /nonexistent/in.stm");
}

} // namespace
