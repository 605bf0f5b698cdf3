// What each library-module class declares to its model, read from the
// model's journal: every parameter with its model name, kind and value in
// table order, then the clocks, inputs and outputs with their flags and
// widths in creation order, and each input again with flag 1 once it is
// connected. The expected lines come from library_modules.tsv read on its
// own; spot checks restate the values the classes are specified with.

#include <algorithm>
#include <cctype>
#include <sstream>

#include "isolated_case.h"
#include "library_test_support.h"

using namespace library_test;
using node_test::ParamMap;

namespace {

// Three tests below loop over this list, so a class that Golden() lists is checked for its
// defaults, given values and unconnected inputs without an edit here.
const std::vector<std::string>& AllClasses() { return Golden().classes; }

// The two traits of a device family that change what is expected. They are independent: the
// multiply-add cases below include a family with only the first set, one with only the second, and
// some with both or neither. A default-built Family has both off, which stands for a node given no
// family.
struct Family {
    bool newer = false;
    bool vOrTenth = false;
};

// The value a parameter holds after the source was asked: the given one,
// else the (family's) default.
KDB::ParamValue ValueOf(const GoldenParam& p, const ParamMap& given, const Family& family) {
    // A given value wins whole, with its own kind. A number given for a text parameter stays a
    // number here and becomes text only in ToString().
    auto found = given.values.find(p.name);
    if (found != given.values.end()) return found->second;
    // A default carries a number and a text at once; the caller picks one by the parameter's kind.
    // Only the text can differ in a newer family, so an integer's default is the same for all
    // families.
    KDB::ParamValue v(p.defaultNumber);
    v.text = family.newer && p.hasNewerDefault ? p.newerDefault : p.defaultText;
    return v;
}

// The journal lines of the parameters, as the table and the given values
// make them. `special` replaces the passed text or number of a parameter.
std::vector<std::string> ExpectedParameters(const std::string& cls, const ParamMap& given, const Family& family,
                                            const std::map<std::string, std::string>& special = {}) {
    std::vector<std::string> lines;
    for (const GoldenParam* p : ParamsOf(cls)) {
        // Rows marked "read_only" are asked from the source but not handed to the model, so
        // ExpectedReads keeps them while this list drops them. Rows marked "not_newer" are dropped
        // for newer families only, which takes the multiply-add node from 220 passed parameters to
        // 216.
        if (p->role == "read_only" || (p->role == "not_newer" && family.newer)) continue;
        const KDB::ParamValue v = ValueOf(*p, given, family);
        // Integers are expected as signed 32-bit values: a given 4294967295 is shown as -1.
        // Without the cast the line would hold the wide number and not match.
        std::string shown = p->isInteger ? std::to_string(int32_t(v.number)) : v.ToString();
        // The override is looked up by the table's parameter name, not by the model name that the
        // line prints.
        if (special.count(p->name)) shown = special.at(p->name);
        lines.push_back((p->isInteger ? "integer " : "string ") + p->modelName + "=" + shown);
    }
    return lines;
}

// A port's width from the table's expression over the parameter values.
int ExpectedWidth(const std::string& cls, const std::string& expression, const ParamMap& given, const Family& family) {
    // The width is a product of the factors between the '*' signs. For "size*width_in" with size 3
    // and width_in 5 it goes 1, 3, 15. Factors that start with a digit are taken as literals, the
    // others as parameter names of the class.
    long long width = 1;
    std::istringstream terms(expression);
    std::string term;
    while (std::getline(terms, term, '*')) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // may hold.
        if (std::isdigit(static_cast<unsigned char>(term[0]))) {
            width *= std::stoll(term);
            continue;
        }
        for (const GoldenParam* p : ParamsOf(cls))
            if (p->name == term) width *= int32_t(ValueOf(*p, given, family).number);
    }
    return int(width);
}

// Decides whether a table row applies to this family. A condition other than the three named here,
// an empty one included, means the port exists in every family.
bool PortExists(const GoldenPort& port, const Family& family) {
    if (port.condition == "newer") return family.newer;
    if (port.condition == "not_newer") return !family.newer;
    if (port.condition == "v_or_tenth") return family.vOrTenth;
    return true;
}

