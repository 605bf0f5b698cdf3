// Models of the simulation host run end to end with the real modules: the
// control block generates the device subsystem's VHDL and test bench while
// the primitive blocks simulate it, the channel blocks record the
// subsystem's stimulus and response, and GHDL runs the generated bench on
// those records after termination. The host's outputs are checked against
// oracles computed here (GMP integers, the machine's float).

#include <gtest/gtest.h>
#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../s_functions/prim_module_support.h"
#include "control_fixture.h"
#include "model_cache.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/message_catalogue.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_sfunc_common/params.h"
#include "parameters/param_keys.h"
#include "simstruc.h"
#include "tree_fixture.h"
#include "util/zarn_assert.h"

namespace mctl_test {
namespace {

namespace fs = std::filesystem;
using prim_e2e::addPrim;
using prim_e2e::PrimParams;

// The lines of a text file.
std::vector<std::string> linesOf(const fs::path& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Runs a generated bench in GHDL in the RTL directory: every file of the
// top model's simulator file list (sources, then benches) in its order,
// elaborating the bench's entity.
mqx::testing::GhdlRun runBench(const fs::path& rtl, const std::string& top, const std::string& bench) {
  std::vector<std::string> files;
  for (const std::string& line : linesOf(rtl / (top + "_files.txt"))) {
    const fs::path p = fs::path(line).is_absolute() ? fs::path(line) : rtl / line;
    if (p.extension() == ".vhd") files.push_back(p.string());
  }
  return mqx::testing::runGhdl(rtl.string(), files, bench);
}

// The texts that reach the process's error register while it lives (what a
// run would print as its "Error:" lines), kept here instead.
class ErrorLines : public MessageHandler {
public:
  ErrorLines() : m_previous(MessageHandlerRegister::errors.GetCurrentHandler()) {
    MessageHandlerRegister::errors.RegisterHandler(this);
  }
  ~ErrorLines() override { MessageHandlerRegister::errors.RegisterHandler(m_previous); }
  ErrorLines(const ErrorLines&) = delete;
  ErrorLines& operator=(const ErrorLines&) = delete;
  void HandleMessage(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;

private:
  MessageHandler* m_previous;
};

// The control block, a Signals block and the device subsystem "dut" with
// its Device block; the primitive blocks are the real module's.
struct E2EModel {
  simhost::Model m{"top"};
  E2EModel() {
    addRealControl(m);
    addSignals(m, "top/Signals");
    m.addSubsystem("top/dut");
    addDevice(m, "top/dut/Device");
    addPrim(m, "top/dut/synth", {.kind = "SynthInfo", .inputs = 0, .outputs = 0})
        .functionName("SynthInfo")
        .referenceBlock("advanced_lib/SynthInfo")
        .param("style", "1");
  }
  // A source at the top feeding dut's inport n (from 1).
  void input(const std::string& name, int port, const simhost::DataType& type, const std::vector<double>& values) {
    auto& src = m.addSource("top/" + name, type, values);
    m.addInport("top/dut/" + name, port);
    m.connect(src.out(0), m.find("top/dut")->in(port - 1));
  }
  // dut's outport n (from 1) recorded at the top.
  simhost::Recorder& output(const std::string& name, int port, simhost::Block& from, int fromPort) {
    auto& o = m.addOutport("top/dut/" + name, port);
    m.connect(from.out(fromPort), o.in(0));
    auto& r = m.addRecorder("top/r_" + name);
    m.connect(m.find("top/dut")->out(port - 1), r.in(0));
    return r;
  }
  simhost::SFunctionBlock& prim(const std::string& name, const PrimParams& p) {
    // The translation reads the value and the cast settings by path, under
    // the names the blocks bind them to.
    return addPrim(m, "top/dut/" + name, p)
        .functionName(p.kind)
        .referenceBlock("advanced_lib/" + p.kind)
        .dialogParameterName(10, "value")
        .dialogParameterName(6, "rndmethod")
        .dialogParameterName(8, "satmethod");
  }
};

// Seeded stored integers of a signed format of the width.
std::vector<long long> seeded(std::mt19937& gen, int width, int n) {
  std::uniform_int_distribution<long long> d(-(1LL << (width - 1)), (1LL << (width - 1)) - 1);
  std::vector<long long> v;
  for (int i = 0; i < n; ++i) v.push_back(d(gen));
  return v;
}

std::vector<double> realValues(const std::vector<long long>& stored, int frac) {
  std::vector<double> v;
  for (long long s : stored) v.push_back(std::ldexp(static_cast<double>(s), -frac));
  return v;
}

constexpr int kSteps = 200;

// A fixed-point format read from a host type name ("sfix18_En8", "ufix8",
// "sfix20_E2", "int16", "boolean").
struct Fx {
  bool isSigned = true;
  int width = 0;
  int frac = 0;
};
Fx formatOf(const std::string& name) {
  Fx f;
  if (name == "boolean") return {false, 1, 0};
  for (const auto& [prefix, isSigned, width] :
       {std::tuple{"int8", true, 8}, std::tuple{"int16", true, 16}, std::tuple{"int32", true, 32},
        std::tuple{"uint8", false, 8}, std::tuple{"uint16", false, 16}, std::tuple{"uint32", false, 32}})
    if (name == prefix) return {isSigned, width, 0};
  EXPECT_TRUE(name.size() > 4 && (name[0] == 's' || name[0] == 'u') && name.compare(1, 3, "fix") == 0) << name;
  f.isSigned = name[0] == 's';
  size_t at = 4;
  f.width = std::stoi(name.substr(at), &at);
  at += 4;
  if (at < name.size()) {
    if (name.compare(at, 3, "_En") == 0) f.frac = std::stoi(name.substr(at + 3));
    else if (name.compare(at, 2, "_E") == 0) f.frac = -std::stoi(name.substr(at + 2));
  }
  return f;
}

// The stored integer of value (stored at fraction `from`) in format t:
// bits below t's fraction dropped (rounding down), then wrapped to t's width.
mpz_class inFormat(const mpz_class& value, int from, const Fx& t) {
  mpz_class v;
  if (t.frac >= from)
    mpz_mul_2exp(v.get_mpz_t(), value.get_mpz_t(), static_cast<mp_bitcnt_t>(t.frac - from));
  else
    mpz_fdiv_q_2exp(v.get_mpz_t(), value.get_mpz_t(), static_cast<mp_bitcnt_t>(from - t.frac));
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(t.width));
  if (t.isSigned && mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(t.width - 1))) {
    mpz_class m;
    mpz_ui_pow_ui(m.get_mpz_t(), 2, static_cast<unsigned long>(t.width));
    r -= m;
  }
  return r;
}

double realOf(const mpz_class& stored, int frac) { return std::ldexp(stored.get_d(), -frac); }

// The latency a channel-out block wrote back to its block.
int writtenLatency(simhost::Simulation& sim, const std::string& block) {
  int latency = -1;
  for (const auto& call : sim.host().calls("set_param"))
    if (mqx::sfunc::detail::textOf(call.arguments[0].get()) == block &&
        mqx::sfunc::detail::textOf(call.arguments[1].get()) == "latency")
      latency = std::stoi(mqx::sfunc::detail::textOf(call.arguments[2].get()));
  return latency;
}

// The fixed-point model of the device subsystem: channel in (valid,
// channel, three data), a three-input adder, a multiplier, a sample delay of
// 2, a constant multiplier by 1.5, channel out.
struct FixedPointModel {
  E2EModel e;
  std::vector<long long> a, b, d;
  std::vector<double> valid, channel;
  simhost::Recorder *rv = nullptr, *rc = nullptr, *rq = nullptr;

