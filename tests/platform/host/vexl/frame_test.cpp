// The model frame through the entry points: the journal, ports known and
// unknown, re-declarations, inputs before they are set, clock edges, the
// 64-bit forms, deletion, unsupported configurations and unknown bits.

#include "live_blocks.h"
#include "vexl_test_support.h"

using namespace vexl_test;
using numl_test::Make;

namespace {

// Builds a value of the given width and then marks the whole of it undefined. The tests use it as
// the undefined constant, which a control input treats differently from a value with one unknown
// bit.
NUML_UINTEGER Undefined(int width) {
    NUML_UINTEGER v(0u, width);
    v.set_undefined();
    return v;
}

// The undefined state alone is not enough: each bit from 0 up to the width must read as unknown
// too, so a value with only some of its bits unknown is rejected.
bool IsWhollyUndefined(const NUML_UINTEGER& v) {
    if (!v.is_undefined()) return false;
    for (int i = 0; i < v.get_width(); ++i)
        if (!v.is_unknown(i)) return false;
    return true;
}

} // namespace

// The expected list is compared as a whole, so a call added, removed or moved in this test needs
// the same change in the list. Reads count as well: each get leaves its own line, while fetching
// the journal leaves none.
TEST(VexlFrame, TheJournalRecordsEveryCallInOrder) {
    Model m("lpm_mult");
    m.text("lpm_representation", "SIGNED");
    m.integer("lpm_widtha", 8);
    m.integer("lpm_widthb", 8);
    m.integer("lpm_widthp", 16);
    m.clock("clock");
    m.input("dataa", 8);
    m.input("datab", 8);
    // An undeclarable name is journalled as "unknown port bogus" in place of the usual port line.
    // In a normal port line the first number is the connected argument and the second the width,
    // so input gives 0 and clock and output give 1.
    m.port("bogus", 0, 3);
    m.output("result", 16);
    m.port("dataa", 1, 8);
    m.init();
    // In 8 bits -3 is written FD, and the product -15 in 16 bits is FFF1. The journal shows the
    // raw bits in hexadecimal whatever the representation parameter says.
    m.set("dataa", Make(-3, 8));
    m.set("datab", Make(5, 8));
    m.evaluate();
    EXPECT_EQ(numl_test::Signed(m.get("result")), -15);
    m.set("nothing", Make(1, 4));
    m.get("nothing");
    // 0x102 needs nine bits and datab has eight, so only 0x02 is kept. Both the journal line and
    // the value read back show the cut value.
    m.library().set64(m.handle(), "datab", 0x102);
    EXPECT_EQ(m.library().get64(m.handle(), "datab"), 0x02u);
    const std::vector<std::string> expected = {
        "create",
        "string lpm_representation=SIGNED",
        "integer lpm_widtha=8",
        "integer lpm_widthb=8",
        "integer lpm_widthp=16",
        "port clock 1 1",
        "port dataa 0 8",
        "port datab 0 8",
        "unknown port bogus",
        "port result 1 16",
        "port dataa 1 8",
        "init",
        "set dataa=FD",
        "set datab=05",
        "evaluate",
        "get result=FFF1",
        "unknown port nothing",
        "unknown port nothing",
        "set datab=02",
        "get datab=02",
    };
    EXPECT_EQ(m.journal(), expected);
}

// A name the module does not have and an output used as an input are both refused with a journal
// line, and neither disturbs the ports around them.
TEST(VexlFrame, UnknownPortsAreIgnoredAndReadUndefined) {
    Model m("lpm_add_sub");
    m.integer("lpm_width", 4);
    m.input("dataa", 4);
    m.input("datab", 4);
    m.output("result", 4);
    m.output("extra", 4);
    m.init();
    m.set("datab", Make(2, 4));
    // The refused set stands between the two operands, so the sum 2 + 3 = 5 also shows that it
    // changed neither of them.
    m.set("result", Make(9, 4));  // an output cannot be set
    m.set("dataa", Make(3, 4));
    m.evaluate();
    EXPECT_EQ(m.getUnsigned("result"), 5);
    const NUML_UINTEGER unknown = m.get("extra");
    // The width is 1 although the port was declared with 4, because a refused declaration leaves
    // nothing behind that could supply a width.
    EXPECT_EQ(unknown.get_width(), 1);
    EXPECT_TRUE(IsWhollyUndefined(unknown));
    const std::vector<std::string> j = m.journal();
    // "extra" is counted once for its declaration and once for the read above. "result" is counted
    // once for the set alone, as declaring and reading it are both valid.
    EXPECT_EQ(std::count(j.begin(), j.end(), "unknown port extra"), 2);
    EXPECT_EQ(std::count(j.begin(), j.end(), "unknown port result"), 1);
}