// Builds the lines for ports as first created. The second line that an input gets on connection is
// left out, since the callers compare nodes whose inputs are all unconnected.
std::vector<std::string> ExpectedPorts(const std::string& cls, const ParamMap& given, const Family& family) {
    std::vector<std::string> lines;
    for (const GoldenPort* port : PortsOf(cls)) {
        if (!PortExists(*port, family)) continue;
        // A clock is one bit wide whatever its row says, so its width expression is not evaluated.
        const int width = port->direction == "clock" ? 1 : ExpectedWidth(cls, port->width, given, family);
        // Only inputs start with flag 0; clocks and outputs are declared with 1 at once.
        lines.push_back("port " + port->name + (port->direction == "in" ? " 0 " : " 1 ") + std::to_string(width));
    }
    return lines;
}

// The first list is taken by value and extended, so calls can be nested to join "create", the
// parameters and the ports into one expected journal.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The names a class asks its source for, in order.
std::vector<std::string> ExpectedReads(const std::string& cls) {
    // The family is asked first because the defaults of other parameters depend on it. The order
    // of asking therefore differs from the order of passing: the multiply-add node passes its
    // family only after "loadconst_value". Two passes over the table give the family rows first
    // and keep table order among the rest.
    std::vector<std::string> names;
    for (const GoldenParam* p : ParamsOf(cls))
        if (p->role == "family") names.push_back(p->name);
    for (const GoldenParam* p : ParamsOf(cls))
        if (p->role != "family") names.push_back(p->name);
    return names;
}


class LibraryDeclarations : public LibraryTest {};

TEST_F(LibraryDeclarations, EveryClassWithoutParametersDeclaresItsDefaults) {
    ketrel_case::Isolated([&] {
        for (const std::string& cls : AllClasses()) {
            SCOPED_TRACE(cls);
            Sim::Manager manager("defaults");
            // An empty map still records the names the class asks for, which are compared below,
            // so each class needs a fresh one.
            ParamMap none;
            Sim::Node_VEXL* node = MakeNode(manager, cls, none);
            // A failed ASSERT returns from the lambda, so it ends the loop and the classes after
            // this one are not tried.
            ASSERT_TRUE(node->IsModelReady());
            // The synchronous RAMs pass "init_file" as the resolved path: empty
            // when no file is given.
            std::map<std::string, std::string> special;
            if (cls.find("SyncRam") != std::string::npos) special["init_file"] = "";
            const std::vector<std::string> expected =
                Concat(Concat({"create"}, ExpectedParameters(cls, none, {}, special)), ExpectedPorts(cls, none, {}));
            // Comparing the whole journal catches extra, missing and reordered lines alike, which
            // single look-ups would not.
            EXPECT_EQ(Journal(*node), expected);
            EXPECT_EQ(none.asked, ExpectedReads(cls));
            EXPECT_EQ(Problems(), std::vector<std::string>{});
            // The node's lists hold the ports in declaration order.
            std::vector<std::string> listed;
            for (const auto& c : node->Clocks()) listed.push_back("port " + c->name + " 1 1");
            // The width comes from the port object itself, so this also checks that the node's own
            // port is as wide as the one declared to the model.
            for (const auto& i : node->Inputs()) listed.push_back("port " + i->name + " 0 " + std::to_string(i->port->GetWidth()));
            for (const auto& o : node->Outputs()) listed.push_back("port " + o->name + " 1 " + std::to_string(o->port->GetWidth()));
            std::vector<std::string> declared = Lines(Journal(*node), "port ");
            // The node keeps three lists where the journal has one sequence, so both sides are
            // sorted before they are compared. Order is already covered by the journal comparison
            // above; this one finds ports that are listed but not declared, or the reverse.
            std::sort(listed.begin(), listed.end());
            std::sort(declared.begin(), declared.end());
            EXPECT_EQ(listed, declared);
        }
    });
}

