#pragma once
// Goto and from blocks connect signals by tag: a goto publishes the signal on
// its input under a tag, and every from block of a matching tag reproduces it,
// possibly in another model of the hierarchy. ElideFromGotoPass replaces the
// tags by wiring: each from block's consumers read the wire that carries the
// goto's signal, routed where needed through new output ports up the
// hierarchy and new input ports down it. Resolved gotos and froms are
// deleted; those that cannot be resolved stay and are reported.
//
// Tags are visible by kind: a local tag in the goto's own model, a scoped tag
// below the nearest model that declares its scope (a model parameter keyed
// ("gotoTagTypeScoped", tag) holding "true"), global and bus tags everywhere.

#include <map>

#include "vorsk/pass.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Model;
class Wire;

// One published signal.
struct TagKey {
  // 0 local, 1 scoped, 2 global, 3 bus.
  int type = 0;
  PureValueRef tag;
  // Local: the goto's model; scoped: the scope model; else null.
  Model* scope = nullptr;

  // By type, then tag, then scope (identity).
  bool operator<(const TagKey& other) const;
};

// What is known of one published signal.
struct TagInfo {
  // The model of the goto registered last under the key; routes start there.
  Model* gotoModel = nullptr;
  // For each model where the signal is available, the wire carrying it.
  std::map<Model*, Wire*> modelWires;
};

class ElideFromGotoPass : public Pass {
  VORSK_PASS_MEMBERS(ElideFromGotoPass);

public:
  ElideFromGotoPass();
  ~ElideFromGotoPass() override;

  void apply(PassContext& context) override;
  // Requires "ModelTreePass".
  void declare(PassDeclarations& declarations) override;
};

} // namespace vorsk
