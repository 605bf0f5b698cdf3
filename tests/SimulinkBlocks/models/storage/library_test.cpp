// The library entry and the factories: what the registry holds after the
// library is loaded, a second load, and the instance (or the error) that each
// factory gives for every port-type code.

#include "storage_test_support.h"

#include "matlab/host.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace storage_library_test {

using namespace storage_test;

// The blocks whose models the library builds, in registration order.
const std::vector<std::string> kBlocks = {"Delay",   "DownSampling",     "DualClockFIFO",    "FIFO",
                                          "LUT",     "MemDelay",         "ParallelToSerial", "RAM",
                                          "SerialToParallel", "ShiftTaps", "UpSampling"};

class Library : public ::testing::Test {
protected:
  Library() : scope_(host_) { set_dll_path(blockModuleDir().c_str()); }
  matlab::Host host_;
  matlab::CurrentHost scope_;
};

TEST_F(Library, RegistersItselfAndItsBlocks) {
  std::map<std::string, ModelFactory*> factories;
  for (const std::string& block : kBlocks) {
    factories[block] = create_model_factory(kLibrary, block);
    EXPECT_NE(factories[block], nullptr) << block << ": " << host_.console();
  }
  EXPECT_EQ(host_.console(), "") << "one load registers every block";
  EXPECT_EQ(create_model_factory(kLibrary, ""), nullptr);
  EXPECT_EQ(host_.console(), "") << "the library's own entry is registered";
  std::set<ModelFactory*> distinct;
  for (auto& [block, factory] : factories) distinct.insert(factory);
  EXPECT_EQ(distinct.size(), kBlocks.size()) << "one factory per block";

  // A block without a model loads the library again: every registration of
  // the second initialise_library is refused, in registration order, and
  // the factories of the first stay. (The refused factories are freed: the
  // sanitizer build finds a leak otherwise.)
  host_.clearConsole();
  EXPECT_EQ(create_model_factory(kLibrary, "NoSuchBlock"), nullptr);
  std::string expected = "Library PendricStorage already exists!\n";
  for (const std::string& block : kBlocks) expected += "ModelFactory PendricStorage/" + block + " already exists!\n";
  expected += "Factory NoSuchBlock does not exist in library : PendricStorage!\n";
  EXPECT_EQ(host_.console(), expected);
  for (const std::string& block : kBlocks) EXPECT_EQ(create_model_factory(kLibrary, block), factories[block]) << block;
}

// ------------------------------------------------------------ factory table

// Outcome letters: u, s, d the instance on sc_ufix, sc_fix or double data;
// U the unrecognised port type; S, D the type mismatch naming sc_fix or
// double.
const int kCodes[] = {0, 1, 2, 3, 4, 5, 9};

std::string outcomeText(char letter) {
  switch (letter) {
  case 'U': return "Internal error: unrecognised port type";
  case 'S': return "Internal error: type violated assertion (found sc_dt::sc_fix)";
  case 'D': return "Internal error: type violated assertion (found double)";
  default: return "";
  }
}

// The ports of a block as codes: which port feeds the first and which the
// second code.
struct FactoryRow {
  std::string block;
  // For one-parameter blocks one line of seven letters (codes 0 to 5 and
  // 9); for two-parameter blocks seven lines, one per first code, each of
  // seven letters for the second code.
  std::vector<std::string> grid;
  std::function<std::unique_ptr<CodedBlock>(int first, int second)> block_for;
};

std::unique_ptr<CodedBlock> coded(std::vector<int> in, std::vector<int> out, std::vector<int> extra) {
  return std::make_unique<CodedBlock>(std::move(in), std::move(out), std::move(extra));
}

const std::vector<FactoryRow>& factoryRows() {
  static const std::vector<FactoryRow> rows = {
      // Output 0 selects the instance.
      {"Delay", {"usUUdUU"}, [](int c, int) { return coded({7, 0, 0}, {c}, {7}); }},
      // First: input 0 (data); second: output 3 (used words, unsigned only).
      {"FIFO",
       {"uSUUDUU", "sSUUDUU", "UUUUUUU", "UUUUUUU", "dSUUDUU", "UUUUUUU", "UUUUUUU"},
       [](int a, int b) { return coded({a, 0, 0, 0}, {7, 7, 7, b}, {7}); }},
      // First: input 0 (data); second: extra port 1 (used words, unsigned
      // only).
      {"DualClockFIFO",
       {"uSUUDUU", "sSUUDUU", "UUUUUUU", "UUUUUUU", "dSUUDUU", "UUUUUUU", "UUUUUUU"},
       [](int a, int b) { return coded({a, 0, 0}, {7}, {7, b}); }},
      // First: input 0 (address, unsigned only); second: output 0 (data).
      {"LUT",
       {"usUUdUU", "SSUUSUU", "UUUUUUU", "UUUUUUU", "DDUUDUU", "UUUUUUU", "UUUUUUU"},
       [](int a, int b) { return coded({a}, {b}, {7, 7}); }},
      // Input 0 or output 0 selects the instance; the serial converters have
      // no double instance.
      {"DownSampling", {"usUUdUU"}, [](int c, int) { return coded({c}, {7}, {}); }},
      {"UpSampling", {"usUUdUU"}, [](int c, int) { return coded({c}, {7}, {}); }},
      {"ShiftTaps", {"usUUdUU"}, [](int c, int) { return coded({c, 0, 0}, {7, 7}, {7}); }},
      {"MemDelay", {"usUUdUU"}, [](int c, int) { return coded({7, 0, 0}, {c}, {}); }},
      {"SerialToParallel", {"usUUUUU"}, [](int c, int) { return coded({0, 0, 0}, {c}, {7}); }},
      {"ParallelToSerial", {"usUUUUU"}, [](int c, int) { return coded({c, 0, 0, 0}, {0}, {7}); }},
      // First: extra port 1 (address, unsigned only); second: extra port 0
      // (data); fixed point only: the address is looked at first.
      {"RAM",
       {"usUUUUU", "SSUUUUU", "UUUUUUU", "UUUUUUU", "UUUUUUU", "UUUUUUU", "UUUUUUU"},
       [](int a, int b) { return coded({7, 0}, {7}, {b, a}); }},
  };
  return rows;
}

