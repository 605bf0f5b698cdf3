// Sample-delay splitting: the chains it builds, and, as oracle, a per-sample
// evaluator of operation graphs that gives the same output streams before
// splitting, after splitting and after dechannelising.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "sharemill/core/input_description.h"
#include "sharemill/core/outputs_and_state_handler.h"
#include "sharemill/core/sample_delay_splitter.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill_support.h"

namespace sample_delay_splitter_tests {

using namespace folder;
using sharemill_test::FolderTest;

// ---------------------------------------------------------------- the evaluator

// Evaluates a graph sample by sample, every channel of every operation
// with a state of its own. Values are unsigned and wrap at the width of the
// producing output. Block types: input (the next sample of its channel),
// output (collects its inputs), constant ("constValue"), add and multiply
// of two inputs, an accumulator (its running sum, this sample's input
// included), a delay of "delayLength" samples (0 passes its input), a
// sample write (passes its input) and a sample read (what its input was one
// sample earlier; 0 at first).
class GraphEvaluator {
public:
  using Stream = std::vector<std::uint64_t>;

  // The graph is held by reference and has to outlive the evaluator. State starts empty, which
  // counts as zero. A second run() on the same evaluator would go on from the state the first one
  // left, so the tests below make a new evaluator for each set of streams they compare.
  explicit GraphEvaluator(const InputDescription& graph) : m_graph(graph) {}

  // inputs[channel][sample]; the result: [output input][channel][sample].
  std::vector<std::vector<Stream>> run(const std::vector<Stream>& inputs) {
    // The output block is the root of the evaluation: what its inputs depend on is computed on
    // demand through input() and value(). If a graph had several, the last in the list would be
    // used.
    const Operation* out = nullptr;
    for (const Operation* op : m_graph.getOperationsConst())
      if (blockType(op) == "outputBlock") out = op;
    EXPECT_NE(out, nullptr);
    std::vector<std::vector<Stream>> result(static_cast<std::size_t>(out->numInputs()),
                                            std::vector<Stream>(static_cast<std::size_t>(out->getNumChannels())));
    // The number of samples comes from channel 0. There must be at least one stream, the others
    // must be no shorter than the first, and the input block may not have more channels than there
    // are streams.
    for (std::size_t s = 0; s < inputs.front().size(); ++s) {
      m_sample = s;
      m_inputs = &inputs;
      // Memoised values hold for one sample. Without this clear, later samples would get the
      // values of sample 0 again. m_state and m_delayLines are left alone because they carry the
      // history from one sample to the next.
      m_values.clear();
      for (int i = 0; i < out->numInputs(); ++i)
        for (int c = 0; c < out->getNumChannels(); ++c)
          result[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)].push_back(input(out, i, c));
      // Every state sees this sample's input, read or not.
      std::vector<std::tuple<const Operation*, int, std::uint64_t>> updates;
      // New state is first collected, then stored in a second loop. Take delays A(1) -> B(1): B
      // must store what A puts out in this sample. If A's line moved on before B's input was
      // computed, B could pick up A's new value and the pair would delay by one sample instead of
      // two.
      for (const Operation* op : m_graph.getOperationsConst()) {
        const std::string type = blockType(op);
        // Sample writes are passed over: they hold no state, and what they pass on is stored by
        // the read that follows them.
        if (type != "delayBlock" && !SampleDelaySplitter::isSampleReadOpType(op->getOpType()) && type != "accBlock")
          continue;
        for (int c = 0; c < op->getNumChannels(); ++c) {
          // Calling value() also memoises the old output before the state changes. An accumulator
          // that nothing reads gets its sum here too. Because of the memo, a sum already computed
          // for the output is returned again and the input is not added twice.
          const std::uint64_t now = value(op, 0, c);  // an accumulator adds its input here
          // The accumulator stores its sum after masking, so it carries on from the wrapped value.
          // Delays and sample reads store their raw input and show it in a later sample.
          updates.emplace_back(op, c, type == "accBlock" ? now : input(op, 0, c));
        }
      }
      for (const auto& [op, c, v] : updates) {
        const Key key(op, 0, c);
        if (blockType(op) == "delayBlock") {
          // One value leaves and one enters, so the line keeps its length. With length 2 it starts
          // as 0, 0 and puts out 0, 0, x0, x1. A line of length 0 has no state and stays empty,
          // which value() takes as pass-through.
          std::deque<std::uint64_t>& line = delayLine(op, c);
          if (!line.empty()) {
            line.pop_front();
            line.push_back(v);
          }
        } else {
          // The key uses port 0, the same key value() builds when it is asked for port 0 of an
          // accumulator or a sample read.
          m_state[key] = v;
        }
      }
    }
    return result;
  }

private:
  using Key = std::tuple<const Operation*, int, int>;

