// The manager and its schedule with the tests' own gates and registers: the
// first settle, clock ticks, the unstable-loop report and its limit, the tick
// set, an empty netlist, and the feed-through analysis.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <sstream>

#include "isolated_case.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_primitives.h"
#include "test_nodes.h"

using namespace ketrel_test;

namespace {

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::MessageList::Instance().Clear();
        EvaluationLog().clear();
    }
    void TearDown() override { Sim::MessageList::Instance().Clear(); }
};

Sim::Node_Perimeter_In* Input(Sim::Manager& m, const std::string& name) {
    return CreateWithWidth<Sim::Node_Perimeter_In>(m, name, 1);
}

Sim::Node_Perimeter_Out* Output(Sim::Manager& m, const std::string& name) {
    return CreateWithWidth<Sim::Node_Perimeter_Out>(m, name, 1);
}

TEST_F(ManagerTest, FirstSettleEvaluatesEveryNodeOnceInOrderNumberOrder) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        // Gates created readers first, so that the order relaxation has work to
        // do (a register that drives nothing is never moved by it).
        Nand* g3 = m.NewNode<Nand>("g3", ParamSource());
        Nand* g2 = m.NewNode<Nand>("g2", ParamSource());
        Nand* g1 = m.NewNode<Nand>("g1", ParamSource());
        WideXor* x = CreateWithWidth<WideXor>(m, "x", 40);
        Sim::Node_Perimeter_In* in = Input(m, "in");
        Register* r = m.NewNode<Register>("r", ParamSource());
        Connect(g1, "a", in, "(perimeter io)");
        Connect(g1, "b", in, "(perimeter io)");
        Connect(g2, "a", g1, "y");
        Connect(g2, "b", in, "(perimeter io)");
        Connect(g3, "a", g2, "y");
        Connect(g3, "b", g1, "y");
        Connect(r, "d", g3, "y");
        in->SetValue64(1);
        m.Run(0);
        const std::vector<Sim::Node_Base*>& log = EvaluationLog();
        ASSERT_EQ(log.size(), 5u);
        EXPECT_EQ(std::set<Sim::Node_Base*>(log.begin(), log.end()), (std::set<Sim::Node_Base*>{r, g1, g2, g3, x}));
        for (size_t i = 1; i < log.size(); ++i) EXPECT_LT(log[i - 1]->orderNumber, log[i]->orderNumber);
        // Drivers before readers.
        EXPECT_LT(g1->orderNumber, g2->orderNumber);
        EXPECT_LT(g2->orderNumber, g3->orderNumber);
        EXPECT_LT(g3->orderNumber, r->orderNumber);
        EXPECT_EQ(m.GetSchedule()->cycleCount, 0);
        EXPECT_EQ(r->edges, 0);
        // g1 = 0, g2 = 1, g3 = 1; the register's next value is 1.
        EXPECT_EQ(g3->y->GetInt(), 1u);
        EXPECT_EQ(r->next, 1u);
        // The wide XOR of "(unused)" and "(zero)" is undefined.
        EXPECT_TRUE(x->y->GetValue().is_undefined());
        EXPECT_TRUE(TakeMessages().empty());
    });
}

TEST_F(ManagerTest, RunTicksAndCounts) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        Clocked* c = m.NewNode<Clocked>("c", ParamSource());
        m.Run(3);
        EXPECT_EQ(c->edges, 3);
        EXPECT_EQ(m.GetSchedule()->cycleCount, 3);
        m.Run(0);
        EXPECT_EQ(c->edges, 3);
        EXPECT_EQ(m.GetSchedule()->cycleCount, 3);
        m.Run(-2);
        EXPECT_EQ(c->edges, 3);
        m.Run(2);
        EXPECT_EQ(c->edges, 5);
        EXPECT_EQ(m.GetSchedule()->cycleCount, 5);
    });
}

