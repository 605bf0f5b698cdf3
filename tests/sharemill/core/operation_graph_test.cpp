// The values of the operation graph (variables, reads, terminals,
// connections, signposts) and the connectivity index, with a seeded
// differential test of the index against a table of drivers per input
// channel.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "sharemill/core/input_description.h"
#include "sharemill/core/operation.h"
#include "sharemill/core/operation_connectivity.h"
#include "sharemill_support.h"

namespace {

using folder::ConnectionSpecification;
using folder::InputDescription;
using folder::InputSignpostDescription;
using folder::Operation;
using folder::OpPortPair;
using folder::TerminalSpecification;
using folder::Variable;
using sharemill_test::FolderTest;

using Range = TerminalSpecification::ChannelRange;

// Writes a terminal as name.port[base+count]. For example, "A.0[2+1]" is port 0 of A, starting at
// channel 2, one channel wide.
std::string spec(const TerminalSpecification& t) {
  return t.getOpPortPair().first->getName() + "." + std::to_string(t.getOpPortPair().second) + "[" +
         std::to_string(t.getBaseChannelNum()) + "+" + std::to_string(t.getNumChannels()) + "]";
}

// Keeps the order of the list, so a comparison with the result also checks the order in which the
// index answers.
std::vector<std::string> specs(const std::vector<TerminalSpecification>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(spec(t));
  return out;
}

std::vector<std::string> connections(const std::vector<ConnectionSpecification>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(spec(c.getOutputSpecification()) + "->" + spec(c.getInputSpecification()));
  return out;
}

class OperationGraphTest : public FolderTest {
protected:
  InputDescription graph{4};
  // The block type is the same for any number of ports, since these tests look only at the shape
  // of the graph. The graph owns the operation, and the pointer is valid until
  // removeAndDeleteOperation or the end of the test.
  Operation* op(const std::string& name, int channels, int inputs = 1, int outputs = 1) {
    return graph.addNewOperation(opType("addBlock", inputs, outputs), channels, name);
  }
};

TEST_F(OperationGraphTest, VariablesOfAnOperation) {
  Operation* a = op("A", 3, 0, 2);
  std::vector<std::pair<int, int>> seen;
  for (const Variable& v : a->getVariables()) {
    EXPECT_EQ(v.getOperation(), a);
    seen.emplace_back(v.getPortNum(), v.getChannelNum());
  }
  // Two outputs of three channels give six variables, listed port by port with the channel running
  // fastest.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  ASSERT_EQ(a->getPortVariables(1).size(), 3u);
  EXPECT_EQ(a->getPortVariables(1)[2], a->getPortVariable(1, 2));
  EXPECT_EQ(folder::getVariableBitWidth(a->getPortVariable(1, 0)), 8);
  // With three channels the last valid number is 2, so 3 is the first one refused. The next two
  // lines do the same for the port, at 2 of two outputs and at -1.
  EXPECT_RESTRICTION(a->getPortVariable(0, 3), "chanNum >= 0 && chanNum < m_numChannels");
  EXPECT_RESTRICTION(a->getPortVariable(2, 0), "outPortNum >= 0 && outPortNum < numOutputs()");
  EXPECT_RESTRICTION(a->getPortVariables(-1), "outPortNum >= 0 && outPortNum < numOutputs()");
}

TEST_F(OperationGraphTest, OrderIsByUniqueIdentifierNeverByNameOrAddress) {
  // Names run against identifiers; the copy of an operation equals it.
  Operation* z = op("zz", 1);
  Operation* a = op("aa", 1);
  // The copy is a separate object that keeps the identifier and the name. Equality goes by
  // identifier, so the two compare equal despite their different addresses.
  const Operation copy(*a);
  EXPECT_TRUE(copy == *a);
  EXPECT_EQ(copy.getUniqueIdentifier(), a->getUniqueIdentifier());
  EXPECT_EQ(copy.getName(), "aa");
  EXPECT_TRUE(*z < *a);
  EXPECT_TRUE(folder::OperationPtrCompare()(z, a));
  // Equal identifiers give false, as a strict ordering must. A set using this comparison would
  // treat an operation and its copy as one element.
  EXPECT_FALSE(folder::OperationPtrCompare()(a, &copy));
  // Variables: operation, then port, then channel.
  Operation* wide = op("w", 2, 0, 2);
  EXPECT_TRUE(z->getPortVariable(0, 0) < a->getPortVariable(0, 0));
  EXPECT_TRUE(wide->getPortVariable(0, 1) < wide->getPortVariable(1, 0));
  EXPECT_TRUE(wide->getPortVariable(1, 0) < wide->getPortVariable(1, 1));
  EXPECT_TRUE(folder::VariableCompare()(a->getPortVariable(0, 0), wide->getPortVariable(0, 0)));
  EXPECT_NE(z->getPortVariable(0, 0), a->getPortVariable(0, 0));
  // Terminals and connections order by identifier too.
  const TerminalSpecification tz(OpPortPair(z, 5)), ta(OpPortPair(a, 0));
  EXPECT_TRUE(tz < ta);
  EXPECT_FALSE(ta < tz);
  EXPECT_TRUE(TerminalSpecification(OpPortPair(a, 0), 0) < TerminalSpecification(OpPortPair(a, 1), 0));
  EXPECT_TRUE(TerminalSpecification(OpPortPair(wide, 0), 0) < TerminalSpecification(OpPortPair(wide, 0), 1));
  // With operation, port and base channel equal, the channel count decides, and the narrower
  // terminal comes first.
  EXPECT_TRUE(TerminalSpecification(OpPortPair(wide, 0), 0, 1) < TerminalSpecification(OpPortPair(wide, 0), 0, 2));
  const ConnectionSpecification c1(tz, TerminalSpecification(OpPortPair(a, 0)));
  const ConnectionSpecification c2(tz, TerminalSpecification(OpPortPair(a, 1)));
  // The output side is compared before the input side. This connection has the earlier operation z
  // as its input but still sorts after c2, since its output ta is later than tz.
  const ConnectionSpecification c3(ta, TerminalSpecification(OpPortPair(z, 0)));
  EXPECT_TRUE(c1 < c2);
  EXPECT_TRUE(c2 < c3);
  EXPECT_FALSE(c3 < c1);
  EXPECT_TRUE(c1 == ConnectionSpecification(tz, TerminalSpecification(OpPortPair(a, 0))));
  EXPECT_TRUE(c1 != c2);
  EXPECT_EQ(c1.getNumChannels(), 1);
}

TEST_F(OperationGraphTest, VariableReadsCompareByIdentifiers) {
  Operation* src = op("src", 2, 0, 1);
  Operation* r1 = op("r1", 2, 1, 1);
  Operation* r2 = op("r2", 2, 1, 1);
  graph.addConnection(src, 0, r1, 0);
  graph.addConnection(src, 0, r2, 0);
  // A whole-port connection maps channel to channel, so channel 1 of src is read by channel 1 of
  // r1 and of r2, in identifier order.
  const auto reads = graph.getVariableReadOps(src->getPortVariable(0, 1));
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].getReadingOperation(), r1);
  EXPECT_EQ(reads[0].getReadingChannelNum(), 1);
  EXPECT_TRUE(reads[0] < reads[1]);
  EXPECT_TRUE(reads[0] != reads[1]);
  EXPECT_TRUE(reads[0] == graph.getVariableReadsFromInPort(r1, 0)[1]);
  // The variable orders first.
  EXPECT_TRUE(graph.getVariableReadsFromInPort(r2, 0)[0] < reads[0]);
}