// What create gives for the block: the letter of the instance's data kind
// (found by driving the model with ports of each kind) or the error's text.
class Factories : public Library {};

TEST_F(Factories, EveryPortTypeCode) {
  PlainParamMap params;
  for (const FactoryRow& row : factoryRows()) {
    ModelFactory* factory = create_model_factory(kLibrary, row.block);
    ASSERT_NE(factory, nullptr) << row.block;
    bool twoCodes = row.grid.size() > 1;
    for (std::size_t i = 0; i < row.grid.size(); ++i) {
      for (std::size_t j = 0; j < 7; ++j) {
        int first = twoCodes ? kCodes[i] : kCodes[j];
        int second = twoCodes ? kCodes[j] : 0;
        char letter = row.grid[i][j];
        SCOPED_TRACE(row.block + " codes " + std::to_string(first) + (twoCodes ? "," + std::to_string(second) : ""));
        auto block = row.block_for(first, second);
        std::unique_ptr<Model> model;
        std::string error = raised([&] { model.reset(factory->create(params, block.get())); });
        EXPECT_EQ(error, outcomeText(letter));
        EXPECT_EQ(model != nullptr, error.empty());
      }
    }
  }
}

// The instance that a factory picks works on the ports of its kind: a value
// of each kind passes through each model unchanged (a wrong instance would
// fail its checked down-cast on these ports).
TEST_F(Factories, TheInstanceWorksOnPortsOfItsKind) {
  struct Kind {
    char letter;
    PortDesc data;
    double value;
  };
  const Kind kinds[] = {{'u', ufix(8, 4), 2.5}, {'s', sfix(8, 4), -2.5}, {'d', dbl(), -2.625e-3}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(std::string(1, k.letter));
    PlainParamMap delay;
    delay.number("use_ena", 0).number("use_sclr", 0).number("use_init", 0).text("ClockPhase", "1").number("pipeline", 1);
    ModelDriver d(kLibrary, "Delay", delay, {k.data}, {k.data}, {k.data});
    d.step({k.value});
    EXPECT_EQ(d.stepDoubles({0.0})[0], k.value) << "Delay";

    PlainParamMap lut;
    lut.number("addr_width", 0).number("init_array", k.value).number("reg_data", 0).number("use_lpm", 0).number("reg_addr", 0);
    ModelDriver l(kLibrary, "LUT", lut, {ufix(1, 1)}, {k.data}, {k.data, ufix(1, 1)});
    EXPECT_EQ(l.stepDoubles({0.0})[0], k.value) << "LUT";

    PlainParamMap fifo;
    fifo.number("numwords", 4).number("showahead_mode", 0).number("use_les_only", 0).number("use_sclr", 0);
    ModelDriver f(kLibrary, "FIFO", fifo, {k.data, control(), control()},
                  {k.data, control(), control(), ufix(3, 3)}, {k.data});
    f.step({k.value, 0.0, 1.0});
    f.step({0.0, 1.0, 0.0});
    EXPECT_EQ(f.stepDoubles({0.0, 0.0, 0.0})[0], k.value) << "FIFO";

    PlainParamMap dual;
    dual.number("numwords", 4);
    for (const char* flag : {"use_user_aclr", "use_rdusedw", "use_rdempty", "use_rdfull", "use_wrusedw", "use_wrempty",
                             "use_wrfull", "use_les_only"})
      dual.number(flag, 0);
    dual.number("showahead_mode", 1);
    ModelDriver c(kLibrary, "DualClockFIFO", dual, {k.data, control(), control()}, {k.data}, {k.data, ufix(3, 3)});
    c.step({k.value, 1.0, 0.0});
    EXPECT_EQ(c.stepDoubles({0.0, 0.0, 0.0})[0], k.value) << "DualClockFIFO";

    PlainParamMap rate;
    rate.number("rate", 1);
    ModelDriver down(kLibrary, "DownSampling", rate, {k.data}, {k.data});
    down.step({0.0});
    EXPECT_EQ(down.stepDoubles({k.value})[0], k.value) << "DownSampling";
    ModelDriver up(kLibrary, "UpSampling", rate, {k.data}, {k.data});
    up.step({0.0});
    EXPECT_EQ(up.stepDoubles({k.value})[0], k.value) << "UpSampling";

    PlainParamMap taps;
    taps.number("number_of_taps", 1).number("tap_distance", 1).number("use_ena", 0).number("use_sclr", 0);
    taps.number("use_dedicated_circuitry", 0).number("use_shiftout", 0);
    ModelDriver t(kLibrary, "ShiftTaps", taps, {k.data}, {k.data}, {k.data});
    t.step({k.value});
    EXPECT_EQ(t.stepDoubles({0.0})[0], k.value) << "ShiftTaps";

    PlainParamMap mem;
    mem.number("use_ena", 0).number("use_sclr", 0).number("pipeline", 1);
    ModelDriver m(kLibrary, "MemDelay", mem, {k.data}, {k.data});
    m.step({k.value});
    EXPECT_EQ(m.stepDoubles({0.0})[0], k.value) << "MemDelay";
    if (k.letter == 'd') continue;

    PlainParamMap ram;
    ram.text("ram_type", "ROM").number("numwords", 1).text("memory_type", "AUTO").text("initialization", "From MATLAB array");
    ram.number("init_array", k.value).number("use_ena", 0).number("register_outputs", 0).text("ClockPhase", "1");
    ModelDriver r(kLibrary, "RAM", ram, {ufix(1, 1)}, {k.data}, {k.data, ufix(1, 1)});
    r.step({0.0});
    EXPECT_EQ(r.stepDoubles({0.0})[0], k.value) << "RAM";

    // Bits 1, 0, 0, 0 (most significant first) make 8, or -8 in a signed
    // word.
    PlainParamMap serial;
    serial.number("msbfirst", 1).number("use_ena", 0).number("use_sclr", 0);
    PortDesc word4 = k.letter == 'u' ? ufix(4, 4) : sfix(4, 4);
    ModelDriver sp(kLibrary, "SerialToParallel", serial, {control()}, {word4}, {word4});
    for (double bit : {1.0, 0.0, 0.0, 0.0}) sp.step({bit});
    EXPECT_EQ(sp.stepDoubles({0.0})[0], k.letter == 'u' ? 8.0 : -8.0) << "SerialToParallel";

    PlainParamMap parallel;
    parallel.number("msbfirst", 1).number("repeatlastbit", 0).number("use_ena", 0).number("use_sclr", 0);
    ModelDriver ps(kLibrary, "ParallelToSerial", parallel, {word4, control()}, {control()}, {word4});
    ps.step({k.letter == 'u' ? 8.0 : -8.0, 1.0});
    EXPECT_EQ(ps.stepDoubles({0.0, 0.0})[0], 1.0) << "ParallelToSerial: the top bit first";
    EXPECT_EQ(ps.stepDoubles({0.0, 0.0})[0], 0.0);
  }
}

} // namespace storage_library_test