// g1 = NAND(en, g3), g2 = NOT g1, g3 = NOT g2: three inversions in a ring
// while en is 1.
struct Ring {
    Ring(Sim::Manager& m, const std::string& prefix) {
        en = Input(m, prefix + "en");
        for (int i = 0; i < 3; ++i) gates[i] = m.NewNode<Nand>(prefix + std::to_string(i + 1), ParamSource());
        Connect(gates[0], "a", en, "(perimeter io)");
        Connect(gates[0], "b", gates[2], "y");
        for (int i = 1; i < 3; ++i) {
            Connect(gates[i], "a", gates[i - 1], "y");
            Connect(gates[i], "b", gates[i - 1], "y");
        }
        en->SetValue64(0);
    }
    int Evaluations() const { return gates[0]->evaluations + gates[1]->evaluations + gates[2]->evaluations; }

    Sim::Node_Perimeter_In* en;
    Nand* gates[3];
};

TEST_F(ManagerTest, UnstableLoopIsReportedOnceAndCutOff) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        Ring ringA(m, "g"), ringB(m, "h");
        m.Run(0);
        EXPECT_TRUE(TakeMessages().empty());
        const Sim::Schedule& s = *m.GetSchedule();
        const int n = int(s.allNodes.size());
        ASSERT_EQ(n, 9);  // "(top)", and an enable and three gates per ring
        EXPECT_EQ(s.settleLimit, n * n + 100);

        // Each ring is a loop of its own three nodes, with their limit.
        ASSERT_EQ(s.Loops().size(), 2u);
        for (const Sim::Schedule::Loop& loop : s.Loops()) EXPECT_EQ(loop.limit, 3 * 3 + 100);

        int before = ringA.Evaluations();
        ringA.en->SetValue64(1);
        m.Run(0);
        // The gates: 3 * 3 + 101 evaluations; and the enable.
        EXPECT_EQ(ringA.Evaluations() - before, 3 * 3 + 101);
        EXPECT_EQ(s.lastSettleEvaluations, uint64_t(3 * 3 + 101 + 1));
        const std::vector<std::string> messages = TakeMessages();
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(
            messages[0],
            "2:Design may contain an unstable concurrent logic loop; nodes did not converge to stable values within "
            "reasonable time.");
        EXPECT_EQ(messages[1],
                  "0:Simulation speed and results may be affected. This warning will only be displayed once.");
        const std::string prefix = "0:The following nodes may be unstable:  ";
        ASSERT_EQ(messages[2].compare(0, prefix.size(), prefix), 0) << messages[2];
        std::istringstream names(messages[2].substr(prefix.size()));
        std::string name;
        int listed = 0;
        while (names >> name) {
            EXPECT_TRUE(name == "g1" || name == "g2" || name == "g3") << name;
            ++listed;
        }
        EXPECT_GE(listed, 1);

        // A later loop of the same schedule is cut off at the same count
        // without messages.
        before = ringB.Evaluations();
        ringB.en->SetValue64(1);
        m.Run(1);
        EXPECT_EQ(ringB.Evaluations() - before, 3 * 3 + 101);
        EXPECT_TRUE(TakeMessages().empty());
        EXPECT_TRUE(s.warned);
    });
}