  FixedPointModel() {
    std::mt19937 gen(139);
    // Full-scale 16-bit values: the sum of three often leaves the adder's
    // inferred 16-bit type and wraps, in the host and in the core alike.
    a = seeded(gen, 16, kSteps);
    b = seeded(gen, 16, kSteps);
    d = seeded(gen, 16, kSteps);
    for (int k = 0; k < kSteps; ++k) {
      valid.push_back((k % 7 == 3 || k % 11 == 5) ? 0.0 : 1.0); // gaps
      channel.push_back(static_cast<double>(k % 4));
    }
    using simhost::fixdt;
    e.input("v", 1, simhost::booleanType(), valid);
    e.input("c", 2, fixdt(false, 8, 0), channel);
    e.input("a", 3, fixdt(true, 16, 8), realValues(a, 8));
    e.input("b", 4, fixdt(true, 16, 8), realValues(b, 8));
    e.input("d", 5, fixdt(true, 16, 8), realValues(d, 8));
    auto& cin = e.prim("cin", {.kind = "ChannelIn", .inputs = 5, .outputs = 5});
    for (int i = 0; i < 5; ++i) e.m.connect(e.m.find("top/dut/" + std::string(1, "vcabd"[i]))->out(0), cin.in(i));
    auto& add = e.prim("add", {.kind = "Add", .inputs = 3});
    for (int i = 0; i < 3; ++i) e.m.connect(cin.out(2 + i), add.in(i));
    auto& mult = e.prim("mult", {.kind = "Mult", .inputs = 2});
    e.m.connect(add.out(0), mult.in(0));
    e.m.connect(cin.out(4), mult.in(1));
    auto& delay = e.prim("delay", {.kind = "SampleDelay", .value = "2"});
    e.m.connect(mult.out(0), delay.in(0));
    auto& cm = e.prim("cm", {.kind = "ConstMult", .mode = "5", .value = "1.5"});
    e.m.connect(delay.out(0), cm.in(0));
    auto& cout = e.prim("cout", {.kind = "ChannelOut", .inputs = 3, .outputs = 3});
    // The channel out writes its latency back to these.
    cout.param("latency", "0").param("latencyCorrection", "0");
    e.m.connect(cin.out(0), cout.in(0));
    e.m.connect(cin.out(1), cout.in(1));
    e.m.connect(cm.out(0), cout.in(2));
    rv = &e.output("qv", 1, cout, 0);
    rc = &e.output("qc", 2, cout, 1);
    rq = &e.output("q", 3, cout, 2);
  }

