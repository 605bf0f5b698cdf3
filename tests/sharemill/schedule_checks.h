#pragma once
// The timing rules of a folding schedule, shared by the tests that check
// schedules: written from the description of the integer program, not from
// its code.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/sample_delay_splitter.h"
#include "sharemill/core/schedule.h"
#include "sharemill/core/scheduler.h"
#include "vorsk/key_constants.h"

namespace sharemill_test {

using folder::DelayInformation;
using folder::FuAllocation;
using folder::InputDescription;
using folder::InputVariableLatencyInfo;
using folder::Operation;
using folder::OperationType;
using folder::SampleDelaySplitter;
using folder::Schedule;
using folder::TerminalSpecification;
using folder::Variable;
using folder::VariableRead;

// The timing rules of a schedule, written from the description of the
// integer program: data dependencies with storage latency (a dual-memory
// read one step more), sample-delay order, sinks inside the sample period,
// the output bound and the sample-period bounds of sample writes; with a
// unit allocation, no two operations of one unit overlap in their channel
// intervals.
struct ScheduleRules {
  const InputDescription* graph;
  const DelayInformation* delays;
  InputVariableLatencyInfo latency;
  int numChannels;
  int moduloLength;
  int latencyBound;

  // Every violated rule, as text; with `only`, the rules of that operation
  // whose other operations have steps already (the search below).
  std::vector<std::string> violations(const std::map<const Operation*, int>& t,
                                      const Operation* only = nullptr) const {
    std::vector<std::string> out;
    auto name = [](const Operation* op) { return op->getName(); };
    for (const Operation* op : graph->getOperationsConst()) {
      if (only && op != only) continue;
      const OperationType type = op->getOpType();
      const int step = t.at(op);
      if (step < 0) out.push_back(name(op) + " before 0");
      if (type.getBlockTypeRef() == vorsk::PureValueRef(vorsk::A_INPUT_BLOCK) && step != 0)
        out.push_back("input not at 0");
      const bool isOutput = type.getBlockTypeRef() == vorsk::PureValueRef(vorsk::A_OUTPUT_BLOCK);
      if (isOutput && step > latencyBound) out.push_back("output after the bound");
      if (!isOutput && op->numOutputs() == 0 && step > moduloLength - numChannels)
        out.push_back(name(op) + " sink outside the period");
      if (SampleDelaySplitter::isSampleWriteOpType(type)) {
        int last = 0;
        for (const Variable& v : op->getVariables())
          last = std::max(last, latency.getVariableLatency(v) + v.getChannelNum());
        if (step + delays->getDelay(type) + last + 1 > moduloLength) out.push_back(name(op) + " write outside the period");
      }
      if (SampleDelaySplitter::isSampleReadOpType(type)) {
        const Operation* write = op->getDriver(0, 0).getOpPortPair().first;
        if (t.count(write) && t.at(write) < step + 1) out.push_back(name(write) + " written before " + name(op) + " read");
        continue;
      }
      for (int in = 0; in < op->numInputs(); ++in) {
        if (type.getInputIsRegisterFree(in)) continue;
        for (int ch = 0; ch < op->getNumChannels(); ++ch) {
          const TerminalSpecification driver = op->getDriver(in, ch);
          const Operation* src = driver.getOpPortPair().first;
          if (!t.count(src)) continue;
          // Every value of the whole connection must have passed storage.
          int storage = 0;
          for (const VariableRead& r : graph->getVariableReadsInConnection(op->getInputConnection(in, ch))) {
            const Variable v = r.getVariable();
            storage = std::max(storage, latency.getVariableLatency(v) + (latency.isDualMemVariable(v) ? 1 : 0));
          }
          if (step + ch < t.at(src) + driver.getBaseChannelNum() + delays->getDelay(src->getOpType()) + storage)
            out.push_back(name(op) + "." + std::to_string(in) + " channel " + std::to_string(ch) + " reads early");
        }
      }
    }
    return out;
  }

  // R times the objective: R t(output) + sum of the sample reads and their
  // drivers (R sample reads; without any, the output's step).
  long long scaledObjective(const std::map<const Operation*, int>& t) const {
    long long reads = 0, sum = 0, outputStep = 0;
    for (const Operation* op : graph->getOperationsConst()) {
      if (op->getOpType().getBlockTypeRef() == vorsk::PureValueRef(vorsk::A_OUTPUT_BLOCK)) outputStep = t.at(op);
      if (SampleDelaySplitter::isSampleReadOpType(op->getOpType())) {
        ++reads;
        sum += t.at(op) + t.at(op->getDriverList(0).front().getOpPortPair().first);
      }
    }
    return reads == 0 ? outputStep : reads * outputStep + sum;
  }
};

inline std::vector<std::string> unitOverlaps(const std::map<const Operation*, int>& t, const InputDescription& graph,
                                      const FuAllocation& allocation) {
  std::vector<std::string> out;
  const auto ops = graph.getOperationsConst();
  for (std::size_t i = 0; i < ops.size(); ++i)
    for (std::size_t j = i + 1; j < ops.size(); ++j) {
      if (allocation.getFuDescription(ops[i]) != allocation.getFuDescription(ops[j])) continue;
      if (!ops[i]->getOpType().isScheduledOpType()) continue;
      const int a = t.at(ops[i]), b = t.at(ops[j]);
      if (a < b + ops[j]->getNumChannels() && b < a + ops[i]->getNumChannels())
        out.push_back(ops[i]->getName() + " overlaps " + ops[j]->getName());
    }
  return out;
}

inline std::map<const Operation*, int> stepsOf(const Schedule& s, const InputDescription& graph) {
  std::map<const Operation*, int> t;
  for (const Operation* op : graph.getOperationsConst()) t[op] = s.getScheduleTime(*op);
  return t;
}

} // namespace sharemill_test