  static std::string blockType(const Operation* op) { return op->getOpType().getBlockTypeRef()->toString(); }
  // Width 8 gives 255 and width 18 gives 262143. The width has to be below 64, since shifting a
  // 64-bit value by 64 is undefined.
  static std::uint64_t mask(const Operation* op, int port) {
    return (std::uint64_t{1} << op->getOpType().getOutputBitWidth(port)) - 1;
  }
  // Parameters are looked up by the text of their name, and the value must start with a whole
  // number or std::stoi throws. A missing parameter fails the test but returns 0, so the
  // evaluation still runs to its end.
  static int param(const Operation* op, const char* key) {
    for (const vorsk::PureValueRef& k : op->getOpType().getParamsList())
      if (k->toString() == key) return std::stoi(op->getOpType().getParamValue(k)->toString());
    ADD_FAILURE() << "no parameter " << key;
    return 0;
  }
  // Lines are created at first use, filled with "delayLength" zeros. The returned reference stays
  // valid while input() recurses and creates further lines, because std::map does not move its
  // elements on insertion.
  std::deque<std::uint64_t>& delayLine(const Operation* op, int c) {
    const Key key(op, 0, c);
    auto it = m_delayLines.find(key);
    if (it == m_delayLines.end())
      it = m_delayLines.emplace(key, std::deque<std::uint64_t>(static_cast<std::size_t>(param(op, "delayLength")), 0))
               .first;
    return it->second;
  }
  // The channel read is the one the driver names, not c itself. This is what makes crossed wiring
  // count: if channel 1 of the source drives channel 0 here, asking for c = 0 evaluates channel 1
  // of the source.
  std::uint64_t input(const Operation* op, int in, int c) {
    const TerminalSpecification driver = op->getDriver(in, c);
    return value(driver.getOpPortPair().first, driver.getOpPortPair().second, driver.getBaseChannelNum());
  }
  // Values are pulled recursively from the consumers towards the inputs. Recursion stops at input
  // blocks, constants, sample reads and delays of length 1 or more, which answer from state. A
  // feedback loop therefore has to pass through one of the last two, or it would recurse without
  // end.
  std::uint64_t value(const Operation* op, int port, int c) {
    const Key key(op, port, c);
    auto memo = m_values.find(key);
    if (memo != m_values.end()) return memo->second;
    const std::string type = blockType(op);
    std::uint64_t v = 0;
    if (type == "inputBlock") {
      v = (*m_inputs)[static_cast<std::size_t>(c)][m_sample];
    } else if (type == "constBlock") {
      v = static_cast<std::uint64_t>(param(op, "constValue"));
    } else if (type == "addBlock") {
      v = input(op, 0, c) + input(op, 1, c);
    } else if (type == "multBlock") {
      v = input(op, 0, c) * input(op, 1, c);
    } else if (type == "accBlock") {
      // The state is read here but not written; run() stores the new sum after the sample is
      // complete. A first access creates the entry with 0.
      v = m_state[key] + input(op, 0, c);
    } else if (type == "delayBlock") {
      std::deque<std::uint64_t>& line = delayLine(op, c);
      v = line.empty() ? input(op, 0, c) : line.front();
    } else if (SampleDelaySplitter::isSampleWriteOpType(op->getOpType())) {
      // Passing the input through puts the whole sample of delay on the read, so a write and its
      // read together delay by one sample and a chain of three pairs by three.
      v = input(op, 0, c);
    } else if (SampleDelaySplitter::isSampleReadOpType(op->getOpType())) {
      v = m_state[key];
    } else {
      ADD_FAILURE() << "the evaluator does not know " << type;
    }
    // Wrapping at each output, not just at the end, is what consumers see: with 8 bits, 200 + 100
    // goes on as 44 and 200 * 3 as 88.
    v &= mask(op, port);
    m_values[key] = v;
    return v;
  }

