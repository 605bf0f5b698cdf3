/*
 * Rebuilds one model as a copy of another and splits schedule-domain entries between a model and
 * the one lifted from it. Copying takes two rounds, first blocks and wires, then connections,
 * linked by maps from source objects to their copies. The two operations share no state except the
 * schedule-domain parameter they both write.
 */
#include "sharemill/frontend/model_replacer.h"

#include <map>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace folder {

namespace {

// A counted handle of a value read through a constant node.
vorsk::ValueRefBase<vorsk::Value> handleOf(const vorsk::Value* value) {
  // Only the constness is cast away; the handle refers to the same value.
  return vorsk::ValueRefBase<vorsk::Value>(vorsk::FromPtr<vorsk::Value>(const_cast<vorsk::Value*>(value)));
}

} // namespace

using vorsk::Block;
using vorsk::PureValueRef;
using vorsk::TupleValue;
using vorsk::Value;
using vorsk::ValueRefBase;
using vorsk::Wire;

// Target and source must be different models, because the target is emptied before the source is
// read. Pointers to the target's old blocks are invalid afterwards.
void ModelReplacer::replaceModel(vorsk::Model& target, const vorsk::Model& source) {
  // Deleting a block changes the model's block list, so the blocks are collected first.
  std::vector<Block*> old;
  for (Block& block : target) old.push_back(&block);
  for (Block* block : old) delete block;

  std::map<const Block*, Block*> blocks;
  std::map<const Wire*, Wire*> wires;
  // All wires are copied before any port is connected, since a block may read a wire of a later
  // block or one in a loop.
  for (const Block& block : source) {
    Block* copy = Block::create(target, block.getName());
    vorsk::VorskUtils::copyParams(*copy, block);
    blocks[&block] = copy;
    for (const Wire& wire : block) {
      Wire* wireCopy = Wire::create(*copy, wire.getName());
      vorsk::VorskUtils::copyParams(*wireCopy, wire);
      wires[&wire] = wireCopy;
    }
  }
  // The copied parameters still connect the copies to the source's wires;
  // each port now reads the copy of its wire. A port whose wire lies outside
  // the source has no copy and is left unconnected rather than reaching into
  // another model.
  for (const Block& block : source) {
    Block* copy = blocks[&block];
    for (auto port = block.port_begin(); port != block.port_end(); ++port) {
      auto found = wires.find(&port->getWire());
      if (found != wires.end())
        (*copy)[port->getName()] = *found->second;
      else
        (*copy)[port->getName()] = ValueRefBase<Value>();
    }
  }
  const PureValueRef domains = vorsk::A_SYNTH_SCHEDULE_DOMAINS.get(target.getContext());
  target.setParam(domains, handleOf(source.getParam(domains).get_ptr()));
}

namespace ModelLifting {

void moveDomainInformation(const LiftedModelCorrespondence& correspondence, vorsk::Model& source,
                           vorsk::Model& lifted) {
  vorsk::Context* ctx = source.getContext();
  const PureValueRef key = vorsk::A_SYNTH_SCHEDULE_DOMAINS.get(ctx);
  const TupleValue* list = dynamic_cast<const TupleValue*>(source.findParam(key.get_ptr()));
  if (!list) return;
  TupleValue::Elements staying;
  TupleValue::Elements moving;
  // Both lists keep the order of the source's entries.
  for (const ValueRefBase<const Value>& entry : *list) {
    const TupleValue* spec = dynamic_cast<const TupleValue*>(entry.get_ptr());
    const TupleValue* signpost = spec ? dynamic_cast<const TupleValue*>(spec->maybeAt(2).get_ptr()) : nullptr;
    if (!signpost || signpost->size() == 0) continue;
    const PureValueRef blockName = vorsk::to_pure(signpost->maybeAt(0));
    // The lookup uses the block's name in the source, before renaming. An entry without a usable
    // name stays.
    if (!blockName.valid() || !correspondence.liftedBlocks.count(blockName)) {
      staying.push_back(handleOf(entry.get_ptr()));
      continue;
    }
    auto renamed = correspondence.nameMap.find(blockName);
    // For example, with "add" renamed to "add_1", an entry (d, begin, ("add", t, p)) moves as (d,
    // begin, ("add_1", t, p)). Index 2 exists because the signpost was read from it.
    TupleValue::Elements post = signpost->elements();
    post[0] = ValueRefBase<Value>(renamed != correspondence.nameMap.end() ? renamed->second : blockName);
    TupleValue::Elements moved = spec->elements();
    moved[2] = ValueRefBase<Value>(TupleValue::get(post, ctx));
    moving.push_back(ValueRefBase<Value>(TupleValue::get(moved, ctx)));
  }
  // Written only after the loop, which still reads the old list through a plain pointer.
  source.setParam(key, ValueRefBase<Value>(TupleValue::get(staying, ctx)));
  lifted.setParam(key, ValueRefBase<Value>(TupleValue::get(moving, ctx)));
}

} // namespace ModelLifting
} // namespace folder
