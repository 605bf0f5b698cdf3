// Core models from kit models: the block kinds of folded machines. The
// loadable counter and the dual-port memory, simulated cycle by cycle by
// the layer on seeded stimulus, equal the simulation library's operators
// driven with the same stimulus; the look-up table with an address list
// equals a reference written from its definition; unscheduled, boundary and
// terminal blocks are connections; a large table in an unscheduled model
// stays combinational; and each row's VHDL passes its bench in GHDL.

#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "kitgen_rows_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "simulation/dualmem_ops.h"
#include "simulation/execution_ops.h"
#include "simulation/loop_ops.h"
#include "simulation/select_ops.h"
#include "simulation/temp_stacks.h"
#include "simulation/value_refs.h"

namespace kitgen_machine_rows {

using namespace kitgen;
using vorsk::Wire;


// The raw bits of an integer in a format of the width.
mpz_class rawOf(const mpz_class& v, int width) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(width));
  return r;
}

// Operand sets of the simulation library's operators, control operands
// first, then data operands, all of the wide fixed type.
simulation::POperands<simulation::FixedRef> operands(std::size_t controls, std::size_t data) {
  simulation::POperands<simulation::FixedRef> ops;
  unsigned p = 0;
  for (std::size_t i = 0; i < controls; ++i) ops.addControl(p++, &simulation::WideFixedType::legacy);
  for (std::size_t i = 0; i < data; ++i) ops.addData(p++, &simulation::WideFixedType::legacy);
  return ops;
}

class KitMachineRows : public KitRowTest {
protected:
  KitMachineRows() {
    simulation::deallocateTempVarStacks();
    simulation::allocateTempVarStacks();
  }
  ~KitMachineRows() override { simulation::deallocateTempVarStacks(); }
};

int registers(const CModel& core) {
  int n = 0;
  for (const CFuncUnit* unit : core.GetFuncUnits())
    if (auto* op = dynamic_cast<const COperator*>(unit); op && op->GetOpcode() == mqx::Opcode::Reg) ++n;
  return n;
}

// ---------------------------------------------------------------- loadable counter

// Count of the limit's type ufix(5,0); the step signed, so that negative
// steps are loaded; the initial value within the count's type.
vorsk::Model* counterDesign(KitBuilder& k, vorsk::Model* m, bool withParameters) {
  Wire* en = k.input(m, "en", ufix(1, 0));
  Wire* ld = k.input(m, "ld", ufix(1, 0));
  Wire* init = k.input(m, "init", ufix(5, 0));
  Wire* step = k.input(m, "step", sfix(5, 0));
  Wire* limit = k.input(m, "limit", ufix(5, 0));
  vorsk::Block* c = k.block(m, "counter", vorsk::A_LD_COUNTER_BLOCK);
  k.connect(en, c, vorsk::A_LD_COUNTER_PORT_ENABLE);
  k.connect(ld, c, vorsk::A_LD_COUNTER_PORT_LOAD);
  k.connect(init, c, vorsk::A_LD_COUNTER_PORT_INITIAL);
  k.connect(step, c, vorsk::A_LD_COUNTER_PORT_STEP);
  k.connect(limit, c, vorsk::A_LD_COUNTER_PORT_LIMIT);
  if (withParameters) {
    k.set(c, vorsk::A_LD_COUNTER_INITIAL, k.num(7L));
    k.set(c, vorsk::A_LD_COUNTER_STEP, k.num(-3L));
    k.set(c, vorsk::A_LD_COUNTER_LIMIT, k.num(11L));
  }
  k.output(m, "count", k.out(c));
  return m;
}

TEST_F(KitMachineRows, TheLoadableCounterEqualsTheSimulationOperator) {
  vorsk::Model* models[] = {counterDesign(*this, unscheduledModel("counterZero"), false),
                            counterDesign(*this, unscheduledModel("counterParams"), true)};
  Generation g = generate(design);
  for (bool withParameters : {false, true}) {
    SCOPED_TRACE(withParameters ? "starting from the parameters" : "starting from zero");
    vorsk::Model* m = models[withParameters ? 1 : 0];
    ASSERT_NE(g.model(m), nullptr);
    CoreDriver core(g, m);
    EXPECT_EQ(core.core().inputToOutputLatency(true), 0);
    EXPECT_EQ(registers(core.core()), 3) << "count, modulo and increment";

    simulation::OperationFixedState state(3);
    if (withParameters) {
      // Count 7, modulo 11, increment -3 kept as -3 + 11.
      mpz_set_si(state.values()[0].get(), 7);
      mpz_set_si(state.values()[1].get(), 11);
      mpz_set_si(state.values()[2].get(), 8);
    }
    simulation::OperatorInfo info;
    info.m_outTypes = {&simulation::WideFixedType::legacy};
    info.m_state = &state;
    simulation::PLoadableCounter counter(info);
    auto in = operands(5, 0), out = operands(1, 0);

    std::mt19937_64 random(withParameters ? 31 : 17);
    core.core().Reset();
    for (int cycle = 0; cycle < 400; ++cycle) {
      // Loads in one cycle of six on average, enables in three of four;
      // limits of 0 now and then (no reduction), steps of both signs.
      const long en = random() % 4 != 0;
      const long ld = random() % 6 == 0;
      const long init = static_cast<long>(random() % 32);
      const long step = static_cast<long>(random() % 32) - 16;
      const long limit = random() % 5 == 0 ? 0 : static_cast<long>(random() % 32);
      const long values[] = {en, ld, init, step, limit};
      for (std::size_t i = 0; i < 5; ++i) mpz_set_si(in.m_ctrlRefs[i]->getRef(), values[i]);
      counter.applyOp(out, in);
      core.set("en", en);
      core.set("ld", ld);
      core.set("init", init);
      core.set("step", rawOf(step, 5));
      core.set("limit", limit);
      core.core().Execute();
      // The count wraps within its type where the operator's is unbounded
      // (no modulo): compare the bits of the count's type.
      ASSERT_EQ(core.get("count"), rawOf(mpz_class(out.m_ctrlRefs[0]->getRef()), 5)) << "cycle " << cycle;
    }
  }
}