  const InputDescription& m_graph;
  // Points at the argument of run() and is set anew for each sample; value() may be used only
  // while that argument exists.
  const std::vector<Stream>* m_inputs = nullptr;
  std::size_t m_sample = 0;
  // The three maps are ordered by operation address, but they are used just for lookups by key, so
  // the addresses have no effect on the streams.
  std::map<Key, std::uint64_t> m_values;
  std::map<Key, std::uint64_t> m_state;
  std::map<Key, std::deque<std::uint64_t>> m_delayLines;
};

// ---------------------------------------------------------------- splitting

class SplitterTest : public FolderTest {
protected:
  // The length is not checked, so that RefusedDelays can build a delay of -2.
  OperationType delayType(int length, const std::string& shortType = "u8.0") const {
    return opType("delayBlock", 1, 1, shortType, {{"delayLength", std::to_string(length)}});
  }
};

// Writes a terminal as identifier.port@firstChannel x channelCount: "2.0@3x1" is channel 3 alone
// of port 0 of operation 2, and "1.0@0x4" is four channels starting at 0.
std::string terminal(const TerminalSpecification& t) {
  return std::to_string(t.getOpPortPair().first->getUniqueIdentifier()) + "." +
         std::to_string(t.getOpPortPair().second) + "@" + std::to_string(t.getBaseChannelNum()) + "x" +
         std::to_string(t.getNumChannels());
}

TEST_F(SplitterTest, AGraphWithoutDelaysIsLeftAsItWas) {
  InputDescription graph(2);
  Operation* in = graph.addNewOperation(opType("inputBlock", 0, 1), 2, "in");
  Operation* out = graph.addNewOperation(opType("outputBlock", 1, 0), 2, "out");
  graph.addConnection(in, 0, out, 0);
  const auto ops = sharemill_test::opList(graph);
  const auto connections = sharemill_test::connectionList(graph);
  SampleDelaySplitter().splitSampleDelays(graph);
  EXPECT_EQ(sharemill_test::opList(graph), ops);
  EXPECT_EQ(sharemill_test::connectionList(graph), connections);
}