// Only a real combinational loop is left to settle event by event: a ring of
// three gates among loop-free logic, and a register whose data comes back
// through three inverting gates, which cuts that loop.
TEST_F(ManagerTest, OnlyRealLoopsAreLeftToSettleEventByEvent) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        Ring ring(m, "g");  // its enable stays 0: the ring is stable
        Nand* after = m.NewNode<Nand>("after", ParamSource());
        Register* r = m.NewNode<Register>("r", ParamSource());
        Nand* f[3];
        for (int i = 2; i >= 0; --i) f[i] = m.NewNode<Nand>("f" + std::to_string(i + 1), ParamSource());
        Sim::Node_Perimeter_In* one = Input(m, "one");
        Connect(after, "a", ring.gates[2], "y");
        Connect(after, "b", ring.en, "(perimeter io)");
        Connect(f[0], "a", r, "q");
        Connect(f[0], "b", one, "(perimeter io)");
        for (int i = 1; i < 3; ++i) {
            Connect(f[i], "a", f[i - 1], "y");
            Connect(f[i], "b", f[i - 1], "y");
        }
        Connect(r, "d", f[2], "y");
        one->SetValue64(1);
        m.Run(0);
        const Sim::Schedule& s = *m.GetSchedule();
        EXPECT_EQ(s.LoopNodes(), 3u);
        std::set<std::string> inLoop;
        for (size_t p = 0; p < s.Positions(); ++p)
            if (s.InLoop(p)) inLoop.insert(s.NodeAt(p)->GetName());
        EXPECT_EQ(inLoop, (std::set<std::string>{"g1", "g2", "g3"}));
        // Drivers before readers outside the loop, although the gates were made
        // readers first; the register after the logic that feeds it.
        EXPECT_LT(ring.gates[2]->orderNumber, after->orderNumber);
        EXPECT_LT(f[0]->orderNumber, f[1]->orderNumber);
        EXPECT_LT(f[1]->orderNumber, f[2]->orderNumber);
        EXPECT_LT(f[2]->orderNumber, r->orderNumber);
        // d = NOT q: the register toggles every cycle, and each node of its loop
        // is evaluated once per cycle.
        for (int cycle = 0; cycle < 4; ++cycle) {
            int before[3];
            for (int i = 0; i < 3; ++i) before[i] = f[i]->evaluations;
            const int beforeR = r->evaluations;
            m.Run(1);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(f[i]->evaluations - before[i], 1) << cycle << " f" << i + 1;
            EXPECT_EQ(r->evaluations - beforeR, 1) << cycle;
            EXPECT_EQ(r->q->GetInt(), uint32_t(cycle % 2 == 0)) << cycle;
        }
        EXPECT_EQ(ring.gates[2]->y->GetInt(), 1u);
        EXPECT_TRUE(TakeMessages().empty());
    });
}

// A cell that the schedule evaluates from its sources' numbers reads an input
// connected, or inverted, after the schedule was built.
TEST_F(ManagerTest, ConnectionsMadeAfterTheBuildAreRead) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        Sim::Node_Perimeter_In* a = CreateWithWidth<Sim::Node_Perimeter_In>(m, "a", 8);
        Sim::Node_Perimeter_In* b = CreateWithWidth<Sim::Node_Perimeter_In>(m, "b", 8);
        uint32_t width = 8;
        Sim::Node_Base* add = Sim::FindNodeMaker("Node_UnsnAdd_Sm")(m, "add", WidthSource(width));
        Connect(add, "dataa", a, "(perimeter io)");
        a->SetValue64(5);
        b->SetValue64(7);
        m.Run(0);
        EXPECT_EQ(add->GetPort("dataout")->GetInt(), 5u);
        EXPECT_GE(m.GetSchedule()->WordNodes(), 1u);
        Connect(add, "datab", b, "(perimeter io)");
        a->SetValue64(6);  // queues the adder
        m.Run(0);
        EXPECT_EQ(add->GetPort("dataout")->GetInt(), 13u);
        static_cast<Sim::Port_In*>(add->GetPort("datab"))->SetInversion(nullptr);
        a->SetValue64(1);
        m.Run(0);
        EXPECT_EQ(add->GetPort("dataout")->GetInt(), (1u + (~7u & 0xFFu)) & 0xFFu);
        EXPECT_TRUE(TakeMessages().empty());
    });
}