TEST_F(LibraryDeclarations, DefaultsAreTheSpecifiedOnes) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("spot");
        ParamMap none;
        // The nodes of this test share one manager, so each takes its class name as its node name.
        auto journalOf = [&](const char* cls) { return Journal(*MakeNode(manager, cls, none, cls)); };
        auto has = [](const std::vector<std::string>& journal, const std::string& line) {
            return std::find(journal.begin(), journal.end(), line) != journal.end();
        };
        // A port line reads name, flag, width. "port address_a 0 2" is an input of 2 bits,
        // matching widthad_a=2, and "port q_a 1 8" an output of 8 bits, matching width_a=8.
        const std::vector<std::string> ram = journalOf("Node_PdcSyncRam");
        for (const char* line :
             {"string init_file=", "integer widthad_a=2", "integer numwords_a=4", "integer width_a=8",
              "integer widthad_b=4", "integer numwords_b=4", "string lpm_hint=UNUSED",
              "string intended_device_family=HELVANE", "port address_a 0 2", "port q_a 1 8", "port eccstatus 1 2"})
            EXPECT_TRUE(has(ram, line)) << line;
        const std::vector<std::string> mult = journalOf("Node_LpmMult");
        for (const char* line : {"string lpm_representation=UNSIGNED", "integer lpm_pipeline=0", "port dataa 0 1",
                                 "port datab 0 1", "port sum 0 1", "port result 1 1"})
            EXPECT_TRUE(has(mult, line)) << line;
        const std::vector<std::string> accumulate = journalOf("Node_PdcAccumulate");
        EXPECT_TRUE(has(accumulate, "port data 0 4"));
        EXPECT_TRUE(has(accumulate, "port result 1 8"));
        // "eq" is 16 bits wide although lpm_width is 1. The shapes test below finds the same 16
        // with a 12-bit counter, so this width does not follow the parameter.
        const std::vector<std::string> counter = journalOf("Node_Counter");
        for (const char* line : {"integer lpm_width=1", "integer lpm_modulus=0", "string lpm_direction=UNUSED",
                                 "string lpm_type=lpm_counter", "string lpm_port_updown=PORT_CONNECTIVITY",
                                 "port data 0 1", "port q 1 1", "port eq 1 16"})
            EXPECT_TRUE(has(counter, line)) << line;
        const std::vector<std::string> ramDp = journalOf("Node_RamDP");
        for (const char* line : {"integer lpm_numwords=1", "integer lpm_widthad=1", "string lpm_indata=REGISTERED",
                                 "string lpm_outdata=REGISTERED", "string rden_used=TRUE",
                                 "string intended_device_family=ORBAX20KE", "port q 1 1"})
            EXPECT_TRUE(has(ramDp, line)) << line;
        // "loadconst_value" looks like a number but is passed as a string. The family is spelled
        // "Helvane" here and "HELVANE" for the RAM above; the comparison is exact, so the case of
        // the letters matters.
        const std::vector<std::string> multAdd = journalOf("Node_PdcMultAdd");
        for (const char* line : {"string loadconst_value=64", "string intended_device_family=Helvane",
                                 "integer width_c=22", "integer width_coef=18", "string preadder_mode=SIMPLE",
                                 "string port_mult3_is_saturated=UNUSED"})
            EXPECT_TRUE(has(multAdd, line)) << line;
        const std::vector<std::string> gray = journalOf("Node_GrayCounter");
        // These two compare the full lists of integer and string lines, so a further parameter of
        // this class would fail here. The look-ups above would let it pass.
        EXPECT_EQ(Lines(gray, "integer "), (std::vector<std::string>{"integer width=3", "integer pvalue=0"}));
        EXPECT_EQ(Lines(gray, "string "), std::vector<std::string>{"string lpm_type=p_graycounter"});
    });
}

