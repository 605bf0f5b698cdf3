// Nodes and the node factory: port registration and lookup, the set-up order,
// order numbers, duplicate names, parameter sources and the cached schedule.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "isolated_case.h"
#include "ketrel/sim_boundary.h"
#include "test_nodes.h"

using namespace ketrel_test;

namespace {

class NodeTest : public ::testing::Test {
protected:
    void SetUp() override { Sim::MessageList::Instance().Clear(); }
    void TearDown() override { Sim::MessageList::Instance().Clear(); }
};

TEST_F(NodeTest, PortsRegisteredUnderOneNameAreAllOwned) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("design");
        SetupRecorder* node = manager.NewNode<SetupRecorder>("n", ParamSource());
        Sim::Port_In* first = node->AddPort(node->NewInputPort("x", 8, 0));
        Sim::Port_In* second = node->AddPort(node->NewInputPort("x", 40, 0));
        ASSERT_NE(first, second);
        EXPECT_EQ(node->GetPort("x"), second);
        // "in" from CreatePorts, then both ports named "x".
        ASSERT_EQ(node->inputPorts.size(), 3u);
        EXPECT_EQ(node->inputPorts[1], first);
        EXPECT_EQ(node->inputPorts[2], second);
        // The same port again is neither listed nor owned twice (the sanitizer
        // run checks that each is freed once).
        EXPECT_EQ(node->AddPort(first), first);
        EXPECT_EQ(node->GetPort("x"), first);
        EXPECT_EQ(node->inputPorts.size(), 3u);
        // Outputs are not input ports.
        node->AddPort(node->NewOutputPort("x", 3));
        EXPECT_EQ(node->inputPorts.size(), 3u);

        EXPECT_EQ(node->AddPort(static_cast<Sim::Port_Base*>(nullptr)), nullptr);
        EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                      "2:Attempted to add null ptr to a port list (INTERNAL ERROR - WILL ATTEMPT TO CONTINUE)"}));
    });
}

// A node whose ports its source names: for k = 0, 1, ... while the source
// has "in<k>", an 8-bit input of that name and an 8-bit output named by
// "out<k>" that copies it.
class Copies : public Sim::Node_Concurrent {
public:
    using Names = std::map<std::string, std::string>;
    static ParamSource Source(const Names& names) {
        return ParamSource(+[](const Names* n, const char* key, KDB::ParamValue* value) {
            const auto found = key ? n->find(key) : n->end();
            if (found == n->end()) return false;
            *value = KDB::ParamValue(found->second.c_str());
            return true;
        }, &names);
    }
    void CreatePorts(const ParamSource& source) override {
        for (int k = 0;; ++k) {
            const std::string in = Sim::ReadParam(source, ("in" + std::to_string(k)).c_str(), 0).text;
            if (in.empty()) break;
            const std::string out = Sim::ReadParam(source, ("out" + std::to_string(k)).c_str(), 0).text;
            ins.push_back(AddPort(NewInputPort(in, 8, 0)));
            outs.push_back(AddPort(NewOutputPort(out, 8)));
        }
    }
    bool Evaluate() override {
        bool changed = false;
        for (size_t k = 0; k < ins.size(); ++k) changed = outs[k]->SetInt(ins[k]->GetInt()) || changed;
        return changed;
    }
    bool NeedsNoTick() override { return true; }

    std::vector<Sim::Port_In*> ins;
    std::vector<Sim::Port_Out*> outs;
};