TEST_F(KitMachineRows, TheLoadableCounterPassesItsBench) {
  vorsk::Model* m = unscheduledModel("counterBench");
  counterDesign(*this, m, true);
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  expectBenchPasses(*core, 5, 200);
}

// ---------------------------------------------------------------- dual-port memory

// Eight words of sfix(6,2) starting at the given contents; port 1 writes.
const std::vector<long> kContents = {3, -4, 17, 0, -128, 127, 5, -1};

vorsk::Model* memoryDesign(KitBuilder& k, vorsk::Model* m) {
  Wire* we = k.input(m, "we", ufix(1, 0));
  Wire* a1 = k.input(m, "a1", ufix(3, 0));
  Wire* a2 = k.input(m, "a2", ufix(3, 0));
  Wire* d = k.input(m, "d", sfix(6, 2));
  vorsk::Block* mem = k.block(m, "memory", vorsk::A_DUAL_MEM_BLOCK);
  std::vector<PureValueRef> contents;
  for (long v : kContents) contents.push_back(k.exact(v, 2));
  k.set(mem, vorsk::A_DUAL_MEM_DATA, k.tuple(contents));
  k.set(mem, vorsk::A_DUAL_MEM_TYPE_DATA1, k.type(sfix(6, 2)));
  k.set(mem, vorsk::A_DUAL_MEM_RW_CONFLICT_MODE, vorsk::A_DUAL_MEM_RW_CONFLICT_IGNORE);
  k.connect(we, mem, vorsk::A_DUAL_MEM_PORT_WRITE1_EN);
  k.connect(a1, mem, vorsk::A_DUAL_MEM_PORT_ADDR1);
  k.connect(a2, mem, vorsk::A_DUAL_MEM_PORT_ADDR2);
  k.connect(d, mem, vorsk::A_DUAL_MEM_PORT_DATA1);
  k.output(m, "r1", k.keyWire(mem, vorsk::A_DUAL_MEM_WIRE_DATA1));
  k.output(m, "r2", k.keyWire(mem, vorsk::A_DUAL_MEM_WIRE_DATA2));
  return m;
}

TEST_F(KitMachineRows, TheDualPortMemoryEqualsTheSimulationOperator) {
  vorsk::Model* m = unscheduledModel("memoryTop");
  memoryDesign(*this, m);
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  EXPECT_EQ(core.core().inputToOutputLatency(true), 0);
  EXPECT_EQ(registers(core.core()), 8) << "one register per word";

  // Eight one-byte words of the data's 8 bits; port A is the kit's port 1,
  // port B its port 2, which only reads.
  using P = simulation::PDualMemory;
  simulation::OperationFixedState state(8);
  for (std::size_t i = 0; i < kContents.size(); ++i) mpz_set_si(state.values()[i].get(), rawOf(kContents[i], 8).get_si());
  simulation::OperatorInfo info;
  info.m_outTypes = {&simulation::WideFixedType::legacy};
  info.m_intParams = {8, 1, 1, 8, 0};
  info.m_inPortsPresent = std::vector<bool>(8, true);
  info.m_state = &state;
  P memory(info);
  auto in = operands(6, 2), out = operands(0, 2);
  auto setPort = [&](P::InputPort p, long v) {
    const int d = memory.getDataPortIndex(p);
    if (d >= 0) {
      mpz_set_si(in.m_dataRefs[static_cast<std::size_t>(d)]->getRef(), v);
      return;
    }
    mpz_set_si(in.m_ctrlRefs[static_cast<std::size_t>(memory.getCtrlPortIndex(p))]->getRef(), v);
  };

  std::mt19937_64 random(23);
  core.core().Reset();
  for (int cycle = 0; cycle < 500; ++cycle) {
    const long we = random() % 2;
    const long a1 = static_cast<long>(random() % 8);
    // One address on both ports in one cycle of four.
    const long a2 = random() % 4 == 0 ? a1 : static_cast<long>(random() % 8);
    const long d = static_cast<long>(random() % 256);
    setPort(P::I_DATA_A, d);
    setPort(P::I_ADDR_A, a1);
    setPort(P::I_WE_A, we);
    setPort(P::I_EN_A, 1);
    setPort(P::I_DATA_B, 0);
    setPort(P::I_ADDR_B, a2);
    setPort(P::I_WE_B, 0);
    setPort(P::I_EN_B, 1);
    memory.applyOp(out, in);
    core.set("we", we);
    core.set("a1", a1);
    core.set("a2", a2);
    core.set("d", d);
    core.core().Execute();
    ASSERT_EQ(core.get("r1"), rawOf(mpz_class(out.m_dataRefs[0]->getRef()), 8)) << "cycle " << cycle;
    ASSERT_EQ(core.get("r2"), rawOf(mpz_class(out.m_dataRefs[1]->getRef()), 8)) << "cycle " << cycle;
  }
}

TEST_F(KitMachineRows, TheDualPortMemoryPassesItsBench) {
  vorsk::Model* m = unscheduledModel("memoryBench");
  memoryDesign(*this, m);
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  expectBenchPasses(*core, 9, 200);
}

TEST_F(KitMachineRows, TheDualPortMemoryRefusesWhatItDoesNotBuild) {
  // A write on port 2.
  vorsk::Model* m = unscheduledModel("writesTwice");
  memoryDesign(*this, m);
  vorsk::Block* mem = m->getBlock(str("memory"));
  connect(input(m, "we2", ufix(1, 0)), mem, vorsk::A_DUAL_MEM_PORT_WRITE2_EN);
  EXPECT_NE(errorOf([&] { generate(design); }), "");
}

// ---------------------------------------------------------------- decoder and counter

// The simulation library's operator for a block, with control operands and
// the integer and 64-bit parameters given; `fixed` fills the fixed
// parameter 0 (the decoder's match value).
class ParamInfo : public simulation::OperatorInfo {
public:
  explicit ParamInfo(long fixed = 0) : m_fixed(fixed) {}
  void initFixedParam(mpz_ptr value, unsigned index, bool) const override {
    if (index == 0) mpz_set_si(value, m_fixed);
  }

private:
  long m_fixed;
};