TEST_F(LibraryDeclarations, EveryParameterGivenIsPassedAsGiven) {
    ketrel_case::Isolated([&] {
        for (const std::string& cls : AllClasses()) {
            SCOPED_TRACE(cls);
            // Integers 2 to 6 (small widths), texts "v<k>".
            ParamMap given;
            // The counter runs over the rows of both kinds, so a text names the position of its
            // row and a swap of two texts shows. Integers repeat every five rows: row 0 gives 2,
            // row 4 gives 6, row 5 gives 2 again. They stay above zero so that every width makes a
            // valid port.
            int k = 0;
            for (const GoldenParam* p : ParamsOf(cls)) {
                if (p->isInteger)
                    given.Number(p->name, 2 + k % 5);
                else
                    given.Text(p->name, "v" + std::to_string(k));
                ++k;
            }
            Sim::Manager manager("given");
            Sim::Node_VEXL* node = MakeNode(manager, cls, given);
            ASSERT_TRUE(node->IsModelReady());
            // The family parameter also receives a text of the form "v<k>". The empty Family here
            // expects the node to treat it as having neither trait. No override for "init_file" is
            // needed, because the unresolved name is passed on unchanged.
            const std::vector<std::string> expected =
                Concat(Concat({"create"}, ExpectedParameters(cls, given, {})), ExpectedPorts(cls, given, {}));
            EXPECT_EQ(Journal(*node), expected);
            // A RAM's file that opens nowhere is reported and passed as given.
            std::vector<std::string> problems;
            if (cls.find("SyncRam") != std::string::npos)
                problems.push_back("2:Could not find RAM initialization file '" + given.values["init_file"].text +
                                   "'.");
            EXPECT_EQ(Problems(), problems);
        }
    });
}

TEST_F(LibraryDeclarations, ANumberGivenForATextAndATextForAnIntegerArePassedByKind) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("kinds");
        ParamMap given;
        // The three values cover a number for a text parameter, a text for an integer parameter,
        // which counts as 0, and a number beyond the signed 32-bit range, which becomes -1.
        given.Number("lpm_representation", 1).Text("lpm_widtha", "wide").Number("lpm_widthb", 0xFFFFFFFF);
        Sim::Node_VEXL* node = MakeNode(manager, "Node_LpmMult", given, "mult");
        const std::vector<std::string> journal = Journal(*node);
        auto has = [&](const std::string& line) { return std::find(journal.begin(), journal.end(), line) != journal.end(); };
        // The text parameter passes the number's decimal text; the integer
        // parameter its number, whatever its text; widths that make no port are
        // reported and the port is built 1 bit wide, while the model still gets
        // the values as given.
        EXPECT_TRUE(has("string lpm_representation=1"));
        EXPECT_TRUE(has("integer lpm_widtha=0"));
        EXPECT_TRUE(has("integer lpm_widthb=-1"));
        EXPECT_TRUE(has("port dataa 0 1"));
        EXPECT_TRUE(has("port datab 0 1"));
        // The full list is compared, so exactly these two messages may appear, in the order of the
        // ports they shape.
        EXPECT_EQ(Problems(), (std::vector<std::string>{
                                  "4:Node 'mult': parameter 'lpm_widtha' gives the width 0, outside 1 to 65536 bits; "
                                  "the port is built 1 bit wide.",
                                  "4:Node 'mult': parameter 'lpm_widthb' gives the width -1, outside 1 to 65536 bits; "
                                  "the port is built 1 bit wide.",
                              }));
    });
}