TEST_F(SplitterTest, ChainsTypesNamesAndWiring) {
  // A delay of 3 on four channels of 18 bits, its channels driven by two
  // operations, channel 2 driving nothing and channel 0 two consumers.
  InputDescription graph(4);
  Operation* a = graph.addNewOperation(opType("inputBlock", 0, 1, "u18.0"), 4, "a");
  Operation* b = graph.addNewOperation(opType("absBlock", 0, 1, "u18.0"), 4, "b");
  Operation* d = graph.addNewOperation(delayType(3, "u18.0"), 4, "d");
  Operation* x = graph.addNewOperation(opType("sinkBlock", 1, 0, "u18.0"), 4, "x");
  Operation* y = graph.addNewOperation(opType("sinkBlock", 1, 0, "u18.0"), 4, "y");
  // The drivers are mixed on purpose: d's channels 0 to 3 read a0, b3, a2 and b1. No single
  // whole-port connection could stand for this, so the splitter has to carry the wiring over
  // channel by channel.
  graph.addConnection(a, 0, 0, d, 0, 0);
  graph.addConnection(b, 0, 3, d, 0, 1);
  graph.addConnection(a, 0, 2, d, 0, 2);
  graph.addConnection(b, 0, 1, d, 0, 3);
  graph.addConnection(d, 0, 0, x, 0, 0);
  graph.addConnection(d, 0, 0, y, 0, 2);
  graph.addConnection(d, 0, 1, x, 0, 1);
  graph.addConnection(d, 0, 3, x, 0, 3);
  SampleDelaySplitter().splitSampleDelays(graph);
  const std::vector<Operation*> ops = graph.getOperations();
  // a, b, x and y remain and d is gone; three samples of delay make three write and read pairs,
  // six operations.
  ASSERT_EQ(ops.size(), 4u + 6u);
  // The chain follows the remaining operations in data order, so even positions hold writes and
  // odd ones reads.
  for (std::size_t k = 4; k < 10; ++k) {
    const Operation* op = ops[k];
    SCOPED_TRACE("chain operation " + std::to_string(k));
    const bool write = k % 2 == 0;
    EXPECT_EQ(SampleDelaySplitter::isSampleWriteOpType(op->getOpType()), write);
    EXPECT_EQ(SampleDelaySplitter::isSampleReadOpType(op->getOpType()), !write);
    EXPECT_TRUE(SampleDelaySplitter::isSampleOpType(op->getOpType()));
    EXPECT_EQ(op->getName(), "");
    EXPECT_EQ(op->getNumChannels(), 4);
    EXPECT_EQ(op->getOpType(), write ? SampleDelaySplitterImpl().getSampleWriteOpType(18)
                                     : SampleDelaySplitterImpl().getSampleReadOpType(18));
    EXPECT_EQ(text(op->getOpType().getBlockTypeRef()), "terminalBlock");
    EXPECT_TRUE(op->getOpType().getInputType(0) == type("u18.0"));
    EXPECT_TRUE(op->getOpType().getOutputType(0) == type("u18.0"));
    EXPECT_EQ(op->getOpType().getParamsList().size(), 1u);
    EXPECT_EQ(text(op->getOpType().getInputName(0)), "0");
    EXPECT_EQ(text(op->getOpType().getInputDomain(0)), "scheduleDomainDefault");
  }
  // The first write per channel from the old drivers; the rest whole ports.
  const std::vector<std::string> firstDrivers = {"1.0@0x1", "2.0@3x1", "1.0@2x1", "2.0@1x1"};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(terminal(ops[4]->getDriver(0, c)), firstDrivers[static_cast<std::size_t>(c)]);
  EXPECT_EQ(terminal(ops[5]->getDriverList(0).front()), std::to_string(ops[4]->getUniqueIdentifier()) + ".0@0x4");
  EXPECT_EQ(terminal(ops[6]->getDriverList(0).front()), std::to_string(ops[5]->getUniqueIdentifier()) + ".0@0x4");
  // The last read feeds the old consumers, channel by channel.
  const Operation* last = ops[9];
  // Channel 0 had two consumers, x and y, and channel 2 had none; an unread channel must not gain
  // a consumer.
  EXPECT_EQ(last->getDrivenList(0, 0).size(), 2u);
  EXPECT_EQ(last->getDrivenList(0, 1).size(), 1u);
  EXPECT_TRUE(last->getDrivenList(0, 2).empty());
  EXPECT_EQ(terminal(x->getDriver(0, 3)), std::to_string(last->getUniqueIdentifier()) + ".0@3x1");
  EXPECT_EQ(terminal(y->getDriver(0, 2)), std::to_string(last->getUniqueIdentifier()) + ".0@0x1");
  // Another type with the marker counts as a sample operation.
  EXPECT_TRUE(SampleDelaySplitter::isSampleReadOpType(opType("anyBlock", 1, 1, "u8.0", {{"splitDelayOperation",
                                                                                          "splitDelayRead"}})));
  EXPECT_FALSE(SampleDelaySplitter::isSampleOpType(opType("anyBlock", 1, 1, "u8.0", {{"splitDelayOperation", "x"}})));
}

