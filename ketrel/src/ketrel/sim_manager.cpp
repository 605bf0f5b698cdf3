#include "ketrel/sim_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_model_support.h"

namespace Sim {

// ---------------------------------------------------------------------------
// Schedule

Schedule::Schedule(Manager* manager) : owner(manager) {}

Schedule::~Schedule() { RestoreNumbers(); }

template <bool Plain>
inline bool Schedule::Sample(const Instr& k) {
    WordRegisterState& r = registers_[k.aux];
    const bool wasPending = r.pending != 0;
    bool changed = false;
    if constexpr (Plain) {
        r.data = In<true>(k, 0);
        r.enable = In<true>(k, 1);
        r.pending = r.state != r.data;
    } else {
        uint32_t in[6], out = 0;
        for (int i = 0; i < 6; ++i) in[i] = In<false>(k, i);
        changed = WordRegister::Evaluate(r, in, k.mask, &out) && Write(k.out, k.mask, out);
    }
    if ((r.pending != 0) != wasPending) tickSet.Set(registerSides_[k.aux].index, r.pending != 0);
    return changed;
}

template <int K>
inline void Schedule::ReadWide(const WideIn& in, wide::Value<K>& r) const {
    switch (in.kind) {
    case WideIn::kSlot:
        wide::Load(wide_.data() + in.at, in.limbs, r);
        r.Mask(in.width);
        break;
    case WideIn::kNumber: r.Known(values_[in.at]); break;
    case WideIn::kOnes: r.Ones(in.width); break;
    case WideIn::kNarrow: r.Known(Read(kernelInputs_[in.at])); return;
    default: wide::FromNuml(throughPorts_[in.at]->GetValue(), r); return;
    }
    if (in.inversion == kNoInversion) return;
    // As NUML_UINTEGER::operator^ gives it: the mask's flags, an undefined
    // side making every bit unknown over the mask's value bits.
    wide::Value<K> mask;
    wide::Load(wide_.data() + in.inversion, wide::LimbsFor(in.width), mask);
    if ((r.flags | mask.flags) & wide::kUndefined) {
        for (int i = 0; i < K; ++i) r.v[i] = mask.v[i], r.u[i] = wide::LimbMask(in.width, i);
        r.flags = mask.flags | wide::kUndefined;
    } else {
        for (int i = 0; i < K; ++i) r.v[i] ^= mask.v[i], r.u[i] |= mask.u[i];
        r.flags = mask.flags;
    }
}

template <int K>
inline bool Schedule::WriteWide(const Instr& k, const wide::Value<K>& r) {
    // A one-word output keeps the low word of the value.
    if (k.in[1]) return Write(k.out, k.mask, uint32_t(r.v[0]));
    return StoreSlot(k.out, int(k.in[0]), r);
}

template <WordEvaluation::Op O, int K>
inline bool Schedule::WideOp(const Instr& k) {
    using Value = wide::Value<K>;
    const WideIn* in = wideIns_.data() + k.first;
    const int width = int(k.in[0]);
    if constexpr (O == WordEvaluation::kWideSum) {
        Value a, b, c, t;
        ReadWide(in[0], a);
        ReadWide(in[1], b);
        ReadWide(in[2], c);
        t.Zero();
        wide::AddValues<K>(t.v, a.v, b.v, c.v[0]);
        const bool carry = Write(k.aux, 1u, uint32_t(t.v[width / 64] >> (width % 64)) & 1u);
        return WriteWide(k, t) || carry;
    } else if constexpr (O == WordEvaluation::kWideMultiply) {
        Value a, b, r;
        ReadWide(in[0], a);
        ReadWide(in[1], b);
        r.Zero();
        if ((a.flags | b.flags) & wide::kUndefined) {
            for (int i = 0; i < K; ++i) r.u[i] = wide::LimbMask(int(k.in[2]), i);
            r.flags = wide::kUndefined;
        } else {
            wide::MultiplyValues<K>(r.v, a.v, b.v);
        }
        return WriteWide(k, r);
    } else if constexpr (O == WordEvaluation::kWideChoose) {
        Value select, r;
        ReadWide(in[2], select);
        ReadWide(in[select.v[0] != 0 ? 1 : 0], r);
        return WriteWide(k, r);
    } else if constexpr (O == WordEvaluation::kWideBitwiseChoose) {
        Value a, b, c, r;
        ReadWide(in[0], a);
        ReadWide(in[1], b);
        ReadWide(in[2], c);
        r.Zero();
        for (int i = 0; i < K; ++i) r.v[i] = (~c.v[i] & a.v[i]) | (b.v[i] & c.v[i]);
        return WriteWide(k, r);
    } else if constexpr (O == WordEvaluation::kWideParity || O == WordEvaluation::kWideAnyOne ||
                         O == WordEvaluation::kWideAllOnes) {
        Value a;
        ReadWide(in[0], a);
        uint64_t bit = 0;
        if constexpr (O == WordEvaluation::kWideParity) {
            for (int i = 0; i < K; ++i) bit ^= a.v[i];
            bit = uint64_t(__builtin_parityll(bit));
        } else if constexpr (O == WordEvaluation::kWideAnyOne) {
            bit = !a.IsZero();
        } else {
            bit = 1;
            for (int i = 0; i < K; ++i) bit &= a.v[i] == wide::LimbMask(int(k.in[2]), i);
        }
        return Write(k.out, k.mask, uint32_t(bit));
    } else if constexpr (O == WordEvaluation::kWideShiftDown) {
        Value a;
        ReadWide(in[0], a);
        wide::ShiftDown(a, int(k.aux), int(in[0].width));
        return WriteWide(k, a);
    } else if constexpr (O == WordEvaluation::kWideConcat) {
        // As Node_Adapter::Evaluate forms it: a one-word range ORed in as a
        // known number, any other the input moved down, cut to the output's
        // width and moved up, ORed in whole. (Every OR leaves the value bits
        // under unknown ones zero, so a known one simply replaces them.)
        Value acc, part;
        acc.Zero();
        for (uint32_t i = 0; i < k.count; ++i) {
            const WordEvaluation::Range& r = in[i].range;
            ReadWide(in[i], part);
            if (r.packed) {
                const uint64_t bits = ((part.v[0] >> r.shift) & PortMask(r.width)) << r.dest;
                acc.v[0] |= bits;
                acc.u[0] &= ~bits;
                continue;
            }
            wide::ShiftDown(part, r.shift, int(in[i].width));
            part.Mask(width);
            wide::ShiftUp(part, r.dest, width);
            wide::OrInPlace(acc, part);
        }
        return WriteWide(k, acc);
    } else {
        static_assert(O == WordEvaluation::kWideRegister);
        Value values[6], out;
        for (int i = 0; i < 6; ++i) ReadWide(in[i], values[i]);
        uint64_t* record = wide_.data() + k.aux;
        const bool wasPending = wide::WideRegister::Pending(record, width) != 0;
        const bool load = wide::WideRegister::Evaluate(record, width, values, out);
        const bool pending = wide::WideRegister::Pending(record, width) != 0;
        if (pending != wasPending) tickSet.Set(registerSides_[k.in[2]].index, pending);
        return load && WriteWide(k, out);
    }
}

template <int K>
bool Schedule::WideClockEdge(const RegisterSide& side) {
    const wide::Value<K> state = wide::WideRegister::ClockEdge<K>(wide_.data() + side.record, side.width);
    return StoreSlot(side.out, side.width, state);
}

template <uint8_t C>
inline bool Schedule::Op(const Instr& k) {
    // The plain forms read their inputs straight from the table.
    constexpr bool P = C == kAdd || C == kChoose || C == kBitwiseChoose || C == kParity || C == kAllOnes ||
                       C == kAnyOne || C == kShiftDown || C == kProduct || C == kRegister ||
                       (C >= kRotate && C <= kDecodeG && (C - kRotate) % 2 == 0);
    if constexpr (C >= kFirstWide) {
        constexpr int index = C - kFirstWide;
        constexpr int limbs = index % 3 == 0 ? 1 : index % 3 == 1 ? 2 : 4;
        return WideOp<WordEvaluation::Op(WordEvaluation::kWideSum + index / 3), limbs>(k);
    } else if constexpr (C == kAdd || C == kAddG) {
        const uint32_t s = In<P>(k, 0) + In<P>(k, 1) + In<P>(k, 2);
        const bool carry = Write(k.aux, ~0u, (s >> k.shift) & 1u);
        return Write(k.out, k.mask, s) || carry;
    } else if constexpr (C == kChoose || C == kChooseG) {
        return Write(k.out, k.mask, In<P>(k, 2) != 0 ? In<P>(k, 1) : In<P>(k, 0));
    } else if constexpr (C == kBitwiseChoose || C == kBitwiseChooseG) {
        const uint32_t a = In<P>(k, 0), b = In<P>(k, 1), c = In<P>(k, 2);
        return Write(k.out, k.mask, (~c & a) | (b & c));
    } else if constexpr (C == kParity || C == kParityG) {
        return Write(k.out, k.mask, uint32_t(__builtin_popcount(In<P>(k, 0) & k.aux)) & 1u);
    } else if constexpr (C == kAllOnes || C == kAllOnesG) {
        return Write(k.out, k.mask, In<P>(k, 0) == k.aux ? 1u : 0u);
    } else if constexpr (C == kAnyOne || C == kAnyOneG) {
        return Write(k.out, k.mask, In<P>(k, 0) != 0 ? 1u : 0u);
    } else if constexpr (C == kShiftDown || C == kShiftDownG) {
        return Write(k.out, k.mask, k.aux >= 32 ? 0u : In<P>(k, 0) >> k.aux);
    } else if constexpr (C == kProduct || C == kProductG) {
        return Write(k.out, k.mask, uint32_t(uint64_t(In<P>(k, 0)) * In<P>(k, 1)));
    } else if constexpr (C == kRegister || C == kRegisterG) {
        return Sample<P>(k);
    } else if constexpr (C == kRotate || C == kRotateG) {
        const uint32_t param = ParamOf<P>(k), w = param & 0xFFu;
        const uint32_t d = In<P>(k, 0), a = In<P>(k, 1) % w;
        const uint32_t up = (param >> 8) & 1u ? (w - a) % w : a;
        return Write(k.out, k.mask, up ? ((d << up) | (d >> (w - up))) & PortMask(int(w)) : d);
    } else if constexpr (C == kSignedSum || C == kSignedSumG) {
        const uint32_t param = ParamOf<P>(k);
        const int64_t t = models::SignedOf(In<P>(k, 0), int(param & 0xFFu)) +
                          models::SignedOf(In<P>(k, 1), int((param >> 8) & 0xFFu)) + int64_t(In<P>(k, 2));
        const bool carry = Write(k.aux, 1u, uint32_t(uint64_t(t) >> ((param >> 16) & 0xFFu)));
        return Write(k.out, k.mask, uint32_t(uint64_t(t))) || carry;
    } else if constexpr (C == kAddSubtract || C == kAddSubtractG) {
        const uint32_t param = ParamOf<P>(k), a = In<P>(k, 0), b = In<P>(k, 1);
        const bool add = (In<P>(k, 2) & 1u) != 0;
        if ((param >> 16) & 1u) {
            const int64_t x = models::SignedOf(a, int(param & 0xFFu)), y = models::SignedOf(b, int((param >> 8) & 0xFFu));
            return Write(k.out, k.mask, uint32_t(uint64_t(add ? x + y : x - y)));
        }
        return Write(k.out, k.mask, add ? a + b : a - b);
    } else if constexpr (C == kSignedProduct || C == kSignedProductG) {
        const uint32_t param = ParamOf<P>(k);
        const int64_t product = models::SignedOf(In<P>(k, 0), int(param & 0xFFu)) *
                                models::SignedOf(In<P>(k, 1), int((param >> 8) & 0xFFu));
        return Write(k.out, k.mask, uint32_t(uint64_t(product)));
    } else if constexpr (C == kAbsolute || C == kAbsoluteG) {
        const uint32_t w = ParamOf<P>(k), v = In<P>(k, 0), sign = 1u << (w - 1);
        const bool mostNegative = v == sign;
        const uint32_t magnitude = (v & sign) && !mostNegative ? (0u - v) & PortMask(int(w)) : v;
        const bool over = Write(k.aux, 1u, mostNegative ? 1u : 0u);
        return Write(k.out, k.mask, magnitude) || over;
    } else if constexpr (C == kShiftLeft || C == kShiftLeftG || C == kShiftRight || C == kShiftRightG) {
        const uint32_t param = ParamOf<P>(k), m = param & 0xFFu, mask = PortMask(int(m));
        const bool flag = ((param >> 16) & 1u) != 0;
        uint32_t v = In<P>(k, 0);
        const uint32_t n = In<P>(k, 1);
        const bool fillOnes = In<P>(k, 2) != 0;
        if constexpr (C == kShiftLeft || C == kShiftLeftG) {
            if (flag) v = uint32_t(models::SignedOf(v, int((param >> 8) & 0xFFu))) & mask;
            v = n >= m ? (fillOnes ? mask : 0u) : ((v << n) | (fillOnes ? (1u << n) - 1u : 0u)) & mask;
        } else if (flag) {
            v = n >= m ? (fillOnes ? mask : 0u) : ((v >> n) | (fillOnes ? (mask << (m - n)) : 0u)) & mask;
        } else {
            const int64_t s = models::SignedOf(v, int((param >> 8) & 0xFFu));
            v = uint32_t(s >> std::min<uint32_t>(n, 63)) & mask;
        }
        return Write(k.out, k.mask, v);
    } else if constexpr (C == kLessOrEqual || C == kLessOrEqualG) {
        const uint32_t param = ParamOf<P>(k), a = In<P>(k, 0), b = In<P>(k, 1);
        const bool orEqual = In<P>(k, 2) != 0;
        bool result;
        if ((param >> 16) & 1u) {
            const int64_t x = models::SignedOf(a, int(param & 0xFFu)), y = models::SignedOf(b, int((param >> 8) & 0xFFu));
            result = orEqual ? x <= y : x < y;
        } else {
            result = orEqual ? a <= b : a < b;
        }
        return Write(k.out, k.mask, result ? 1u : 0u);
    } else if constexpr (C == kMaskTest || C == kMaskTestG) {
        return Write(k.out, k.mask, (In<P>(k, 0) & In<P>(k, 1)) != 0 ? 1u : 0u);
    } else if constexpr (C == kBitPick || C == kBitPickG) {
        return Write(k.out, k.mask, (In<P>(k, 0) >> (In<P>(k, 1) % 32)) & 1u);
    } else if constexpr (C == kDecode || C == kDecodeG) {
        const uint32_t n = In<P>(k, 0);
        return Write(k.out, k.mask, n < ParamOf<P>(k) ? 1u << n : 0u);
    } else {
        static_assert(C == kConcat);
        uint32_t result = 0;
        const KernelInput* in = kernelInputs_.data() + k.first;
        for (uint32_t i = 0; i < k.count; ++i) {
            const WordEvaluation::Range& r = in[i].range;
            result |= ((Read(in[i]) >> r.shift) & PortMask(r.width)) << r.dest;
        }
        return Write(k.out, k.mask, result);
    }
}

// Every instruction code but kEvaluate, for the switches over them.
#define KETREL_WIDE_CODES(X, first)                                                                              \
    X(first + 0) X(first + 1) X(first + 2) X(first + 3) X(first + 4) X(first + 5) X(first + 6) X(first + 7)     \
    X(first + 8) X(first + 9) X(first + 10) X(first + 11) X(first + 12) X(first + 13) X(first + 14)            \
    X(first + 15) X(first + 16) X(first + 17) X(first + 18) X(first + 19) X(first + 20) X(first + 21)          \
    X(first + 22) X(first + 23) X(first + 24) X(first + 25) X(first + 26) X(first + 27) X(first + 28)          \
    X(first + 29)
#define KETREL_KERNEL_CODES(X)                                                                                   \
    X(kAdd) X(kAddG) X(kChoose) X(kChooseG) X(kBitwiseChoose) X(kBitwiseChooseG) X(kParity) X(kParityG)       \
    X(kAllOnes) X(kAllOnesG) X(kAnyOne) X(kAnyOneG) X(kShiftDown) X(kShiftDownG) X(kProduct) X(kProductG)      \
    X(kConcat) X(kRegister) X(kRegisterG) X(kRotate) X(kRotateG) X(kSignedSum) X(kSignedSumG) X(kAddSubtract)      \
    X(kAddSubtractG) X(kSignedProduct) X(kSignedProductG) X(kAbsolute) X(kAbsoluteG) X(kShiftLeft) X(kShiftLeftG)   \
    X(kShiftRight) X(kShiftRightG) X(kLessOrEqual) X(kLessOrEqualG) X(kMaskTest) X(kMaskTestG) X(kBitPick)          \
    X(kBitPickG) X(kDecode) X(kDecodeG) KETREL_WIDE_CODES(X, kFirstWide)

inline bool Schedule::Execute(const Instr& k, size_t position) {
    static_assert(kEndWide - kFirstWide == 30, "KETREL_WIDE_CODES lists every wide code");
    switch (k.code) {
#define KETREL_CASE(c) \
    case c: return Op<c>(k);
        KETREL_KERNEL_CODES(KETREL_CASE)
#undef KETREL_CASE
    default: return order_[position]->Evaluate();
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
    // follow in registration order. Each name is looked up once.
    const std::map<std::string, int>& order = owner->inputOrder;
    std::vector<std::pair<int, Node_Base*>> positioned;
    positioned.reserve(designInputs.size());
    for (Node_Base* node : designInputs) {
        auto found = order.find(node->name);
        positioned.emplace_back(found == order.end() ? INT_MAX : found->second, node);
    }
    std::stable_sort(positioned.begin(), positioned.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < positioned.size(); ++k) designInputs[k] = positioned[k].second;
}

void Schedule::FillReaderMap() {
    const size_t n = allNodes.size();
    // Calls f(driver, reader) for every input connection of every reader
    // that a registered node drives (DriverIndex), in registration order of
    // the readers and input order within each.
    auto forEachConnection = [this, n](auto f) {
        for (size_t r = 0; r < n; ++r) {
            Node_Base* reader = allNodes[r];
            if (reader == top_) continue;
            for (Port_Base* port : reader->inputPorts)
                if (const uint32_t d = DriverIndex(port); d != kNoDriver) f(d, uint32_t(r));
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
    // of them between components), level by level: a level holds the
    // components whose drivers all lie in the levels before it, the first one
    // those without drivers. Inside a level the components of one node class
    // follow each other (classes ranked by their first-created node), so that
    // a sweep meets runs of nodes evaluated alike; ties go to the component
    // holding the earliest-created node. The nodes of a loop follow each
    // other in creation order.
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
    std::vector<uint32_t> order;
    order.reserve(n);
    std::vector<uint32_t> rank(components, 0);
    {
        std::unordered_map<std::type_index, uint32_t> classes;
        for (uint32_t c = 0; c < components; ++c) {
            const Node_Base& node = *allNodes[members[memberStart[c]]];
            rank[c] = classes.try_emplace(std::type_index(typeid(node)), uint32_t(classes.size())).first->second;
        }
    }
    std::vector<uint32_t> level, next;
    for (uint32_t c = 0; c < components; ++c)
        if (!waiting[c]) level.push_back(c);
    while (!level.empty()) {
        std::sort(level.begin(), level.end(), [&](uint32_t a, uint32_t b) {
            return rank[a] != rank[b] ? rank[a] < rank[b] : key[a] < key[b];
        });
        next.clear();
        for (uint32_t c : level)
            for (uint32_t m = memberStart[c]; m < memberStart[c + 1]; ++m) {
                const uint32_t v = members[m];
                order.push_back(v);
                for (uint32_t k = readersStart_[v]; k < readersStart_[v + 1]; ++k) {
                    const uint32_t w = readers_[k];
                    if (counts(v, w) && --waiting[component[w]] == 0) next.push_back(component[w]);
                }
            }
        level.swap(next);
    }

    // The loops as ranges of positions (the members of a component follow
    // each other), each with the limit of its own node count.
    loops_.clear();
    uint32_t previous = kNone;
    for (uint32_t p = 0; p < uint32_t(order.size()); ++p) {
        const uint32_t v = order[p];
        if (!inLoop_[v]) continue;
        if (!loops_.empty() && loops_.back().end == p && component[v] == previous)
            ++loops_.back().end;
        else
            loops_.push_back(Loop{p, p + 1, 0, false});
        previous = component[v];
    }
    for (Loop& loop : loops_) loop.limit = SettleLimitFor(loop.end - loop.begin);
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
        // The memory of the node two ticks ahead, if it ticks through its
        // ClockEdge.
        size_t ahead = tickSet.NextSet(index + 1);
        if (ahead < tickSet.size()) ahead = tickSet.NextSet(ahead + 1);
        if (ahead < tickSet.size() && registerOf_[ahead] == kNoRegister) Prefetch(positionOf_[ahead]);
        const uint32_t r = registerOf_[index];
        if (r != kNoRegister) {
            const RegisterSide& side = registerSides_[r];
            bool changed;
            if (side.record == kNoRecord)
                changed = Write(side.out, side.mask, WordRegister::ClockEdge(registers_[r]));
            else if (side.limbs == 1)
                changed = WideClockEdge<1>(side);
            else if (side.limbs == 2)
                changed = WideClockEdge<2>(side);
            else
                changed = WideClockEdge<4>(side);
            if (changed) QueueChanged(side.position);
        } else if (allNodes[index]->Tick()) {
            QueueChanged(positionOf_[index]);
        }
    });
}

uint32_t Schedule::Sweep(int64_t& count, size_t& changes) {
    uint64_t* const bits = queue_.Words();
    const Instr* const code = code_.data();
    for (const Run& run : runs_) {
        switch (run.code) {
            // A run of instructions of one code in a loop of its own.
#define KETREL_RUN(c)                                                 \
    case c:                                                           \
        for (uint32_t p = run.begin; p < run.end; ++p) {              \
            ++count;                                                  \
            if (Op<c>(code[p])) {                                     \
                ++changes;                                            \
                if (code[p].readerFlags) {                            \
                    if (code[p].readerFlags & kReadsBack) return p;   \
                    QueueReaders(p);                                  \
                }                                                     \
            }                                                         \
        }                                                             \
        break;
            KETREL_KERNEL_CODES(KETREL_RUN)
#undef KETREL_RUN
        default:
            for (uint32_t p = run.begin; p < run.end; ++p) {
                uint64_t& word = bits[p / 64];
                const uint64_t bit = uint64_t(1) << (p % 64);
                if (!(word & bit)) continue;
                word &= ~bit;
                ++count;
                if (order_[p]->Evaluate()) {
                    ++changes;
                    if (code[p].readerFlags) {
                        if (code[p].readerFlags & kReadsBack) return p;
                        QueueReaders(p);
                    }
                }
            }
        }
    }
    return uint32_t(order_.size());
}

void Schedule::Settle() {
    for (size_t i = 0; i < designInputs.size(); ++i)
        if (!designInputs[i]->NeedsNoTick()) queue_.Push(designInputPositions_[i]);
    const size_t n = order_.size();
    int64_t count = 0;
    size_t changes = 0;
    const bool swept = sweep_;
    if (swept) {
        // Most nodes were dirty last time: every instruction is executed in
        // order without its dirty bit, and only the nodes evaluated through
        // their Evaluate go by their bits.
        const uint32_t stop = Sweep(count, changes);
        uint64_t* const bits = queue_.Words();
        const size_t words = queue_.WordCount();
        if (stop == n) {
            std::fill(bits, bits + words, uint64_t(0));
            queue_.SetCursor(words);
        } else {
            // A change reached back: everything after `stop` and the
            // readers of `stop` are dirty, the positions up to `stop` done.
            const size_t at = stop / 64;
            std::fill(bits, bits + at, uint64_t(0));
            const uint64_t upTo = stop % 64 == 63 ? ~uint64_t(0) : (uint64_t(2) << (stop % 64)) - 1;
            bits[at] = ~upTo;
            std::fill(bits + at + 1, bits + words, ~uint64_t(0));
            if (n % 64) bits[words - 1] &= (uint64_t(1) << (n % 64)) - 1;
            if (n / 64 < words && n % 64 == 0) bits[words - 1] = 0;
            queue_.SetCursor(at);
            QueueReaders(stop);
        }
    }
    if (!swept || queue_.Cursor() < queue_.WordCount()) {
        if (loops_.empty())
            SettleByBits<false>(count, changes);
        else
            SettleByBits<true>(count, changes);
    }
    evaluations += uint64_t(count);
    lastSettleEvaluations = uint64_t(count);
    // The next settle sweeps while, on average over the last few, enough
    // nodes change (in 256ths of the positions).
    if (sweepable_ && n) {
        const uint32_t share = uint32_t(uint64_t(changes) * 256 / n);
        changeShare_ = changeShare_ == kNoShare ? share : (changeShare_ * 3 + share) / 4;
        sweep_ = changeShare_ >= kSweepShare;
    }
}

template <bool WithLoops>
void Schedule::SettleByBits(int64_t& count, size_t& changes) {
    // The queue's loop kept in locals: the smallest dirty position comes out,
    // is evaluated, and a change marks its readers (which in loop-free logic
    // all come later, so the cursor moves back only in a loop).
    uint64_t* const bits = queue_.Words();
    const size_t words = queue_.WordCount();
    const uint32_t* const readerStart = readerStart_.data();
    const uint32_t* const readers = readerPositions_.data();
    size_t w = queue_.Cursor();
    // The limit in a local: the table's stores could alias the member.
    const int64_t limit = settleLimit;
    // The evaluations outside the loops, in a schedule with loops.
    int64_t outside = 0;
    for (;;) {
        while (w < words && !bits[w]) ++w;
        if (w >= words) break;
        const uint64_t word = bits[w];
        bits[w] = word & (word - 1);
        const uint32_t position = uint32_t(w * 64 + unsigned(__builtin_ctzll(word)));
        if constexpr (WithLoops) {
            if (inLoop_[position]) {
                w = SettleLoop(position, count, changes);
                continue;
            }
        }
        // The node after the next one, if it is evaluated through its
        // Evaluate: its memory fetched while these two are evaluated.
        {
            uint64_t rest = word & (word - 1);
            size_t at = w;
            constexpr int kAhead = 2;
            for (int ahead = 0; ahead < kAhead && at < words; ++ahead) {
                while (!rest && ++at < words && at < w + 4) rest = bits[at];
                if (!rest) break;
                const uint32_t next = uint32_t(at * 64 + unsigned(__builtin_ctzll(rest)));
                rest &= rest - 1;
                if (ahead == kAhead - 1 && prefetchLines_[next]) Prefetch(next);
            }
        }
        if (Execute(code_[position], position)) {
            ++changes;
            for (uint32_t k = readerStart[position], end = readerStart[position + 1]; k < end; ++k) {
                const uint32_t r = readers[k];
                bits[r / 64] |= uint64_t(1) << (r % 64);
                if (r / 64 < w) w = r / 64;
            }
        }
        // Without loops every evaluation counts towards the limit; with
        // them those outside the loops (the loops count their own).
        if (++(WithLoops ? outside : count) > limit) {
            UnstableLoopReport(0, uint32_t(order_.size()));
            w = words;
        }
        if constexpr (WithLoops) ++count;
    }
    queue_.SetCursor(words);
}

uint64_t Schedule::LoopCeiling(uint32_t nodes) { return 2 * (uint64_t(nodes) * nodes + 101); }

size_t Schedule::SettleLoop(uint32_t first, int64_t& count, size_t& changes) {
    Loop& loop = *(std::upper_bound(loops_.begin(), loops_.end(), first,
                                    [](uint32_t p, const Loop& l) { return p < l.begin; }) -
                   1);
    uint64_t* const bits = queue_.Words();
    const size_t firstWord = loop.begin / 64, lastWord = (loop.end - 1) / 64;
    // The bits of the loop's positions in its first and last word.
    const uint64_t firstMask = ~uint64_t(0) << (loop.begin % 64);
    const uint64_t lastMask = loop.end % 64 ? (uint64_t(1) << (loop.end % 64)) - 1 : ~uint64_t(0);
    size_t w = first / 64;
    uint32_t position = first;
    if (loop.cut) {
        // Cut off in an earlier settle, the loop holds values that need not
        // follow from each other, and a changed input need not change the
        // output of the node that reads it: all its nodes are evaluated
        // again, from its first one on.
        for (size_t k = firstWord; k <= lastWord; ++k)
            bits[k] |= (k == firstWord ? firstMask : ~uint64_t(0)) & (k == lastWord ? lastMask : ~uint64_t(0));
        position = loop.begin;
        w = firstWord;
        bits[w] &= ~(uint64_t(1) << (position % 64));
    }
    const uint64_t ceiling = LoopCeiling(loop.end - loop.begin);
    for (int64_t evaluations = 1;; ++evaluations) {
        ++count;
        if (Execute(code_[position], position)) {
            ++changes;
            for (uint32_t k = readerStart_[position], end = readerStart_[position + 1]; k < end; ++k) {
                const uint32_t r = readerPositions_[k];
                bits[r / 64] |= uint64_t(1) << (r % 64);
                if (r >= loop.begin && r / 64 < w) w = r / 64;
            }
        }
        if (evaluations > loop.limit || uint64_t(evaluations) > ceiling) {
            loop.cut = true;
            // A limit that lets the loop run past what its size allows is
            // wrong: the whole settle ends there, with an internal error.
            if (uint64_t(evaluations) > ceiling) return StopSettle(loop, evaluations);
            UnstableLoopReport(loop.begin, loop.end);
            break;
        }
        uint64_t m = 0;
        for (; w <= lastWord; ++w) {
            m = bits[w];
            if (w == firstWord) m &= firstMask;
            if (w == lastWord) m &= lastMask;
            if (m) break;
        }
        if (!m) {
            loop.cut = false;
            break;
        }
        const unsigned bit = unsigned(__builtin_ctzll(m));
        bits[w] &= ~(uint64_t(1) << bit);
        position = uint32_t(w * 64 + bit);
    }
    // The loop's bits are clear; its readers outside it lie after it.
    return firstWord;
}

size_t Schedule::StopSettle(const Loop& loop, int64_t evaluations) {
    ++stoppedSettles;
    if (!stopReported_) {
        const uint32_t nodes = loop.end - loop.begin;
        PostMessage(kInternal, "The settle was stopped after " + std::to_string(evaluations) +
                                   " evaluations of the combinational loop of " + std::to_string(nodes) +
                                   (nodes == 1 ? " node" : " nodes") + " from '" + order_[loop.begin]->name +
                                   "' on, whose limit of " +
                                   std::to_string(loop.limit) + " evaluations lets it run past the " +
                                   std::to_string(LoopCeiling(nodes)) + " that a loop of its size may take.");
        stopReported_ = true;
    }
    uint64_t* const bits = queue_.Words();
    std::fill(bits, bits + queue_.WordCount(), uint64_t(0));
    return queue_.WordCount();
}

void Schedule::UnstableLoopReport(uint32_t begin, uint32_t end) {
    const bool first = !warned;
    if (first) {
        PostMessage(kWarning,
                    "Design may contain an unstable concurrent logic loop; nodes did not converge to stable values "
                    "within reasonable time.");
        PostMessage(kInfo, "Simulation speed and results may be affected. This warning will only be displayed once.");
    }
    // Taken out of the queue, a node may be queued again by a later change.
    uint64_t* const bits = queue_.Words();
    std::string list;
    for (uint32_t p = begin; p < end; ++p) {
        uint64_t& word = bits[p / 64];
        const uint64_t bit = uint64_t(1) << (p % 64);
        if (!(word & bit)) continue;
        word &= ~bit;
        if (first) list += " " + order_[p]->name;
    }
    if (first) {
        PostMessage(kInfo, "The following nodes may be unstable: " + list);
        warned = true;
    }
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
    // they had, so they are made again. A schedule made ahead that has not
    // settled yet is made again whole, from the connections as they are now,
    // as it would have been made at its first settle.
    if (s.built && s.kernelConnections_ != arena_.ConnectionChanges() && !s.settled_) s.built = false;
    if (s.built && (s.kernelConnections_ != arena_.ConnectionChanges() || s.instructions_ != useInstructions_))
        s.BuildKernels();
    if (cycles < 0) {
        // The schedule is made now, so that the first cycle costs what the
        // others cost.
        if (!s.built) s.Build();
        return;
    }
    s.settled_ = true;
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

} // namespace Sim