  // The recorders against GMP on the source values in the inferred types,
  // re-timed by the channel out's latency.
  void checkRecorders(simhost::Simulation& sim) {
    const Fx tAdd = formatOf(sim.block("top/dut/add").output(0).dataTypeName);
    const Fx tMult = formatOf(sim.block("top/dut/mult").output(0).dataTypeName);
    const Fx tDelay = formatOf(sim.block("top/dut/delay").output(0).dataTypeName);
    const Fx tCm = formatOf(sim.block("top/dut/cm").output(0).dataTypeName);
    EXPECT_EQ(tDelay.width, tMult.width);
    const int latency = writtenLatency(sim, "top/dut/cout");
    ASSERT_GE(latency, 0);
    std::vector<mpz_class> mult(kSteps), cm(kSteps);
    int wrapped = 0;
    for (int k = 0; k < kSteps; ++k) {
      const mpz_class sum = inFormat(mpz_class(static_cast<long>(a[k])) + static_cast<long>(b[k]) + static_cast<long>(d[k]), 8, tAdd);
      mult[k] = inFormat(sum * static_cast<long>(d[k]), tAdd.frac + 8, tMult);
      const mpz_class delayed = k >= 2 ? inFormat(mult[k - 2], tMult.frac, tDelay) : mpz_class(0);
      // 1.5 = 3 / 2: the product carries one fraction bit more.
      cm[k] = inFormat(delayed * 3, tDelay.frac + 1, tCm);
      const mpz_class exact = mpz_class(static_cast<long>(a[k])) + static_cast<long>(b[k]) + static_cast<long>(d[k]);
      wrapped += sum != exact;
    }
    // The case the model is for: the adder keeps its inputs' width and
    // wraps, and the constant multiplier adds a fraction bit.
    EXPECT_EQ(tAdd.width, 16);
    EXPECT_GT(wrapped, 0);
    EXPECT_EQ(tCm.frac, tDelay.frac + 1);
    ASSERT_EQ(rq->values().size(), static_cast<size_t>(kSteps));
    for (int k = 0; k < kSteps; ++k) {
      const size_t i = static_cast<size_t>(k);
      const bool ready = k >= latency;
      const size_t from = ready ? static_cast<size_t>(k - latency) : 0;
      ASSERT_EQ(rq->values()[i], ready ? realOf(cm[from], tCm.frac) : 0.0) << "step " << k;
      ASSERT_EQ(rv->values()[i], ready ? valid[from] : 0.0) << "step " << k;
      ASSERT_EQ(rc->values()[i], ready ? channel[from] : 0.0) << "step " << k;
    }
  }
};

TEST(EndToEnd, FixedPointModelMatchesGmpAndPassesItsBenchInGhdl) {
  DesignParameters params;
  params.set(param::CLOCK_FREQUENCY, "200");
  FixedPointModel f;
  simhost::Simulation sim(f.e.m);
  ASSERT_TRUE(sim.run(kSteps)) << sim.errorText();
  f.checkRecorders(sim);

  const fs::path rtl = params.rtl();
  ASSERT_TRUE(fs::exists(rtl / "top_dut.vhd"));
  ASSERT_TRUE(fs::exists(rtl / "top_dut_tb.vhd"));
  // The channel blocks recorded one line per step while the host ran.
  for (const char* record : {"top_dut/top_dut_cin.stm", "top_dut/top_dut_cout.stm"})
    EXPECT_EQ(linesOf(rtl / record).size(), static_cast<size_t>(kSteps)) << record;
  // One entry per output of the top model's benches: the channel out's,
  // whose lines carry valid and channel.
  EXPECT_EQ(linesOf(rtl / "top.atbout"), std::vector<std::string>{"1:top_dut/top_dut_cout.stm.sim"});
  // The generated design on the host's records, cycle for cycle.
  const mqx::testing::GhdlRun run = runBench(rtl, "top", "top_dut_tb");
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 0);
  EXPECT_EQ(run.errors, 0);
}

// Free-running counters in the device subsystem, each with its numbers
// [initial modulo step] on the primitive block: the host counts from the
// initial value modulo the modulo, stepping in the steps whose enable is
// set, so after k enabled steps the count is (initial + k step) mod modulo
// (computed here with GMP); and the generated hardware gives the host's
// counts on the host's records in GHDL, cycle for cycle.
TEST(EndToEnd, FreeRunningCountersCountFromTheirInitialValueInTheHostAndInTheirHardware) {
  DesignParameters params;
  params.set(param::CLOCK_FREQUENCY, "200");
  constexpr int kCountSteps = 80;
  struct Row {
    const char* name;
    long initial, modulo, step;
  };
  // An initial value past the modulo with a step that does not divide it;
  // a step down past the modulo.
  const std::vector<Row> rows = {{"up", 9, 7, 3}, {"down", 3, 12, -17}};
  std::vector<double> valid, channel, enable;
  for (int k = 0; k < kCountSteps; ++k) {
    valid.push_back(k % 9 == 4 ? 0.0 : 1.0);
    channel.push_back(static_cast<double>(k % 2));
    enable.push_back(k % 3 == 1 ? 0.0 : 1.0);
  }
  E2EModel e;
  using simhost::fixdt;
  e.input("v", 1, simhost::booleanType(), valid);
  e.input("c", 2, fixdt(false, 8, 0), channel);
  e.input("en", 3, simhost::booleanType(), enable);
  auto& cin = e.prim("cin", {.kind = "ChannelIn", .inputs = 3, .outputs = 3});
  const char* names[] = {"v", "c", "en"};
  for (int i = 0; i < 3; ++i) e.m.connect(e.m.find(std::string("top/dut/") + names[i])->out(0), cin.in(i));
  const int outputs = 2 + static_cast<int>(rows.size());
  auto& cout = e.prim("cout", {.kind = "ChannelOut", .inputs = outputs, .outputs = outputs});
  cout.param("latency", "0").param("latencyCorrection", "0");
  e.m.connect(cin.out(0), cout.in(0));
  e.m.connect(cin.out(1), cout.in(1));
  std::vector<simhost::Recorder*> recorders;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const std::string value =
        "[" + std::to_string(r.initial) + " " + std::to_string(r.modulo) + " " + std::to_string(r.step) + "]";
    // The output type follows the modulo (the mode inherits); the dialog's
    // type only has to be an integer type.
    auto& counter = e.prim(r.name, {.kind = "Counter", .type = "'ufix8'", .value = value});
    e.m.connect(cin.out(2), counter.in(0));
    e.m.connect(counter.out(0), cout.in(2 + static_cast<int>(i)));
    recorders.push_back(&e.output(std::string("q_") + r.name, 1 + static_cast<int>(i), cout, 2 + static_cast<int>(i)));
  }