TEST(VexlFrame, ASecondDeclarationChangesNothingAndInputsStartAtZero) {
    Model m("lpm_mult");
    m.integer("lpm_widtha", 12);
    m.integer("lpm_widthb", 12);
    m.integer("lpm_widthp", 24);
    m.input("dataa", 12);
    m.input("datab", 12);
    m.output("result", 24);
    // This value is set before init on purpose of order: it has to survive both the wider
    // declaration below and init.
    m.set("dataa", Make(0xABC, 12));
    m.port("dataa", 1, 40);  // re-declared wider once connected: still 12 bits, value kept
    m.init();
    const NUML_UINTEGER a = m.get("dataa");
    EXPECT_EQ(a.get_width(), 12);
    EXPECT_EQ(numl_test::Unsigned(a), 0xABC);
    const NUML_UINTEGER b = m.get("datab");
    EXPECT_EQ(b.get_width(), 12);
    // An input that was never set is a plain zero, with no unknown bits and no flags. That is why
    // the product below is a defined 0 and not an undefined value.
    EXPECT_TRUE(b.is_zero());
    EXPECT_FALSE(b.has_unknown());
    EXPECT_EQ(b.get_flags(), 0u);
    m.evaluate();
    EXPECT_EQ(m.getUnsigned("result"), 0);
    EXPECT_FALSE(m.get("result").is_undefined());
}

// The model compares the clock with what it was at the previous evaluation, so what happens to the
// port between two evaluations is not seen. Each step below depends on the clock level left by the
// one before.
TEST(VexlFrame, ARisingEdgeIsAClockFoundAtOneThatWasZeroAtThePreviousEvaluation) {
    Model m("p_graycounter");
    m.integer("width", 4);
    m.clock("clock");
    m.output("qbin", 4);
    m.init();
    auto count = [&] { return m.getUnsigned("qbin"); };
    m.setBit("clock", true);  // set and taken back without an evaluation: no edge
    m.setBit("clock", false);
    m.evaluate();
    EXPECT_EQ(count(), 0);
    m.setBit("clock", true);
    m.evaluate();
    EXPECT_EQ(count(), 1);
    m.evaluate();  // still at 1: no second edge
    EXPECT_EQ(count(), 1);
    // Falling does not count, but this evaluation is needed: it records the 0 against which the
    // next 1 is a rising edge.
    m.setBit("clock", false);
    m.evaluate();
    EXPECT_EQ(count(), 1);
    m.clockEdge({"clock"});
    m.clockEdge({"clock"});
    // One count from the first edge plus one for each clockEdge call gives 3. The clock is low
    // again afterwards, which the last step relies on.
    EXPECT_EQ(count(), 3);
    // A clock with an unknown value bit of 1 reads by its value bit.
    NUML_UINTEGER x(1u, 1);
    // Marks bit 0 unknown and leaves its value bit at 1, so the clock still goes from 0 to 1 and
    // the count reaches 4.
    x.set_unknown_word(0, 1u);
    m.set("clock", x);
    m.evaluate();
    EXPECT_EQ(count(), 4);
}

// A port of 72 bits is wider than the 64-bit calls can carry, so the wide and the narrow reads of
// the same result can be told apart.
TEST(VexlFrame, TheSixtyFourBitFormsCarryTheLowSixtyFourBits) {
    Model m("lpm_add_sub");
    m.integer("lpm_width", 72);
    m.text("lpm_direction", "ADD");
    m.input("dataa", 72);
    m.input("datab", 72);
    m.output("result", 72);
    m.init();
    const Library& lib = m.library();
    lib.set64(m.handle(), "dataa", 0xFFFFFFFFFFFFFFFFull);
    lib.set64(m.handle(), "datab", 1);
    // The operands are 2^64 - 1 and 1. Their sum has only bit 64 set, so the full read gives 2^64
    // and the 64-bit read gives 0.
    m.evaluate();
    EXPECT_EQ(m.getUnsigned("result"), numl_test::Pow2(64));  // the carry reaches bit 64
    EXPECT_EQ(lib.get64(m.handle(), "result"), 0u);
    lib.set64(m.handle(), "datab", 0x8000000000000000ull);
    lib.set64(m.handle(), "dataa", 0x123456789ull);
    // This sum stays below 2^64, so the 64-bit read returns it whole, including the set bit 63.
    // Setting dataa through the 64-bit form has not narrowed the port, as the width check below
    // shows.
    m.evaluate();
    EXPECT_EQ(lib.get64(m.handle(), "result"), 0x8000000123456789ull);
    EXPECT_EQ(m.get("dataa").get_width(), 72);
}

