// vokra's StepDualMem against the execution model's dual-port memory: for a
// table of memory and word sizes, byte widths and port settings, seeded
// sequences of reads and writes on both ports (the same addresses now and
// then, addresses outside the memory included) give the step's read words
// and memory bytes when the memory block is computed as the generator
// writes it.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/step_factories.h"
#include "simulation/temp_stacks.h"
#include "vokra/vokra.h"

namespace {

using simulation::MPZ;
using simulation::OperatorInfo;
using simulation::PDualMemory;
using vokra::mp_int;
using Z = mpz_class;

Z low64Signed(const Z& v) {
  Z r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), 64);
  if (mpz_tstbit(r.get_mpz_t(), 63))
    r -= Z(1) << 64;
  return r;
}

// The value a cell of the width holds: its low 64 bits when native.
template <class T> Z held(const T& cell) { return Z(cell); }

// One cycle's port values, in port order (data A, address A, write enable A,
// enable A, data B, address B, write enable B, enable B).
using Ports = std::vector<Z>;

// The memory block as the generator writes it, on a page whose memory bytes
// start at cell 0 of the kind, with word variables of the generator's types.
template <int Kind, int M, int W, int A, int B, class PageT, class OutA, class OutB>
void memoryBlock(PageT& page, const std::vector<bool>& present, bool separate, const Ports& p, OutA& outA,
                 OutB& outB) {
  using Mem = vokra::StepDualMem<Kind, M, W, 0>;
  using WordA = std::conditional_t<(A * W > 64), mp_int, std::int64_t>;
  using WordB = std::conditional_t<(B * W > 64), mp_int, std::int64_t>;
  // Operands as the page cells hold them: native up to 64 bits.
  const std::int64_t addrA = p[1].get_si(), addrB = p[5].get_si();
  const bool writePortEn = present[3] ? p[3] != 0 : true;
  const bool readPortEn = separate ? (present[7] ? p[7] != 0 : true) : writePortEn;
  WordA tmpA;
  Mem::GetWord(page, tmpA, addrA, A);
  WordB tmpB;
  Mem::GetWord(page, tmpB, addrB, B);
  if (present[2] && p[2] != 0 && writePortEn) {
    vokra::Set(tmpA, mp_int(p[0]));
    Mem::PutWord(page, tmpA, addrA, A);
  }
  if (present[6] && p[6] != 0 && (separate ? writePortEn : readPortEn)) {
    vokra::Set(tmpB, mp_int(p[4]));
    Mem::PutWord(page, tmpB, addrB, B);
  }
  if (readPortEn) {
    vokra::Set(outA, tmpA);
    vokra::Set(outB, tmpB);
  }
}

class VokraDualMemory : public ::testing::Test {
protected:
  VokraDualMemory() : rng(27123) { simulation::allocateTempVarStacks(); }
  ~VokraDualMemory() override { simulation::deallocateTempVarStacks(); }

  // Runs 200 seeded cycles of one memory configuration.
  template <int Kind, int M, int W, int A, int B> void run(const std::vector<bool>& present, bool separate) {
    simulation::ExecutionModel model("memory");
    // Outputs at 0 and 1, port values from 2, memory bytes from 10.
    model.setStorageLayout(10 + M, 0);
    model.selectStoragePage({0}, 0);
    OperatorInfo info;
    info.m_intParams = {M, A, B, W, separate ? 1 : 0, 10};
    info.m_inPortsPresent = present;
    std::vector<int> ins;
    for (int k = 0; k < 8; ++k)
      if (present[static_cast<std::size_t>(k)])
        ins.push_back(2 + k);
    std::unique_ptr<simulation::ExecutionStep> step(simulation::createExecStepDualMemory(info, {0, 1}, ins));

    vokra::CPage<(Kind == 1 ? M : 0), (Kind == 1 ? 0 : M)> page;
    // Read words in the cells the class model would give them.
    std::conditional_t<(A * W > 64), mp_int, std::int64_t> outA = 0;
    std::conditional_t<(B * W > 64), mp_int, std::int64_t> outB = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
      Ports p(8);
      for (int k : {0, 4}) {
        Z v = Z(std::to_string(rng())) * Z(std::to_string(rng()));
        mpz_fdiv_r_2exp(v.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>((k == 0 ? A : B) * W));
        p[static_cast<std::size_t>(k)] = rng() % 2 ? v : -v;
      }
      // Addresses mostly inside, sometimes the same for both ports, now and
      // then outside the memory.
      const long wordsA = M / A + 1, wordsB = M / B + 1;
      p[1] = static_cast<long>(rng() % static_cast<unsigned long>(wordsA + 1)) - (rng() % 8 == 0 ? 2 : 0);
      p[5] = rng() % 3 == 0 && A == B ? p[1] : Z(static_cast<long>(rng() % static_cast<unsigned long>(wordsB + 1)));
      for (int k : {2, 3, 6, 7})
        p[static_cast<std::size_t>(k)] = rng() % 4 == 0 ? 0 : 1;
      for (int k = 0; k < 8; ++k)
        model.write(2 + k, p[static_cast<std::size_t>(k)].get_mpz_t());
      step->apply(model);
      memoryBlock<Kind, M, W, A, B>(page, present, separate, p, outA, outB);

      const auto expect = [&](int location, const Z& have, bool native, const std::string& what) {
        MPZ v;
        model.read(location, v.value);
        const Z want = native ? low64Signed(Z(v.value)) : Z(v.value);
        if (want != have && ++mismatches <= 10)
          ADD_FAILURE() << what << " in cycle " << cycle << " of memory " << M << "x" << W << " (" << A << ", " << B
                        << "): vokra " << have.get_str() << ", step " << want.get_str();
      };
      expect(0, held(outA), A * W <= 64, "word A");
      expect(1, held(outB), B * W <= 64, "word B");
      for (int k = 0; k < M; ++k) {
        if constexpr (Kind == 1)
          expect(10 + k, held(page.N[static_cast<std::size_t>(k)]), true, "byte " + std::to_string(k));
        else
          expect(10 + k, held(page.W[static_cast<std::size_t>(k)]), false, "byte " + std::to_string(k));
      }
    }
    ++configurations;
  }

  std::mt19937_64 rng;
  int mismatches = 0;
  int configurations = 0;
};

const std::vector<bool> kAll = {true, true, true, true, true, true, true, true};
const std::vector<bool> kNoEnables = {true, true, true, false, true, true, true, false};
const std::vector<bool> kOnlyAWrites = {true, true, true, true, false, true, false, false};
const std::vector<bool> kOnlyBWrites = {false, true, false, false, true, true, true, true};

TEST_F(VokraDualMemory, BytesOfEightBitsInNativeCells) {
  for (bool separate : {false, true}) {
    run<1, 8, 8, 1, 1>(kAll, separate);
    run<1, 8, 8, 1, 2>(kNoEnables, separate);
    run<1, 18, 8, 9, 3>(kAll, separate);
    run<1, 16, 8, 8, 8>(kOnlyAWrites, separate);
    run<1, 12, 16, 4, 6>(kOnlyBWrites, separate);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(configurations, 10);
}

TEST_F(VokraDualMemory, WideBytesAndOneBitBytes) {
  for (bool separate : {false, true}) {
    run<0, 6, 70, 1, 2>(kAll, separate);
    run<0, 6, 70, 3, 3>(kNoEnables, separate);
    run<1, 130, 1, 64, 65>(kAll, separate);
    run<1, 130, 1, 65, 1>(kOnlyBWrites, separate);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(configurations, 8);
}

} // namespace
