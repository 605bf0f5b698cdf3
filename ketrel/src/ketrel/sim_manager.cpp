#include "ketrel/sim_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_message.h"

namespace Sim {

// ---------------------------------------------------------------------------
// OrderQueue

void OrderQueue::Reset(uint32_t limit) {
    const size_t words = size_t(limit) / 64 + 1;
    bits_.assign(words, 0);
    summary_.assign(words / 64 + 1, 0);
    count_ = 0;
    cursor_ = summary_.size();
}

void OrderQueue::Push(uint32_t order) {
    const size_t word = order / 64;
    if (word >= bits_.size()) {
        bits_.resize(word + 1, 0);
        summary_.resize(bits_.size() / 64 + 1, 0);
    }
    const uint64_t bit = uint64_t(1) << (order % 64);
    if (bits_[word] & bit) return;
    if (!bits_[word]) summary_[word / 64] |= uint64_t(1) << (word % 64);
    bits_[word] |= bit;
    ++count_;
    if (word / 64 < cursor_) cursor_ = word / 64;
}

uint32_t OrderQueue::PopMin() {
    while (!summary_[cursor_]) ++cursor_;
    const size_t word = cursor_ * 64 + size_t(__builtin_ctzll(summary_[cursor_]));
    const unsigned offset = unsigned(__builtin_ctzll(bits_[word]));
    bits_[word] &= bits_[word] - 1;
    if (!bits_[word]) summary_[word / 64] &= ~(uint64_t(1) << (word % 64));
    --count_;
    if (!count_) cursor_ = summary_.size();
    return uint32_t(word * 64 + offset);
}

// ---------------------------------------------------------------------------
// Schedule

Schedule::Schedule(Manager* manager) : owner(manager) {}

int32_t Schedule::SettleLimitFor(uint64_t nodes) {
    const float n = float(nodes);
    if (n * n + 100.0f >= 2147483648.0f) return INT32_MAX;
    return int32_t(nodes * nodes + 100);
}

void Schedule::Register() {
    tickSet.assign(owner->table_.size(), false);
    allNodes.clear();
    designInputs.clear();
    for (const Manager::Entry& entry : owner->table_) {
        Node_Base* node = entry.node;
        if (!node) continue;
        node->PrepareModel();
        node->registrationIndex = uint32_t(allNodes.size());
        allNodes.push_back(node);
        if (dynamic_cast<Node_Perimeter_In*>(node) && node->name != "(top)") designInputs.push_back(node);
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

namespace {
const std::vector<Node_Base*> kNoReaders;
}

const std::vector<Node_Base*>& Schedule::ReadersOf(Node_Base* node) const {
    auto found = readerMap_.find(node);
    return found == readerMap_.end() ? kNoReaders : found->second;
}

void Schedule::FillReaderMap() {
    readerMap_.clear();
    readerMapOrder_.clear();
    for (Node_Base* reader : allNodes) {
        if (reader->name == "(top)") continue;
        for (Node_Base* driver : reader->GetDriverNodes()) {
            if (driver->name == "(top)") continue;
            // Drivers that this schedule did not register (nodes retired by a
            // duplicate name) are never evaluated, so nothing is queued from
            // them and their order numbers stay out of the relaxation.
            if (driver->registrationIndex >= allNodes.size() || allNodes[driver->registrationIndex] != driver)
                continue;
            auto [slot, added] = readerMap_.try_emplace(driver);
            if (added) readerMapOrder_.push_back(driver);
            slot->second.push_back(reader);
        }
    }
}

void Schedule::Build() {
    uint32_t largest = 0;
    for (Node_Base* node : allNodes) largest = std::max(largest, node->orderNumber);
    nodesByOrder.assign(size_t(largest) + 1, nullptr);
    FillReaderMap();

    // Order relaxation: a driver whose smallest reader comes before it swaps
    // order numbers with that reader. The reader counts are looked up once.
    struct Relax {
        Node_Base* driver;
        const std::vector<Node_Base*>* readers;
        std::vector<size_t> readerCounts;
    };
    std::vector<Relax> entries;
    entries.reserve(readerMapOrder_.size());
    for (Node_Base* driver : readerMapOrder_) {
        Relax r{driver, &readerMap_[driver], {}};
        r.readerCounts.reserve(r.readers->size());
        for (Node_Base* reader : *r.readers) r.readerCounts.push_back(ReadersOf(reader).size());
        entries.push_back(std::move(r));
    }
    for (int pass = 0; pass < 64; ++pass) {
        for (const Relax& entry : entries) {
            const std::vector<Node_Base*>& list = *entry.readers;
            Node_Base* best = nullptr;
            uint32_t smallest = 2147483647u;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list.size() <= 1 && entry.readerCounts[i] < list.size()) continue;
                if (list[i]->orderNumber < smallest) {
                    smallest = list[i]->orderNumber;
                    best = list[i];
                }
            }
            if (best && smallest < entry.driver->orderNumber) std::swap(best->orderNumber, entry.driver->orderNumber);
        }
    }

    queue_.Reset(largest);
    for (Node_Base* node : allNodes) {
        if (node->orderNumber < nodesByOrder.size()) nodesByOrder[node->orderNumber] = node;
        const std::vector<Node_Base*>& list = ReadersOf(node);
        if (list.size() == 1) {
            node->singleReader = list.front();
            node->readers.clear();
        } else {
            node->singleReader = nullptr;
            node->readers = list;
        }
        if (!node->queued) Queue(node);
    }
    readerMap_.clear();
    readerMapOrder_.clear();
    settleLimit = SettleLimitFor(allNodes.size());
    built = true;
}

void Schedule::Queue(Node_Base* node) {
    node->queued = true;
    queue_.Push(node->orderNumber);
}

void Schedule::QueueReaders(Node_Base* node) {
    if (Node_Base* single = node->singleReader) {
        if (!single->queued) Queue(single);
        return;
    }
    for (Node_Base* reader : node->readers)
        if (!reader->queued) Queue(reader);
}

void Schedule::ClockTick() {
    // Registration indexes are positions in the all-nodes list, so the scan
    // visits the ticking nodes in that list's order.
    tickSet.ForEachSet([this](size_t index) {
        Node_Base* node = allNodes[index];
        if (node->Tick()) QueueReaders(node);
    });
}

void Schedule::Settle() {
    for (Node_Base* input : designInputs)
        if (!input->NeedsNoTick() && !input->queued) Queue(input);
    int64_t count = 0;
    while (!queue_.Empty()) {
        const uint32_t order = queue_.PopMin();
        Node_Base* node = order < nodesByOrder.size() ? nodesByOrder[order] : nullptr;
        if (!node) continue;
        node->queued = false;
        if (node->Evaluate()) QueueReaders(node);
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
    std::string list;
    while (!queue_.Empty()) {
        const uint32_t order = queue_.PopMin();
        Node_Base* node = order < nodesByOrder.size() ? nodesByOrder[order] : nullptr;
        if (!node) continue;
        // Taken out of the queue, so it may be queued again by a later change.
        node->queued = false;
        if (first) list += " " + node->name;
    }
    if (first) {
        PostMessage(kInfo, "The following nodes may be unstable: " + list);
        warned = true;
    }
}

bool Schedule::SearchFrom(Node_Base* start) {
    // The search visits the readers of each node depth first, as a recursion
    // would, on a stack of its own so that long chains cannot exhaust the
    // thread's stack.
    struct Frame {
        Node_Base* node;
        size_t next;
    };
    std::vector<Frame> stack{{start, 0}};
    while (!stack.empty()) {
        Node_Base* from = stack.back().node;
        const std::vector<Node_Base*>& list = ReadersOf(from);
        if (stack.back().next >= list.size()) {
            stack.pop_back();
            continue;
        }
        Node_Base* reader = list[stack.back().next++];
        if (reader->visitCount >= 10) continue;
        ++reader->visitCount;
        if (dynamic_cast<Node_Perimeter_Out*>(reader)) return true;
        if (!reader->IsSequential() || (reader->HasAsyncInputs() && reader->HasAsyncPathFrom(from)))
            stack.push_back(Frame{reader, 0});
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
        result[FeedThroughKey{input->name, int(k)}] = s.SearchFrom(input);
        for (Node_Base* node : s.allNodes) node->visitCount = 0;
    }
    schedule.reset();
}

} // namespace Sim
