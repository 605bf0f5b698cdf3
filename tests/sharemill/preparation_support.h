#pragma once
// Fixtures of the tests of the folding preparation passes:
//  - the passes registered by name and run in a given order;
//  - a builder of channel subsystems (an input block with valid, channel and
//    typed data wires, a channel-in block, a channel-out block and an
//    output block) on the generation layer's kit builder;
//  - the behaviour oracle: a copy of the design, prepared for generation,
//    generated through the generation layer with every model unscheduled
//    as the front end marks it (no register added, so two designs keep one
//    timing) and simulated cycle by cycle on a seeded input sequence, gives the values
//    of every output in every cycle;
//  - a message handler that records the generation layer's warnings.

#include <map>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "kitgen_support.h"
#include "mqx_common/messages.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/wire.h"

namespace prep_test {

using kitgen::NumTypeSpec;
using kitgen::sfix;
using kitgen::ufix;

// A model (a generation root when asked) marked for folding.
vorsk::Model* markedModel(kitgen::KitBuilder& k, const std::string& name, bool root = true);
// A model block of the name in the holder, instantiating the model.
vorsk::Block* instanceOf(kitgen::KitBuilder& k, vorsk::Model* holder, const std::string& name,
                         vorsk::Model* instantiated);
// The vector type of the length over the element type.
NumTypeSpec vectorType(kitgen::KitBuilder& k, int length, const NumTypeSpec& element);

// Registers the folding library's passes and handlers for the design's
// context, then runs the named passes over the design, in order, each with
// a default parameter context.
void runPasses(vorsk::Design& design, const std::vector<std::string>& passes);

// The blocks of a channel subsystem.
struct ChannelFrame {
  vorsk::Block* input = nullptr;
  vorsk::Block* channelIn = nullptr;
  vorsk::Block* channelOut = nullptr;
  vorsk::Block* output = nullptr;
  // The channel-in block's data wires 0, 1, ...
  std::vector<vorsk::Wire*> data;
};

// The input block "inBlock" of the model with the wires "valid", "channel"
// and "x<i>" (each typed by a type pin), feeding a channel-in block "chIn"
// (its data wires numbered).
ChannelFrame openFrame(kitgen::KitBuilder& k, vorsk::Model* m, const std::vector<NumTypeSpec>& inputs);
// A channel-out block "chOut" fed by the channel-in block's valid and
// channel and by the results (as data 0, 1, ...), and the output block
// "outBlock" reading its wires as "valid", "channel" and "q<i>".
void closeFrame(kitgen::KitBuilder& k, vorsk::Model* m, ChannelFrame& frame, const std::vector<vorsk::Wire*>& results);

// Marks the model unscheduled the way the front end marks a subsystem whose
// synthesis style is neither scheduled nor shuffled and not optimised:
// circuit timing "noScheduleNoShuffle" and optimisation "false". That is the
// one unscheduled marking under which channel and signal blocks are legal;
// generation adds no register to such a model.
void markUnscheduled(vorsk::Model& model);
// Marks the model scheduled the way the front end marks a subsystem of the
// scheduled synthesis style: neither circuit timing nor optimisation set.
void markScheduled(vorsk::Model& model);

// How the behaviour oracle marks every model of its copy.
enum class Timing {
  // markUnscheduled: no register is added, so two designs keep one timing.
  Unscheduled,
  // markScheduled: for blocks that only an optimised model can generate
  // (a cast that saturates symmetrically is decomposed by the optimisation,
  // which the unscheduled marking switches off).
  Scheduled,
};

// Clones the design into the empty design "copy", prepares the copy for
// generation with every model marked by the timing and generates it.
kitgen::Generation generateCopy(vorsk::Design& copy, const vorsk::Design& design, Timing timing = Timing::Unscheduled);
// The values of every output of the generated root model in every cycle:
// "<output unit>.<port>" -> one text per cycle.
using Trace = std::map<std::string, std::vector<std::string>>;
// Simulates a copy of the design (the design itself is left as it is): the
// copy's root model of the name is generated and run for the cycles on
// inputs drawn from the seed.
Trace simulate(const vorsk::Design& design, const std::string& root, int cycles = 40, unsigned seed = 5,
               Timing timing = Timing::Unscheduled);
// The trace without the outputs whose names start with one of the prefixes.
Trace without(Trace trace, const std::vector<std::string>& prefixes);

// Records the generation layer's warnings while it lives.
class WarningRecorder : public OSRLAMessageHandler {
public:
  WarningRecorder();
  ~WarningRecorder() override;
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override;

  std::vector<std::string> warnings;

private:
  OSRLAMessageHandler* m_previous;
};

// "block.port <- driverBlock.wire" for every port of every block of the
// model, sorted.
std::vector<std::string> connections(const vorsk::Model& model);
// Every parameter of the node as "key=value", in key order (a wire
// connection shows the wire's block and name).
std::vector<std::string> paramList(const vorsk::Node& node);
// The text of the node's parameter under the key as paramList writes it,
// "<none>" when absent.
std::string paramText(const vorsk::Node& node, const vorsk::PureValueRef& key);
// Puts the signal from the begin block's wire to the end block's port on the
// ignore schedule domain (the model's schedule-domain list).
void ignoreDomain(kitgen::KitBuilder& k, vorsk::Model* m, const std::string& beginBlock,
                  const vorsk::PureValueRef& beginWire, const std::string& endBlock,
                  const vorsk::PureValueRef& endPort);
// The blocks of the model whose names (as text) contain the part, in name
// order.
std::vector<vorsk::Block*> blocksNamed(vorsk::Model& model, const std::string& part);
// The exact value of a number value that is a multiple of 2^-64 (-12345
// for anything else).
mpq_class exactValue(const vorsk::Value* value);
inline mpq_class exactValue(const vorsk::ValueRefBase<vorsk::Value>& value) { return exactValue(value.get_ptr()); }
inline mpq_class exactValue(const vorsk::PureValueRef& value) { return exactValue(value.get_ptr()); }
// The names of the model's blocks, in name order.
std::vector<std::string> blockNames(const vorsk::Model& model);
// The model of the name in the design, or null.
vorsk::Model* findModel(vorsk::Design& design, const std::string& name);

} // namespace prep_test