TEST_F(LibraryDeclarations, ProductsOfWidthsThatMakeNoPortAreReported) {
    ketrel_case::Isolated([&] {
        // One row sets some integers and names the port to look at. A null message means the port
        // is valid; such a row must list exactly the two factors of the width, as the expected
        // width is computed from the first two entries.
        struct Case {
            const char* cls;
            std::vector<std::pair<const char*, long long>> numbers;
            const char* port;
            const char* message;
        };
        // The first row is the valid one, 3 * 5 = 15. In the second both factors are in range but
        // the product 4294967296 is not, and in 32 bits it would wrap to 0. In the third the
        // product of -3 and -5 would be a plausible 15, so the factors must be checked one by one,
        // and the message names the first bad one. Then 20000 * 4 = 80000 exceeds the limit, and
        // last a single parameter does so alone.
        const std::vector<Case> cases = {
            {"Node_ParallelAdd", {{"size", 3}, {"width_in", 5}}, "data", nullptr},
            {"Node_ParallelAdd",
             {{"size", 65536}, {"width_in", 65536}},
             "data",
             "4:Node 'module': parameter 'size*width_in' gives the width 4294967296, outside 1 to 65536 bits; the port "
             "is built 1 bit wide."},
            {"Node_ParallelAdd",
             {{"size", -3}, {"width_in", -5}},
             "data",
             "4:Node 'module': parameter 'size' gives the width -3, outside 1 to 65536 bits; the port is built 1 bit "
             "wide."},
            {"Node_PdcMultAdd",
             {{"width_a", 20000}, {"number_of_multipliers", 4}},
             "dataa",
             "4:Node 'module': parameter 'width_a*number_of_multipliers' gives the width 80000, outside 1 to 65536 "
             "bits; "
             "the port is built 1 bit wide."},
            {"Node_SnglFifo",
             {{"lpm_width", 70000}},
             "data",
             "4:Node 'module': parameter 'lpm_width' gives the width 70000, outside 1 to 65536 bits; the port is built "
             "1 "
             "bit wide."},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.cls) + " " + c.port);
            Sim::Manager manager("products");
            ParamMap given;
            for (const auto& [name, number] : c.numbers) given.Number(name, number);
            Sim::Node_VEXL* node = MakeNode(manager, c.cls, given);
            // The product is evaluated only when there is no message, so the row with a single
            // number does not index past its end.
            const int expected = c.message ? 1 : int(c.numbers[0].second * c.numbers[1].second);
            EXPECT_EQ(node->GetPort(c.port)->GetWidth(), expected);
            std::vector<std::string> problems = Problems();
            if (c.message) {
                // Stops here when nothing was reported, because front() on an empty vector is
                // undefined.
                ASSERT_FALSE(problems.empty());
                // Only the first message is compared. One parameter can shape several ports, as
                // lpm_width does for "data" and "q" of Node_SnglFifo, so more messages may follow.
                EXPECT_EQ(problems.front(), c.message);
            } else {
                EXPECT_EQ(problems, std::vector<std::string>{});
            }
            // The model gets the numbers as the netlist gave them.
            const std::vector<std::string> journal = Journal(*node);
            for (const auto& [name, number] : c.numbers) {
                // The journal uses the model's parameter name, which can differ from the name the
                // class asks for, so it is looked up in the table. The number is expected as given
                // even where the port fell back to 1 bit.
                std::string modelName = name;
                for (const GoldenParam* p : ParamsOf(c.cls))
                    if (p->name == name) modelName = p->modelName;
                const std::string line = "integer " + modelName + "=" + std::to_string(int32_t(number));
                EXPECT_NE(std::find(journal.begin(), journal.end(), line), journal.end()) << line;
            }
        }
    });
}

TEST_F(LibraryDeclarations, AConnectedInputIsDeclaredAgainWithFlagOne) {
    ketrel_case::Isolated([&] {
        // The widths 40, 7 and 47 all differ, so a line that carried another port's width would
        // show.
        node_test::Harness<Sim::Node_LpmMult> h(ParamMap{{"lpm_widtha", 40}, {"lpm_widthb", 7}, {"lpm_widthp", 47}},
                                                {"sum", "aclr"});
        // The harness connects every input but "sum" and "aclr", in port order.
        const std::vector<std::string> connected = Lines(Journal(*h.node), "port ");
        // All ports are declared first, then the connected inputs follow once more with the same
        // widths. The clock is not repeated, having had flag 1 from the start, and "sum" and
        // "aclr" appear only once because they were left open.
        EXPECT_EQ(connected, (std::vector<std::string>{
                                 "port clock 1 1", "port dataa 0 40", "port datab 0 7", "port sum 0 1", "port aclr 0 1",
                                 "port clken 0 1", "port result 1 47", "port dataa 1 40", "port datab 1 7",
                                 "port clken 1 1"}));
    });
}

// ---------------------------------------------------------------------------
// The multiply-add node's device families

struct FamilyCase {
    // Null means that the family parameter is not given at all, so the node falls back to its
    // default.
    const char* family;
    size_t parameters, clocks, inputs, outputs;
    bool newer, coefficients;
};