  simhost::Simulation sim(e.m);
  ASSERT_TRUE(sim.run(kCountSteps)) << sim.errorText();
  const int latency = writtenLatency(sim, "top/dut/cout");
  ASSERT_GE(latency, 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    // The host types the count for values below the modulo.
    const Fx t = formatOf(sim.block(std::string("top/dut/") + r.name).output(0).dataTypeName);
    EXPECT_FALSE(t.isSigned);
    EXPECT_EQ(t.frac, 0);
    EXPECT_EQ(mpz_sizeinbase(mpz_class(r.modulo - 1).get_mpz_t(), 2), static_cast<std::size_t>(t.width));
    std::vector<mpz_class> count;
    long enabled = 0;
    for (int k = 0; k < kCountSteps; ++k) {
      enabled += enable[static_cast<std::size_t>(k)] != 0.0;
      mpz_class c;
      mpz_fdiv_r(c.get_mpz_t(), mpz_class(r.initial + enabled * r.step).get_mpz_t(), mpz_class(r.modulo).get_mpz_t());
      count.push_back(c);
    }
    ASSERT_EQ(recorders[i]->values().size(), static_cast<std::size_t>(kCountSteps));
    for (int k = 0; k < kCountSteps; ++k) {
      const double expected = k >= latency ? count[static_cast<std::size_t>(k - latency)].get_d() : 0.0;
      ASSERT_EQ(recorders[i]->values()[static_cast<std::size_t>(k)], expected) << "step " << k;
    }
  }
  const fs::path rtl = params.rtl();
  ASSERT_TRUE(fs::exists(rtl / "top_dut_tb.vhd"));
  const mqx::testing::GhdlRun run = runBench(rtl, "top", "top_dut_tb");
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, kCountSteps / 2) << run.describe();
  EXPECT_EQ(run.errors, 0);
}

