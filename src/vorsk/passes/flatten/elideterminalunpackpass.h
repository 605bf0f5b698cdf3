#pragma once
// Two per-model passes that remove blocks which only pass signals along.
//  - ElideTerminalPass deletes terminal blocks; a consumer of a terminal's
//    outputs reads the wire that drove the terminal instead.
//  - ElideUnpackPass short-circuits an unpack (aggregate, vector or complex)
//    fed directly by a pack of any of those kinds: each consumer of an
//    unpacked element reads the wire that entered the pack as that element.
//    Chains of packs and unpacks are followed through. The packs and unpacks
//    stay; dead-block removal deletes them once nothing reads them.

#include "vorsk/pass.h"

namespace vorsk {

class ElideTerminalPass : public ModelPass {
  VORSK_PASS_MEMBERS(ElideTerminalPass);

public:
  ElideTerminalPass();
  ~ElideTerminalPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
};

class ElideUnpackPass : public ModelPass {
  VORSK_PASS_MEMBERS(ElideUnpackPass);

public:
  ElideUnpackPass();
  ~ElideUnpackPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
};

} // namespace vorsk