TEST_F(LibraryDeclarations, TheMultiplyAddFamilyDecidesDefaultsParametersAndPorts) {
    ketrel_case::Isolated([&] {
        // The counts separate the two traits. The coefficient trait adds 5 inputs: 24 becomes 29,
        // and 34 becomes 39. The newer trait adds 10 inputs and 2 outputs and removes 4
        // parameters. The names come in lower, upper and mixed case, with and without a space, and
        // one family has the coefficient inputs without being newer.
        const std::vector<FamilyCase> cases = {
            {nullptr, 220, 4, 24, 7, false, false},       {"Helvane", 220, 4, 24, 7, false, false},
            {"Tessaril 7", 220, 4, 24, 7, false, false},  {"helvane v", 216, 4, 39, 9, true, true},
            {"DORSAVGZ", 216, 4, 39, 9, true, true},      {"Dorsa 10", 220, 4, 29, 7, false, true},
            {"HIII", 216, 4, 34, 9, true, false},         {"Velsor", 216, 4, 34, 9, true, false},
            {"helvane iii", 216, 4, 34, 9, true, false},
        };
        for (const FamilyCase& c : cases) {
            SCOPED_TRACE(c.family ? c.family : "(no family)");
            Sim::Manager manager("family");
            ParamMap given;
            if (c.family) given.Text("intended_device_family", c.family);
            Sim::Node_VEXL* node = MakeNode(manager, "Node_PdcMultAdd", given);
            const std::vector<std::string> journal = Journal(*node);
            const size_t passed = Lines(journal, "string ").size() + Lines(journal, "integer ").size();
            EXPECT_EQ(passed, c.parameters);
            EXPECT_EQ(node->Clocks().size(), c.clocks);
            EXPECT_EQ(node->Inputs().size(), c.inputs);
            EXPECT_EQ(node->Outputs().size(), c.outputs);
            // The members are filled in order, so the coefficients flag becomes vOrTenth, which
            // selects the ports under the "v_or_tenth" condition.
            const Family family{c.newer, c.coefficients};
            EXPECT_EQ(journal, Concat(Concat({"create"}, ExpectedParameters("Node_PdcMultAdd", given, family)),
                                      ExpectedPorts("Node_PdcMultAdd", given, family)));
            // The newer families' defaults, and what the add/subtract and source
            // inputs read while unconnected.
            auto has = [&](const std::string& line) {
                return std::find(journal.begin(), journal.end(), line) != journal.end();
            };
            EXPECT_TRUE(has(c.newer ? "string port_addnsub1=UNUSED" : "string port_addnsub1=PORT_CONNECTIVITY"));
            EXPECT_TRUE(has(c.newer ? "string addnsub_multiplier_register3=UNREGISTERED"
                                    : "string addnsub_multiplier_register3=CLOCK0"));
            EXPECT_TRUE(has(c.newer ? "string addnsub_multiplier_pipeline_aclr1=NONE"
                                    : "string addnsub_multiplier_pipeline_aclr1=ACLR3"));
            // The line must be present for families that are not newer and absent for the newer
            // ones; comparing the two truth values checks both directions.
            EXPECT_EQ(has("string port_mult0_is_saturated=UNUSED"), !c.newer);
            auto* sourcea = dynamic_cast<Sim::Port_In*>(node->GetPort("sourcea"));
            // The cast gives null if the port is not an input, so the test stops before the
            // pointer is used.
            ASSERT_NE(sourcea, nullptr);
            EXPECT_EQ(sourcea->GetSource()->GetName(), c.newer ? "(zero)" : "(unused)");
            // Each sum is 2 when both ports exist and 0 when neither does. If only one of a pair
            // were there, the sum of 1 would fail in every family.
            EXPECT_EQ(node->portsByName.count("coefsel3") + node->portsByName.count("datac"), c.coefficients ? 2u : 0u);
            EXPECT_EQ(node->portsByName.count("chainin") + node->portsByName.count("overflow"), c.newer ? 2u : 0u);
            EXPECT_EQ(Problems(), std::vector<std::string>{});
        }
    });
}