TEST(EndToEnd, AFloatingPointStageMatchesTheMachinesSquareRootAndDivision) {
  DesignParameters params;
  params.set(param::CLOCK_FREQUENCY, "200");
  constexpr int kFloatSteps = 120;
  std::mt19937 gen(1390);
  // x in [0, 128), y in [1, 128): positive, so the root and the quotient
  // are finite.
  std::uniform_int_distribution<long long> dx(0, 32767), dy(256, 32767);
  std::vector<long long> x, y;
  std::vector<double> valid, channel;
  for (int k = 0; k < kFloatSteps; ++k) {
    x.push_back(dx(gen));
    y.push_back(dy(gen));
    valid.push_back(k % 5 == 2 ? 0.0 : 1.0);
    channel.push_back(static_cast<double>(k % 2));
  }
  E2EModel e;
  using simhost::fixdt;
  e.input("v", 1, simhost::booleanType(), valid);
  e.input("c", 2, fixdt(false, 8, 0), channel);
  e.input("x", 3, fixdt(true, 16, 8), realValues(x, 8));
  e.input("y", 4, fixdt(true, 16, 8), realValues(y, 8));
  auto& cin = e.prim("cin", {.kind = "ChannelIn", .inputs = 4, .outputs = 4});
  for (int i = 0; i < 4; ++i) e.m.connect(e.m.find("top/dut/" + std::string(1, "vcxy"[i]))->out(0), cin.in(i));
  auto& xs = e.prim("xs", {.kind = "Convert", .mode = "1"});
  e.m.connect(cin.out(2), xs.in(0));
  auto& ys = e.prim("ys", {.kind = "Convert", .mode = "1"});
  e.m.connect(cin.out(3), ys.in(0));
  auto& root = e.prim("root", {.kind = "Sqrt"});
  e.m.connect(xs.out(0), root.in(0));
  auto& quotient = e.prim("quotient", {.kind = "Divide", .inputs = 2});
  e.m.connect(root.out(0), quotient.in(0));
  e.m.connect(ys.out(0), quotient.in(1));
  auto& back = e.prim("back", {.kind = "Convert", .mode = "0", .type = "'sfix32'", .fraction = "16"});
  e.m.connect(quotient.out(0), back.in(0));
  auto& cout = e.prim("cout", {.kind = "ChannelOut", .inputs = 3, .outputs = 3});
  cout.param("latency", "0").param("latencyCorrection", "0");
  e.m.connect(cin.out(0), cout.in(0));
  e.m.connect(cin.out(1), cout.in(1));
  e.m.connect(back.out(0), cout.in(2));
  auto& rq = e.output("q", 1, cout, 2);
  // The quotient itself, as single, beside the channel out.
  auto& rf = e.m.addRecorder("top/dut/r_quotient");
  e.m.connect(quotient.out(0), rf.in(0));

  simhost::Simulation sim(e.m);
  ASSERT_TRUE(sim.run(kFloatSteps)) << sim.errorText();
  EXPECT_EQ(sim.block("top/dut/quotient").output(0).dataTypeName, "single");
  const int latency = writtenLatency(sim, "top/dut/cout");
  ASSERT_GE(latency, 0);
  for (int k = 0; k < kFloatSteps; ++k) {
    const float xf = static_cast<float>(std::ldexp(static_cast<double>(x[k]), -8));
    const float yf = static_cast<float>(std::ldexp(static_cast<double>(y[k]), -8));
    const float q = std::sqrt(xf) / yf; // sqrtf, then a single division
    ASSERT_EQ(rf.values()[static_cast<size_t>(k)], static_cast<double>(q)) << "step " << k;
  }
  for (int k = latency; k < kFloatSteps; ++k) {
    const int from = k - latency;
    const float xf = static_cast<float>(std::ldexp(static_cast<double>(x[from]), -8));
    const float yf = static_cast<float>(std::ldexp(static_cast<double>(y[from]), -8));
    const float q = std::sqrt(xf) / yf;
    // To sfix32_En16: rounded to nearest, saturated.
    const double r = std::round(std::ldexp(static_cast<double>(q), 16));
    ASSERT_EQ(rq.values()[static_cast<size_t>(k)], std::ldexp(std::clamp(r, -2147483648.0, 2147483647.0), -16))
        << "step " << k;
  }
  // The generated design, with its floating-point cores, on the host's
  // records, cycle for cycle.
  const fs::path rtl = params.rtl();
  ASSERT_TRUE(fs::exists(rtl / "top_dut.vhd"));
  ASSERT_TRUE(fs::exists(rtl / "top_dut_tb.vhd"));
  const mqx::testing::GhdlRun run = runBench(rtl, "top", "top_dut_tb");
  EXPECT_TRUE(run.passed()) << run.describe();
  // Most steps are valid: far more than half of them are compared.
  EXPECT_GT(run.checked, kFloatSteps / 2) << run.describe();
  EXPECT_EQ(run.errors, 0);
}