TEST_F(OperationGraphTest, TerminalConstructorsAndOverlaps) {
  Operation* one = op("one", 1);
  Operation* four = op("four", 4);
  const TerminalSpecification whole(OpPortPair(one, 0));
  EXPECT_EQ(whole.getBaseChannelNum(), 0);
  EXPECT_EQ(whole.getNumChannels(), 1);
  // Without a channel argument the terminal spans all channels of its operation. With one number,
  // as on the next line, it is that single channel.
  EXPECT_EQ(TerminalSpecification(OpPortPair(four, 1)).getNumChannels(), 4);
  EXPECT_TRUE(TerminalSpecification(OpPortPair(four, 1), 3).getChannelRange() == (Range{3, 1}));
  EXPECT_RESTRICTION(TerminalSpecification(OpPortPair(four, 0), -1), "chanNum >= 0");
  EXPECT_RESTRICTION(TerminalSpecification(OpPortPair(four, 0), 4), "chanNum < op->getNumChannels()");
  EXPECT_RESTRICTION(TerminalSpecification(OpPortPair(four, 0), -1, 2), "baseChanNum >= 0");
  // The check is on the last channel: 2 + 3 - 1 = 4, which is outside channels 0 to 3.
  EXPECT_RESTRICTION(TerminalSpecification(OpPortPair(four, 0), 2, 3),
                     "baseChanNum + numChannels - 1 < op->getNumChannels()");
  // No constructor checks the port.
  EXPECT_EQ(TerminalSpecification(OpPortPair(four, 99)).getOpPortPair().second, 99);

  struct Case {
    int base, count;      // this terminal on four.0
    Range range;          // the range asked
    // The overlap starts at the higher of the two bases and ends at the lower of the two ends. For
    // 0+2 against {1, 2} that is from 1 up to 2, so {1, 1}. Ranges that do not meet keep the
    // higher base with a count of 0, but an empty range asked for gives {0, 0}, even with both
    // bases at 2.
    Range overlap;        // getOverlap
    bool overlaps;        // with the terminal of that range on four.0
  };
  const std::vector<Case> cases = {
      {0, 4, {1, 2}, {1, 2}, true},    // nested
      {1, 2, {0, 4}, {1, 2}, true},    // nesting
      {0, 4, {0, 0}, {0, 0}, false},   // empty range, same base
      {2, 2, {2, 0}, {0, 0}, false},   // empty range
      {0, 4, {0, 4}, {0, 4}, true},    // equal
      {0, 2, {1, 2}, {1, 1}, true},    // partial
      {0, 3, {3, 1}, {3, 0}, false},   // touching: ends at 2, starts at 3
      {2, 2, {0, 2}, {2, 0}, false},   // touching from below
      {3, 1, {0, 1}, {3, 0}, false},   // apart
  };
  for (const Case& c : cases) {
    const TerminalSpecification t(OpPortPair(four, 0), c.base, c.count);
    EXPECT_TRUE(t.getOverlap(c.range) == c.overlap) << c.base << "+" << c.count;
    // Rows with an empty range exercise getOverlap only, and no terminal of zero channels is built
    // for them.
    if (c.range.numChannels > 0) {
      const TerminalSpecification other(OpPortPair(four, 0), c.range.baseChannel, c.range.numChannels);
      EXPECT_EQ(t.overlaps(other), c.overlaps) << c.base << "+" << c.count;
      // The relation must hold in both directions, so each row also covers its mirror image.
      EXPECT_EQ(other.overlaps(t), c.overlaps);
      // Another port or another operation never overlaps.
      EXPECT_FALSE(t.overlaps(TerminalSpecification(OpPortPair(four, 1), c.range.baseChannel, c.range.numChannels)));
    }
  }
  // Both terminals are channel 0 of port 0, but on different operations, so they do not overlap.
  EXPECT_FALSE(whole.overlaps(TerminalSpecification(OpPortPair(four, 0), 0)));
  EXPECT_TRUE(whole == TerminalSpecification(OpPortPair(one, 0), 0, 1));
  EXPECT_TRUE(whole != TerminalSpecification(OpPortPair(one, 1), 0, 1));
}

