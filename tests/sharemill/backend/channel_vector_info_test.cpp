// The vector widths of the signals of channel-in and channel-out blocks.

#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/folder_key_constants.h"

namespace channel_vector_info {

using namespace prep_test;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

// Builds small models with channel-in and channel-out blocks, runs RecordChanInOutVectorInfoPass
// over the design and compares the width list that the pass leaves as a parameter on each block.
// The list reads valid, channel, then the data signals in index order, with 1 for a scalar. One
// test covers complete blocks, the other blocks that must get no list.
class ChannelVectorInfo : public kitgen::KitTest {
protected:
  std::string widths(const Block* b) {
    const auto value = b->getParam(key(folder::A_REC_VECTOR_WIDTHS));
    return value.valid() ? value->toString() : "<none>";
  }
  // A channel-in block "ci" reading valid, channel and the data inputs.
  Block* channelIn(Model* m, const std::vector<NumTypeSpec>& data) {
    Block* ci = block(m, "ci", vorsk::A_CHANNEL_IN_BLOCK);
    connect(input(m, "v", ufix(1, 0)), ci, vorsk::A_PORT_VALID);
    connect(input(m, "c", ufix(8, 0)), ci, vorsk::A_PORT_CHANNEL);
    // The position in data is the port number, so the data ports run from 0 without a gap.
    for (std::size_t i = 0; i < data.size(); ++i) connect(input(m, "d" + std::to_string(i), data[i]), ci, static_cast<int>(i));
    return ci;
  }
};

TEST_F(ChannelVectorInfo, WidthsOfValidChannelAndTheDataSignals) {
  Model* m = model("m");
  Block* ci = channelIn(m, {sfix(4, 0), vectorType(*this, 4, sfix(4, 0)), ufix(2, 0)});
  // A packet begin port is not listed.
  Block* withPacket = block(m, "withPacket", vorsk::A_CHANNEL_IN_BLOCK);
  connect(input(m, "v2", ufix(1, 0)), withPacket, vorsk::A_PORT_VALID);
  connect(input(m, "c2", ufix(8, 0)), withPacket, vorsk::A_PORT_CHANNEL);
  connect(input(m, "p2", ufix(1, 0)), withPacket, vorsk::A_PORT_PACKET_BEGIN);
  connect(input(m, "e0", vectorType(*this, 3, ufix(1, 0))), withPacket, 0);
  // A channel-out block is measured over its wires: it has three data ports
  // but wires for two.
  Block* co = block(m, "co", vorsk::A_CHANNEL_OUT_BLOCK);
  connect(keyWire(ci, vorsk::A_WIRE_VALID), co, vorsk::A_PORT_VALID);
  connect(keyWire(ci, vorsk::A_WIRE_CHANNEL), co, vorsk::A_PORT_CHANNEL);
  for (int i = 0; i < 3; ++i) connect(wire(ci, i), co, i);
  keyWire(co, vorsk::A_WIRE_VALID);
  keyWire(co, vorsk::A_WIRE_CHANNEL);
  keyWire(co, vorsk::A_WIRE_PACKET_BEGIN);
  // Wire 1 is requested before wire 0, yet the expected list follows the index: 1 for wire 0, then
  // 4 for wire 1.
  output(m, "q", wire(co, 1));
  output(m, "q0", wire(co, 0));
  Block* other = block(m, "other", vorsk::A_NEG_BLOCK);
  connect(wire(ci, 0), other, 0);
  runPasses(design, {"RecordChanInOutVectorInfoPass"});
  // Valid and channel give 1 1, then the data gives 1, 4 and 1; the bit widths 4 and 2 play no
  // part.
  EXPECT_EQ(widths(ci), "(1 1 1 4 1)");
  EXPECT_EQ(widths(withPacket), "(1 1 3)");
  EXPECT_EQ(widths(co), "(1 1 1 4)");
  EXPECT_EQ(widths(other), "<none>");
}

TEST_F(ChannelVectorInfo, IncompleteBlocksAndModelsWithoutAChainAreSkipped) {
  Model* m = model("m");
  Block* noValid = block(m, "noValid", vorsk::A_CHANNEL_IN_BLOCK);
  connect(input(m, "c", ufix(8, 0)), noValid, vorsk::A_PORT_CHANNEL);
  connect(input(m, "a", ufix(2, 0)), noValid, 0);
  connect(input(m, "b", ufix(2, 0)), noValid, 1);
  Block* gap = channelIn(m, {ufix(2, 0)});
  // Data ports 0 and 2 are connected but not 1, and this gap alone rules the block out.
  connect(input(m, "late", ufix(2, 0)), gap, 2);
  Block* bare = block(m, "bare", vorsk::A_CHANNEL_OUT_BLOCK);
  // A data wire alone, with neither a valid nor a channel wire.
  wire(bare, 0);
  // Instantiated twice: no reference chain.
  Model* shared = model("shared", false);
  // This block has all its inputs, so only the two instances below keep it from getting a list.
  Block* sharedIn = channelIn(shared, {ufix(2, 0)});
  for (const char* name : {"i1", "i2"}) {
    Block* instance = block(m, name, vorsk::A_MODEL_BLOCK);
    instance->setParam(key(vorsk::A_MODEL_NODE), *shared);
  }
  runPasses(design, {"RecordChanInOutVectorInfoPass"});
  for (const Block* b : {noValid, gap, bare, sharedIn}) EXPECT_EQ(widths(b), "<none>") << b->getName()->toString();
}

} // namespace channel_vector_info