TEST(EndToEnd, ALibraryScaleBlockIsBuiltByTheDispatchDrivenByItsModuleAndPassesItsBench) {
  DesignParameters params;
  constexpr int kScaleSteps = 40;
  const int N = 2;
  std::mt19937 random(1391);
  std::vector<double> data, valid, channel, select;
  for (int t = 0; t < kScaleSteps; ++t) {
    for (int i = 0; i < N; ++i) data.push_back((static_cast<int>(random() % 4096) - 2048) / 16.0);
    valid.push_back(random() % 4 != 0);
    channel.push_back(static_cast<double>(random() % 4));
    select.push_back(static_cast<double>(random() % 4));
  }
  // The Scale block in a subsystem below the Signals block, outside any
  // device subsystem.
  simhost::Model m{"top"};
  addRealControl(m);
  addSignals(m, "top/Signals");
  m.addSubsystem("top/sys");
  auto& scale = m.addSFunction("top/sys/Scale", "mqx_scale", {"'sfix16'", "8", "0", "1", "0", "[-1 0 1 2]"})
                    .referenceBlock("Kitcore/Scale")
                    .functionName("mqx_scale")
                    .param("rndmethod", "Unbiased")
                    .param("satmethod", "Symmetric")
                    .param("shift_vec", "[-1 0 1 2]")
                    .param("wideSimulation", "off")
                    .param("latency", "0");
  const std::vector<std::pair<std::string, simhost::Source*>> sources = {
      {"x", &m.addSource("top/x", simhost::fixdt(true, 12, 4), data).width(N)},
      {"v", &m.addSource("top/v", simhost::booleanType(), valid)},
      {"c", &m.addSource("top/c", simhost::namedType("uint8"), channel)},
      {"k", &m.addSource("top/k", simhost::fixdt(false, 2, 0), select)}};
  for (size_t i = 0; i < sources.size(); ++i) {
    const int port = static_cast<int>(i);
    auto& in = m.addInport("top/sys/" + sources[i].first, port + 1);
    m.connect(sources[i].second->out(0), m.find("top/sys")->in(port));
    m.connect(in.out(0), scale.in(port));
  }
  auto& o = m.addOutport("top/sys/q", 1);
  m.connect(scale.out(0), o.in(0));
  auto& rq = m.addRecorder("top/r_q");
  m.connect(m.find("top/sys")->out(0), rq.in(0));

  simhost::Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_TRUE(sim.start()) << sim.errorText();
  // The dispatch built the scale model and registered it under the path.
  CModel* model = nullptr;
  {
    SimStruct* S = sim.block("top/Control").simstruct();
    auto* cache = static_cast<CModelCache*>(ssGetUserData(ssGetRootSS(S)));
    ASSERT_NE(cache, nullptr);
    model = cache->find("top/sys/Scale");
    ASSERT_NE(dynamic_cast<CScaleBlock*>(model), nullptr);
  }
  const std::string entity = model->GetFileName();
  for (int t = 0; t < kScaleSteps; ++t) ASSERT_TRUE(sim.step()) << sim.errorText();
  ASSERT_TRUE(sim.terminate()) << sim.errorText();
  ASSERT_EQ(rq.values().size(), static_cast<size_t>(kScaleSteps * N));

  const fs::path rtl = params.rtl();
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
      rtl.string(), {(rtl / (entity + ".vhd")).string(), (rtl / (entity + "_tb.vhd")).string()}, entity + "_tb");
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, kScaleSteps / 2) << run.describe();
}