TEST_F(LibraryDeclarations, TheMultiplyAddPassesItsParametersInByteOrderWithTheFamilyBeforeTheType) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("order");
        ParamMap none;
        Sim::Node_VEXL* node = MakeNode(manager, "Node_PdcMultAdd", none);
        std::vector<std::string> names;
        for (const std::string& line : Journal(*node)) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test. It skips "create" and the port lines.
            if (line.rfind("string ", 0) != 0 && line.rfind("integer ", 0) != 0) continue;
            const size_t space = line.find(' ');
            // Takes the text between the first space and the first '='. In "integer width_a=8"
            // these are at 7 and 15, so 7 characters from position 8 give "width_a". A later '='
            // inside a value does no harm.
            names.push_back(line.substr(space + 1, line.find('=') - space - 1));
        }
        ASSERT_EQ(names.size(), 220u);
        EXPECT_EQ(names.front(), "accum_direction");
        EXPECT_EQ(names.back(), "zero_loopback_register");
        const auto family = std::find(names.begin(), names.end(), "intended_device_family");
        ASSERT_NE(family, names.end());
        EXPECT_EQ(*(family - 1), "loadconst_value");
        EXPECT_EQ(*(family + 1), "lpm_type");
        // The family is the one name out of order: by its bytes it would come before
        // "loadconst_value". It is cut out so that the remaining names can be tested as one
        // ascending run.
        std::vector<std::string> rest(names.begin(), family);
        rest.insert(rest.end(), family + 1, names.end());
        EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end())) << "ascending byte order";
        // is_sorted accepts equal neighbours, so repeated names need this separate check.
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 220u);
        size_t integers = Lines(Journal(*node), "integer ").size();
        // With 220 parameters in all, this leaves 176 passed as strings.
        EXPECT_EQ(integers, 44u);
        // Four 18-bit multipliers: 72-bit operand inputs, multi-word ports.
        Sim::Manager wide("wide");
        ParamMap four{{"width_a", 18}, {"width_b", 18}, {"number_of_multipliers", 4}};
        Sim::Node_VEXL* mult4 = MakeNode(wide, "Node_PdcMultAdd", four);
        for (const char* port : {"dataa", "datab"}) {
            EXPECT_EQ(mult4->GetPort(port)->GetWidth(), 72) << port;
            EXPECT_EQ(dynamic_cast<Sim::Port_In_Int*>(mult4->GetPort(port)), nullptr) << port;
        }
        // The scan ports carry the operand of one multiplier and stay at 18 bits, while "sourcea"
        // has one bit for each of the four multipliers.
        EXPECT_EQ(mult4->GetPort("scanina")->GetWidth(), 18);
        EXPECT_EQ(mult4->GetPort("scanouta")->GetWidth(), 18);
        EXPECT_EQ(mult4->GetPort("sourcea")->GetWidth(), 4);
    });
}

// ---------------------------------------------------------------------------
// Shapes and unconnected inputs