// Port names that agree in their first eight bytes (the table keeps them
// beside each port), shorter and longer ones registered either way round,
// of equal length and differing after the eighth byte only, an input's and
// an output's: each name finds its own port, and the node wired by the
// names copies every design input to its own design output. Nodes of a few
// ports and of more than 16 (whose table also keeps a hash index).
TEST_F(NodeTest, PortNamesSharingTheirFirstEightBytesFindTheirOwnPorts) {
    ketrel_case::Isolated([&] {
        const std::vector<std::string> few = {"lane_in_ab", "lane_in_a", "lane_in_",
                                              "lane_in",    "lane_in_b", "lane_in_a_"};
        std::vector<std::string> reversed(few.rbegin(), few.rend());
        std::vector<std::string> many = few;
        for (const char* extra : {"lane_in_c", "lane_in_abc", "lane_in_ba", "lane_in__"}) many.push_back(extra);
        for (const std::vector<std::string>& inputs : {few, reversed, many}) {
            SCOPED_TRACE(std::to_string(inputs.size()) + " inputs from " + inputs.front());
            Copies::Names names;
            for (size_t k = 0; k < inputs.size(); ++k) {
                names["in" + std::to_string(k)] = inputs[k];
                // "lane_in_a" and "lane_in_a_q" agree in eight bytes, as do
                // the outputs among themselves.
                names["out" + std::to_string(k)] = inputs[k] + "_q";
            }
            Sim::Manager manager("design");
            Copies* node = manager.NewNode<Copies>("copies", Copies::Source(names));
            ASSERT_EQ(node->ins.size(), inputs.size());
            std::vector<Sim::Node_Perimeter_Out*> outputs;
            for (size_t k = 0; k < inputs.size(); ++k) {
                const std::string in = names["in" + std::to_string(k)], out = names["out" + std::to_string(k)];
                EXPECT_EQ(node->GetPort(in), node->ins[k]) << in;
                EXPECT_EQ(node->GetPort(out), node->outs[k]) << out;
                auto* x = CreateWithWidth<Sim::Node_Perimeter_In>(manager, "x" + std::to_string(k), 8);
                x->SetValue64(17 * k + 3);
                node->GetPort(in)->SetSource(x->OutputPort());
                outputs.push_back(CreateWithWidth<Sim::Node_Perimeter_Out>(manager, "y" + std::to_string(k), 8));
                outputs.back()->InputPort()->SetSource(node->GetPort(out));
            }
            EXPECT_EQ(node->portsByName.size(), 2 * inputs.size());
            manager.Run(0);
            for (size_t k = 0; k < inputs.size(); ++k) EXPECT_EQ(outputs[k]->ReadValue64(), 17 * k + 3) << inputs[k];
            EXPECT_TRUE(TakeMessages().empty());
        }
    });
}

// An input port that counts its destructions.
class CountedPort : public Sim::Port_In_Int {
public:
    CountedPort(const std::string& portName, Sim::Node_Base* owner) : Sim::Port_In_Int(portName, owner, 8, 0) {}
    ~CountedPort() override { ++Destructions()[this]; }
    static std::map<const Sim::Port_Base*, int>& Destructions() {
        static std::map<const Sim::Port_Base*, int> counts;
        return counts;
    }
};

// A node that holds the ports a test gives it.
class Holder : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource&) override {}
    bool Evaluate() override { return false; }
};

// Ports registered in turn under one name, among them a port displaced and
// registered again (which takes its place back from the port that displaced
// it) and a port registered twice in a row: the name finds the port
// registered last, and when the node goes, every port it was given is
// destroyed, each once. A node of a manager (its ports in the manager's
// arena) and one of its own (its ports on the heap, where destroying one
// twice frees it twice; the sanitizer run sees that, and the leak of the
// port never destroyed).
TEST_F(NodeTest, PortsDisplacedAndRegisteredAgainAreEachDestroyedOnce) {
    ketrel_case::Isolated([&] {
        const std::string sequences[] = {"ABA", "ABAB", "ABCA", "ABCB", "ABCBA", "AAB", "ABBA", "ABCACB"};
        for (bool inManager : {true, false})
            for (const std::string& sequence : sequences) {
                SCOPED_TRACE(sequence + (inManager ? " in a manager" : " on its own"));
                CountedPort::Destructions().clear();
                std::map<char, Sim::Port_Base*> ports;
                {
                    Sim::Manager manager("design");
                    std::unique_ptr<Holder> own;
                    if (!inManager) own = std::make_unique<Holder>();
                    Holder* node = inManager ? manager.NewNode<Holder>("n", ParamSource()) : own.get();
                    for (char c : sequence) {
                        if (!ports.count(c)) ports[c] = node->MakePort<CountedPort>("x", node);
                        ASSERT_EQ(node->AddPort(ports[c]), ports[c]);
                        EXPECT_EQ(node->GetPort("x"), ports[c]) << c;
                    }
                    EXPECT_EQ(node->portsByName.size(), 1u);
                    EXPECT_TRUE(CountedPort::Destructions().empty());
                }
                for (const auto& [c, port] : ports) EXPECT_EQ(CountedPort::Destructions()[port], 1) << c;
            }
        EXPECT_TRUE(TakeMessages().empty());
    });
}

TEST_F(NodeTest, MissingPortsReadTheUndefinedConstant) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("design");
        Nand* gate = manager.NewNode<Nand>("g1", ParamSource());
        Sim::Port_Base* missing = gate->GetPort("c");
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing, Sim::Node_Constant_Sngl::Instance().UnusedPort());
        EXPECT_TRUE(missing->GetValue().is_undefined());
        EXPECT_EQ(TakeMessages(),
                  (std::vector<std::string>{
                      "3:Referenced non-existent port name 'c' on 'TESTNAND'node 'g1'. Unable to connect "
                      "models (using X instead)."}));
    });
}

