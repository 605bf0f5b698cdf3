// Nodes and the node factory: port registration and lookup, the set-up order,
// order numbers, duplicate names, parameter sources and the cached schedule.

#include <gtest/gtest.h>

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
}

TEST_F(NodeTest, MissingPortsReadTheUndefinedConstant) {
    Sim::Manager manager("design");
    Nand* gate = manager.NewNode<Nand>("g1", ParamSource());
    Sim::Port_Base* missing = gate->GetPort("c");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing, Sim::Node_Constant_Sngl::Instance().UnusedPort());
    EXPECT_TRUE(missing->GetValue().is_undefined());
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "3:Referenced non-existent port name 'c' on 'TESTNAND'node 'g1'. Unable to connect "
                                  "models (using X instead)."}));
}

TEST_F(NodeTest, TheConstantNodeResolvesTheTopLevelPorts) {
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
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "3:Referenced non-existent port name 'nowhere' on 'PERIM IO'node '(top)'. Unable to "
                                  "connect models (using X instead)."}));
    EXPECT_FALSE(top.IsOwnedByManager());
    EXPECT_EQ(top.GetManager(), &manager);
}

TEST_F(NodeTest, SetUpOrder) {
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
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "5:CreatePorts() reached in abstract class Node_Base. Function should be overridden "
                                  "when creating node model. Call was on object: lazy_one"}));
    EXPECT_EQ(forgetful->GetTypeName(), "UNKNOWN!");
}

TEST_F(NodeTest, ParameterSources) {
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
}

TEST_F(NodeTest, ParamValueText) {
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
}

TEST_F(NodeTest, OrderNumbersFromTheFactory) {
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
}

TEST_F(NodeTest, DuplicateNamesRetireTheEarlierNode) {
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
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "4:Node name '(top)' was not unique. This is an unrecoverable design violation."}));
    EXPECT_EQ(manager.GetNode("(top)"), &Sim::Node_Constant_Sngl::Instance());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetName(), "(top)");
}

TEST_F(NodeTest, EveryCreationDeletesTheCachedSchedule) {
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
}

TEST_F(NodeTest, DriverNodes) {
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
}

} // namespace
