#include "ketrel/sim_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <queue>
#include <typeinfo>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_message.h"

namespace Sim {

// ---------------------------------------------------------------------------
// Schedule

Schedule::Schedule(Manager* manager) : owner(manager) {}

Schedule::~Schedule() { RestoreNumbers(); }

void Schedule::RestoreNumbers() {
    for (Port_Out_Con_Int* port : moved_) port->MoveNumber(nullptr);
    moved_.clear();
    for (Port_Out_Con* port : mirrored_) port->MirrorLowWord(nullptr);
    mirrored_.clear();
}

void Schedule::BuildKernels() {
    RestoreNumbers();
    kernelConnections_ = ConnectionChanges();
    const size_t n = order_.size();
    // The shared constant node belongs to every manager: its ports stay.
    auto movable = [this](size_t p) { return order_[p] != top_; };
    // The output ports of a node: every registered port that is not an input
    // (constant ports answer IsInput too).
    auto isOutput = [](Port_Base* port) { return !port->IsInput(); };

    // The table: the output ports of the nodes in evaluation order (each
    // node's from firstSlot[p]), then the constants that kernels read.
    std::vector<uint32_t> firstSlot(n + 1, 0);
    std::vector<Port_Base*> slotPort;
    for (size_t p = 0; p < n; ++p) {
        firstSlot[p] = uint32_t(slotPort.size());
        if (!movable(p)) continue;
        for (const auto& [name, port] : order_[p]->portsByName)
            if (isOutput(port)) slotPort.push_back(port);
    }
    firstSlot[n] = uint32_t(slotPort.size());
    std::vector<WordEvaluation> described(n);
    std::vector<uint8_t> has(n, 0);
    std::vector<Port_Base*> constants;
    for (size_t p = 0; p < n; ++p) {
        has[p] = movable(p) && order_[p]->DescribeWords(described[p]);
        if (!has[p]) continue;
        for (Port_In* in : described[p].inputs) {
            Port_Base* source = in ? in->GetSource() : nullptr;
            if (source && source->IsInput() && source->IsOutput() &&
                std::find(constants.begin(), constants.end(), source) == constants.end())
                constants.push_back(source);  // a constant port
        }
    }
    values_.assign(slotPort.size() + constants.size(), 0);
    moved_.clear();
    mirrored_.clear();
    for (size_t k = 0; k < slotPort.size(); ++k) {
        Port_Base* port = slotPort[k];
        if (typeid(*port) == typeid(Port_Out_Con_Int)) {
            static_cast<Port_Out_Con_Int*>(port)->MoveNumber(&values_[k]);
            moved_.push_back(static_cast<Port_Out_Con_Int*>(port));
        } else if (auto* wide = dynamic_cast<Port_Out_Con*>(port)) {
            wide->MirrorLowWord(&values_[k]);
            mirrored_.push_back(wide);
        } else {
            slotPort[k] = nullptr;  // an output of another kind: never read from the table
        }
    }
    for (size_t c = 0; c < constants.size(); ++c) values_[slotPort.size() + c] = constants[c]->GetInt();

    // The slot of a port: found among its owner's outputs, or a constant.
    auto slot = [&](Port_Base* port, uint32_t& where) {
        Node_Base* owner = port->GetOwner();
        if (owner && owner != top_) {
            const uint32_t r = owner->registrationIndex;
            if (r < allNodes.size() && allNodes[r] == owner) {
                const uint32_t p = positionOf_[r];
                for (uint32_t k = firstSlot[p]; k < firstSlot[p + 1]; ++k)
                    if (slotPort[k] == port) {
                        where = k;
                        return true;
                    }
            }
        }
        for (size_t c = 0; c < constants.size(); ++c)
            if (constants[c] == port) {
                where = uint32_t(slotPort.size() + c);
                return true;
            }
        return false;
    };

    kernels_.assign(n, Kernel{});
    kernelInputs_.clear();
    readPorts_.clear();
    widePorts_.clear();
    wordNodes_ = 0;
    for (size_t p = 0; p < n; ++p) {
        if (!has[p]) continue;
        const WordEvaluation& e = described[p];
        Kernel k;
        k.op = e.op;
        k.constant = e.constant;
        k.words = e.words;
        k.tick = e.op == WordEvaluation::kNodeWords ? e.tick : nullptr;
        bool usable = e.op != WordEvaluation::kNone && e.inputs.size() < 256;
        if (e.op == WordEvaluation::kNodeWords) usable = usable && e.words && e.inputs.size() <= 8;
        if (e.op == WordEvaluation::kConcat) usable = usable && e.ranges.size() == e.inputs.size();
        const int outs = e.op == WordEvaluation::kAdd ? 2 : e.op == WordEvaluation::kWideProduct ? 0 : 1;
        if (e.op == WordEvaluation::kWideProduct) {
            // A wide output: written through the port, its low word mirrored.
            Port_Out* out = e.outputs[0];
            usable = usable && out && typeid(*out) == typeid(Port_Out_Con) && out->GetWidth() <= 64;
            if (usable) {
                k.out[0] = uint32_t(widePorts_.size());
                widePorts_.push_back(static_cast<Port_Out_Con*>(out));
            }
        }
        for (int o = 0; o < outs && usable; ++o) {
            // Only one-word outputs are written from the table.
            Port_Out* out = e.outputs[o];
            usable = out && typeid(*out) == typeid(Port_Out_Con_Int) && slot(out, k.out[o]);
            if (usable) k.mask[o] = static_cast<Port_Out_Con_Int*>(out)->Mask();
        }
        const size_t first = kernelInputs_.size();
        for (size_t i = 0; i < e.inputs.size() && usable; ++i) {
            Port_In* in = e.inputs[i];
            if (!in || typeid(*in) != typeid(Port_In_Int) || !in->GetSource()) {
                usable = false;
                break;
            }
            KernelInput ki{};
            if (!slot(in->GetSource(), ki.source)) {
                ki.source = kThroughPort + uint32_t(readPorts_.size());
                readPorts_.push_back(in->GetSource());
            }
            ki.inversion = static_cast<Port_In_Int*>(in)->InversionNumber();
            ki.mask = static_cast<Port_In_Int*>(in)->Mask();
            if (e.op == WordEvaluation::kConcat) ki.range = e.ranges[i];
            kernelInputs_.push_back(ki);
        }
        if (!usable) {
            kernelInputs_.resize(first);
            continue;
        }
        k.firstInput = uint32_t(first);
        k.inputCount = uint8_t(e.inputs.size());
        kernels_[p] = k;
        ++wordNodes_;
        // Its clock edge does nothing: no tick.
        if (!e.clocked) tickSet.Set(order_[p]->registrationIndex, false);
    }
    kernelInputs_.shrink_to_fit();
}

inline bool Schedule::Execute(size_t position) {
    const Kernel& k = kernels_[position];
    const KernelInput* in = kernelInputs_.data() + k.firstInput;
    switch (k.op) {
    case WordEvaluation::kAdd: {
        const uint32_t s = Read(in[0]) + Read(in[1]) + Read(in[2]);
        const bool carry = Write(k.out[1], k.mask[1], (s >> k.constant) & 1u);
        const bool out = Write(k.out[0], k.mask[0], s & k.mask[0]);
        return out || carry;
    }
    case WordEvaluation::kChoose:
        return Write(k.out[0], k.mask[0], Read(in[2]) != 0 ? Read(in[1]) : Read(in[0]));
    case WordEvaluation::kBitwiseChoose: {
        const uint32_t a = Read(in[0]), b = Read(in[1]), c = Read(in[2]);
        return Write(k.out[0], k.mask[0], (~c & a) | (b & c));
    }
    case WordEvaluation::kParity:
        return Write(k.out[0], k.mask[0], uint32_t(__builtin_popcount(Read(in[0]) & k.constant)) & 1u);
    case WordEvaluation::kAllOnes:
        return Write(k.out[0], k.mask[0], Read(in[0]) == k.constant ? 1u : 0u);
    case WordEvaluation::kAnyOne:
        return Write(k.out[0], k.mask[0], Read(in[0]) != 0 ? 1u : 0u);
    case WordEvaluation::kShiftDown:
        return Write(k.out[0], k.mask[0], k.constant >= 32 ? 0u : Read(in[0]) >> k.constant);
    case WordEvaluation::kProduct:
        return Write(k.out[0], k.mask[0], uint32_t(uint64_t(Read(in[0])) * Read(in[1])) & k.mask[0]);
    case WordEvaluation::kWideProduct:
        return widePorts_[k.out[0]]->SetKnown(uint64_t(Read(in[0])) * Read(in[1]));
    case WordEvaluation::kConcat: {
        uint32_t result = 0;
        for (uint32_t i = 0; i < k.inputCount; ++i) {
            const WordEvaluation::Range& r = in[i].range;
            result |= ((Read(in[i]) >> r.shift) & PortMask(r.width)) << r.dest;
        }
        return Write(k.out[0], k.mask[0], result);
    }
    case WordEvaluation::kNodeWords: {
        uint32_t words[8], out = 0;
        for (uint32_t i = 0; i < k.inputCount; ++i) words[i] = Read(in[i]);
        return k.words(order_[position], words, &out) && Write(k.out[0], k.mask[0], out);
    }
    default:
        return order_[position]->Evaluate();
    }
}

int32_t Schedule::SettleLimitFor(uint64_t nodes) {
    const float n = float(nodes);
    if (n * n + 100.0f >= 2147483648.0f) return INT32_MAX;
    return int32_t(nodes * nodes + 100);
}

void Schedule::Register() {
    tickSet.assign(owner->table_.size(), false);
    allNodes.clear();
    designInputs.clear();
    top_ = nullptr;
    for (const Manager::Entry& entry : owner->table_) {
        Node_Base* node = entry.node;
        if (!node) continue;
        node->PrepareModel();
        node->registrationIndex = uint32_t(allNodes.size());
        allNodes.push_back(node);
        if (node->name == "(top)")
            top_ = node;
        else if (dynamic_cast<Node_Perimeter_In*>(node))
            designInputs.push_back(node);
        node->SetManager(owner);
        tickSet.Set(node->registrationIndex, !node->NeedsNoTick());
    }
    // Inputs named in the input order come first, by position; the others
    // follow in registration order.
    const std::map<std::string, int>& order = owner->inputOrder;
    auto position = [&order](Node_Base* node) {
        auto found = order.find(node->name);
        return found == order.end() ? INT_MAX : found->second;
    };
    std::stable_sort(designInputs.begin(), designInputs.end(),
                     [&position](Node_Base* a, Node_Base* b) { return position(a) < position(b); });
}

void Schedule::FillReaderMap() {
    const size_t n = allNodes.size();
    // Calls f(driver, reader) for every input connection of every reader, in
    // registration order of the readers and input order within each. Inputs
    // fed by the constant node make no entry; nor do drivers that this
    // schedule did not register (nodes retired by a duplicate name), which
    // are never evaluated.
    auto forEachConnection = [this, n](auto f) {
        for (size_t r = 0; r < n; ++r) {
            Node_Base* reader = allNodes[r];
            if (reader == top_) continue;
            for (Port_Base* port : reader->inputPorts) {
                // A constant port is its own source.
                Port_Base* source = port->IsOutput() ? port : static_cast<Port_In*>(port)->GetSource();
                Node_Base* driver = source ? source->GetOwner() : nullptr;
                if (!driver || driver == top_) continue;
                const uint32_t d = driver->registrationIndex;
                if (d >= n || allNodes[d] != driver) continue;
                f(d, uint32_t(r));
            }
        }
    };
    readersStart_.assign(n + 1, 0);
    forEachConnection([this](uint32_t d, uint32_t) { ++readersStart_[d + 1]; });
    for (size_t i = 0; i < n; ++i) readersStart_[i + 1] += readersStart_[i];
    readers_.resize(readersStart_[n]);
    std::vector<uint32_t> fill(readersStart_.begin(), readersStart_.end() - 1);
    forEachConnection([this, &fill](uint32_t d, uint32_t r) { readers_[fill[d]++] = r; });
}

std::vector<uint32_t> Schedule::TopologicalOrder() {
    const uint32_t n = uint32_t(allNodes.size());
    constexpr uint32_t kNone = ~uint32_t(0);

    // Tarjan's algorithm, without recursion, over the nodes of `members`
    // (registration indexes; all nodes when empty) and the connections that
    // `follow` accepts. Every component found gets a number in `component`,
    // in the order Tarjan finds them (readers before drivers).
    std::vector<uint32_t> index(n, kNone), low(n, 0), component(n, kNone);
    std::vector<uint8_t> onStack(n, 0);
    std::vector<uint32_t> stack;
    struct Frame {
        uint32_t node;
        uint32_t next;  // position in the node's reader range
    };
    std::vector<Frame> frames;
    uint32_t counter = 0, components = 0;
    auto tarjan = [&](const std::vector<uint32_t>& roots, auto follow) {
        for (uint32_t root : roots) {
            if (index[root] != kNone) continue;
            frames.push_back({root, readersStart_[root]});
            index[root] = low[root] = counter++;
            stack.push_back(root);
            onStack[root] = 1;
            while (!frames.empty()) {
                Frame& f = frames.back();
                const uint32_t v = f.node;
                if (f.next < readersStart_[v + 1]) {
                    const uint32_t w = readers_[f.next++];
                    if (!follow(v, w)) continue;
                    if (index[w] == kNone) {
                        index[w] = low[w] = counter++;
                        stack.push_back(w);
                        onStack[w] = 1;
                        frames.push_back({w, readersStart_[w]});
                    } else if (onStack[w]) {
                        low[v] = std::min(low[v], index[w]);
                    }
                    continue;
                }
                if (low[v] == index[v]) {
                    uint32_t w;
                    do {
                        w = stack.back();
                        stack.pop_back();
                        onStack[w] = 0;
                        component[w] = components;
                    } while (w != v);
                    ++components;
                }
                frames.pop_back();
                if (!frames.empty()) {
                    const uint32_t parent = frames.back().node;
                    low[parent] = std::min(low[parent], low[v]);
                }
            }
        }
    };

    // First over every connection.
    std::vector<uint32_t> all(n);
    for (uint32_t i = 0; i < n; ++i) all[i] = i;
    tarjan(all, [](uint32_t, uint32_t) { return true; });

    // The members of each component, and whether a node reads itself.
    std::vector<uint32_t> size(components, 0);
    for (uint32_t i = 0; i < n; ++i) ++size[component[i]];
    auto readsItself = [this](uint32_t v) {
        for (uint32_t k = readersStart_[v]; k < readersStart_[v + 1]; ++k)
            if (readers_[k] == v) return true;
        return false;
    };

    // Inside every component that holds a loop, the connections out of a
    // sequential node are dropped unless the node has an asynchronous input
    // driven from the same component, and the components are found again.
    std::vector<uint32_t> loopMembers;
    std::vector<uint8_t> cutsOut(n, 0);
    const std::vector<uint32_t> first(component);
    for (uint32_t i = 0; i < n; ++i) {
        if (size[first[i]] == 1 && !readsItself(i)) continue;
        loopMembers.push_back(i);
        Node_Base* node = allNodes[i];
        if (!node->IsSequential()) continue;
        bool async = false;
        if (node->HasAsyncInputs()) {
            for (Port_Base* port : node->inputPorts) {
                Port_Base* source = port->IsOutput() ? port : static_cast<Port_In*>(port)->GetSource();
                Node_Base* driver = source ? source->GetOwner() : nullptr;
                if (!driver || driver == top_) continue;
                const uint32_t d = driver->registrationIndex;
                if (d < n && allNodes[d] == driver && first[d] == first[i] && node->HasAsyncPathFrom(driver)) {
                    async = true;
                    break;
                }
            }
        }
        cutsOut[i] = !async;
    }
    if (!loopMembers.empty()) {
        for (uint32_t v : loopMembers) index[v] = kNone;
        tarjan(loopMembers, [&](uint32_t v, uint32_t w) { return first[v] == first[w] && !cutsOut[v]; });
    }

    // The final components, and the loops among them.
    size.assign(components, 0);
    for (uint32_t i = 0; i < n; ++i) ++size[component[i]];
    inLoop_.assign(n, 0);
    loopNodes_ = 0;
    for (uint32_t v : loopMembers) {
        const bool loop = size[component[v]] > 1 || (!cutsOut[v] && readsItself(v));
        inLoop_[v] = loop;
        loopNodes_ += loop;
    }

    // The components in topological order of the connections that count (all
    // of them between components): each time, of the components whose drivers
    // are all placed, the one holding the earliest-created node comes next;
    // the nodes of a loop follow each other in creation order.
    std::vector<uint32_t> key(components, kNone), waiting(components, 0);
    for (uint32_t i = 0; i < n; ++i) key[component[i]] = std::min(key[component[i]], allNodes[i]->orderNumber);
    auto counts = [&](uint32_t v, uint32_t w) {
        return component[v] != component[w] && (first[v] != first[w] || !cutsOut[v]);
    };
    for (uint32_t v = 0; v < n; ++v)
        for (uint32_t k = readersStart_[v]; k < readersStart_[v + 1]; ++k)
            if (counts(v, readers_[k])) ++waiting[component[readers_[k]]];
    std::vector<uint32_t> memberStart(components + 1, 0), members(n);
    for (uint32_t i = 0; i < n; ++i) ++memberStart[component[i] + 1];
    for (uint32_t c = 0; c < components; ++c) memberStart[c + 1] += memberStart[c];
    {
        std::vector<uint32_t> byCreation(all);
        std::sort(byCreation.begin(), byCreation.end(), [this](uint32_t a, uint32_t b) {
            return allNodes[a]->orderNumber < allNodes[b]->orderNumber;
        });
        std::vector<uint32_t> fill(memberStart.begin(), memberStart.end() - 1);
        for (uint32_t v : byCreation) members[fill[component[v]]++] = v;
    }
    using Ready = std::pair<uint32_t, uint32_t>;  // (key, component)
    std::priority_queue<Ready, std::vector<Ready>, std::greater<Ready>> ready;
    for (uint32_t c = 0; c < components; ++c)
        if (!waiting[c]) ready.push({key[c], c});
    std::vector<uint32_t> order;
    order.reserve(n);
    while (!ready.empty()) {
        const uint32_t c = ready.top().second;
        ready.pop();
        for (uint32_t m = memberStart[c]; m < memberStart[c + 1]; ++m) {
            const uint32_t v = members[m];
            order.push_back(v);
            for (uint32_t k = readersStart_[v]; k < readersStart_[v + 1]; ++k) {
                const uint32_t w = readers_[k];
                if (counts(v, w) && --waiting[component[w]] == 0) ready.push({key[component[w]], component[w]});
            }
        }
    }
    return order;
}

void Schedule::Build() {
    FillReaderMap();
    const std::vector<uint32_t> order = TopologicalOrder();
    const size_t n = order.size();

    // The nodes keep the order numbers they had, handed out again in the new
    // order, so that the numbers stay unique and ascend along it.
    std::vector<uint32_t> numbers;
    numbers.reserve(n);
    for (Node_Base* node : allNodes) numbers.push_back(node->orderNumber);
    std::sort(numbers.begin(), numbers.end());
    order_.resize(n);
    positionOf_.assign(n, 0);
    std::vector<uint8_t> loop(n, 0);
    for (size_t p = 0; p < n; ++p) {
        Node_Base* node = allNodes[order[p]];
        order_[p] = node;
        positionOf_[order[p]] = uint32_t(p);
        node->orderNumber = numbers[p];
        loop[p] = inLoop_[order[p]];
    }
    inLoop_ = std::move(loop);
    nodesByOrder.assign(n ? size_t(numbers.back()) + 1 : 0, nullptr);
    for (Node_Base* node : order_) nodesByOrder[node->orderNumber] = node;

    // Readers as ranges of positions, each reader once per driver.
    readerStart_.assign(n + 1, 0);
    readerPositions_.clear();
    readerPositions_.reserve(readers_.size());
    for (size_t p = 0; p < n; ++p) {
        const uint32_t v = order[p];
        const size_t begin = readerPositions_.size();
        for (uint32_t k = readersStart_[v]; k < readersStart_[v + 1]; ++k)
            readerPositions_.push_back(positionOf_[readers_[k]]);
        std::sort(readerPositions_.begin() + ptrdiff_t(begin), readerPositions_.end());
        readerPositions_.erase(std::unique(readerPositions_.begin() + ptrdiff_t(begin), readerPositions_.end()),
                               readerPositions_.end());
        readerStart_[p + 1] = uint32_t(readerPositions_.size());
    }
    readerPositions_.shrink_to_fit();
    designInputPositions_.clear();
    for (Node_Base* input : designInputs) designInputPositions_.push_back(positionOf_[input->registrationIndex]);
    BuildKernels();

    // The first settle evaluates every node once.
    queue_.Reset(uint32_t(n));
    for (size_t p = 0; p < n; ++p) queue_.Push(uint32_t(p));
    readersStart_.clear();
    readersStart_.shrink_to_fit();
    readers_.clear();
    readers_.shrink_to_fit();
    settleLimit = SettleLimitFor(allNodes.size());
    built = true;
}

void Schedule::ClockTick() {
    // Registration indexes are positions in the all-nodes list, so the scan
    // visits the ticking nodes in that list's order.
    tickSet.ForEachSet([this](size_t index) {
        const uint32_t position = positionOf_[index];
        const Kernel& k = kernels_[position];
        uint32_t out = 0;
        const bool changed = k.tick ? k.tick(order_[position], &out) && Write(k.out[0], k.mask[0], out)
                                    : allNodes[index]->Tick();
        if (changed) QueueReaders(position);
    });
}

void Schedule::Settle() {
    for (size_t i = 0; i < designInputs.size(); ++i)
        if (!designInputs[i]->NeedsNoTick()) queue_.Push(designInputPositions_[i]);
    int64_t count = 0;
    while (!queue_.Empty()) {
        const uint32_t position = queue_.PopMin();
        const bool changed =
            kernels_[position].op == WordEvaluation::kNone ? order_[position]->Evaluate() : Execute(position);
        if (changed) QueueReaders(position);
        if (++count > settleLimit) UnstableLoopReport();
    }
    evaluations += uint64_t(count);
    lastSettleEvaluations = uint64_t(count);
}

void Schedule::UnstableLoopReport() {
    const bool first = !warned;
    if (first) {
        PostMessage(kWarning,
                    "Design may contain an unstable concurrent logic loop; nodes did not converge to stable values "
                    "within reasonable time.");
        PostMessage(kInfo, "Simulation speed and results may be affected. This warning will only be displayed once.");
    }
    // Taken out of the queue, a node may be queued again by a later change.
    std::string list;
    while (!queue_.Empty()) {
        const uint32_t position = queue_.PopMin();
        if (first) list += " " + order_[position]->name;
    }
    if (first) {
        PostMessage(kInfo, "The following nodes may be unstable: " + list);
        warned = true;
    }
}

bool Schedule::SearchFrom(uint32_t start) {
    // The search visits the readers of each node depth first, as a recursion
    // would, on a stack of its own so that long chains cannot exhaust the
    // thread's stack.
    struct Frame {
        uint32_t node;
        uint32_t next;
    };
    std::vector<Frame> stack{{start, readersStart_[start]}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= readersStart_[top.node + 1]) {
            stack.pop_back();
            continue;
        }
        Node_Base* from = allNodes[top.node];
        const uint32_t r = readers_[top.next++];
        Node_Base* reader = allNodes[r];
        if (reader->visitCount >= 10) continue;
        ++reader->visitCount;
        if (dynamic_cast<Node_Perimeter_Out*>(reader)) return true;
        if (!reader->IsSequential() || (reader->HasAsyncInputs() && reader->HasAsyncPathFrom(from)))
            stack.push_back(Frame{r, readersStart_[r]});
    }
    return false;
}