// Run(-1) makes the whole schedule (order and instructions) without
// settling; the first settle then evaluates every node once. Connections made
// between the two are in the order the settle follows: the schedule is made
// again from them, so drivers still come before their readers.
TEST_F(ManagerTest, ScheduleMadeAheadIsMadeAgainForConnectionsBeforeItsFirstSettle) {
    ketrel_case::Isolated([&] {
        for (const bool connectLate : {false, true}) {
            SCOPED_TRACE(connectLate ? "connected after Run(-1)" : "connected before Run(-1)");
            EvaluationLog().clear();
            Sim::Manager m("design");
            // Readers made first, so that only the connections put g1 first.
            Nand* g3 = m.NewNode<Nand>("g3", ParamSource());
            Nand* g2 = m.NewNode<Nand>("g2", ParamSource());
            Nand* g1 = m.NewNode<Nand>("g1", ParamSource());
            Sim::Node_Perimeter_In* in = Input(m, "in");
            uint32_t width = 8;
            Sim::Node_Base* add = Sim::FindNodeMaker("Node_UnsnAdd_Sm")(m, "add", WidthSource(width));
            Sim::Node_Perimeter_In* a = CreateWithWidth<Sim::Node_Perimeter_In>(m, "a", 8);
            auto connect = [&] {
                Connect(g1, "a", in, "(perimeter io)");
                Connect(g1, "b", in, "(perimeter io)");
                Connect(g2, "a", g1, "y");
                Connect(g2, "b", in, "(perimeter io)");
                Connect(g3, "a", g2, "y");
                Connect(g3, "b", g1, "y");
                Connect(add, "dataa", a, "(perimeter io)");
                Connect(add, "datab", a, "(perimeter io)");
            };
            if (!connectLate) connect();
            m.Run(-1);
            ASSERT_NE(m.GetSchedule(), nullptr);
            // Six nodes and the shared constant node.
            EXPECT_EQ(m.GetSchedule()->Positions(), 7u);
            EXPECT_GE(m.GetSchedule()->WordNodes(), 1u);
            EXPECT_TRUE(EvaluationLog().empty());
            if (connectLate) connect();
            in->SetValue64(1);
            a->SetValue64(21);
            m.Run(0);
            const std::vector<Sim::Node_Base*>& log = EvaluationLog();
            ASSERT_EQ(log.size(), 3u);
            EXPECT_EQ(log[0], g1);
            EXPECT_EQ(log[1], g2);
            EXPECT_EQ(log[2], g3);
            // g1 = 0, g2 = 1, g3 = 1; the adder 21 + 21.
            EXPECT_EQ(g3->y->GetInt(), 1u);
            EXPECT_EQ(add->GetPort("dataout")->GetInt(), 42u);
            EXPECT_EQ(m.GetSchedule()->lastSettleEvaluations, 7u);
            EXPECT_TRUE(TakeMessages().empty());
        }
    });
}

// A product of 33 to 64 bits that the schedule writes as a known number
// over the same number flagged high impedance (written by hand here) has
// changed, and its reader sees the known number.
TEST_F(ManagerTest, AKnownProductOverAFlaggedOneReachesItsReaders) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        Sim::Node_Perimeter_In* a = CreateWithWidth<Sim::Node_Perimeter_In>(m, "a", 20);
        Sim::Node_Perimeter_In* b = CreateWithWidth<Sim::Node_Perimeter_In>(m, "b", 20);
        Sim::Node_Perimeter_In* sel = Input(m, "sel");
        std::map<std::string, uint32_t> widths{{"width_a", 20}, {"width_b", 20}, {"width_o", 40}};
        const ParamSource mulWidths(+[](std::map<std::string, uint32_t>* w, const char* name, KDB::ParamValue* v) {
            auto found = name ? w->find(name) : w->end();
            if (found == w->end()) return false;
            *v = found->second;
            return true;
        }, &widths);
        Sim::Node_Base* mul = Sim::FindNodeMaker("Node_UnsnMul")(m, "mul", mulWidths);
        uint32_t forty = 40;
        Sim::Node_Base* mux = Sim::FindNodeMaker("Node_BusMux2")(m, "mux", WidthSource(forty));
        Connect(mul, "dataa", a, "(perimeter io)");
        Connect(mul, "datab", b, "(perimeter io)");
        Connect(mux, "dataa", mul, "dataout");
        Connect(mux, "select", sel, "(perimeter io)");
        a->SetValue64(3);
        b->SetValue64(5);
        sel->SetValue64(0);
        m.Run(0);
        ASSERT_GE(m.GetSchedule()->WordNodes(), 1u);  // the product is the schedule's
        Sim::Port_Base* product = mul->GetPort("dataout");
        Sim::Port_Base* out = mux->GetPort("dataout");
        ASSERT_EQ(product->GetWidth(), 40);
        EXPECT_EQ(out->GetInt(), 15u);
        // The product flagged Z, and the multiplexer made to read it again.
        NUML_UINTEGER flagged(15u, product->GetWidth());
        flagged.set_high_impedance();
        product->SetValue(flagged);
        sel->SetValue64(1);
        m.Run(0);
        sel->SetValue64(0);
        m.Run(0);
        ASSERT_TRUE(out->GetValue().is_high_impedance());
        // 5 x 3: the same number, known.
        a->SetValue64(5);
        b->SetValue64(3);
        m.Run(0);
        EXPECT_FALSE(product->GetValue().is_high_impedance());
        EXPECT_EQ(out->GetValue().get_flags(), 0u);
        EXPECT_EQ(out->GetInt(), 15u);
        EXPECT_TRUE(TakeMessages().empty());
    });
}