TEST(EndToEnd, AFoldedSubsystemIsGeneratedAndItsChannelOutRetimesTheHostsOutputs) {
  DesignParameters params;
  params.set(param::CLOCK_FREQUENCY, "200");
  // The folding block takes a packet of two channels at 20 MHz on a
  // 200 MHz clock: one packet every ten cycles, its channels in the first
  // two, nothing valid in the others.
  constexpr int kFoldSteps = 100;
  constexpr int kPeriod = 10;
  std::mt19937 gen(1392);
  const auto x = seeded(gen, 12, kFoldSteps);
  std::vector<double> packetBegin, valid, channel;
  auto inPacket = [](int k) { return k % kPeriod < 2; };
  for (int k = 0; k < kFoldSteps; ++k) {
    valid.push_back(inPacket(k) ? 1.0 : 0.0);
    channel.push_back(inPacket(k) ? static_cast<double>(k % kPeriod) : 0.0);
    packetBegin.push_back(k % kPeriod == 0 ? 1.0 : 0.0);
  }
  E2EModel e;
  e.m.addSubsystem("top/dut/folding")
      .maskType(product("ALU Folding"))
      .param("simRate", "Data rate")
      .param("numChannels", "2")
      .param("sampleRate", "20")
      .param("maxLatency", "40")
      .param("inputFormat", "")
      .param("outputFormat", "")
      .param("latchOutputs", "off")
      .param("originalRate", "off")
      .param("genModelFileName", "")
      .param("hasIdleState", "off");
  using simhost::fixdt;
  e.input("pb", 1, simhost::booleanType(), packetBegin);
  e.input("v", 2, simhost::booleanType(), valid);
  e.input("c", 3, fixdt(false, 8, 0), channel);
  e.input("x", 4, fixdt(true, 16, 8), realValues(x, 8));
  auto& cin = e.prim("cin", {.kind = "ChannelIn", .inputs = 4, .outputs = 4});
  cin.param("packetBeginPresent", "on").param("packetBeginEnabled", "on").param("latency", "0").param("latencyCorrection", "0");
  const char* names[] = {"pb", "v", "c", "x"};
  for (int i = 0; i < 4; ++i) e.m.connect(e.m.find(std::string("top/dut/") + names[i])->out(0), cin.in(i));
  auto& cm = e.prim("cm", {.kind = "ConstMult", .mode = "5", .value = "3"});
  e.m.connect(cin.out(3), cm.in(0));
  auto& cout = e.prim("cout", {.kind = "ChannelOut", .inputs = 4, .outputs = 4});
  cout.param("packetBeginPresent", "on").param("packetBeginEnabled", "on").param("latency", "0").param("latencyCorrection", "0");
  for (int i = 0; i < 3; ++i) e.m.connect(cin.out(i), cout.in(i));
  e.m.connect(cm.out(0), cout.in(3));
  auto& rv = e.output("qv", 1, cout, 1);
  auto& rq = e.output("q", 2, cout, 3);

  simhost::Simulation sim(e.m);
  {
    ErrorLines errors;
    ASSERT_TRUE(sim.run(kFoldSteps)) << sim.errorText();
    // The folded hierarchy top is marked so that its channel blocks pass
    // the kit's checks: the run reports no error at all.
    EXPECT_EQ(errors.lines, std::vector<std::string>{});
  }
  const fs::path rtl = params.rtl();
  // Folding rewrote the subsystem before it was generated.
  EXPECT_TRUE(fs::exists(rtl / "top" / "folded_model.xml"));
  EXPECT_TRUE(fs::exists(rtl / "top_dut.vhd"));
  // The folded channel out plays each captured packet out after a fixed
  // delay: valid for the packet's two channels, each output three times
  // the input that many steps earlier, exactly; zero between packets (the
  // outputs are not latched).
  int delay = -1;
  for (int k = 0; k < kFoldSteps && delay < 0; ++k)
    if (rv.values()[static_cast<size_t>(k)] != 0.0) delay = k;
  ASSERT_GT(delay, 0);
  ASSERT_LT(delay, kPeriod);
  for (int k = 0; k < kFoldSteps; ++k) {
    const size_t i = static_cast<size_t>(k);
    const bool live = k >= delay && inPacket(k - delay);
    EXPECT_EQ(rv.values()[i], live ? 1.0 : 0.0) << "step " << k;
    EXPECT_EQ(rq.values()[i], live ? std::ldexp(3.0 * static_cast<double>(x[static_cast<size_t>(k - delay)]), -8) : 0.0)
        << "step " << k;
  }
  // The folded core on the host's records, cycle for cycle.
  ASSERT_TRUE(fs::exists(rtl / "top_dut_tb.vhd"));
  const mqx::testing::GhdlRun run = runBench(rtl, "top", "top_dut_tb");
  EXPECT_TRUE(run.passed()) << run.describe();
  // Both channels of (nearly) every packet are compared.
  EXPECT_GE(run.checked, 2 * (kFoldSteps / kPeriod - 1)) << run.describe();
  EXPECT_EQ(run.errors, 0);
}