TEST_F(LibraryDeclarations, PortShapesFollowTheirParametersOnly) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("shapes");
        ParamMap none;
        Sim::Node_VEXL* gray = MakeNode(manager, "Node_GrayCounter", none, "gray");
        EXPECT_EQ(gray->GetPort("q")->GetWidth(), 3);
        EXPECT_EQ(gray->GetPort("qbin")->GetWidth(), 3);

        ParamMap fifo40{{"lpm_width", 40}};
        Sim::Node_VEXL* sc = MakeNode(manager, "Node_SnglFifo", fifo40, "sc");
        EXPECT_EQ(sc->GetPort("data")->GetWidth(), 40);
        EXPECT_EQ(sc->GetPort("q")->GetWidth(), 40);
        // A null cast shows that a 40-bit port is not built as the integer kind of port. The
        // widths just read prove that the ports exist, so the null cannot come from a missing
        // port.
        EXPECT_EQ(dynamic_cast<Sim::Port_In_Int*>(sc->GetPort("data")), nullptr);
        EXPECT_EQ(dynamic_cast<Sim::Port_Out_Con_Int*>(sc->GetPort("q")), nullptr);
        // The used-word count does not follow lpm_width and keeps its default of 1 bit.
        EXPECT_EQ(sc->GetPort("usedw")->GetWidth(), 1);

        ParamMap dc{{"lpm_widthu", 5}};
        // Neither text may change the shape: the count ports stay at the 5 bits of lpm_widthu with
        // "add_usedw_msb_bit" on, and an unknown family name is passed through and not reported.
        dc.Text("add_usedw_msb_bit", "ON").Text("intended_device_family", "Any Family At All");
        Sim::Node_VEXL* dual = MakeNode(manager, "Node_DualFifo", dc, "dc");
        EXPECT_EQ(dual->GetPort("rdusedw")->GetWidth(), 5);
        EXPECT_EQ(dual->GetPort("wrusedw")->GetWidth(), 5);
        // Guards the two index accesses that follow.
        ASSERT_EQ(dual->Clocks().size(), 2u);
        EXPECT_EQ(dual->Clocks()[0]->name, "rdclk");
        EXPECT_EQ(dual->Clocks()[1]->name, "wrclk");
        const std::vector<std::string> dualJournal = Journal(*dual);
        EXPECT_EQ(Lines(dualJournal, "port rdclk"), std::vector<std::string>{"port rdclk 1 1"});
        // Compares positions in the journal. If the "rdclk" line were missing, its search would
        // give end() and the check would fail.
        EXPECT_LT(std::find(dualJournal.begin(), dualJournal.end(), "port rdclk 1 1"),
                  std::find(dualJournal.begin(), dualJournal.end(), "port wrclk 1 1"));
        EXPECT_NE(std::find(dualJournal.begin(), dualJournal.end(), "string intended_device_family=Any Family At All"),
                  dualJournal.end());

        // The class asks for "width", although the model's name for it is "lpm_width", as the
        // journal lines in the defaults test show.
        ParamMap counter12{{"width", 12}};
        Sim::Node_VEXL* counter = MakeNode(manager, "Node_Counter", counter12, "counter");
        EXPECT_EQ(counter->GetPort("q")->GetWidth(), 12);
        EXPECT_EQ(counter->GetPort("eq")->GetWidth(), 16);

        ParamMap file;
        // Unlike "init_file" of the synchronous RAMs, this name is passed as "lpm_file" without a
        // report when the file does not exist; the empty problem list below depends on that.
        file.Text("file", "no/such/file.hex");
        Sim::Node_VEXL* dp = MakeNode(manager, "Node_RamDP", file, "dp");
        const std::vector<std::string> dpJournal = Journal(*dp);
        EXPECT_NE(std::find(dpJournal.begin(), dpJournal.end(), "string lpm_file=no/such/file.hex"), dpJournal.end());
        EXPECT_EQ(Problems(), std::vector<std::string>{});
    });
}

TEST_F(LibraryDeclarations, EveryUnconnectedInputReadsItsTablesConstant) {
    ketrel_case::Isolated([&] {
        for (const std::string& cls : AllClasses()) {
            SCOPED_TRACE(cls);
            Sim::Manager manager("ties");
            ParamMap none;
            Sim::Node_VEXL* node = MakeNode(manager, cls, none);
            // No family is given, so both traits are off and the ports that need either one are
            // skipped.
            const Family family;
            for (const GoldenPort* row : PortsOf(cls)) {
                if (row->direction != "in" || !PortExists(*row, family)) continue;
                SCOPED_TRACE(row->name);
                auto* port = dynamic_cast<Sim::Port_In*>(node->GetPort(row->name));
                ASSERT_NE(port, nullptr);
                // The table's entry is the name of the constant source itself, so this checks
                // which constant is attached; the branches below check what it reads as.
                EXPECT_EQ(port->GetSource()->GetName(), row->unconnected);
                const int w = port->GetWidth();
                const NUML_UINTEGER v = port->GetValue();
                if (row->unconnected == "(zero)") {
                    EXPECT_TRUE(v.is_zero() && !v.has_unknown());
                } else if (row->unconnected == "(one)") {
                    // All w bits must be ones: a 3-bit port reads 7.
                    EXPECT_EQ(numl_test::Unsigned(v), numl_test::Pow2(w) - 1);
                } else {
                    // Below 32 bits a port reads plain numbers: the undefined
                    // constant reads as 0 there, and as undefined from 32 bits up.
                    EXPECT_TRUE(w < 32 ? v.is_zero() : v.is_undefined());
                }
            }
        }
        // The unconnected "(unused)" of a wide input crosses to the model
        // undefined.
        Sim::Manager manager("wide");
        // By default "dataa" is 1 bit wide, where the undefined constant reads as 0. At 36 bits it
        // is past the 32-bit limit, so the undefined value can be seen.
        ParamMap wide{{"lpm_widtha", 36}};
        Sim::Node_VEXL* mult = MakeNode(manager, "Node_LpmMult", wide);
        EXPECT_TRUE(mult->GetPort("dataa")->GetValue().is_undefined());
    });
}

} // namespace