TEST(VexlFrame, DeletingModelsFreesEverything) {
    // The model lives only inside the lambda, so it is destroyed on return and the block count
    // taken outside includes none that it released.
    auto oneModel = [] {
        Model m("lpm_ram_dp");
        m.integer("lpm_width", 100);
        m.integer("lpm_widthad", 8);
        m.integer("lpm_numwords", 256);
        m.clock("rdclock");
        m.clock("wrclock");
        m.input("data", 100);
        m.input("wraddress", 8);
        m.input("rdaddress", 8);
        m.output("q", 100);
        m.init();
        for (int k = 0; k < 20; ++k) {
            // Pow2(90) sets a bit far above the low 64, so the data has to be held and copied in
            // several words.
            m.set("data", numl_test::Pow2(90) + k, 100);
            m.set("wraddress", k, 8);
            m.set("rdaddress", k, 8);
            m.evaluate();
            m.clockEdge({"rdclock", "wrclock"});
            m.get("q");
        }
        // Fetching the journal text is part of the run, so that whatever it allocates is counted
        // too.
        m.journalText();
    };
    // The first model loads the library; after it a model leaves no block
    // behind. The sanitizer build checks the same at exit, byte for byte.
    oneModel();
    const long before = live_blocks::Count();
    // Twenty runs make even one block left behind per model show up as a difference of 20.
    for (int k = 0; k < 20; ++k) oneModel();
    EXPECT_EQ(live_blocks::Count(), before);
}

// One refused configuration: the parameters to set, the output to look at and the exact journal
// line expected. Parameters not listed keep the module's defaults.
struct UnsupportedCase {
    const char* module;
    const char* output;
    std::vector<std::pair<const char*, std::string>> texts;
    std::vector<std::pair<const char*, int>> integers;
    std::string line;
};