TEST_F(SplitterTest, ZeroLengthDelaysAndDelaysInSeries) {
  InputDescription graph(2);
  Operation* in = graph.addNewOperation(opType("inputBlock", 0, 1), 2, "in");
  // Created before the delay that drives it, so that the order of splitting differs from the order
  // of the data. Whichever delay goes first, the connection between the two has to survive.
  Operation* second = graph.addNewOperation(delayType(1), 2, "second");
  Operation* first = graph.addNewOperation(delayType(2), 2, "first");
  Operation* none = graph.addNewOperation(delayType(0), 2, "none");
  Operation* sink = graph.addNewOperation(opType("sinkBlock", 2, 0), 2, "sink");
  graph.addConnection(in, 0, first, 0);
  graph.addConnection(first, 0, second, 0);
  graph.addConnection(second, 0, sink, 0);
  graph.addConnection(in, 0, 1, none, 0, 0);
  graph.addConnection(in, 0, 0, none, 0, 1);
  graph.addConnection(none, 0, sink, 1);
  SampleDelaySplitter().splitSampleDelays(graph);
  // The zero-length delay is gone: sink.1 reads in's channels crossed.
  EXPECT_EQ(terminal(sink->getDriver(1, 0)), "1.0@1x1");
  EXPECT_EQ(terminal(sink->getDriver(1, 1)), "1.0@0x1");
  // second (1 pair) was split before first (2 pairs); second's write reads
  // first's last read.
  const std::vector<Operation*> ops = graph.getOperations();
  // in and sink stay at positions 0 and 1. Then come second's pair at 2 and 3 and first's two
  // pairs at 4 to 7.
  ASSERT_EQ(ops.size(), 2u + 6u);
  const Operation* secondWrite = ops[2];
  const Operation* firstLastRead = ops[7];
  EXPECT_TRUE(SampleDelaySplitter::isSampleWriteOpType(secondWrite->getOpType()));
  EXPECT_TRUE(SampleDelaySplitter::isSampleReadOpType(firstLastRead->getOpType()));
  EXPECT_EQ(secondWrite->getDriver(0, 1).getOpPortPair().first, firstLastRead);
  EXPECT_EQ(sink->getDriver(0, 0).getOpPortPair().first, ops[3]);
}

TEST_F(SplitterTest, RefusedDelays) {
  InputDescription graph(1);
  Operation* in = graph.addNewOperation(opType("inputBlock", 0, 1), 1, "in");
  Operation* d = graph.addNewOperation(delayType(-2), 1, "backwards");
  graph.addConnection(in, 0, d, 0);
  try {
    SampleDelaySplitter().splitSampleDelays(graph);
    ADD_FAILURE() << "split";
  } catch (const SharemillException& e) {
    EXPECT_EQ(e.getErrorMessage(), "The sample delay \"backwards\" has the negative length -2; a sample delay cannot be "
                                   "folded unless its length is 0 or more.");
  }
  // The length is checked before the graph is changed: both operations are still there after the
  // exception.
  EXPECT_EQ(graph.getOperations().size(), 2u);  // nothing removed
  InputDescription noLength(1);
  noLength.addNewOperation(opType("delayBlock", 1, 1), 1, "d");
  EXPECT_RESTRICTION(SampleDelaySplitter().splitSampleDelays(noLength), "delayLengthRef.valid() && delayLengthRef->isInt()");
  InputDescription fraction(1);
  // The text is the hexadecimal form of 1.5, a number but no integer, so it fails the same check
  // as a missing length.
  fraction.addNewOperation(opType("delayBlock", 1, 1, "u8.0", {{"delayLength", "0x1.8p+0"}}), 1, "d");
  EXPECT_RESTRICTION(SampleDelaySplitter().splitSampleDelays(fraction), "delayLengthRef.valid() && delayLengthRef->isInt()");
  EXPECT_RESTRICTION(SampleDelaySplitterImpl().getSampleWriteOpType(-1), "bitWidth >= 0");
}

// ---------------------------------------------------------------- the oracle