// Two decoders of an 6-bit address: one of bits 4 to 2 against 5, one of
// the whole address (no bit parameters, as the demultiplexer's
// decomposition writes them) against 37.
vorsk::Model* decoderDesign(KitBuilder& k, vorsk::Model* m) {
  Wire* address = k.input(m, "address", ufix(6, 0));
  Wire* wren = k.input(m, "wren", ufix(1, 0));
  auto decoder = [&](const std::string& name, long match, std::optional<std::pair<long, long>> bits) {
    vorsk::Block* d = k.block(m, name, vorsk::A_DECODE_BLOCK);
    k.connect(address, d, vorsk::A_DECODE_PORT_ADDR);
    k.connect(wren, d, vorsk::A_DECODE_PORT_WREN);
    k.set(d, vorsk::A_DECODE_ADDRESS, k.num(match));
    if (bits) {
      k.set(d, vorsk::A_DECODE_HIGH_BIT, k.num(bits->first));
      k.set(d, vorsk::A_DECODE_LOW_BIT, k.num(bits->second));
    }
    k.output(m, name + "Wren", k.keyWire(d, vorsk::A_DECODE_WIRE_WREN));
    k.output(m, name + "Match", k.keyWire(d, vorsk::A_DECODE_WIRE_MATCH));
  };
  decoder("field", 5, std::make_pair(4L, 2L));
  decoder("whole", 37, std::nullopt);
  return m;
}

TEST_F(KitMachineRows, TheDecoderEqualsTheSimulationOperator) {
  vorsk::Model* m = decoderDesign(*this, unscheduledModel("decoder"));
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  EXPECT_EQ(core.core().inputToOutputLatency(true), 0);
  EXPECT_EQ(registers(core.core()), 0);
  struct Operator {
    std::string name;
    int high, low;
    long match;
  };
  for (const Operator& op : {Operator{"field", 4, 2, 5}, Operator{"whole", 5, 0, 37}}) {
    SCOPED_TRACE(op.name);
    ParamInfo info(op.match);
    info.m_intParams = {op.high, op.low};
    info.m_outTypes = {&simulation::WideFixedType::legacy, &simulation::WideFixedType::legacy};
    simulation::PDecode decode(info);
    auto in = operands(2, 0), out = operands(2, 0);
    int matches = 0;
    for (long address = 0; address < 64; ++address)
      for (long wren : {0L, 1L}) {
        mpz_set_si(in.m_ctrlRefs[0]->getRef(), address);
        mpz_set_si(in.m_ctrlRefs[1]->getRef(), wren);
        decode.applyOp(out, in);
        core.set("address", address);
        core.set("wren", wren);
        core.core().Execute();
        ASSERT_EQ(core.get(op.name + "Wren"), mpz_class(out.m_ctrlRefs[0]->getRef())) << address << " " << wren;
        ASSERT_EQ(core.get(op.name + "Match"), mpz_class(out.m_ctrlRefs[1]->getRef())) << address << " " << wren;
        matches += mpz_sgn(out.m_ctrlRefs[1]->getRef()) != 0 ? 1 : 0;
      }
    EXPECT_EQ(matches, op.name == "field" ? 16 : 2);
  }
}

TEST_F(KitMachineRows, TheDecoderPassesItsBenchAndRefusesWhatItDoesNotBuild) {
  vorsk::Model* m = decoderDesign(*this, unscheduledModel("decoderBench"));
  {
    Generation g = generate(design);
    CModel* core = g.model(m);
    ASSERT_NE(core, nullptr);
    expectBenchPasses(*core, 13, 200);
  }
  // A field past the address, a field upside down, a read enable.
  vorsk::Block* field = m->getBlock(str("field"));
  set(field, vorsk::A_DECODE_HIGH_BIT, num(6L));
  EXPECT_NE(errorOf([&] { generate(design); }).find("'decodeHighBit' = 6"), std::string::npos);
  set(field, vorsk::A_DECODE_HIGH_BIT, num(1L));
  EXPECT_NE(errorOf([&] { generate(design); }).find("'decodeHighBit' = 1"), std::string::npos);
  set(field, vorsk::A_DECODE_HIGH_BIT, num(4L));
  connect(input(m, "rden", ufix(1, 0)), field, vorsk::A_DECODE_PORT_RDEN);
  EXPECT_NE(errorOf([&] { generate(design); }).find("block 'field' of type 'decodeBlock' cannot be generated"),
            std::string::npos);
}

// Free-running counters, each enabled by its own input: the initial value
// is where the count starts (reduced modulo the limit), not an offset.
struct CounterRow {
  const char* name;
  std::optional<long> initial;  // none: the parameter left out (0)
  long limit, step;
};
const std::vector<CounterRow>& counterRows() {
  static const std::vector<CounterRow> rows = {
      {"a", 3, 12, 5},     // a step prime to the limit: every count
      {"b", 9, 7, -2},     // an initial value past the limit, a step down
      {"c", 4, 1, 1},      // a limit of 1: always 0
      {"d", -5, 10, 4},    // a negative start; the step shares a factor
      {"e", 25, 8, 3},     // an initial value of three limits and more
      {"f", 12, 12, 20},   // the initial value equal to the limit, a step past it
      {"g", std::nullopt, 6, 4},
      {"h", 0, 9, 3},      // a step dividing the limit: three counts
  };
  return rows;
}

vorsk::Model* counterRowDesign(KitBuilder& k, vorsk::Model* m) {
  for (const CounterRow& r : counterRows()) {
    Wire* en = k.input(m, std::string("en_") + r.name, ufix(1, 0));
    vorsk::Block* c = k.block(m, r.name, vorsk::A_COUNTER_BLOCK);
    k.connect(en, c, vorsk::A_PORT_ENABLE);
    k.set(c, vorsk::A_COUNTER_LIMIT, k.num(r.limit));
    k.set(c, vorsk::A_COUNTER_STEP, k.num(r.step));
    if (r.initial) k.set(c, vorsk::A_COUNTER_INITIAL, k.num(*r.initial));
    k.output(m, r.name, k.out(c));
  }
  return m;
}

// a mod m, non-negative (GMP's floor remainder of a positive modulus).
mpz_class floorMod(const mpz_class& a, long m) {
  mpz_class r;
  mpz_fdiv_r(r.get_mpz_t(), a.get_mpz_t(), mpz_class(m).get_mpz_t());
  return r;
}