TEST_F(NodeTest, TheConstantNodeResolvesTheTopLevelPorts) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("design");
        Sim::Node_Constant_Sngl& top = Sim::Node_Constant_Sngl::Instance();
        EXPECT_EQ(manager.GetNode("(top)"), &top);
        EXPECT_EQ(top.GetPort("(zero)"), top.ZeroPort());
        EXPECT_EQ(top.GetPort("(one)"), top.OnePort());
        EXPECT_EQ(top.GetPort("(unused)"), top.UnusedPort());
        EXPECT_EQ(top.ZeroPort()->GetInt(), 0u);
        EXPECT_EQ(top.OnePort()->GetInt(), 0xFFFFFFFFu);
        EXPECT_STREQ(top.UnusedPort()->GetValue().to_hex_string(), "XXXXXXXX");

        auto* in = manager.NewNode<Sim::Node_Perimeter_In>("data_in", ParamSource());
        auto* out = manager.NewNode<Sim::Node_Perimeter_Out>("data_out", ParamSource());
        EXPECT_EQ(top.GetPort("data_in"), in->GetPort("(perimeter io)"));
        EXPECT_EQ(top.GetPort("data_out"), out->GetPort("(perimeter io)"));
        EXPECT_TRUE(TakeMessages().empty());

        EXPECT_EQ(top.GetPort("nowhere"), top.UnusedPort());
        EXPECT_EQ(TakeMessages(),
                  (std::vector<std::string>{
                      "3:Referenced non-existent port name 'nowhere' on 'PERIM IO'node '(top)'. Unable to "
                      "connect models (using X instead)."}));
        EXPECT_FALSE(top.IsOwnedByManager());
        EXPECT_EQ(top.GetManager(), &manager);
    });
}

TEST_F(NodeTest, SetUpOrder) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("design");
        struct Params {
            static bool Lookup(const std::string* wanted, const char* paramName, KDB::ParamValue* value) {
                if (!paramName || *wanted != paramName) return false;
                *value = 7u;
                return true;
            }
        };
        const std::string depth = "depth";
        SetupRecorder* found = manager.NewNode<SetupRecorder>("found", ParamSource(&Params::Lookup, &depth));
        EXPECT_EQ(found->steps, (std::vector<std::string>{"SetManager", "CreatePorts(depth=7, found)", "ResetState"}));
        // The empty source is replaced by one that answers false.
        SetupRecorder* defaulted = manager.NewNode<SetupRecorder>("defaulted", ParamSource());
        EXPECT_EQ(defaulted->steps,
                  (std::vector<std::string>{"SetManager", "CreatePorts(depth=99, default)", "ResetState"}));
        EXPECT_EQ(defaulted->mgr, &manager);
        EXPECT_EQ(defaulted->GetName(), "defaulted");
        // The schedule prepares every node once when it registers them.
        manager.Run(-1);
        EXPECT_EQ(defaulted->steps.back(), "SetManager");
        EXPECT_EQ(defaulted->steps[defaulted->steps.size() - 2], "PrepareModel");

        // A class without CreatePorts gets the internal error and no ports.
        TakeMessages();
        Forgetful* forgetful = manager.NewNode<Forgetful>("lazy_one", ParamSource());
        EXPECT_TRUE(forgetful->portsByName.empty());
        EXPECT_EQ(TakeMessages(),
                  (std::vector<std::string>{
                      "5:CreatePorts() reached in abstract class Node_Base. Function should be overridden "
                      "when creating node model. Call was on object: lazy_one"}));
        EXPECT_EQ(forgetful->GetTypeName(), "UNKNOWN!");
    });
}

TEST_F(NodeTest, ParameterSources) {
    ketrel_case::Isolated([&] {
        // The empty source answers false and leaves the default.
        KDB::ParamValue value(3);
        EXPECT_FALSE(ParamSource().Invoke("x", &value));
        EXPECT_EQ(value.number, 3u);
        EXPECT_TRUE(ParamSource().IsEmpty());
        // A plain function with an untyped context, asked without a name.
        int calls = 0;
        ParamSource counting(
            [](void* context, const char* paramName, KDB::ParamValue* v) {
                ++*static_cast<int*>(context);
                *v = paramName ? 1u : 2u;
                return true;
            },
            &calls);
        EXPECT_TRUE(counting.Invoke(nullptr, &value));
        EXPECT_EQ(value.number, 2u);
        EXPECT_EQ(Sim::ReadParam(counting, "n", 0).number, 1u);
        EXPECT_EQ(calls, 2);
        // Copies call the same function with the same context.
        const ParamSource copy = counting;
        copy.Invoke("n", &value);
        EXPECT_EQ(calls, 3);
    });
}