TEST_F(OperationGraphTest, ConnectionsAndSignposts) {
  Operation* a = op("A", 4);
  Operation* b = op("B", 1);
  // Channel numbers may differ between the two ends, here 2 and 0. Only the channel counts must
  // agree, which the restriction below checks with 4 against 1.
  const ConnectionSpecification c(TerminalSpecification(OpPortPair(a, 0), 2), TerminalSpecification(OpPortPair(b, 0)));
  EXPECT_EQ(spec(c.getOutputSpecification()), "A.0[2+1]");
  EXPECT_EQ(spec(c.getInputSpecification()), "B.0[0+1]");
  const ConnectionSpecification copy = c;
  EXPECT_TRUE(copy == c);
  EXPECT_RESTRICTION(ConnectionSpecification(TerminalSpecification(OpPortPair(a, 0)),
                                             TerminalSpecification(OpPortPair(b, 0))),
                     "outputSpec.getNumChannels() == inputSpec.getNumChannels()");
  const InputSignpostDescription s(InputSignpostDescription::Output, a, 1, InputSignpostDescription::EndPost);
  const InputSignpostDescription t = s;
  EXPECT_EQ(t.getIOType(), InputSignpostDescription::Output);
  EXPECT_EQ(t.getOperation(), a);
  EXPECT_EQ(t.getPortNum(), 1);
  EXPECT_EQ(t.getPostType(), InputSignpostDescription::EndPost);
  // Pins the numeric values of the first enumerators, so reordering either enumeration fails here.
  EXPECT_EQ(InputSignpostDescription::Input, 0);
  EXPECT_EQ(InputSignpostDescription::StartPost, 0);
}