// The rows, driven by seeded enables, against the simulation library's
// counter set up as the primitive counter's work object sets it up (the
// state at the initial value modulo the limit, the step modulo the limit,
// no offset), and against the closed form: after k enabled cycles the
// count is (initial + k step) mod limit.
TEST_F(KitMachineRows, TheCounterEqualsTheSimulationOperator) {
  vorsk::Model* m = counterRowDesign(*this, unscheduledModel("counters"));
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  EXPECT_EQ(core.core().inputToOutputLatency(true), 0);
  const std::vector<CounterRow>& rows = counterRows();
  std::vector<std::unique_ptr<simulation::OperationFixedState>> states;
  std::vector<std::unique_ptr<simulation::PCounter>> counters;
  for (const CounterRow& r : rows) {
    const long initial = r.initial.value_or(0);
    states.push_back(std::make_unique<simulation::OperationFixedState>(1));
    mpz_set(states.back()->values()[0].get(), floorMod(initial, r.limit).get_mpz_t());
    simulation::OperatorInfo info;
    info.m_int64Params = {0, r.limit, floorMod(r.step, r.limit).get_si()};
    info.m_outTypes = {&simulation::WideFixedType::legacy};
    info.m_state = states.back().get();
    counters.push_back(std::make_unique<simulation::PCounter>(info));
  }
  auto in = operands(1, 0), out = operands(1, 0);
  std::mt19937_64 random(41);
  core.core().Reset();
  std::vector<long> enabled(rows.size(), 0);
  std::vector<std::set<long>> seen(rows.size());
  for (int cycle = 0; cycle < 200; ++cycle) {
    std::vector<long> enables;
    for (const CounterRow& r : rows) {
      enables.push_back(random() % 4 != 0 ? 1 : 0);
      core.set(std::string("en_") + r.name, enables.back());
    }
    core.core().Execute();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const CounterRow& r = rows[i];
      mpz_set_si(in.m_ctrlRefs[0]->getRef(), enables[i]);
      counters[i]->applyOp(out, in);
      enabled[i] += enables[i];
      const mpz_class closed = floorMod(mpz_class(r.initial.value_or(0)) + mpz_class(enabled[i]) * r.step, r.limit);
      ASSERT_EQ(mpz_class(out.m_ctrlRefs[0]->getRef()), closed) << r.name << " cycle " << cycle;
      // The count fits the wire the type rule gives: no bits to drop.
      ASSERT_EQ(core.get(r.name), closed) << r.name << " cycle " << cycle;
      seen[i].insert(closed.get_si());
    }
  }
  // The step reaches limit / gcd(step, limit) counts.
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(seen[i].size(), static_cast<std::size_t>(rows[i].limit / std::gcd(rows[i].step, rows[i].limit)))
        << rows[i].name << ": the counts the step reaches";
}

TEST_F(KitMachineRows, TheCounterPassesItsBenchAndRefusesWhatItDoesNotBuild) {
  vorsk::Model* m = counterRowDesign(*this, unscheduledModel("counterRowBench"));
  {
    Generation g = generate(design);
    CModel* core = g.model(m);
    ASSERT_NE(core, nullptr);
    expectBenchPasses(*core, 17, 200);
  }
  set(m->getBlock(str("a")), vorsk::A_COUNTER_STEP, num(1.5));
  const std::string fraction = errorOf([&] { generate(design); });
  EXPECT_NE(fraction.find("'counterStep' = "), std::string::npos) << fraction;
  set(m->getBlock(str("a")), vorsk::A_COUNTER_STEP, num(5L));
  set(m->getBlock(str("a")), vorsk::A_COUNTER_INITIAL, num(2.5));
  const std::string initial = errorOf([&] { generate(design); });
  EXPECT_NE(initial.find("'counterInitial' = "), std::string::npos) << initial;
  set(m->getBlock(str("a")), vorsk::A_COUNTER_INITIAL, num(3L));
  set(m->getBlock(str("b")), vorsk::A_COUNTER_LIMIT, num(0L));
  EXPECT_NE(errorOf([&] { generate(design); }).find("'counterLimit' = 0"), std::string::npos);
}

// ---------------------------------------------------------------- FIFO

// Two FIFOs: "deep" of five words of sfix(4,2) with thresholds 2 and 4 and a
// flush input, "single" of one word of ufix(3,0) without flush, thresholds 0
// (always reached) and 3 (never).
struct FifoCase {
  const char* name;
  long depth, low, high;
  bool flush;
  NumTypeSpec type;
  int width;
};
const std::vector<FifoCase>& fifoCases() {
  static const std::vector<FifoCase> cases = {{"deep", 5, 2, 4, true, sfix(4, 2), 6},
                                              {"single", 1, 0, 3, false, ufix(3, 0), 3}};
  return cases;
}

vorsk::Model* fifoDesign(KitBuilder& k, vorsk::Model* m) {
  for (const FifoCase& c : fifoCases()) {
    const std::string n = c.name;
    vorsk::Block* f = k.block(m, n, vorsk::A_FIFO_BLOCK);
    k.connect(k.input(m, n + "_we", ufix(1, 0)), f, vorsk::A_FIFO_PORT_WRITE_EN);
    k.connect(k.input(m, n + "_ack", ufix(1, 0)), f, vorsk::A_FIFO_PORT_READ_ACK);
    k.connect(k.input(m, n + "_d", c.type), f, vorsk::A_FIFO_PORT_DATA);
    if (c.flush) {
      k.connect(k.input(m, n + "_flush", ufix(1, 0)), f, vorsk::A_FIFO_PORT_FLUSH);
      k.set(f, vorsk::A_FIFO_USE_FLUSH, vorsk::A_TRUE);
    }
    k.set(f, vorsk::A_FIFO_DEPTH, k.num(c.depth));
    k.set(f, vorsk::A_FIFO_LOW_THRESHOLD, k.num(c.low));
    k.set(f, vorsk::A_FIFO_HIGH_THRESHOLD, k.num(c.high));
    k.output(m, n + "_valid", k.keyWire(f, vorsk::A_FIFO_WIRE_VALID));
    k.output(m, n + "_data", k.keyWire(f, vorsk::A_FIFO_WIRE_DATA));
    k.output(m, n + "_low", k.keyWire(f, vorsk::A_FIFO_WIRE_LOW));
    k.output(m, n + "_high", k.keyWire(f, vorsk::A_FIFO_WIRE_HIGH));
  }
  return m;
}