TEST(VexlFrame, UnsupportedValuesNameTheParameterAndMakeEveryOutputUndefined) {
    // Some values are refused only in combination with another. A modulus of 40 exceeds the 32
    // states of 5 bits, 300 does not fit in 8 bits, 5 words do not fit behind 2 address bits, and
    // 9 does not fit in 3 bits.
    const std::vector<UnsupportedCase> cases = {
        {"lpm_mult", "result", {{"lpm_representation", "MAGNITUDE"}}, {}, "unsupported lpm_representation=MAGNITUDE"},
        {"lpm_mult", "result", {}, {{"lpm_widtha", 0}}, "unsupported lpm_widtha=0"},
        {"lpm_mult", "result", {}, {{"lpm_pipeline", -1}}, "unsupported lpm_pipeline=-1"},
        {"lpm_add_sub", "cout", {{"lpm_direction", "BOTH"}}, {}, "unsupported lpm_direction=BOTH"},
        {"pdcaccumulate", "result", {}, {{"width_out", 0}}, "unsupported width_out=0"},
        {"parallel_add", "result", {{"result_alignment", "MSB"}}, {}, "unsupported result_alignment=MSB"},
        {"lpm_counter", "q", {}, {{"lpm_width", 5}, {"lpm_modulus", 40}}, "unsupported lpm_modulus=40"},
        {"lpm_counter", "eq", {{"lpm_avalue", "seven"}}, {}, "unsupported lpm_avalue=seven"},
        {"lpm_counter", "q", {{"lpm_svalue", "300"}}, {{"lpm_width", 8}}, "unsupported lpm_svalue=300"},
        {"lpm_ram_dp", "q", {{"lpm_indata", "UNREGISTERED"}}, {}, "unsupported lpm_indata=UNREGISTERED"},
        {"lpm_ram_dp", "q", {{"lpm_wraddress_control", "UNREGISTERED"}}, {},
         "unsupported lpm_wraddress_control=UNREGISTERED"},
        {"lpm_ram_dp", "q", {}, {{"lpm_widthad", 2}, {"lpm_numwords", 5}}, "unsupported lpm_numwords=5"},
        {"pdcsyncram", "q_a", {{"enable_ecc", "TRUE"}}, {}, "unsupported enable_ecc=TRUE"},
        {"pendric_syncram", "q_b", {{"operation_mode", "BIDIR_DUAL_PORT"}}, {},
         "unsupported operation_mode=BIDIR_DUAL_PORT"},
        {"pdcsyncram", "q_b", {{"operation_mode", "DUAL_PORT"}}, {{"width_b", 4}}, "unsupported width_b=4"},
        {"pdcmult_add", "result", {{"preadder_mode", "COEF"}}, {}, "unsupported preadder_mode=COEF"},
        {"pdcmult_add", "result", {{"input_source_a1", "SCANA"}}, {}, "unsupported input_source_a1=SCANA"},
        {"pdcmult_add", "result", {{"output_rounding", "YES"}}, {}, "unsupported output_rounding=YES"},
        {"pdcmult_add", "result", {{"chainout_adder", "YES"}}, {}, "unsupported chainout_adder=YES"},
        {"pdcmult_add", "result", {{"accumulator", "YES"}}, {}, "unsupported accumulator=YES"},
        {"pdcmult_add", "result", {{"multiplier23_saturation", "YES"}}, {}, "unsupported multiplier23_saturation=YES"},
        {"pdcmult_add", "result", {{"shift_mode", "LEFT"}}, {}, "unsupported shift_mode=LEFT"},
        {"pdcmult_add", "result", {}, {{"number_of_multipliers", 5}}, "unsupported number_of_multipliers=5"},
        {"pdcmult_add", "result", {{"output_register", "CLOCK4"}}, {}, "unsupported output_register=CLOCK4"},
        {"p_graycounter", "q", {}, {{"width", 3}, {"pvalue", 9}}, "unsupported pvalue=9"},
        {"scfifo", "usedw", {{"overflow_checking", "OFF"}}, {}, "unsupported overflow_checking=OFF"},
        {"scfifo", "q", {{"add_ram_output_register", "ON"}}, {}, "unsupported add_ram_output_register=ON"},
        {"dcfifo", "rdempty", {{"underflow_checking", "OFF"}}, {}, "unsupported underflow_checking=OFF"},
    };
    for (const UnsupportedCase& c : cases) {
        SCOPED_TRACE(c.line);
        Model m(c.module);
        for (const auto& [name, value] : c.integers) m.integer(name, value);
        for (const auto& [name, value] : c.texts) m.text(name, value);
        m.output(c.output, 7);
        m.init();
        // The journal is taken after init and before evaluate, so the refusal has to be reported
        // by then, and exactly once.
        const std::vector<std::string> j = m.journal();
        EXPECT_EQ(std::count(j.begin(), j.end(), c.line), 1);
        EXPECT_TRUE(IsWhollyUndefined(m.get(c.output)));
        m.evaluate();
        // Evaluating must not bring the output of a refused configuration back to a defined value.
        EXPECT_TRUE(IsWhollyUndefined(m.get(c.output)));
    }
}

// A port that is too wide is reported in the same form as a bad parameter and makes the outputs
// undefined too. Reading the port itself gives the 1-bit answer of a port that does not exist.
TEST(VexlFrame, APortDeclaredWiderThanAMillionBitsIsUnsupported) {
    Model m("lpm_counter");
    m.input("data", 2000000);
    m.output("q", 8);
    m.init();
    const std::vector<std::string> j = m.journal();
    EXPECT_EQ(std::count(j.begin(), j.end(), "unsupported data=2000000"), 1);
    EXPECT_TRUE(IsWhollyUndefined(m.get("q")));
    EXPECT_EQ(m.get("data").get_width(), 1);  // not declared
}

TEST(VexlFrame, EveryModuleWithTheNodeDefaultsIsSupported) {
    for (const std::string& module : Modules()) {
        SCOPED_TRACE(module);
        Model m(module);
        m.init();
        m.evaluate();
        // rfind with start position 0 can match only at the beginning of the line, so this is a
        // prefix test. Getting npos means that the line does not start with "unsupported".
        for (const std::string& line : m.journal()) EXPECT_EQ(line.rfind("unsupported", 0), std::string::npos) << line;
    }
}