// ---------------------------------------------------------------- the index

TEST_F(OperationGraphTest, WholePortAndChannelLookups) {
  Operation* a = op("A", 3);
  Operation* b = op("B", 3);
  graph.addConnection(a, 0, b, 0);
  // The connection was made for the whole port, but a question about one channel is answered with
  // just that channel, shifted to the matching one on the other side.
  EXPECT_EQ(specs(a->getDrivenList(0, 1)), (std::vector<std::string>{"B.0[1+1]"}));
  EXPECT_EQ(spec(b->getDriver(0, 2)), "A.0[2+1]");
  EXPECT_EQ(b->getDriverPort(0, 2), OpPortPair(a, 0));
  EXPECT_EQ(connections(a->getOutputConnectionList(0, 1)), (std::vector<std::string>{"A.0[1+1]->B.0[1+1]"}));
  EXPECT_EQ(connections({b->getInputConnection(0, 0)}), (std::vector<std::string>{"A.0[0+1]->B.0[0+1]"}));
  // Asked for the whole port, the index returns the connection as it was made, one entry of three
  // channels rather than three entries of one.
  EXPECT_EQ(connections(b->getInputConnectionList(0)), (std::vector<std::string>{"A.0[0+3]->B.0[0+3]"}));

  // Channel 0 of a 4-channel operation into a one-channel operation.
  Operation* c = op("C", 4);
  Operation* d = op("D", 1);
  // This form names a channel on the output side only; the input operation has a single channel.
  // It goes straight to the connectivity index.
  graph.getConnectivity().setConnection(*c, 0, 0, *d, 0);
  EXPECT_EQ(spec(d->getDriver(0, 0)), "C.0[0+1]");
  EXPECT_EQ(specs(c->getDrivenList(0)), (std::vector<std::string>{"D.0[0+1]"}));
  EXPECT_EQ(specs(c->getDrivenList(0, 1)), std::vector<std::string>{});
  // A whole 2-channel output into a one-channel input is refused before
  // anything is stored.
  Operation* e = op("E", 2);
  EXPECT_RESTRICTION(graph.addConnection(e, 0, d, 0), "outSpecification.getNumChannels() == inSpecification.getNumChannels()");
}

TEST_F(OperationGraphTest, FanOutAndEmptyAnswers) {
  Operation* a = op("A", 2);
  Operation* b = op("B", 2);
  Operation* c = op("C", 2);
  Operation* lone = op("lone", 2);
  graph.addConnection(a, 0, c, 0);
  graph.addConnection(a, 0, b, 0);
  // C was connected first, so it is listed first: terminals come in the order of connection. The
  // port list on the next line is sorted by identifier, which puts B first.
  EXPECT_EQ(specs(a->getDrivenList(0)), (std::vector<std::string>{"C.0[0+2]", "B.0[0+2]"}));
  EXPECT_EQ(a->getDrivenPortList(0), (std::vector<OpPortPair>{{b, 0}, {c, 0}}));
  EXPECT_TRUE(lone->getDrivenList(0).empty());
  EXPECT_TRUE(lone->getDriverList(0).empty());
  EXPECT_TRUE(lone->getInputConnectionList(0).empty());
  // The list lookups answer an unconnected port with an empty list, but the lookups for one driver
  // or one connection require exactly one match. Callers must know that the channel is driven
  // before using them.
  EXPECT_RESTRICTION(lone->getDriver(0, 0), "connectedSpecs.size() == 1");
  EXPECT_RESTRICTION(lone->getInputConnection(0, 1), "connectionList.size() == 1");
}