TEST_F(KitMachineRows, TheFifoEqualsTheSimulationOperator) {
  vorsk::Model* m = fifoDesign(*this, unscheduledModel("fifos"));
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  EXPECT_EQ(core.core().inputToOutputLatency(true), 0);
  for (const FifoCase& c : fifoCases()) {
    SCOPED_TRACE(c.name);
    const std::string n = c.name;
    // One record: depth, thresholds, the write latency 2, the flush, the
    // first state value; D + 9 state values as the primitive block sizes
    // them.
    simulation::OperationFixedState state(static_cast<int>(c.depth) + 9);
    simulation::OperatorInfo info;
    info.m_intParams = {static_cast<int>(c.depth), static_cast<int>(c.low), static_cast<int>(c.high), 2,
                        c.flush ? 1 : 0, 0};
    info.m_state = &state;
    simulation::PFIFO fifo(info);
    auto in = operands(3, 1), out = operands(3, 1);
    std::mt19937_64 random(c.flush ? 43 : 47);
    core.core().Reset();
    int full = 0, valid = 0, reads = 0, flushes = 0;
    for (int cycle = 0; cycle < 800; ++cycle) {
      // Writes in three cycles of five and acknowledges in two of five, so
      // that the ring fills; then the other way round, so that it empties.
      const bool filling = (cycle / 100) % 2 == 0;
      const long we = static_cast<long>(random() % 5) < (filling ? 3 : 2);
      const long ack = static_cast<long>(random() % 5) < (filling ? 2 : 3);
      const long flush = c.flush && random() % 40 == 0;
      const long raw = static_cast<long>(random() % (1u << c.width));
      const long value = c.type.isSigned() && raw >= (1L << (c.width - 1)) ? raw - (1L << c.width) : raw;
      core.set(n + "_we", we);
      core.set(n + "_ack", ack);
      core.set(n + "_d", raw);
      if (c.flush) core.set(n + "_flush", flush);
      core.core().Execute();
      fifo.feedOutput(out);
      mpz_set_si(in.m_ctrlRefs[0]->getRef(), we);
      mpz_set_si(in.m_ctrlRefs[1]->getRef(), ack);
      mpz_set_si(in.m_ctrlRefs[2]->getRef(), flush);
      mpz_set_si(in.m_dataRefs[0]->getRef(), value);
      const std::string at = "cycle " + std::to_string(cycle);
      ASSERT_EQ(core.get(n + "_valid"), mpz_class(out.m_ctrlRefs[0]->getRef())) << at;
      ASSERT_EQ(core.get(n + "_low"), mpz_class(out.m_ctrlRefs[1]->getRef())) << at;
      ASSERT_EQ(core.get(n + "_high"), mpz_class(out.m_ctrlRefs[2]->getRef())) << at;
      ASSERT_EQ(core.get(n + "_data"), rawOf(mpz_class(out.m_dataRefs[0]->getRef()), c.width)) << at;
      valid += mpz_sgn(out.m_ctrlRefs[0]->getRef()) != 0;
      reads += ack && mpz_sgn(out.m_ctrlRefs[0]->getRef()) != 0;
      fifo.updateState(in);
      full += fifo.getMaxFill() == c.depth;
      flushes += static_cast<int>(flush);
    }
    EXPECT_GT(full, 0) << "the ring filled";
    EXPECT_GT(valid, 100);
    EXPECT_GT(reads, 50);
    if (c.flush) {
      EXPECT_GT(flushes, 5);
    }
  }
}

// In a scheduled model the FIFO's state stays where it is: the outputs are
// the operator's, delayed by the model's latency.
TEST_F(KitMachineRows, AScheduledFifoIsTheOperatorDelayedByTheLatency) {
  vorsk::Model* m = model("fifoScheduled");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(450.0));
  set(m, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY);
  fifoDesign(*this, m);
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  const int latency = core.core().inputToOutputLatency(true);
  EXPECT_GT(latency, 0) << "the schedule pipelines the paths around the state";
  const FifoCase& c = fifoCases()[0];
  const std::string n = c.name;
  simulation::OperationFixedState state(static_cast<int>(c.depth) + 9);
  simulation::OperatorInfo info;
  info.m_intParams = {static_cast<int>(c.depth), static_cast<int>(c.low), static_cast<int>(c.high), 2, 1, 0};
  info.m_state = &state;
  simulation::PFIFO fifo(info);
  auto in = operands(3, 1), out = operands(3, 1);
  std::mt19937_64 random(71);
  std::vector<std::vector<mpz_class>> expected;
  core.core().Reset();
  for (int cycle = 0; cycle < 400; ++cycle) {
    const long we = random() % 2, ack = random() % 2, flush = random() % 50 == 0;
    const long raw = static_cast<long>(random() % 64);
    core.set(n + "_we", we);
    core.set(n + "_ack", ack);
    core.set(n + "_d", raw);
    core.set(n + "_flush", flush);
    core.core().Execute();
    fifo.feedOutput(out);
    expected.push_back({mpz_class(out.m_ctrlRefs[0]->getRef()), mpz_class(out.m_ctrlRefs[1]->getRef()),
                        mpz_class(out.m_ctrlRefs[2]->getRef()), rawOf(mpz_class(out.m_dataRefs[0]->getRef()), 6)});
    mpz_set_si(in.m_ctrlRefs[0]->getRef(), we);
    mpz_set_si(in.m_ctrlRefs[1]->getRef(), ack);
    mpz_set_si(in.m_ctrlRefs[2]->getRef(), flush);
    mpz_set_si(in.m_dataRefs[0]->getRef(), raw >= 32 ? raw - 64 : raw);
    fifo.updateState(in);
    // The pipeline fills in its first cycles.
    if (cycle < latency + 2) continue;
    const std::vector<mpz_class>& e = expected[static_cast<std::size_t>(cycle - latency)];
    const std::string at = "cycle " + std::to_string(cycle) + " latency " + std::to_string(latency);
    ASSERT_EQ(core.get(n + "_valid"), e[0]) << at;
    ASSERT_EQ(core.get(n + "_low"), e[1]) << at;
    ASSERT_EQ(core.get(n + "_high"), e[2]) << at;
    ASSERT_EQ(core.get(n + "_data"), e[3]) << at;
  }
}