TEST_F(ManagerTest, SettleLimitFormula) {
    ketrel_case::Isolated([&] {
        for (uint64_t n = 0; n <= 100000; ++n) {
            const int64_t exact = int64_t(n * n + 100);
            const int32_t expected = exact >= (int64_t(1) << 31) ? INT32_MAX : int32_t(exact);
            ASSERT_EQ(Sim::Schedule::SettleLimitFor(n), expected) << n;
        }
        EXPECT_EQ(Sim::Schedule::SettleLimitFor(46340), 2147395700);
        EXPECT_EQ(Sim::Schedule::SettleLimitFor(46341), INT32_MAX);
        EXPECT_EQ(Sim::Schedule::SettleLimitFor(uint64_t(1) << 40), INT32_MAX);
    });
}

TEST_F(ManagerTest, RegistersLeaveAndRejoinTheTickSet) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        Sim::Node_Perimeter_In* in = Input(m, "in");
        Register* r = m.NewNode<Register>("r", ParamSource());
        Sim::Node_Perimeter_Out* out = Output(m, "out");
        Connect(r, "d", in, "(perimeter io)");
        Connect(out, "(perimeter io)", r, "q");
        auto tickBit = [&] { return bool(m.GetSchedule()->tickSet[r->registrationIndex]); };

        in->SetValue64(0);
        m.Run(1);
        EXPECT_EQ(r->edges, 0);
        EXPECT_FALSE(tickBit());
        // A new next value joins the tick set; the edge comes with the next cycle.
        in->SetValue64(1);
        m.Run(1);
        EXPECT_EQ(r->edges, 0);
        EXPECT_TRUE(tickBit());
        EXPECT_EQ(out->ReadValue64(), 0u);
        m.Run(1);
        EXPECT_EQ(r->edges, 1);
        EXPECT_FALSE(tickBit());
        EXPECT_EQ(out->ReadValue64(), 1u);
        // Nothing pending: three cycles without an edge.
        m.Run(3);
        EXPECT_EQ(r->edges, 1);
        in->SetValue64(0);
        m.Run(2);
        EXPECT_EQ(r->edges, 2);
        EXPECT_EQ(out->ReadValue64(), 0u);
        EXPECT_TRUE(TakeMessages().empty());
    });
}

TEST_F(ManagerTest, TopAloneRunsWithoutMessages) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("nothing");
        m.Run(0);
        m.Run(4);
        EXPECT_EQ(m.GetSchedule()->cycleCount, 4);
        EXPECT_EQ(m.GetSchedule()->allNodes.size(), 1u);
        Sim::FeedThroughMap result;
        result[{"stale", 0}] = true;
        m.ComputeFeedThrough(result);
        EXPECT_TRUE(result.empty());
        EXPECT_TRUE(TakeMessages().empty());
    });
}

