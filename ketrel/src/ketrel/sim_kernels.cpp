// The schedule's evaluations on plain numbers (Schedule::BuildKernels): the
// tables of one-word numbers and of wide values, and the instructions that
// the sweep and the settle execute from them (sim_manager.cpp).

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_manager.h"

namespace Sim {

void Schedule::RestoreNumbers() {
    for (Port_Out_Con* port : slotted_) port->MoveToSlot(nullptr);
    slotted_.clear();
    for (Port_Out_Con_Int* port : moved_) port->MoveNumber(nullptr);
    moved_.clear();
    for (Port_Out_Con* port : mirrored_) port->MirrorLowWord(nullptr);
    mirrored_.clear();
    for (WordRegister* reg : movedRegisters_) reg->Move(nullptr);
    movedRegisters_.clear();
    for (wide::WideRegister* reg : movedWideRegisters_) reg->Move(nullptr);
    movedWideRegisters_.clear();
    for (Port_In_Int* in : directInputs_) in->ReadNumberAt(nullptr);
    directInputs_.clear();
}

namespace {

bool IsWideOp(WordEvaluation::Op op) { return op >= WordEvaluation::kWideSum; }

// The one-word form that computes what a wide form does where every input
// reads a known number of at most 32 bits and every output holds at most 32
// bits, or kNone: the bus multiplexers, downshifters and adapters of 32 bits
// (the reduction gates of 32 bits and less are one-word classes already).
WordEvaluation::Op OneWordFormOf(const WordEvaluation& e) {
    switch (e.op) {
    case WordEvaluation::kWideShiftDown: return WordEvaluation::kShiftDown;
    case WordEvaluation::kWideChoose: return WordEvaluation::kChoose;
    case WordEvaluation::kWideConcat:
        for (const WordEvaluation::Range& r : e.ranges)
            if (r.shift + r.width > 32 || r.dest + r.width > 32) return WordEvaluation::kNone;
        return WordEvaluation::kConcat;
    default: return WordEvaluation::kNone;
    }
}

} // namespace

void Schedule::BuildKernels() {
    RestoreNumbers();
    kernelConnections_ = owner->arena_.ConnectionChanges();
    instructions_ = owner->UsesInstructions();
    const size_t n = order_.size();
    // The shared constant node belongs to every manager: its ports stay.
    auto movable = [this](size_t p) { return order_[p] != top_; };

    // The table of one-word numbers: the output ports of the nodes in
    // evaluation order (each node's from firstSlot[p]; every registered port
    // that is not an input, as constant ports answer IsInput too), then the
    // constants that instructions read. slotMask: the bits a slot's number
    // can have.
    std::vector<uint32_t> firstSlot(n + 1, 0);
    std::vector<Port_Base*> slotPort;
    slotPort.reserve(n + n / 2);
    for (size_t p = 0; p < n; ++p) {
        firstSlot[p] = uint32_t(slotPort.size());
        if (!movable(p)) continue;
        for (const auto& [name, port] : order_[p]->portsByName)
            if (!port->IsInput()) slotPort.push_back(port);
    }
    firstSlot[n] = uint32_t(slotPort.size());
    const size_t outputs = slotPort.size();
    std::vector<uint32_t> slotMask(outputs, 0);
    values_.assign(outputs, 0);
    moved_.clear();
    mirrored_.clear();
    for (size_t k = 0; k < outputs; ++k) {
        Port_Base* port = slotPort[k];
        if (typeid(*port) == typeid(Port_Out_Con_Int)) {
            moved_.push_back(static_cast<Port_Out_Con_Int*>(port));
            slotMask[k] = moved_.back()->Mask();
        } else if (auto* wide = dynamic_cast<Port_Out_Con*>(port)) {
            mirrored_.push_back(wide);
            slotMask[k] = ~0u;
        } else {
            slotPort[k] = nullptr;  // an output of another kind: never read from the table
        }
    }
    // The 32-bit outputs that one-word instructions write as the whole
    // value, and the slots in wide_ of the wider outputs (kNoSlot: none yet),
    // made when an instruction first writes or reads them.
    constexpr uint32_t kNoSlot = ~uint32_t(0);
    std::vector<uint8_t> wholeWord(outputs, 0);
    std::vector<uint32_t> wideSlot(outputs, kNoSlot);
    wide_.clear();
    std::unordered_map<Port_Base*, uint32_t> constantSlot;  // one-word numbers of constants, in values_
    std::unordered_map<Port_Base*, uint32_t> constantValue;  // wide values of constants, in wide_
    std::unordered_map<uint32_t, uint32_t> numberSlot;  // the numbers narrow inputs read from constants
    auto newWide = [this](int width, uint32_t mirror) {
        const uint32_t at = uint32_t(wide_.size());
        wide_.resize(wide_.size() + wide::SlotWords(width));
        wide::InitSlot(wide_.data() + at, width, mirror);
        return at;
    };
    // A wide slot holding a value that never changes (a constant's, an
    // inversion mask).
    auto constantWide = [&](const NUML_UINTEGER& v) {
        const uint32_t at = newWide(v.get_width(), wide::kNoMirror);
        const int limbs = wide::LimbsFor(v.get_width());
        v.copy_to_limbs(wide_.data() + at + 1, wide_.data() + at + 1 + limbs, limbs);
        wide_[at] |= v.get_flags();
        return at;
    };

    // The one-word slot of a source port among its owner's outputs, or
    // false.
    auto slotOf = [&](Port_Base* port, uint32_t& where) {
        Node_Base* owner = port->GetOwner();
        if (!owner || owner == top_) return false;
        const uint32_t r = owner->registrationIndex;
        if (r >= allNodes.size() || allNodes[r] != owner) return false;
        const uint32_t p = positionOf_[r];
        for (uint32_t k = firstSlot[p]; k < firstSlot[p + 1]; ++k)
            if (slotPort[k] == port) {
                where = k;
                return true;
            }
        return false;
    };
    auto isConstant = [](Port_Base* port) { return port->IsInput() && port->IsOutput(); };
    // The one-word number a narrow read takes from a source: its slot, or a
    // constant's (added to the table on first use).
    auto numberOf = [&](Port_Base* port, uint32_t& where) {
        if (slotOf(port, where)) return true;
        if (!isConstant(port)) return false;
        auto [it, added] = constantSlot.try_emplace(port, uint32_t(values_.size()));
        if (added) {
            values_.push_back(port->GetInt());
            slotMask.push_back(port->GetInt());
        }
        where = it->second;
        return true;
    };
    // The wide slot of an output slot k (a Port_Out_Con itself, not of a
    // class derived from it, of at most 256 bits that no one-word
    // instruction writes whole).
    auto wideOf = [&](uint32_t k, uint32_t& where) {
        Port_Base* port = slotPort[k];
        if (!port || typeid(*port) != typeid(Port_Out_Con) || wholeWord[k] || port->GetWidth() > wide::kMaxBits)
            return false;
        if (wideSlot[k] == kNoSlot) wideSlot[k] = newWide(port->GetWidth(), k);
        where = wideSlot[k];
        return true;
    };

    // A one-word read of an input port, as its GetInt answers: the low word
    // of its source inverted, and for a one-word port masked.
    auto narrowInput = [&](Port_In* in, KernelInput& ki) {
        Port_Base* source = in->GetSource();
        if (!source) return false;
        ki = KernelInput{};
        if (typeid(*in) == typeid(Port_In_Int)) {
            ki.inversion = static_cast<Port_In_Int*>(in)->InversionNumber();
            ki.mask = static_cast<Port_In_Int*>(in)->Mask();
        } else if (typeid(*in) == typeid(Port_In)) {
            ki.inversion = in->Inversion() ? in->Inversion()->low_word() : 0u;
            ki.mask = ~0u;
        } else {
            return false;
        }
        if (!numberOf(source, ki.source)) {
            ki.source = kThroughPort + uint32_t(readPorts_.size());
            readPorts_.push_back(source);
        } else if (ki.source >= outputs) {
            // A constant: the number the port reads, in a slot of its own.
            const uint32_t number = (values_[ki.source] ^ ki.inversion) & ki.mask;
            auto [it, added] = numberSlot.try_emplace(number, uint32_t(values_.size()));
            if (added) {
                values_.push_back(number);
                slotMask.push_back(number);
            }
            ki.source = it->second;
            ki.inversion = 0;
        }
        return true;
    };
    // A wide read of an input port, as its GetValue answers.
    auto wideInput = [&](Port_In* in, WideIn& wi) {
        Port_Base* source = in->GetSource();
        if (!source || in->GetWidth() > wide::kMaxBits) return false;
        wi = WideIn{};
        wi.width = uint16_t(in->GetWidth());
        wi.inversion = kNoInversion;
        if (typeid(*in) == typeid(Port_In_Int)) {
            KernelInput ki;
            if (!narrowInput(in, ki)) return false;
            wi.kind = WideIn::kNarrow;
            wi.at = uint32_t(kernelInputs_.size());
            kernelInputs_.push_back(ki);
            return true;
        }
        if (typeid(*in) != typeid(Port_In)) return false;
        uint32_t k = 0;
        if (in->ReadsWideOnes()) {
            wi.kind = WideIn::kOnes;
        } else if (slotOf(source, k) && (typeid(*slotPort[k]) == typeid(Port_Out_Con_Int) || wholeWord[k])) {
            wi.kind = WideIn::kNumber;
            wi.at = k;
        } else if (slotOf(source, k) && wideOf(k, wi.at)) {
            wi.kind = WideIn::kSlot;
            wi.limbs = uint8_t(wide::LimbsFor(source->GetWidth()));
        } else if (isConstant(source) && source->GetWidth() <= wide::kMaxBits) {
            auto [it, added] = constantValue.try_emplace(source, 0);
            if (added) it->second = constantWide(source->GetValue());
            wi.kind = WideIn::kSlot;
            wi.at = it->second;
            wi.limbs = uint8_t(wide::LimbsFor(source->GetWidth()));
        } else {
            wi.kind = WideIn::kThrough;
            wi.at = uint32_t(throughPorts_.size());
            throughPorts_.push_back(in);
            return true;
        }
        if (const NUML_UINTEGER* inversion = in->Inversion()) wi.inversion = constantWide(*inversion);
        return true;
    };

    code_.assign(n, Instr{});
    kernelInputs_.clear();
    readPorts_.clear();
    wideIns_.clear();
    throughPorts_.clear();
    registers_.clear();
    registerSides_.clear();
    registerOf_.assign(allNodes.size(), kNoRegister);
    std::vector<WordRegister*> registerStates;
    std::vector<std::pair<wide::WideRegister*, uint32_t>> wideRegisters;  // and their records
    wordNodes_ = 0;
    WordEvaluation e;
    std::vector<KernelInput> inputs;
    std::vector<uint8_t> plainInput;
    std::vector<WideIn> wideInputs;
    for (size_t p = 0; p < n && instructions_; ++p) {
        if (!movable(p) || inLoop_[p]) continue;
        e = WordEvaluation{};
        if (!order_[p]->DescribeWords(e) || e.op == WordEvaluation::kNone || e.inputs.size() > 255) continue;
        if ((e.op == WordEvaluation::kConcat || e.op == WordEvaluation::kWideConcat) &&
            e.ranges.size() != e.inputs.size())
            continue;
        if ((e.op == WordEvaluation::kRegister || e.op == WordEvaluation::kWideRegister) &&
            (!(e.op == WordEvaluation::kRegister ? e.reg != nullptr : e.wideReg != nullptr) || e.inputs.size() != 6))
            continue;
        // A wide form over known numbers of one word computes as its
        // one-word form: the inputs one-word ports, or 32-bit ports reading
        // known numbers; the outputs of at most 32 bits.
        if (IsWideOp(e.op) && OneWordFormOf(e) != WordEvaluation::kNone) {
            bool oneWord = true;
            for (Port_In* in : e.inputs) {
                if (!in || typeid(*in) == typeid(Port_In_Int)) continue;
                Port_Base* source = in->GetSource();
                uint32_t k = 0;
                const bool knownNumber =
                    source && (slotOf(source, k) ? typeid(*slotPort[k]) == typeid(Port_Out_Con_Int) || wholeWord[k]
                                                 : isConstant(source) && source->GetWidth() <= 32 &&
                                                       !source->GetValue().has_unknown() && !source->GetValue().get_flags());
                oneWord = oneWord && typeid(*in) == typeid(Port_In) && in->GetWidth() == 32 && knownNumber;
            }
            for (Port_Out* out : e.outputs) {
                uint32_t k = 0;
                oneWord = oneWord && (!out || typeid(*out) == typeid(Port_Out_Con_Int) ||
                                      (out->GetWidth() == 32 && slotOf(out, k) && wideSlot[k] == kNoSlot));
            }
            if (oneWord) e.op = OneWordFormOf(e);
        }
        Instr k;
        k.count = uint8_t(e.inputs.size());
        if (IsWideOp(e.op)) {
            // Every port at most 256 bits; the computation on the limbs of
            // the widest value it forms.
            bool usable = true;
            int bits = 1;
            wideInputs.clear();
            for (size_t i = 0; i < e.inputs.size() && usable; ++i) {
                WideIn wi;
                usable = e.inputs[i] && wideInput(e.inputs[i], wi);
                if (!usable) break;
                if (!e.ranges.empty()) wi.range = e.ranges[i];
                bits = std::max(bits, int(wi.width));
                wideInputs.push_back(wi);
            }
            Port_Out* out = e.outputs[0];
            uint32_t slot = 0;
            if (usable && out) {
                if (typeid(*out) == typeid(Port_Out_Con_Int)) {
                    usable = slotOf(out, k.out);
                    k.mask = static_cast<Port_Out_Con_Int*>(out)->Mask();
                    k.in[1] = 1;
                } else {
                    usable = slotOf(out, slot) && wideOf(slot, k.out);
                }
                k.in[0] = uint32_t(out->GetWidth());
                bits = std::max(bits, out->GetWidth());
            }
            usable = usable && out;
            if (usable && e.outputs[1]) {
                usable = typeid(*e.outputs[1]) == typeid(Port_Out_Con_Int) && slotOf(e.outputs[1], k.aux);
            }
            // A sum of 256 bits and its carry need one bit more.
            if (!usable || (e.op == WordEvaluation::kWideSum && out->GetWidth() >= wide::kMaxBits)) continue;
            switch (e.op) {
            case WordEvaluation::kWideSum: bits = out->GetWidth() + 1; break;
            case WordEvaluation::kWideMultiply: {
                // The product modulo the output's width; undefined, every
                // bit of the operands' widths together unknown.
                const int product = wideInputs[0].width + wideInputs[1].width;
                k.in[2] = uint32_t(product);
                bits = std::min(product, out->GetWidth());
                break;
            }
            case WordEvaluation::kWideChoose:
            case WordEvaluation::kWideBitwiseChoose: bits = out->GetWidth(); break;
            case WordEvaluation::kWideShiftDown: k.aux = e.constant; break;
            case WordEvaluation::kWideRegister: {
                const int w = out->GetWidth();
                k.aux = uint32_t(wide_.size());
                wide_.resize(wide_.size() + wide::WideRegister::RecordWords(w));
                wideRegisters.emplace_back(e.wideReg, k.aux);
                RegisterSide side{k.out, 0, uint32_t(p), order_[p]->registrationIndex, k.aux, uint16_t(w),
                                  uint8_t(wide::ClassFor(w))};
                k.in[2] = uint32_t(registerSides_.size());
                registerOf_[side.index] = k.in[2];
                registerSides_.push_back(side);
                registers_.push_back(WordRegisterState{});  // keeps the two lists alike
                break;
            }
            default: break;
            }
            if (e.op == WordEvaluation::kWideAllOnes) k.in[2] = wideInputs[0].width;
            k.code = WideCode(e.op, wide::ClassFor(bits));
            k.first = uint32_t(wideIns_.size());
            wideIns_.insert(wideIns_.end(), wideInputs.begin(), wideInputs.end());
            code_[p] = k;
            ++wordNodes_;
            if (e.op != WordEvaluation::kWideRegister) tickSet.Set(order_[p]->registrationIndex, false);
            continue;
        }
        // The one-word forms: each input read as its GetInt answers, plainly
        // when the table holds its source's number and it needs neither
        // inversion nor mask.
        bool usable = true;
        inputs.clear();
        plainInput.clear();
        for (size_t i = 0; i < e.inputs.size() && usable; ++i) {
            KernelInput ki;
            usable = e.inputs[i] && narrowInput(e.inputs[i], ki);
            if (!usable) break;
            if (e.op == WordEvaluation::kConcat) ki.range = e.ranges[i];
            plainInput.push_back(ki.source < kThroughPort && ki.inversion == 0 && (slotMask[ki.source] & ~ki.mask) == 0);
            inputs.push_back(ki);
        }
        if (!usable) continue;
        // The outputs: one-word ports in the table, or a 32-bit port whose
        // value is the word (every input reads a number, so the value is
        // known).
        uint32_t whole = kNoSlot;
        auto oneWord = [&](Port_Out* out, uint32_t& where, uint32_t& mask) {
            if (!out) return false;
            if (typeid(*out) == typeid(Port_Out_Con_Int)) {
                mask = static_cast<Port_Out_Con_Int*>(out)->Mask();
                return slotOf(out, where);
            }
            if (typeid(*out) == typeid(Port_Out_Con) && out->GetWidth() == 32 && slotOf(out, where) &&
                wideSlot[where] == kNoSlot) {
                mask = ~0u;
                whole = where;
                return true;
            }
            return false;
        };
        usable = oneWord(e.outputs[0], k.out, k.mask);
        // A second output (a carry, an overflow) is a one-word port in aux.
        uint32_t secondMask = 0;
        const bool second = e.op == WordEvaluation::kAdd || e.op == WordEvaluation::kSignedSum ||
                            e.op == WordEvaluation::kAbsolute;
        if (usable && second)
            usable = e.outputs[1] && typeid(*e.outputs[1]) == typeid(Port_Out_Con_Int) &&
                     oneWord(e.outputs[1], k.aux, secondMask);
        if (!usable) continue;
        bool plain = std::all_of(plainInput.begin(), plainInput.end(), [](uint8_t b) { return b != 0; });
        static constexpr uint8_t kCodes[] = {kEvaluate,  kAdd,           kChoose,      kBitwiseChoose, kParity,
                                             kAllOnes,   kAnyOne,        kShiftDown,   kProduct,       kConcat,
                                             kRegister,  kRotate,        kSignedSum,   kAddSubtract,   kSignedProduct,
                                             kAbsolute,  kShiftLeft,     kShiftRight,  kLessOrEqual,   kMaskTest,
                                             kBitPick,   kDecode};
        static_assert(sizeof kCodes == WordEvaluation::kWideSum, "a code for every one-word form");
        k.code = kCodes[e.op];
        // The operations from kRotate on carry their constant.
        const bool constant = e.op >= WordEvaluation::kRotate;
        switch (e.op) {
        case WordEvaluation::kAdd: k.shift = uint8_t(e.constant % 32); break;
        case WordEvaluation::kParity:
        case WordEvaluation::kAllOnes:
        case WordEvaluation::kShiftDown: k.aux = e.constant; break;
        case WordEvaluation::kRegister: {
            // Plain when data and enable are and no asynchronous input can
            // act: preset, clear and load read constant zeros.
            plain = plainInput[0] && plainInput[1];
            for (int i = 2; i < 5; ++i) {
                const KernelInput& ki = inputs[size_t(i)];
                const bool zero = ki.source >= outputs && ki.source < kThroughPort &&
                                  ((values_[ki.source] ^ ki.inversion) & ki.mask) == 0;
                plain = plain && zero;
            }
            k.aux = uint32_t(registers_.size());
            registers_.push_back(**e.reg);
            registerStates.push_back(e.reg);
            registerSides_.push_back(RegisterSide{k.out, k.mask, uint32_t(p), order_[p]->registrationIndex});
            registerOf_[order_[p]->registrationIndex] = k.aux;
            if (plain) k.count = 2;
            break;
        }
        default: break;
        }
        if (plain && k.code != kConcat) {
            for (size_t i = 0; i < 3 && i < inputs.size(); ++i) k.in[i] = inputs[i].source;
            if (constant) k.first = e.constant;
        } else {
            if (k.code != kConcat) ++k.code;
            k.first = uint32_t(kernelInputs_.size());
            kernelInputs_.insert(kernelInputs_.end(), inputs.begin(), inputs.end());
            if (constant) k.in[0] = e.constant;
        }
        if (whole != kNoSlot) wholeWord[whole] = 1;
        code_[p] = k;
        ++wordNodes_;
        // A combinational node's clock edge does nothing: no tick.
        if (e.op != WordEvaluation::kRegister) tickSet.Set(order_[p]->registrationIndex, false);
    }
    kernelInputs_.shrink_to_fit();
    wideIns_.shrink_to_fit();
    // What a sweep does after a change at each position, and the runs.
    runs_.clear();
    for (size_t p = 0; p < n; ++p) {
        Instr& k = code_[p];
        k.readerFlags = 0;
        for (uint32_t r = readerStart_[p]; r < readerStart_[p + 1]; ++r) {
            const uint32_t q = readerPositions_[r];
            if (code_[q].code == kEvaluate) k.readerFlags |= kMarkReaders;
            if (q <= p) k.readerFlags |= kReadsBack;
        }
        if (!runs_.empty() && runs_.back().code == k.code)
            runs_.back().end = uint32_t(p + 1);
        else
            runs_.push_back(Run{k.code, uint32_t(p), uint32_t(p + 1)});
    }
    sweepable_ = loopNodes_ == 0 && wordNodes_ * 2 >= n;
    sweep_ = false;
    changeShare_ = kNoShare;
    // The numbers, the wide values and the registers' states move into the
    // tables once they have their sizes.
    for (size_t k = 0, narrow = 0, wide = 0; k < outputs; ++k) {
        if (!slotPort[k]) continue;
        if (narrow < moved_.size() && slotPort[k] == moved_[narrow]) {
            moved_[narrow++]->MoveNumber(&values_[k]);
            continue;
        }
        Port_Out_Con* port = mirrored_[wide++];
        port->MirrorLowWord(&values_[k], wholeWord[k] != 0);
        if (wideSlot[k] != kNoSlot) {
            port->MoveToSlot(wide_.data() + wideSlot[k]);
            slotted_.push_back(port);
        }
    }
    for (size_t r = 0; r < registerStates.size(); ++r) {
        registerStates[r]->Move(&registers_[r]);
        movedRegisters_.push_back(registerStates[r]);
    }
    for (auto [reg, record] : wideRegisters) {
        reg->Move(wide_.data() + record);
        movedWideRegisters_.push_back(reg);
    }

    // Every one-word input whose source's number is in the table reads it
    // there: the nodes evaluated through their Evaluate skip a call and the
    // source port's memory for each input. Outputs of their exact classes
    // only, whose numbers the table holds as the port would answer them.
    prefetchLines_.assign(n, 0);
    for (size_t p = 0; p < n; ++p) {
        Node_Base* node = order_[p];
        if (!movable(p)) continue;
        for (Port_Base* port : node->inputPorts) {
            if (typeid(*port) != typeid(Port_In_Int)) continue;
            Port_Base* source = static_cast<Port_In_Int*>(port)->GetSource();
            if (!source || (typeid(*source) != typeid(Port_Out_Con_Int) && typeid(*source) != typeid(Port_Out_Con)))
                continue;
            uint32_t k = 0;
            if (!slotOf(source, k)) continue;
            static_cast<Port_In_Int*>(port)->ReadNumberAt(&values_[k]);
            directInputs_.push_back(static_cast<Port_In_Int*>(port));
        }
        if (code_[p].code != kEvaluate) continue;
        // A node and the ports it made lie together in the manager's arena.
        const char* begin = reinterpret_cast<const char*>(node);
        const char* end = begin + 64;
        bool together = true;
        for (const auto& [name, port] : node->portsByName) {
            const char* at = reinterpret_cast<const char*>(port);
            together = together && at > begin && at < begin + 2048;
            end = std::max(end, at + sizeof(Port_In_Int));
        }
        prefetchLines_[p] = uint8_t(together ? std::min<ptrdiff_t>((end - begin + 63) / 64, 16) : 2);
    }
}

} // namespace Sim