TEST_F(OperationGraphTest, PortListsAreDistinctAndInIdentifierOrder) {
  // Channels of one (operation, port) from three terminals give one pair;
  // pairs order by identifier even where the later operation was made
  // first in memory order of the list.
  Operation* sink = op("sink", 3, 3, 1);
  Operation* late = op("late", 1);
  Operation* early = op("early", 1);
  // One output channel may drive several input channels. These three calls leave three terminals
  // behind, which the port lists must reduce to one pair on either side.
  graph.addConnection(late, 0, 0, sink, 0, 0);
  graph.addConnection(late, 0, 0, sink, 0, 1);
  graph.addConnection(late, 0, 0, sink, 0, 2);
  EXPECT_EQ(sink->getDriverPortList(0), (std::vector<OpPortPair>{{late, 0}}));
  EXPECT_EQ(late->getDrivenPortList(0), (std::vector<OpPortPair>{{sink, 0}}));
  graph.addConnection(early, 0, 0, sink, 2, 0);
  graph.addConnection(late, 0, 0, sink, 1, 0);
  // Pairs of the same operation are ordered by port. Port 2 of the sink is absent because another
  // operation drives it.
  EXPECT_EQ(late->getDrivenPortList(0, 0), (std::vector<OpPortPair>{{sink, 0}, {sink, 1}}));
}

TEST_F(OperationGraphTest, DisconnectForgetsTheOperation) {
  Operation* a = op("A", 2);
  Operation* b = op("B", 2);
  Operation* c = op("C", 2);
  graph.addConnection(a, 0, b, 0);
  graph.addConnection(b, 0, c, 0);
  // Removing the middle operation must drop both its incoming and its outgoing connection. The
  // pointer b is dangling from here on, while a and c remain usable.
  graph.removeAndDeleteOperation(b);
  EXPECT_TRUE(a->getDrivenList(0).empty());
  EXPECT_TRUE(c->getDriverList(0).empty());
  EXPECT_TRUE(a->getOutputConnectionList(0).empty());
  // The former driver registers its output terminal again.
  graph.addConnection(a, 0, c, 0);
  EXPECT_EQ(specs(a->getDrivenList(0)), (std::vector<std::string>{"C.0[0+2]"}));
  EXPECT_EQ(spec(c->getDriver(0, 1)), "A.0[1+1]");
}

// A random sequence of connections (whole port and one channel, operations
// of different channel counts, ranges starting at different channels) and
// removals. After every step, every lookup form is compared with a table of
// drivers per input channel kept by the test.
class ConnectivityDifferentialTest : public OperationGraphTest, public ::testing::WithParamInterface<unsigned> {};

// Holds the identifier instead of a pointer, so table entries can still be compared and erased
// after their operation has been deleted, and the order does not depend on addresses.
struct Channel {
  int op;  // unique identifier
  int port;
  int channel;
  bool operator<(const Channel& o) const { return std::tie(op, port, channel) < std::tie(o.op, o.port, o.channel); }
  bool operator==(const Channel& o) const { return op == o.op && port == o.port && channel == o.channel; }
};