// Five design inputs: through a gate to an output, through a register's data
// input, through a register's asynchronous clear, through the data input of
// that register, and into a loop that reaches no output.
void BuildFeedThroughNetlist(Sim::Manager& m, const std::vector<std::string>& order) {
    Sim::Node_Perimeter_In* in1 = Input(m, "in1");
    Sim::Node_Perimeter_In* in2 = Input(m, "in2");
    Sim::Node_Perimeter_In* in3 = Input(m, "in3");
    Sim::Node_Perimeter_In* in4 = Input(m, "in4");
    Sim::Node_Perimeter_In* in5 = Input(m, "in5");
    Nand* g = m.NewNode<Nand>("g", ParamSource());
    Register* r2 = m.NewNode<Register>("r2", ParamSource());
    ClearableRegister* rc = m.NewNode<ClearableRegister>("rc", ParamSource());
    Nand* ga = m.NewNode<Nand>("ga", ParamSource());
    Nand* gb = m.NewNode<Nand>("gb", ParamSource());
    Sim::Node_Perimeter_Out* out1 = Output(m, "out1");
    Sim::Node_Perimeter_Out* out2 = Output(m, "out2");
    Sim::Node_Perimeter_Out* out3 = Output(m, "out3");
    Connect(g, "a", in1, "(perimeter io)");
    Connect(out1, "(perimeter io)", g, "y");
    Connect(r2, "d", in2, "(perimeter io)");
    Connect(out2, "(perimeter io)", r2, "q");
    Connect(rc, "clear", in3, "(perimeter io)");
    Connect(rc, "d", in4, "(perimeter io)");
    Connect(out3, "(perimeter io)", rc, "q");
    Connect(ga, "a", in5, "(perimeter io)");
    Connect(ga, "b", gb, "y");
    Connect(gb, "a", ga, "y");
    Connect(gb, "b", ga, "y");
    m.SetInputOrder(order);
}

TEST_F(ManagerTest, FeedThrough) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        BuildFeedThroughNetlist(m, {"in1", "in2", "in3", "in4", "in5"});
        m.Run(-1);
        Sim::FeedThroughMap result;
        m.GetFeedthrough(result);
        const std::vector<std::pair<Sim::FeedThroughKey, bool>> expected = {
            {{"in1", 0}, true}, {{"in2", 1}, false}, {{"in3", 2}, true}, {{"in4", 3}, false}, {{"in5", 4}, false}};
        EXPECT_EQ(result.size(), 5u);
        size_t i = 0;
        for (const auto& [key, flag] : result) {
            ASSERT_LT(i, expected.size());
            EXPECT_EQ(key.name, expected[i].first.name);
            EXPECT_EQ(key.position, expected[i].first.position);
            EXPECT_EQ(flag, expected[i].second) << key.name;
            ++i;
        }
        // The analysis discards its schedule.
        EXPECT_EQ(m.GetSchedule(), nullptr);
        EXPECT_TRUE(TakeMessages().empty());

        // Reversed input order: reversed positions.
        Sim::Manager reversed("design");
        BuildFeedThroughNetlist(reversed, {"in5", "in4", "in3", "in2", "in1"});
        reversed.ComputeFeedThrough(result);
        std::vector<std::string> names;
        std::vector<bool> flags;
        for (const auto& [key, flag] : result) {
            names.push_back(key.name + "@" + std::to_string(key.position));
            flags.push_back(flag);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"in5@0", "in4@1", "in3@2", "in2@3", "in1@4"}));
        EXPECT_EQ(flags, (std::vector<bool>{false, false, true, false, true}));

        // Inputs missing from the order come after the named ones, in the order
        // they were created; a name given twice keeps its first position.
        Sim::Manager partial("design");
        BuildFeedThroughNetlist(partial, {"in3", "in1", "in3"});
        partial.ComputeFeedThrough(result);
        names.clear();
        for (const auto& [key, flag] : result) names.push_back(key.name + "@" + std::to_string(key.position));
        EXPECT_EQ(names, (std::vector<std::string>{"in3@0", "in1@1", "in2@2", "in4@3", "in5@4"}));
        EXPECT_EQ(partial.InputOrder().at("in3"), 0);
    });
}