namespace storage_library_test {

// A port past the end of the input, output or extra-port list is the range
// error "invalid vector<T> subscript", from whichever call reaches it.
TEST(Ports, PastTheEndOfAList) {
  const std::string range = "invalid vector<T> subscript";
  PlainParamMap delay;
  delay.number("use_ena", 1).number("use_sclr", 0).number("use_init", 0).text("ClockPhase", "1").number("pipeline", 2);
  ModelDriver d(kLibrary, "Delay", delay, {sfix(8, 8)}, {sfix(8, 8)}, {sfix(8, 8)});
  EXPECT_EQ(raised([&] { d.step({1.0}); }), range) << "the enable is input 1";

  PlainParamMap fifo;
  fifo.number("numwords", 4).number("showahead_mode", 0).number("use_les_only", 0).number("use_sclr", 0);
  EXPECT_EQ(raised([&] {
              ModelDriver(kLibrary, "FIFO", fifo, {ufix(4, 4), control(), control()},
                          {ufix(4, 4), control(), control(), ufix(3, 3)}, {});
            }),
            range)
      << "the FIFO's register is extra port 0";
  EXPECT_EQ(raised([&] {
              ModelDriver(kLibrary, "FIFO", fifo, {ufix(4, 4), control(), control()}, {ufix(4, 4), control(), control()},
                          {ufix(4, 4)});
            }),
            range)
      << "the factory asks for output 3";

  PlainParamMap lut;
  lut.number("addr_width", 1).number("init_array", std::vector<double>{1, 2}).number("reg_data", 0);
  lut.number("use_lpm", 0).number("reg_addr", 0);
  EXPECT_EQ(raised([&] { ModelDriver(kLibrary, "LUT", lut, {ufix(1, 1)}, {ufix(4, 4)}, {ufix(4, 4)}); }), range)
      << "the address format is extra port 1";
}

} // namespace storage_library_test