TEST_P(ConnectivityDifferentialTest, AgreesWithABruteForceTable) {
  // Draws are taken from the raw generator with a remainder. The standard fixes the output of
  // mt19937, so a failing seed replays the same sequence with any standard library.
  std::mt19937 random(GetParam());
  std::vector<Operation*> ops;
  std::map<Channel, Channel> driverOf;  // input channel -> output channel
  const int channelCounts[] = {1, 2, 3, 4};
  for (int i = 0; i < 8; ++i)
    ops.push_back(op("op" + std::to_string(i), channelCounts[random() % 4], 2, 2));
  // An input channel has at most one driver, which the table's key also enforces. Each connecting
  // step must ask this first, or the table would replace a driver.
  auto freeChannel = [&](const Operation* o, int port, int channel) {
    return !driverOf.count(Channel{o->getUniqueIdentifier(), port, channel});
  };

  // Captures by reference, so each call sees the current operations and table. Every operation in
  // ops must still exist, because the pointers are followed.
  auto check = [&](int step) {
    SCOPED_TRACE("step " + std::to_string(step));
    for (const Operation* o : ops) {
      const int id = o->getUniqueIdentifier();
      for (int port = 0; port < 2; ++port) {
        // Backward, one channel and whole port.
        for (int ch = 0; ch < o->getNumChannels(); ++ch) {
          auto it = driverOf.find(Channel{id, port, ch});
          // Channels without a driver are skipped, since getDriver refuses them. That they are
          // really undriven is checked below through the whole-port list.
          if (it == driverOf.end()) continue;
          const Channel d = it->second;
          const TerminalSpecification got = o->getDriver(port, ch);
          EXPECT_EQ(got.getOpPortPair().first->getUniqueIdentifier(), d.op);
          EXPECT_EQ(got.getOpPortPair().second, d.port);
          EXPECT_EQ(got.getBaseChannelNum(), d.channel);
          EXPECT_EQ(got.getNumChannels(), 1);
          const ConnectionSpecification c = o->getInputConnection(port, ch);
          EXPECT_TRUE(c.getOutputSpecification() == got);
          EXPECT_TRUE(c.getInputSpecification() == TerminalSpecification(OpPortPair(o, port), ch));
        }
        // The whole-port answer covers exactly the driven channels, each
        // entry mapping its channels one to one.
        std::map<int, Channel> covered;
        for (const ConnectionSpecification& c : o->getInputConnectionList(port)) {
          const TerminalSpecification in = c.getInputSpecification();
          const TerminalSpecification out = c.getOutputSpecification();
          EXPECT_EQ(in.getOpPortPair(), OpPortPair(o, port));
          // Channel k of the input range belongs to channel k of the output range. An entry from
          // outputs 1 to 2 into inputs 0 to 1 would give 0 from 1 and 1 from 2.
          for (int k = 0; k < c.getNumChannels(); ++k) {
            EXPECT_FALSE(covered.count(in.getBaseChannelNum() + k));
            covered[in.getBaseChannelNum() + k] = Channel{out.getOpPortPair().first->getUniqueIdentifier(),
                                                          out.getOpPortPair().second, out.getBaseChannelNum() + k};
          }
        }
        const std::vector<TerminalSpecification> drivers = o->getDriverList(port);
        EXPECT_EQ(drivers.size(), o->getInputConnectionList(port).size());
        for (int ch = 0; ch < o->getNumChannels(); ++ch) {
          auto it = driverOf.find(Channel{id, port, ch});
          // Finds errors both ways: a driven channel missing from the answer and an undriven
          // channel that appears in it.
          EXPECT_EQ(covered.count(ch), it != driverOf.end() ? 1u : 0u) << "channel " << ch;
          // The count is tested first because covered[ch] would otherwise insert an empty entry
          // for a missing channel and compare against that.
          if (it != driverOf.end() && covered.count(ch)) {
            EXPECT_TRUE(covered[ch] == it->second);
          }
        }
        // Forward: what each output channel drives, and the whole port.
        std::set<Channel> wholeDriven, wholeExpectedSet;
        // Terminals are expanded into single channels, so the comparison does not depend on how
        // the index groups them into ranges.
        for (const TerminalSpecification& t : o->getDrivenList(port))
          for (int k = 0; k < t.getNumChannels(); ++k)
            wholeDriven.insert(Channel{t.getOpPortPair().first->getUniqueIdentifier(), t.getOpPortPair().second,
                                       t.getBaseChannelNum() + k});
        for (int ch = 0; ch < o->getNumChannels(); ++ch) {
          std::set<Channel> expected, got;
          // The table is keyed by input, so finding what an output drives means scanning all of
          // it. This is slow but shares no logic with the index.
          for (const auto& [in, out] : driverOf)
            if (out == (Channel{id, port, ch})) expected.insert(in);
          for (const ConnectionSpecification& c : o->getOutputConnectionList(port, ch)) {
            EXPECT_TRUE(c.getOutputSpecification() == TerminalSpecification(OpPortPair(o, port), ch));
            const TerminalSpecification t = c.getInputSpecification();
            EXPECT_EQ(t.getNumChannels(), 1);
            // An insert that reports false means the index listed the same input channel twice,
            // which comparing the sets alone would hide.
            EXPECT_TRUE(got.insert(Channel{t.getOpPortPair().first->getUniqueIdentifier(), t.getOpPortPair().second,
                                           t.getBaseChannelNum()})
                            .second);
          }
          EXPECT_EQ(got, expected) << "output " << port << " channel " << ch;
          // The expected set has no duplicates, so equal sizes also rule out repeated entries in
          // the terminal list.
          EXPECT_EQ(o->getDrivenList(port, ch).size(), expected.size());
          wholeExpectedSet.insert(expected.begin(), expected.end());
        }
        EXPECT_EQ(wholeDriven, wholeExpectedSet);
      }
    }
  };

  for (int step = 0; step < 120; ++step) {
    const int action = random() % 10;
    // About one step in ten removes an operation. At three operations the removal is turned into a
    // connection instead, so ops never drops below three.
    if (action == 0 && ops.size() > 3) {
      // Remove an operation and everything it touches.
      const std::size_t index = random() % ops.size();
      Operation* gone = ops[index];
      // The identifier is read before the removal, as the operation is deleted a few lines below
      // and may not be touched after that.
      const int id = gone->getUniqueIdentifier();
      // Drops entries where the operation is either the driven or the driving side. The loop
      // header has no increment because erase already returns the next iterator.
      for (auto it = driverOf.begin(); it != driverOf.end();)
        it = (it->first.op == id || it->second.op == id) ? driverOf.erase(it) : std::next(it);
      graph.removeAndDeleteOperation(gone);
      // Must follow the removal before check runs, which would otherwise follow a deleted pointer.
      ops.erase(ops.begin() + index);
      if (random() % 2) ops.push_back(op("new" + std::to_string(step), channelCounts[random() % 4], 2, 2));
    } else {
      // Both draws may pick the same operation, so connections from an operation to itself are
      // covered too.
      Operation* a = ops[random() % ops.size()];
      Operation* b = ops[random() % ops.size()];
      const int outPort = random() % 2, inPort = random() % 2;
      // Picks the call to exercise: 0 is the whole port, 1 a single channel against a one-channel
      // operation, 2 a channel on both sides. When the channel counts do not suit form 0 or 1, the
      // step falls through to the last branch, which fits any pair.
      const int form = random() % 3;
      if (form == 0 && a->getNumChannels() == b->getNumChannels()) {
        bool free = true;
        for (int ch = 0; ch < b->getNumChannels(); ++ch) free = free && freeChannel(b, inPort, ch);
        // One occupied channel is enough to give up the whole-port connection. The continue also
        // skips the check, as nothing has changed.
        if (!free) continue;
        graph.addConnection(a, outPort, b, inPort);
        for (int ch = 0; ch < b->getNumChannels(); ++ch)
          driverOf[Channel{b->getUniqueIdentifier(), inPort, ch}] = Channel{a->getUniqueIdentifier(), outPort, ch};
      } else if (form == 1 && b->getNumChannels() == 1) {
        const int aCh = random() % a->getNumChannels();
        if (!freeChannel(b, inPort, 0)) continue;
        // Here the channel number follows the output port; in the next branch it follows the input
        // port. The position of that argument selects the overload, and the side without a number
        // has only channel 0.
        graph.getConnectivity().setConnection(*a, outPort, aCh, *b, inPort);
        driverOf[Channel{b->getUniqueIdentifier(), inPort, 0}] = Channel{a->getUniqueIdentifier(), outPort, aCh};
      } else if (form == 1 && a->getNumChannels() == 1) {
        const int bCh = random() % b->getNumChannels();
        if (!freeChannel(b, inPort, bCh)) continue;
        graph.getConnectivity().setConnection(*a, outPort, *b, inPort, bCh);
        driverOf[Channel{b->getUniqueIdentifier(), inPort, bCh}] = Channel{a->getUniqueIdentifier(), outPort, 0};
      } else {
        const int aCh = random() % a->getNumChannels(), bCh = random() % b->getNumChannels();
        if (!freeChannel(b, inPort, bCh)) continue;
        graph.addConnection(a, outPort, aCh, b, inPort, bCh);
        driverOf[Channel{b->getUniqueIdentifier(), inPort, bCh}] = Channel{a->getUniqueIdentifier(), outPort, aCh};
      }
    }
    check(step);
    // Stops at the first failing step, so the trace names the step that broke the index and later
    // steps do not bury it.
    if (HasFailure()) return;
  }
}

// Each seed runs as its own test with a new graph, and the seed alone decides the sequence, so one
// can be rerun separately.
INSTANTIATE_TEST_SUITE_P(Seeds, ConnectivityDifferentialTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

} // namespace