// A register reached many times through its data input before the path
// through its asynchronous clear: four levels of gates that read their
// driver on both inputs reach the register's data input sixteen times from
// the one design input, which also drives the clear. A search that counts
// the visits of each node and stops at ten once read this input as
// registered; its change reaches the output at once.
TEST_F(ManagerTest, FeedThroughOfAClearReachedAfterManyVisitsOfItsRegister) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        Sim::Node_Perimeter_In* in = Input(m, "in");
        Sim::Node_Base* driver = in;
        const char* port = "(perimeter io)";
        for (int level = 0; level < 4; ++level) {
            Nand* g = m.NewNode<Nand>("g" + std::to_string(level), ParamSource());
            Connect(g, "a", driver, port);
            Connect(g, "b", driver, port);
            driver = g;
            port = "y";
        }
        ClearableRegister* r = m.NewNode<ClearableRegister>("r", ParamSource());
        Sim::Node_Perimeter_Out* out = Output(m, "out");
        Connect(r, "d", driver, "y");
        Connect(r, "clear", in, "(perimeter io)");
        Connect(out, "(perimeter io)", r, "q");
        Sim::FeedThroughMap result;
        m.ComputeFeedThrough(result);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_TRUE(result.begin()->second);
        // Without the clear the path is registered.
        Sim::Manager registered("design");
        Sim::Node_Perimeter_In* in2 = Input(registered, "in");
        Nand* g = registered.NewNode<Nand>("g", ParamSource());
        ClearableRegister* r2 = registered.NewNode<ClearableRegister>("r", ParamSource());
        Sim::Node_Perimeter_Out* out2 = Output(registered, "out");
        Connect(g, "a", in2, "(perimeter io)");
        Connect(g, "b", in2, "(perimeter io)");
        Connect(r2, "d", g, "y");
        Connect(out2, "(perimeter io)", r2, "q");
        registered.ComputeFeedThrough(result);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_FALSE(result.begin()->second);
        EXPECT_TRUE(TakeMessages().empty());
    });
}

TEST_F(ManagerTest, ChainOfAHundredThousandNodes) {
    ketrel_case::Isolated([&] {
        constexpr int kLength = 100000;
        Sim::Manager m("chain");
        Sim::Node_Perimeter_In* in = Input(m, "in");
        Sim::Node_Base* previous = in;
        std::string port = "(perimeter io)";
        for (int i = 0; i < kLength; ++i) {
            Buffer* b = m.NewNode<Buffer>("b" + std::to_string(i), ParamSource());
            b->a->SetSource(previous->GetPort(port));
            previous = b;
            port = "y";
        }
        Sim::Node_Perimeter_Out* out = Output(m, "out");
        out->InputPort()->SetSource(previous->GetPort(port));
        m.SetInputOrder({"in"});

        Sim::FeedThroughMap result;
        m.ComputeFeedThrough(result);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_TRUE(result.begin()->second);

        in->SetValue64(1);
        m.Run(0);
        EXPECT_EQ(out->ReadValue64(), 1u);
        // The chain is in order: each node once.
        EXPECT_EQ(m.GetSchedule()->lastSettleEvaluations, uint64_t(kLength + 3));
        in->SetValue64(0);
        m.Run(1);
        EXPECT_EQ(out->ReadValue64(), 0u);
        EXPECT_EQ(m.GetSchedule()->lastSettleEvaluations, uint64_t(kLength + 2));
        EXPECT_TRUE(TakeMessages().empty());
    });
}

} // namespace