// ---------------------------------------------------------------------------
// Manager

namespace {

bool AnswerFalse(void*, const char*, KDB::ParamValue*) { return false; }

} // namespace

Manager::Manager(const std::string& designName) : table_(ArenaAllocator<Entry>(&arena_)), name(designName) {
    Node_Constant_Sngl& constants = Node_Constant_Sngl::Instance();
    Slot("(top)") = &constants;
    constants.Init("(top)", ParamSource(&AnswerFalse, this), 0);
    constants.SetManager(this);
}

Manager::~Manager() {
    for (const Entry& entry : table_)
        if (entry.node) entry.node->Shutdown();
    for (Node_Base* node : retired_) node->Shutdown();
    schedule.reset();
    for (const Entry& entry : table_)
        if (entry.node && entry.node->IsOwnedByManager()) Destroy(entry.node);
    for (Node_Base* node : retired_)
        if (node->IsOwnedByManager()) Destroy(node);
    // The shared constant node outlives this manager; it must not answer to it.
    Node_Constant_Sngl& constants = Node_Constant_Sngl::Instance();
    if (constants.GetManager() == this) constants.SetManager(nullptr);
}

void Manager::Destroy(Node_Base* node) {
    if (node->inArena_)
        node->~Node_Base();
    else
        delete node;
}