TEST(EndToEnd, AKitErrorEndsTheRunBeforeAnythingIsGenerated) {
  // The device subsystem's timing style decides whether its channel blocks
  // may stand in it: scheduled (1) or unscheduled and not optimised (2) is
  // fine; unscheduled and optimised (0: no style at or above it, 3) is
  // refused by the kit, and that error is the run's error.
  const struct {
    const char* style;
    bool refused;
  } cases[] = {{"0", true}, {"2", false}, {"3", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("style ") + c.style);
    DesignParameters params;
    FixedPointModel f;
    f.e.m.find("top/dut/synth")->setParameter("style", c.style);
    simhost::Simulation sim(f.e.m);
    ErrorLines errors;
    const bool ran = sim.run(kSteps);
    const fs::path rtl = params.rtl();
    // The error is raised, not printed and passed over.
    EXPECT_EQ(errors.lines, std::vector<std::string>{});
    if (!c.refused) {
      ASSERT_TRUE(ran) << sim.errorText();
      f.checkRecorders(sim);
      EXPECT_TRUE(fs::exists(rtl / "top_dut.vhd"));
      continue;
    }
    ASSERT_FALSE(ran);
    // The first channel block in name order, in the subsystem's model
    // (named by the kit's text of the model's name).
    ASSERT_NE(mqx::findMessageTemplate("IOBLOCKS_OUTSIDE_PRIMITIVE_SUBSYSTEM"), nullptr);
    EXPECT_EQ(sim.errorText(),
              mqx::formatMessage("IOBLOCKS_OUTSIDE_PRIMITIVE_SUBSYSTEM", {{"block", "cin"}, {"model", "\"top/dut\""}}));
    EXPECT_EQ(sim.errorBlock(), "top/Control");
    // Nothing was generated; the design the kit refused is kept under the
    // cache file's fail name.
    EXPECT_FALSE(fs::exists(rtl / "top_dut.vhd"));
    EXPECT_FALSE(fs::exists(rtl / "top_simulink.xml"));
    EXPECT_TRUE(fs::exists(rtl / "top_simulink.fail"));
  }
}

TEST(EndToEnd, WithoutGenerationTheModelStillSimulatesAndWritesNoDesign) {
  DesignParameters params;
  FixedPointModel f;
  simhost::Simulation sim(f.e.m);
  setFeatures(sim.host(), {{"GenerateFromScript", logicalFeature, "false"}});
  ASSERT_TRUE(sim.run(kSteps)) << sim.errorText();
  f.checkRecorders(sim);
  const fs::path rtl = params.rtl();
  for (const char* absent : {"top_simulink.xml", "top_dut.vhd", "top_dut_tb.vhd", "top.atbout", "top_dut"})
    EXPECT_FALSE(fs::exists(rtl / absent)) << absent;
  // The tree was built and walked: its metadata names the blocks.
  EXPECT_NE(readFile(rtl / "top_metadata.xml").find("top/dut/cm"), std::string::npos);
}

TEST(EndToEnd, ATypeErrorInTheDeviceSubsystemStopsCompilationBeforeTheControlBlockStarts) {
  DesignParameters params;
  E2EModel e;
  // A subtraction of a fixed-point and a floating-point input.
  e.input("x", 1, simhost::fixdt(true, 8, 4), {0.0});
  e.input("y", 2, simhost::doubleType(), {0.0});
  auto& sub = e.prim("sub", {.kind = "Sub", .inputs = 2});
  e.m.connect(e.m.find("top/dut/x")->out(0), sub.in(0));
  e.m.connect(e.m.find("top/dut/y")->out(0), sub.in(1));
  auto& o = e.m.addOutport("top/dut/z", 1);
  e.m.connect(sub.out(0), o.in(0));
  e.m.connect(e.m.find("top/dut")->out(0), e.m.addRecorder("top/r_z").in(0));
  simhost::Simulation sim(e.m);
  EXPECT_FALSE(sim.compile());
  // The primitive block's keyed message.
  EXPECT_NE(sim.errorText().find("Block 'top/dut/sub': inputs 0 and 1 must be both fixed point"), std::string::npos)
      << sim.errorText();
  EXPECT_EQ(sim.errorBlock(), "top/dut/sub");
  // No start ran: no progress bar, no RTL directory.
  EXPECT_TRUE(sim.host().calls("osrla.openProgressBar").empty());
  EXPECT_FALSE(fs::exists(params.rtl()));
}

} // namespace
} // namespace mctl_test
