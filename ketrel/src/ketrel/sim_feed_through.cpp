// The feed-through analysis: which design inputs reach a design output
// without passing a register.
//
// A connection from a driver D to a reader R carries a change on at once
// when R is not sequential, or when R is sequential and D drives one of its
// asynchronous inputs (HasAsyncPathFrom); a design output ends a path
// whatever it is read through. An input feeds through when such a path
// leads from it to an output. Rather than searching forward from every
// input, which costs the rest of the design per input, one pass backward
// from all outputs marks every node from which an output is reached: a
// driver of an output, or a driver whose connection to a marked reader
// carries a change on. The pass reads the input connections of the marked
// nodes only, each once, so the analysis takes time linear in the nodes and
// connections however many inputs the design has.

#include <cstdint>
#include <vector>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_manager.h"

namespace Sim {

std::vector<uint8_t> Schedule::NodesReachingOutputs() const {
    const size_t n = allNodes.size();
    constexpr uint8_t kReaches = 1, kOutput = 2;
    std::vector<uint8_t> mark(n, 0);
    std::vector<uint32_t> pending;
    for (uint32_t i = 0; i < n; ++i)
        if (dynamic_cast<Node_Perimeter_Out*>(allNodes[i])) {
            mark[i] = kOutput;
            pending.push_back(i);
        }
    while (!pending.empty()) {
        Node_Base* reader = allNodes[pending.back()];
        const bool output = mark[pending.back()] == kOutput;
        pending.pop_back();
        // Every driver of an output reaches it; a sequential reader passes
        // on only what drives its asynchronous inputs.
        const bool always = output || !reader->IsSequential();
        const bool async = !always && reader->HasAsyncInputs();
        for (Port_Base* port : reader->inputPorts) {
            const uint32_t d = DriverIndex(port);
            if (d == kNoDriver || mark[d]) continue;
            if (!always && !(async && reader->HasAsyncPathFrom(allNodes[d]))) continue;
            mark[d] = kReaches;
            pending.push_back(d);
        }
    }
    return mark;
}

void Manager::ComputeFeedThrough(FeedThroughMap& result) {
    EnsureSchedule();
    Schedule& s = *schedule;
    result.clear();
    const std::vector<uint8_t> reaches = s.NodesReachingOutputs();
    // Positions ascend, and the map is ordered by position first.
    for (size_t k = 0; k < s.designInputs.size(); ++k) {
        Node_Base* input = s.designInputs[k];
        result.emplace_hint(result.end(), FeedThroughKey{input->name, int(k)}, reaches[input->registrationIndex] != 0);
    }
    schedule.reset();
}

} // namespace Sim