TEST(VexlFrame, ADataInputWithAnUnknownBitMakesTheOutputsComputedFromItUndefined) {
    Model m("lpm_add_sub");
    m.integer("lpm_width", 40);
    m.text("lpm_representation", "SIGNED");
    m.input("dataa", 40);
    m.input("datab", 40);
    m.input("add_sub", 1);
    // Only "result" begins with r and gets 40 bits; the other two outputs get 1.
    for (const char* o : {"result", "cout", "overflow"}) m.output(o, o[0] == 'r' ? 40 : 1);
    m.init();
    NUML_UINTEGER a = Make(12345, 40);
    // Words have 32 bits, so bit 4 of word 1 is bit 36 of the operand. This single unknown bit
    // makes all three outputs wholly undefined, including the result bits below it.
    a.set_unknown_word(1, 0x10u);
    m.set("dataa", a);
    m.set("datab", Make(1, 40));
    m.evaluate();
    for (const char* o : {"result", "cout", "overflow"}) EXPECT_TRUE(IsWhollyUndefined(m.get(o))) << o;
    // A control with an unknown bit reads its value bit: 0 subtracts.
    m.set("dataa", Make(10, 40));
    NUML_UINTEGER control(0u, 1);
    control.set_unknown_word(0, 1u);
    m.set("add_sub", control);
    // datab still holds 1 from above, so subtracting gives 10 - 1 = 9 and adding, further down,
    // gives 10 + 1 = 11.
    m.evaluate();
    EXPECT_EQ(numl_test::Signed(m.get("result")), 9);
    // The undefined constant on a control reads the port's unconnected level
    // (add_sub: 1, adding).
    m.set("add_sub", Undefined(1));
    m.evaluate();
    EXPECT_EQ(numl_test::Signed(m.get("result")), 11);
}

// The model is never evaluated here: the values only go in through set and come back through get,
// so a difference can come only from the crossing.
TEST(VexlFrame, ValuesWithUnknownBitsAndFlagsCrossUnchanged) {
    Model m("scfifo");
    m.integer("lpm_width", 70);
    m.input("data", 70);
    m.init();
    NUML_UINTEGER v = Make(numl_test::Pow2(69) + 0xF0F0, 70);
    // The unknown bits lie on bits 4 to 7 and on bit 69, all of which have the value 1. A crossing
    // that cleared the value under an unknown bit would therefore be noticed.
    v.set_unknown_word(0, 0x00F0u);
    v.set_unknown_word(2, 0x20u);
    NUML_UINTEGER z = v;
    z.set_high_impedance();
    NUML_UINTEGER weak = Make(3, 70);
    weak.set_weak_high();
    const NUML_UINTEGER undefined = Undefined(70);
    for (const NUML_UINTEGER* value : std::vector<const NUML_UINTEGER*>{&v, &z, &weak, &undefined}) {
        m.set("data", *value);
        const NUML_UINTEGER back = m.get("data");
        EXPECT_TRUE(back == *value) << value->to_hex_string();
        EXPECT_EQ(back.get_flags(), value->get_flags());
        const std::vector<std::string> j = m.journal();
        // The last two journal lines belong to the set and the get just made, so no other model
        // call may come between them and the fetch.
        EXPECT_EQ(j[j.size() - 2], std::string("set data=") + value->to_hex_string());
        EXPECT_EQ(j.back(), std::string("get data=") + value->to_hex_string());
    }
}

TEST(VexlFrame, TheJournalKeepsAHundredThousandLinesAndCountsTheRest) {
    Model m("p_graycounter");
    m.init();
    for (int k = 0; k < 100010; ++k) m.evaluate();
    const std::vector<std::string> j = m.journal();
    // The calls make 1 create, 1 init and 100010 evaluate lines, 100012 in all. The first 100000
    // are kept and one closing line counts the other 12. The assertion also guards the indexing
    // below.
    ASSERT_EQ(j.size(), 100001u);
    EXPECT_EQ(j[0], "create");
    EXPECT_EQ(j[99999], "evaluate");
    EXPECT_EQ(j[100000], "... 12 more");
}

// Calls without a model do nothing or return null. With a model, a null argument is still
// journalled: a null string as empty text, a null value as "(null)" and a null port name as an
// unknown port with an empty name.
TEST(VexlFrame, NullArgumentsAreHarmless) {
    const Library& lib = LoadModule("lpm_counter");
    lib.init(nullptr);
    lib.evaluate(nullptr);
    EXPECT_EQ(lib.getNuml(nullptr, "q"), nullptr);
    EXPECT_EQ(lib.journal(nullptr), nullptr);
    Model m(lib);
    lib.addString(m.handle(), "lpm_direction", nullptr);
    lib.setNuml(m.handle(), "data", nullptr);
    lib.addPort(m.handle(), nullptr, 0, 1);
    const std::vector<std::string> expected = {"create", "string lpm_direction=", "set data=(null)", "unknown port "};
    EXPECT_EQ(m.journal(), expected);
}