TEST_F(NodeTest, ParamValueText) {
    ketrel_case::Isolated([&] {
        KDB::ParamValue number(uint32_t(-5));
        EXPECT_EQ(number.ToString(), "-5");
        KDB::ParamValue text("ram.hex");
        EXPECT_EQ(text.number, 0u);
        EXPECT_EQ(text.ToString(), "ram.hex");
        EXPECT_TRUE(text == KDB::ParamValue("ram.hex"));
        EXPECT_FALSE(text == KDB::ParamValue(0u));  // compared by text
        EXPECT_TRUE(KDB::ParamValue(0u) == text);   // compared by number
        text = 12u;
        EXPECT_EQ(text.ToString(), "12");
        EXPECT_TRUE(text.text.empty());
    });
}

TEST_F(NodeTest, OrderNumbersFromTheFactory) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("design");
        Nand* a = manager.NewNode<Nand>("a", ParamSource());
        Nand* b = manager.NewNode<Nand>("b", ParamSource());
        EXPECT_EQ(a->orderNumber, 2u);
        EXPECT_EQ(b->orderNumber, 3u);
        // FindNode leaves the table as it was; GetNode leaves an empty entry that
        // moves the next number.
        EXPECT_EQ(manager.FindNode("missing"), nullptr);
        EXPECT_EQ(manager.NewNode<Nand>("c", ParamSource())->orderNumber, 4u);
        EXPECT_EQ(manager.GetNode("missing"), nullptr);
        EXPECT_EQ(manager.NodeTableSize(), 5u);
        Nand* d = manager.NewNode<Nand>("d", ParamSource());
        EXPECT_EQ(d->orderNumber, 6u);
        // Filling the empty entry still gives a number of its own.
        Nand* filled = manager.NewNode<Nand>("missing", ParamSource());
        EXPECT_EQ(filled->orderNumber, 7u);
        EXPECT_EQ(manager.GetNode("missing"), filled);
        EXPECT_TRUE(TakeMessages().empty());
    });
}

TEST_F(NodeTest, DuplicateNamesRetireTheEarlierNode) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("design");
        Nand* first = manager.NewNode<Nand>("g", ParamSource());
        Nand* reader = manager.NewNode<Nand>("reader", ParamSource());
        Connect(reader, "a", first, "y");
        Connect(reader, "b", first, "y");
        Nand* second = manager.NewNode<Nand>("g", ParamSource());
        EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                      "4:Node name 'g' was not unique. This is an unrecoverable design violation."}));
        EXPECT_EQ(manager.GetNode("g"), second);
        EXPECT_NE(second->orderNumber, first->orderNumber);
        EXPECT_NE(second->orderNumber, reader->orderNumber);
        // The earlier node's ports stay valid for the nodes that read them.
        manager.Run(0);
        EXPECT_EQ(reader->y->GetInt(), 1u);
        EXPECT_EQ(first->evaluations, 0);  // retired nodes are not scheduled
        EXPECT_EQ(second->evaluations, 1);

        // "(top)" stays the shared constant node.
        Nand* top = manager.NewNode<Nand>("(top)", ParamSource());
        EXPECT_EQ(TakeMessages(),
                  (std::vector<std::string>{
                      "4:Node name '(top)' was not unique. This is an unrecoverable design violation."}));
        EXPECT_EQ(manager.GetNode("(top)"), &Sim::Node_Constant_Sngl::Instance());
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->GetName(), "(top)");
    });
}

TEST_F(NodeTest, EveryCreationDeletesTheCachedSchedule) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("design");
        EXPECT_EQ(manager.GetSchedule(), nullptr);
        manager.Run(-1);
        ASSERT_NE(manager.GetSchedule(), nullptr);
        manager.NewNode<Nand>("a", ParamSource());
        EXPECT_EQ(manager.GetSchedule(), nullptr);
        manager.Run(2);
        ASSERT_NE(manager.GetSchedule(), nullptr);
        EXPECT_EQ(manager.GetSchedule()->cycleCount, 2);
        manager.NewNode<Sim::Node_Downshifter>("shift", ParamSource());
        EXPECT_EQ(manager.GetSchedule(), nullptr);
        // The next run starts a new schedule, and its cycle count with it.
        manager.Run(1);
        EXPECT_EQ(manager.GetSchedule()->cycleCount, 1);
    });
}

TEST_F(NodeTest, DriverNodes) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("design");
        Nand* a = manager.NewNode<Nand>("a", ParamSource());
        Register* r = manager.NewNode<Register>("r", ParamSource());
        Nand* g = manager.NewNode<Nand>("g", ParamSource());
        Connect(g, "a", a, "y");
        Connect(g, "b", r, "q");
        EXPECT_EQ(g->GetDriverNodes(), (std::vector<Sim::Node_Base*>{a, r}));
        // Unconnected inputs are driven by the constant node.
        EXPECT_EQ(a->GetDriverNodes(),
                  (std::vector<Sim::Node_Base*>{&Sim::Node_Constant_Sngl::Instance(), &Sim::Node_Constant_Sngl::Instance()}));
    });
}

} // namespace
