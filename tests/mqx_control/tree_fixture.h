#pragma once
// What the tree-creation tests share: a compiled host model with the
// control block's model cache and control object in place, the block list
// fetched through the host as the control block fetches it, a record of the
// warnings, and builders of the design-level blocks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "create_blocks.h"
#include "matlab/host.h"
#include "model_cache.h"
#include "mqx_common/messages.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/tblock.h"
#include "sfunc_test_util.h"
#include "simhost/model.h"
#include "simhost/simulation.h"
#include "vorsk/context.h"

namespace mctl_test {

inline const char* const kPrimitive = "Ostrel Advanced Blockset primitive";
inline std::string product(const std::string& maskType) { return std::string(kProductMaskPrefix) + maskType; }

// The names of a node's ports, in order.
inline std::vector<std::string> names(const std::vector<TPort*>& ports) {
  std::vector<std::string> out;
  for (const TPort* p : ports) out.push_back(p->m_name);
  return out;
}

// Design-level blocks of a model.
simhost::SFunctionBlock& addControl(simhost::Model& m, const std::string& path);
simhost::StructureBlock& addSignals(simhost::Model& m, const std::string& path);
simhost::StructureBlock& addDevice(simhost::Model& m, const std::string& path);
// A primitive block run by the stand-in primitive S-function.
simhost::SFunctionBlock& addPrimitive(simhost::Model& m, const std::string& path, const std::string& kind, int inputs,
                                      int outputs, const std::string& outputTypes = "");
// A minimal design around whatever a test adds: top/Control, top/Signals.
void addDesign(simhost::Model& m);

// The warnings reported while it lives.
class WarningRecord : public OSRLAMessageHandler {
public:
  WarningRecord() : m_previous(OSRLAMessageHandler::setMessageHandler(this)) {}
  ~WarningRecord() override { OSRLAMessageHandler::setMessageHandler(m_previous); }
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    if (severity == WARNING) entries.push_back({id, text});
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.first);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> entries;

private:
  OSRLAMessageHandler* m_previous;
};

// A compiled and started model whose control block (a stand-in module) has
// the control object in its pointer-work slot 0, registered in the root's
// model cache under the control block's path, as the control block's size
// initialisation and start will do.
class TreeRun {
public:
  explicit TreeRun(simhost::Model& model, const std::string& controlPath = "top/Control");
  ~TreeRun();
  TreeRun(const TreeRun&) = delete;
  TreeRun& operator=(const TreeRun&) = delete;

  // Empty when the model compiled and started; else why not.
  const std::string& problem() const { return m_problem; }
  // The block list of the model, asked of the host with bdroot as the
  // control block asks it.
  matlab::ArrayPtr blockList();
  // CreateBlocks on the model's list (or on a given one).
  std::int32_t create();
  std::int32_t create(const mxArray* list);
  TSubSystemBlock* top() const { return control->m_topBlock; }
  TBlock* node(const std::string& path) const { return top() ? top()->getBlockFromPath(path.c_str()) : nullptr; }

  simhost::Simulation sim;
  vorsk::ContextMgr context;
  std::unique_ptr<matlab::CurrentHost> scope;
  CModelCache* cache = nullptr;
  CControl* control = nullptr; // owned by the cache
  SimStruct* S = nullptr;
  std::unordered_map<double, std::string> handles;

private:
  std::string m_problem;
};

// A text cell of a block list replaced, and the row of a path.
void setCell(const mxArray* list, size_t row, size_t column, mxArray* value);
size_t rowOf(const mxArray* list, const std::string& path);

} // namespace mctl_test