class SplitterOracleTest : public SplitterTest, public ::testing::WithParamInterface<std::tuple<int, unsigned>> {
protected:
  // in -> A(1) -> B(2) in series (B made first); add1 = in + B;
  // acc = sum of add1; acc -> Z(0) -> out.0; acc -> D(3) -> mult by 3 ->
  // out.1; A -> out.2 (A fans out); in crossed channel for channel through
  // E(1) -> out.3.
  std::unique_ptr<InputDescription> build(int channels) const {
    // Each call builds a new, equal graph, because splitting changes the graph it is given and the
    // unsplit one is still needed for the expected streams.
    auto graph = std::make_unique<InputDescription>(channels);
    InputDescription& g = *graph;
    Operation* in = g.addNewOperation(opType("inputBlock", 0, 1), channels, "in");
    Operation* b = g.addNewOperation(delayType(2), channels, "B");
    Operation* a = g.addNewOperation(delayType(1), channels, "A");
    Operation* add1 = g.addNewOperation(opType("addBlock", 2, 1), channels, "add1");
    Operation* acc = g.addNewOperation(opType("accBlock", 1, 1), channels, "acc");
    Operation* z = g.addNewOperation(delayType(0), channels, "Z");
    Operation* d = g.addNewOperation(delayType(3), channels, "D");
    Operation* k = g.addNewOperation(opType("constBlock", 0, 1, "u8.0", {{"constValue", "3"}}), channels, "k");
    Operation* mult = g.addNewOperation(opType("multBlock", 2, 1), channels, "mult");
    Operation* e = g.addNewOperation(delayType(1), channels, "E");
    Operation* out = g.addNewOperation(opType("outputBlock", 4, 0), channels, "out");
    g.addConnection(in, 0, a, 0);
    g.addConnection(a, 0, b, 0);
    g.addConnection(in, 0, add1, 0);
    g.addConnection(b, 0, add1, 1);
    g.addConnection(add1, 0, acc, 0);
    g.addConnection(acc, 0, z, 0);
    g.addConnection(z, 0, out, 0);
    g.addConnection(acc, 0, d, 0);
    g.addConnection(d, 0, mult, 0);
    g.addConnection(k, 0, mult, 1);
    g.addConnection(mult, 0, out, 1);
    g.addConnection(a, 0, out, 2);
    // With four channels, 0 drives 3, 1 drives 2 and so on. With one channel the connection is
    // straight.
    for (int c = 0; c < channels; ++c) g.addConnection(in, 0, c, e, 0, channels - 1 - c);
    g.addConnection(e, 0, out, 3);
    return graph;
  }
};

TEST_P(SplitterOracleTest, SameStreamsBeforeAndAfterSplittingAndDechannelising) {
  const auto [channels, seed] = GetParam();
  // The C++ standard fixes the sequence of std::mt19937, so a seed gives the same samples on each
  // platform. Taken modulo 256, they fit the 8-bit input.
  std::mt19937 rng(seed);
  std::vector<GraphEvaluator::Stream> inputs(static_cast<std::size_t>(channels));
  for (auto& stream : inputs)
    for (int s = 0; s < 24; ++s) stream.push_back(rng() % 256);

  const auto original = build(channels);
  const auto expected = GraphEvaluator(*original).run(inputs);
  // The streams show the delays: out.2 is in one sample late.
  for (int c = 0; c < channels; ++c) {
    // Guards the oracle itself: if the evaluator ignored delays, the comparisons below could agree
    // and still prove nothing.
    EXPECT_EQ(expected[2][static_cast<std::size_t>(c)][0], 0u);
    EXPECT_EQ(expected[2][static_cast<std::size_t>(c)][5], inputs[static_cast<std::size_t>(c)][4]);
  }

  const auto split = build(channels);
  SampleDelaySplitter().splitSampleDelays(*split);
  for (const Operation* op : split->getOperationsConst())
    EXPECT_NE(op->getOpType().getBlockTypeRef()->toString(), "delayBlock");
  EXPECT_EQ(GraphEvaluator(*split).run(inputs), expected);

  const auto dechannelised = build(channels);
  SampleDelaySplitter().splitSampleDelays(*dechannelised);
  // Runs after splitting, so the operations it meets include the sample writes and reads made
  // above.
  OutputsAndStateHandler::dechanneliseStatefulOperations(*dechannelised);
  int accumulators = 0;
  for (const Operation* op : dechannelised->getOperationsConst())
    if (op->getOpType().getBlockTypeRef()->toString() == "accBlock") {
      ++accumulators;
      EXPECT_EQ(op->getNumChannels(), 1);
    }
  // One four-channel accumulator has to become four of one channel, each with a running sum of its
  // own.
  EXPECT_EQ(accumulators, channels);
  EXPECT_EQ(GraphEvaluator(*dechannelised).run(inputs), expected);
}

// Two channel counts with three seeds make six runs. One channel also covers the case in which
// dechannelising has nothing to divide.
INSTANTIATE_TEST_SUITE_P(ChannelsAndSeeds, SplitterOracleTest,
                         ::testing::Combine(::testing::Values(1, 4), ::testing::Values(1u, 2u, 3u)));

} // namespace sample_delay_splitter_tests