Node_Base*& Manager::Slot(const std::string& nodeName) {
    if (const size_t* found = index_.Find(nodeName)) return table_[*found].node;
    char* text = static_cast<char*>(arena_.Allocate(nodeName.size() + 1, 1));
    std::memcpy(text, nodeName.c_str(), nodeName.size() + 1);
    table_.push_back(Entry{std::string_view(text, nodeName.size()), nullptr});
    index_.Insert(table_.back().name, table_.size() - 1);
    return table_.back().node;
}

Node_Base* Manager::GetNode(const std::string& nodeName) { return Slot(nodeName); }

Node_Base* Manager::FindNode(const std::string& nodeName) const {
    const size_t* found = index_.Find(nodeName);
    return found ? table_[*found].node : nullptr;
}

void Manager::SetInputOrder(const std::vector<std::string>& names) {
    for (size_t k = 0; k < names.size(); ++k) inputOrder.emplace(names[k], int(k));
}

void Manager::Adopt(Node_Base* node, const std::string& nodeName, const ParamSource& source) {
    const ParamSource effective = source.IsEmpty() ? ParamSource(&AnswerFalse, this) : source;
    auto duplicate = [&nodeName] {
        return "Node name '" + nodeName + "' was not unique. This is an unrecoverable design violation.";
    };
    if (nodeName == "(top)") {
        // The shared constant node keeps the name; the new node stays out of
        // the table and is freed with the manager.
        PostMessage(kFatal, duplicate());
        retired_.push_back(node);
    } else {
        Node_Base*& slot = Slot(nodeName);
        if (slot) {
            // Other nodes' inputs may still read the earlier node's ports, and
            // a schedule may hold it: it is retired, not deleted.
            PostMessage(kFatal, duplicate());
            retired_.push_back(slot);
        }
        slot = node;
    }
    // The number of table entries, and always above the previous number, so
    // that a replaced name or a filled empty entry cannot repeat a number.
    const uint32_t order = std::max<uint32_t>(uint32_t(table_.size()), lastOrder_ + 1);
    lastOrder_ = order;
    node->SetManager(this);
    node->Init(nodeName, effective, order);
    schedule.reset();
}

void Manager::EnsureSchedule() {
    if (schedule) return;
    schedule = std::make_unique<Schedule>(this);
    schedule->Register();
}

void Manager::Run(int cycles) {
    EnsureSchedule();
    Schedule& s = *schedule;
    // An input connected anew since the build: the kernels read the sources
    // they had, so they are made again.
    if (s.built && s.kernelConnections_ != ConnectionChanges()) s.BuildKernels();
    if (cycles > 0) {
        for (int i = 0; i < cycles; ++i) {
            if (!s.built) s.Build();
            s.ClockTick();
            ++s.cycleCount;
            s.Settle();
        }
    } else if (cycles == 0) {
        if (!s.built) s.Build();
        s.Settle();
    }
}

void Manager::ComputeFeedThrough(FeedThroughMap& result) {
    EnsureSchedule();
    Schedule& s = *schedule;
    s.FillReaderMap();
    result.clear();
    for (size_t k = 0; k < s.designInputs.size(); ++k) {
        Node_Base* input = s.designInputs[k];
        result[FeedThroughKey{input->name, int(k)}] = s.SearchFrom(input->registrationIndex);
        for (Node_Base* node : s.allNodes) node->visitCount = 0;
    }
    schedule.reset();
}

} // namespace Sim