TEST_F(KitMachineRows, TheFifoPassesItsBenchAndRefusesWhatItDoesNotBuild) {
  vorsk::Model* m = fifoDesign(*this, unscheduledModel("fifoBench"));
  {
    Generation g = generate(design);
    CModel* core = g.model(m);
    ASSERT_NE(core, nullptr);
    expectBenchPasses(*core, 19, 200);
  }
  vorsk::Block* deep = m->getBlock(str("deep"));
  for (long depth : {0L, 65537L}) {
    set(deep, vorsk::A_FIFO_DEPTH, num(depth));
    EXPECT_NE(errorOf([&] { generate(design); }).find("'fifoDepth' = " + std::to_string(depth)), std::string::npos);
  }
  set(deep, vorsk::A_FIFO_DEPTH, num(2.5));
  EXPECT_NE(errorOf([&] { generate(design); }).find("'fifoDepth' = "), std::string::npos);
}

// ---------------------------------------------------------------- loop nests

// Two nests: "nest" of two loops with the limits ("loopPortLimit", 0) of
// ufix(3,0) and ("loopPortLimit", 1) of sfix(3,0) (so that limits of 0 and
// below occur), and "single" with the plain limit of ufix(4,0).
struct LoopCase {
  const char* name;
  std::vector<NumTypeSpec> limits;
  bool indexed;
};
const std::vector<LoopCase>& loopCases() {
  static const std::vector<LoopCase> cases = {{"nest", {ufix(3, 0), sfix(3, 0)}, true},
                                              {"single", {ufix(4, 0)}, false}};
  return cases;
}

int widthOf(const NumTypeSpec& t) { return t.intBits() + t.fracBits(); }

vorsk::Model* loopDesign(KitBuilder& k, vorsk::Model* m) {
  for (const LoopCase& c : loopCases()) {
    const std::string n = c.name;
    vorsk::Block* loop = k.block(m, n, vorsk::A_LOOP_BLOCK);
    k.connect(k.input(m, n + "_go", ufix(1, 0)), loop, vorsk::A_LOOP_PORT_GO);
    k.connect(k.input(m, n + "_en", ufix(1, 0)), loop, vorsk::A_LOOP_PORT_ENABLE);
    k.output(m, n + "_valid", k.keyWire(loop, vorsk::A_LOOP_WIRE_VALID));
    for (std::size_t i = 0; i < c.limits.size(); ++i) {
      const std::string suffix = std::to_string(i);
      const PureValueRef index(vorsk::NumberValue::get(static_cast<int>(i), k.ctx));
      auto named = [&](const vorsk::StaticString& key) {
        return c.indexed ? PureValueRef(vorsk::PureTupleValue::get(k.key(key), index, k.ctx)) : k.key(key);
      };
      k.connect(k.input(m, n + "_limit" + suffix, c.limits[i]), loop, named(vorsk::A_LOOP_PORT_LIMIT));
      k.output(m, n + "_value" + suffix, vorsk::Wire::create(*loop, named(vorsk::A_LOOP_WIRE_VALUE)));
      k.output(m, n + "_first" + suffix, vorsk::Wire::create(*loop, named(vorsk::A_LOOP_WIRE_FIRST_ITER)));
      k.output(m, n + "_last" + suffix, vorsk::Wire::create(*loop, named(vorsk::A_LOOP_WIRE_LAST_ITER)));
    }
  }
  return m;
}

TEST_F(KitMachineRows, TheLoopNestEqualsTheSimulationOperator) {
  vorsk::Model* m = loopDesign(*this, unscheduledModel("loops"));
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  EXPECT_EQ(core.core().inputToOutputLatency(true), 0);
  for (const LoopCase& c : loopCases()) {
    SCOPED_TRACE(c.name);
    const std::string n = c.name;
    const std::size_t loops = c.limits.size();
    simulation::OperationFixedState state(2 + 2 * static_cast<int>(loops));
    simulation::OperatorInfo info;
    info.m_intParams = {static_cast<int>(loops)};
    info.m_state = &state;
    simulation::PNestedLoops nest(info);
    auto in = operands(2, loops), out = operands(1 + 2 * loops, loops);
    std::mt19937_64 random(c.indexed ? 53 : 59);
    core.core().Reset();
    int valid = 0, ends = 0, held = 0;
    long wasValid = 0;
    for (int cycle = 0; cycle < 1500; ++cycle) {
      // A start in one cycle of 25 on average; enables in four of five.
      const long go = random() % 25 == 0;
      const long en = random() % 5 != 0;
      core.set(n + "_go", go);
      core.set(n + "_en", en);
      mpz_set_si(in.m_ctrlRefs[0]->getRef(), go);
      mpz_set_si(in.m_ctrlRefs[1]->getRef(), en);
      for (std::size_t i = 0; i < loops; ++i) {
        const int w = widthOf(c.limits[i]);
        const long raw = static_cast<long>(random() % (1u << w));
        const long limit = c.limits[i].isSigned() && raw >= (1L << (w - 1)) ? raw - (1L << w) : raw;
        core.set(n + "_limit" + std::to_string(i), raw);
        mpz_set_si(in.m_dataRefs[i]->getRef(), limit);
      }
      core.core().Execute();
      nest.applyOp(out, in);
      const std::string at = "cycle " + std::to_string(cycle);
      const long isValid = mpz_sgn(out.m_ctrlRefs[0]->getRef()) != 0;
      ASSERT_EQ(core.get(n + "_valid"), isValid) << at;
      for (std::size_t i = 0; i < loops; ++i) {
        const std::string suffix = std::to_string(i);
        ASSERT_EQ(core.get(n + "_value" + suffix), rawOf(mpz_class(out.m_dataRefs[i]->getRef()), widthOf(c.limits[i])))
            << at << " loop " << i;
        ASSERT_EQ(core.get(n + "_first" + suffix), mpz_class(out.m_ctrlRefs[1 + i]->getRef())) << at << " loop " << i;
        ASSERT_EQ(core.get(n + "_last" + suffix), mpz_class(out.m_ctrlRefs[1 + loops + i]->getRef()))
            << at << " loop " << i;
      }
      valid += static_cast<int>(isValid);
      ends += wasValid && !isValid && en && !go;
      held += go && !en;
      wasValid = isValid;
    }
    EXPECT_GT(valid, 200);
    EXPECT_GT(ends, 3) << "nests that ran to their end";
    EXPECT_GT(held, 3) << "starts without the enable";
  }
}

