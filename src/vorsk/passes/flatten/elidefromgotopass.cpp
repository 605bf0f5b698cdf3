#include "vorsk/passes/flatten/elidefromgotopass.h"

#include <functional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"
#include "vorsk/workqueue.h"

namespace vorsk {

using util::internal::hasBlockType;

bool TagKey::operator<(const TagKey& other) const {
  if (type != other.type) return type < other.type;
  if (tag.get_ptr() != other.tag.get_ptr()) return std::less<const Value*>()(tag.get_ptr(), other.tag.get_ptr());
  return std::less<const Model*>()(scope, other.scope);
}

namespace {

enum TagType { kLocal = 0, kScoped = 1, kGlobal = 2, kBus = 3 };

// What one apply knows of the gotos.
struct GotoTables {
  std::map<TagKey, TagInfo> tags;
  // For each scope model, the scoped tags whose gotos took it as scope.
  std::map<Model*, std::set<PureValueRef>> scopes;
  // For each from block that drives gotos: each goto's entry and model.
  std::multimap<const Block*, std::pair<TagInfo*, Model*>> fromFed;
};

// The model and the models above it through single parents, nearest first.
// A model met again (a cycle of single references) ends the walk.
std::vector<Model*> upwardWalk(ModelTreePass& tree, Model& start) {
  std::vector<Model*> walk{&start};
  std::unordered_set<const Model*> seen{&start};
  for (Model* parent = tree.getSingleParent(start); parent && seen.insert(parent).second;
       parent = tree.getSingleParent(*parent))
    walk.push_back(parent);
  return walk;
}

// The key of a scope declaration of the tag.
PureValueRef scopeKey(const PureValueRef& tag, Context* ctx) {
  return PureValueRef(PureTupleValue::get(A_GOTO_TAG_TYPE_SCOPED.get(ctx), tag, ctx));
}

// The tag of a goto or from block made pure; reports a missing or impure tag
// under the given ids and answers empty.
PureValueRef readTag(Block& block, const char* badId, const char* missingId) {
  const NodeParamRef raw = block[A_GOTO_TAG.get(block.getContext())];
  PureValueRef tag = to_pure(raw);
  if (tag.valid()) return tag;
  if (raw.valid())
    log::error(badId, log::LogParams("tag", ValueRefBase<Value>(raw)) % log::LogParams("block", block.value()));
  else
    log::error(missingId, log::LogParams("block", block.value()));
  return PureValueRef();
}

// The first block of the model of the type, or a new one of that name.
Block& interfaceBlock(Model& model, const StaticString& type, const char* name) {
  for (Block& block : model) {
    if (hasBlockType(block, type)) return block;
  }
  Block* created = Block::create(model, name);
  created->setParam(A_BLOCK_TYPE.get(model.getContext()), ValueRefBase<Value>(type.get(model.getContext())));
  return *created;
}

// Makes the signal of the key available in the from model: output ports up
// from the goto's model to the closest common ancestor, input ports down to
// the from model. Answers false after reporting why no route exists.
bool routeAcrossModels(Model& fromModel, const TagKey& key, TagInfo& info, ModelTreePass& tree) {
  Context* ctx = fromModel.getContext();
  std::vector<Model*> fromChain;
  std::vector<Model*> gotoChain;
  if (!tree.getAncestryList(fromModel, fromChain)) {
    log::error("FROM_NO_REFCHAIN", log::LogParams("model", fromModel.value()));
    return false;
  }
  if (!tree.getAncestryList(*info.gotoModel, gotoChain)) {
    log::error("GOTO_NO_REFCHAIN", log::LogParams("model", info.gotoModel->value()));
    return false;
  }
  if (fromChain.front() != gotoChain.front()) {
    log::error("FROM_GOTO_NO_ROUTE",
               log::LogParams("gotoModel", info.gotoModel->value()) % log::LogParams("fromModel", fromModel.value()));
    return false;
  }
  std::size_t common = 0;
  while (common + 1 < fromChain.size() && common + 1 < gotoChain.size() &&
         fromChain[common + 1] == gotoChain[common + 1])
    ++common;

  PureValueRef routeName = key.tag;
  if (key.type != kBus) {
    const char* kind = key.type == kLocal ? "local" : key.type == kScoped ? "scoped" : "global";
    routeName = PureValueRef(PureTupleValue::get(StringValue::get("route", ctx), StringValue::get(kind, ctx),
                                                 info.gotoModel->getName(), key.tag, ctx));
  }

  for (std::size_t i = gotoChain.size() - 1; i > common; --i) {
    Model* below = gotoChain[i];
    Block* ref = tree.getSingleRefBlock(*below);
    Model* parent = &ref->getModel();
    if (info.modelWires.count(parent)) continue;
    Wire* carried = info.modelWires.at(below);
    interfaceBlock(*below, A_OUTPUT_BLOCK, "output").setParam(routeName, *carried);
    info.modelWires[parent] = Wire::create(*ref, routeName);
  }
  for (std::size_t i = common + 1; i < fromChain.size(); ++i) {
    Model* below = fromChain[i];
    if (info.modelWires.count(below)) continue;
    Block* ref = tree.getSingleRefBlock(*below);
    Wire* carried = info.modelWires.at(&ref->getModel());
    ref->setParam(routeName, *carried);
    info.modelWires[below] = Wire::create(interfaceBlock(*below, A_INPUT_BLOCK, "input"), routeName);
  }
  return true;
}

void gotoPhase(Design& design, ModelTreePass& tree, GotoTables& tables) {
  Context* ctx = design.getContext();
  const PureValueRef typeKey = A_GOTO_TAG_TYPE.get(ctx);
  for (Model& model : design) {
    WorkQueue queue(model);
    while (queue.next()) {
      Block& block = queue.block();
      if (!hasBlockType(block, A_GOTO_BLOCK)) continue;
      Port* port = block.getPort(A_GOTO_PORT_IN.get(ctx));
      if (!port) {
        log::error("GOTO_MISSING_PORT", log::LogParams("block", block.value()));
        continue;
      }
      Wire& wire = port->getWire();
      const PureValueRef tag = readTag(block, "GOTO_BAD_TAG", "GOTO_MISSING_TAG");
      if (!tag.valid()) continue;

      const NodeParamRef tagType = block[typeKey];
      int type = kLocal;
      if (tagType == A_GOTO_TAG_TYPE_SCOPED)
        type = kScoped;
      else if (tagType == A_GOTO_TAG_TYPE_GLOBAL)
        type = kGlobal;
      else if (tagType == A_GOTO_TAG_TYPE_BUS)
        type = kBus;
      else if (tagType != A_GOTO_TAG_TYPE_LOCAL)
        log::warn("GOTO_BAD_TAG_TYPE",
                  log::LogParams("tagType", ValueRefBase<Value>(tagType)) % log::LogParams("block", block.value()));

      Model* scope = nullptr;
      if (type == kLocal) {
        scope = &model;
      } else if (type == kScoped) {
        const PureValueRef declaration = scopeKey(tag, ctx);
        const std::vector<Model*> walk = upwardWalk(tree, model);
        scope = walk.back();
        for (Model* candidate : walk) {
          if ((*candidate)[declaration] == A_TRUE) {
            scope = candidate;
            break;
          }
        }
        tables.scopes[scope].insert(tag);
      }

      TagInfo& info = tables.tags[TagKey{type, tag, scope}];
      info.gotoModel = &model;
      info.modelWires[&model] = &wire;
      if (hasBlockType(wire.getBlock(), A_FROM_BLOCK))
        tables.fromFed.emplace(&wire.getBlock(), std::make_pair(&info, &model));
      queue.deleteCurrent();
    }
  }
}

void fromPhase(Design& design, ModelTreePass& tree, GotoTables& tables) {
  Context* ctx = design.getContext();
  for (Model& model : design) {
    WorkQueue queue(model);
    while (queue.next()) {
      Block& block = queue.block();
      if (!hasBlockType(block, A_FROM_BLOCK)) continue;
      Wire* out = block.getWire(A_FROM_WIRE_OUT.get(ctx));
      if (!out) {
        log::error("FROM_MISSING_WIRE", log::LogParams("block", block.value()));
        continue;
      }
      const PureValueRef tag = readTag(block, "FROM_BAD_TAG", "FROM_MISSING_TAG");
      if (!tag.valid()) continue;

      Model* scope = nullptr;
      for (Model* candidate : upwardWalk(tree, model)) {
        auto scoped = tables.scopes.find(candidate);
        if (scoped != tables.scopes.end() && scoped->second.count(tag)) {
          scope = candidate;
          break;
        }
      }
      std::vector<TagKey> candidates{TagKey{kLocal, tag, &model}};
      if (scope) candidates.push_back(TagKey{kScoped, tag, scope});
      candidates.push_back(TagKey{kGlobal, tag, nullptr});
      candidates.push_back(TagKey{kBus, tag, nullptr});
      auto found = tables.tags.end();
      for (const TagKey& key : candidates) {
        found = tables.tags.find(key);
        if (found != tables.tags.end()) break;
      }
      if (found == tables.tags.end()) {
        log::error("FROM_UNKNOWN_TAG", log::LogParams("tag", tag) % log::LogParams("block", block.value()));
        continue;
      }
      TagInfo& info = found->second;
      if (!routeAcrossModels(model, found->first, info, tree)) continue;

      Wire* source = info.modelWires.at(&model);
      if (source == out) {
        // The tag is published from this very from block's output (it feeds
        // a goto of its own tag): there is no other signal to read.
        log::error("FROM_RESOLVES_TO_ITSELF", log::LogParams("tag", tag) % log::LogParams("block", block.value()));
        continue;
      }
      out->replace(*source);
      // Gotos that this from block fed published its output wire, which goes
      // with it.
      auto fed = tables.fromFed.equal_range(&block);
      for (auto it = fed.first; it != fed.second; ++it) {
        auto& [gotoInfo, gotoModel] = it->second;
        auto entry = gotoInfo->modelWires.find(gotoModel);
        if (entry != gotoInfo->modelWires.end() && entry->second == out) entry->second = source;
      }
      tables.fromFed.erase(fed.first, fed.second);
      queue.deleteCurrent();
    }
    // The scope declarations that gotos used are resolved.
    auto scoped = tables.scopes.find(&model);
    if (scoped != tables.scopes.end()) {
      for (const PureValueRef& tag : scoped->second) {
        const PureValueRef declaration = scopeKey(tag, ctx);
        if (model.getParam(declaration).valid()) model.setParam(declaration, ValueRefBase<Value>());
      }
    }
  }
}

} // namespace

VORSK_PASS_DEFINITIONS(ElideFromGotoPass)
ElideFromGotoPass::ElideFromGotoPass() = default;
ElideFromGotoPass::~ElideFromGotoPass() = default;

void ElideFromGotoPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

void ElideFromGotoPass::apply(PassContext& context) {
  ModelTreePass& tree = *context.getPass<ModelTreePass>();
  Design& design = context.getDesign();
  GotoTables tables;
  gotoPhase(design, tree, tables);
  fromPhase(design, tree, tables);
}

} // namespace vorsk