TEST_F(KitMachineRows, TheLoopNestPassesItsBench) {
  vorsk::Model* m = loopDesign(*this, unscheduledModel("loopBench"));
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  expectBenchPasses(*core, 23, 200);
}

// ---------------------------------------------------------------- sequences

// Sequences of the periods 5, 7, 1 and 6: a phase inside the period, a
// negative one, and ones past the period; steps inside, negative and past
// the period.
struct SequenceCase {
  const char* name;
  long period, phase, step;
};
const std::vector<SequenceCase> kSequences = {
    {"inside", 5, 2, 3}, {"negative", 7, -4, -2}, {"single", 1, 9, 0}, {"past", 6, 11, 8}};

vorsk::Model* sequenceDesign(KitBuilder& k, vorsk::Model* m) {
  for (const SequenceCase& c : kSequences) {
    vorsk::Block* s = k.block(m, c.name, vorsk::A_SEQUENCE_BLOCK);
    k.connect(k.input(m, std::string("en_") + c.name, ufix(1, 0)), s, vorsk::A_PORT_ENABLE);
    k.set(s, vorsk::A_SEQUENCE_PERIOD, k.num(c.period));
    k.set(s, vorsk::A_SEQUENCE_PHASE, k.num(c.phase));
    k.set(s, vorsk::A_SEQUENCE_STEP, k.num(c.step));
    k.output(m, c.name, k.out(s));
  }
  return m;
}

TEST_F(KitMachineRows, TheSequenceEqualsTheSimulationOperator) {
  vorsk::Model* m = sequenceDesign(*this, unscheduledModel("sequences"));
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  EXPECT_EQ(core.core().inputToOutputLatency(true), 0);
  // The primitive block's reading: the position starts at the phase, the
  // flag's crossing point is the step modulo the period.
  std::vector<std::unique_ptr<simulation::OperationFixedState>> states;
  std::vector<std::unique_ptr<simulation::PSequencer>> sequencers;
  for (const SequenceCase& c : kSequences) {
    states.push_back(std::make_unique<simulation::OperationFixedState>(1));
    mpz_set_si(states.back()->values()[0].get(), c.phase);
    simulation::OperatorInfo info;
    info.m_int64Params = {0, c.period, ((c.step % c.period) + c.period) % c.period};
    info.m_state = states.back().get();
    sequencers.push_back(std::make_unique<simulation::PSequencer>(info));
  }
  auto in = operands(1, 0), out = operands(1, 0);
  std::mt19937_64 random(61);
  core.core().Reset();
  std::vector<int> ones(kSequences.size(), 0);
  for (int cycle = 0; cycle < 300; ++cycle) {
    std::vector<long> enables;
    for (const SequenceCase& c : kSequences) {
      enables.push_back(cycle > 0 && random() % 3 != 0 ? 1 : 0);
      core.set(std::string("en_") + c.name, enables.back());
    }
    core.core().Execute();
    for (std::size_t i = 0; i < kSequences.size(); ++i) {
      mpz_set_si(in.m_ctrlRefs[0]->getRef(), enables[i]);
      sequencers[i]->applyOp(out, in);
      ASSERT_EQ(core.get(kSequences[i].name), mpz_class(out.m_ctrlRefs[0]->getRef()))
          << kSequences[i].name << " cycle " << cycle;
      ones[i] += mpz_sgn(out.m_ctrlRefs[0]->getRef()) != 0;
    }
  }
  // Every sequence but the one of period 1 (always at 0, crossing 0) sets
  // and clears its flag.
  for (std::size_t i = 0; i < kSequences.size(); ++i) {
    EXPECT_GT(ones[i], 0) << kSequences[i].name;
    if (kSequences[i].period > 1) {
      EXPECT_LT(ones[i], 300) << kSequences[i].name;
    }
  }
}

TEST_F(KitMachineRows, TheSequencePassesItsBenchAndRefusesWhatItDoesNotBuild) {
  vorsk::Model* m = sequenceDesign(*this, unscheduledModel("sequenceBench"));
  {
    Generation g = generate(design);
    CModel* core = g.model(m);
    ASSERT_NE(core, nullptr);
    expectBenchPasses(*core, 37, 200);
  }
  vorsk::Block* inside = m->getBlock(str("inside"));
  set(inside, vorsk::A_SEQUENCE_PERIOD, num(0L));
  EXPECT_NE(errorOf([&] { generate(design); }).find("'sequencePeriod' = 0"), std::string::npos);
  set(inside, vorsk::A_SEQUENCE_PERIOD, num(5L));
  set(inside, vorsk::A_SEQUENCE_STEP, num(0.5));
  EXPECT_NE(errorOf([&] { generate(design); }).find("'sequenceStep' = "), std::string::npos);
}

// ---------------------------------------------------------------- look-up tables

// The address-list table's definition: entry k where the address's value
// equals address k, the first such k; 0 where none does.
TEST_F(KitMachineRows, TheAddressListTableEqualsItsDefinition) {
  vorsk::Model* m = unscheduledModel("lists");
  // Addresses of sfix(3,1): -4 to 3.5 in halves, 16 raw patterns.
  Wire* a = input(m, "a", sfix(3, 1));
  struct Listed {
    mpq_class address;
    long data;
  };
  // -1.5 and 0.5 held; 0.5 again (the first wins); 7 and 0.25 not held.
  const std::vector<Listed> listed = {{mpq_class(-3, 2), 9}, {mpq_class(1, 2), -7}, {mpq_class(7), 3},
                                      {mpq_class(1, 2), 5},  {mpq_class(1, 4), 6},  {mpq_class(3), -8},
                                      {mpq_class(-4), 1}};
  std::vector<PureValueRef> addresses, data;
  for (const Listed& l : listed) {
    const mpq_class scaled = l.address * 4;
    addresses.push_back(exact(scaled.get_num() / scaled.get_den(), 2));
    data.push_back(num(l.data));
  }
  auto table = [&](const std::string& name, const std::vector<PureValueRef>& as, const std::vector<PureValueRef>& ds) {
    vorsk::Block* lut = block(m, name, vorsk::A_LUT_BLOCK);
    connect(a, lut, vorsk::A_LUT_PORT_ADDR);
    set(lut, vorsk::A_LUT_TYPE, type(sfix(4, 0)));
    set(lut, vorsk::A_LUT_ADDRESSES, tuple(as));
    set(lut, vorsk::A_LUT_DATA, tuple(ds));
    output(m, name, out(lut));
    // The kit's type rule takes the shape from the contents, which an empty
    // table lacks: the type comes from a pin.
    if (ds.empty()) {
      vorsk::Block* pin = block(m, "pin_" + name, vorsk::A_TYPE_PIN_BLOCK);
      set(pin, vorsk::A_TYPE_PIN_TYPE, type(sfix(4, 0)));
      connect(out(lut), pin, 0);
    }
  };
  table("listed", addresses, data);
  // A table without entries, as a ROM nothing was stored in is written.
  table("empty", {}, {});
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  mqx::Evaluator evaluator(*core);
  int listedOut = -1, emptyOut = -1;
  for (std::size_t i = 0; i < g.core(m).outputs.size(); ++i)
    (g.core(m).outputs[i].name->toString() == "listed" ? listedOut : emptyOut) = static_cast<int>(i);
  ASSERT_EQ(listedOut + emptyOut, 1);
  for (int raw = 0; raw < 16; ++raw) {
    const mpq_class value = valueOfRaw(raw, mqx::Format::fixed(4, 1, true));
    long expected = 0;
    for (const Listed& l : listed)
      if (l.address == value) {
        expected = l.data;
        break;
      }
    const mpz_class r = raw;
    evaluator.setInput(0, r.get_mpz_t());
    evaluator.evaluate();
    EXPECT_EQ(mpz_class(evaluator.output(listedOut)), rawOf(expected, 4)) << "address " << value;
    EXPECT_EQ(mpz_class(evaluator.output(emptyOut)), 0) << "address " << value;
  }
  expectBenchPasses(*core, 3, 200);
}

TEST_F(KitMachineRows, ALargeTableOfAnUnscheduledModelGetsNoRegister) {
  auto bigTable = [&](const std::string& name, bool unscheduled) {
    vorsk::Model* m = model(name);
    if (unscheduled) set(m, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_TRUE);
    Wire* a = input(m, "a", ufix(8, 0));
    std::vector<PureValueRef> data;
    for (long i = 0; i < 200; ++i) data.push_back(num((i * 37) % 256));
    vorsk::Block* lut = block(m, "rom", vorsk::A_LUT_BLOCK);
    connect(a, lut, vorsk::A_LUT_PORT_ADDR);
    set(lut, vorsk::A_LUT_TYPE, type(ufix(8, 0)));
    set(lut, vorsk::A_LUT_DATA, tuple(data));
    output(m, "q", out(lut));
    return m;
  };
  vorsk::Model* unscheduled = bigTable("bigUnscheduled", true);
  vorsk::Model* scheduled = bigTable("bigScheduled", false);
  Generation g = generate(design);
  ASSERT_NE(g.model(unscheduled), nullptr);
  ASSERT_NE(g.model(scheduled), nullptr);
  // A scheduled model gives the memory table its stage; an unscheduled one
  // reads it in the cycle it addresses.
  EXPECT_EQ(g.model(scheduled)->inputToOutputLatency(true), 1);
  CModel* core = g.model(unscheduled);
  EXPECT_EQ(core->inputToOutputLatency(true), 0);
  EXPECT_EQ(registers(*core), 0);
  CoreDriver driver(g, unscheduled);
  core->Reset();
  for (long address : {0L, 5L, 199L, 200L, 255L}) {
    driver.set("a", address);
    core->Execute();
    EXPECT_EQ(driver.get("q"), address < 200 ? (address * 37) % 256 : 0) << address;
  }
}

// ---------------------------------------------------------------- connections

TEST_F(KitMachineRows, UnscheduledBoundaryAndTerminalBlocksAreConnections) {
  vorsk::Model* m = unscheduledModel("wires");
  Wire* x = input(m, "x", sfix(6, 3));
  Wire* y = input(m, "y", ufix(4, 0));
  vorsk::Block* unsched = block(m, "unsched", vorsk::A_UNSCHED_BLOCK);
  connect(x, unsched, 0);
  connect(y, unsched, 1);
  vorsk::Block* boundary = block(m, "boundary", vorsk::A_BOUNDARY_BLOCK);
  // Crossed: the boundary's input 0 carries y, input 1 x.
  connect(wire(unsched, 1), boundary, 0);
  connect(wire(unsched, 0), boundary, 1);
  vorsk::Block* terminal = block(m, "terminal", vorsk::A_TERMINAL_BLOCK);
  connect(wire(boundary, 1), terminal, 0);
  output(m, "x", wire(terminal, 0));
  output(m, "y", wire(boundary, 0));
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  for (const CFuncUnit* unit : core->GetFuncUnits())
    for (const char* block : {"unsched", "boundary", "terminal"})
      EXPECT_EQ(unit->GetName().find(block), std::string::npos) << "no node for " << unit->GetName();
  mqx::Evaluator evaluator(*core);
  std::mt19937_64 random(3);
  for (int i = 0; i < 50; ++i) {
    const mpz_class rx = static_cast<long>(random() % 512), ry = static_cast<long>(random() % 16);
    evaluator.setInput(0, rx.get_mpz_t());
    evaluator.setInput(1, ry.get_mpz_t());
    evaluator.evaluate();
    EXPECT_EQ(mpz_class(evaluator.output(0)), rx);
    EXPECT_EQ(mpz_class(evaluator.output(1)), ry);
  }
}

} // namespace kitgen_machine_rows
