#pragma once
// The node models of the primitive cells of a gate-level netlist: registers,
// latches and shift registers; multiplexers, selectors and decoders;
// reduction gates and buffers; adders, multipliers, dividers and absolute
// values; shifters, rotators and comparators. One class per cell kind, all
// derived from Sim::Node_Concurrent, made only through Sim::Manager::NewNode.
//
// Conventions shared by every class here:
// - CreatePorts reads the parameters through the parameter source into
//   records preset to their defaults; when two names are read into one record
//   the later name that exists wins. Every width taken from the parameters
//   (and every product of them that sizes a port) must lie in 1 ..
//   kMaxNodeWidth: any other width is reported at level 4 with the node's
//   name and the parameter's name, and the port is built 1 bit wide.
// - An unconnected input reads its default source: the undefined "(unused)",
//   "(zero)" or "(one)".
// - Ports below 32 bits carry plain numbers: unknown bits and the undefined,
//   Z, L and H flags travel only through ports of 32 bits or more.
// - Driving an output keeps the output's width (zero extension or
//   truncation) and answers whether it changed; Evaluate and ClockEdge answer
//   whether any output changed.
// - Trace answers a new line of text built with printf-style formats; lines
//   grow to whatever length the hexadecimal texts of wide values need.
// - A class whose name ends in _Sm computes on 32-bit numbers; configured
//   wider than it handles it posts a level-5 message and is still built.
//
// Sources by family: sim_registers.cpp, sim_muxes.cpp, sim_logic.cpp,
// sim_arith.cpp, sim_shifts.cpp; the catalogue in node_catalogue.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ketrel/kdb_param.h"
#include "ketrel/node_type_names.h"
#include "ketrel/numl_integer.h"
#include "ketrel/sim_node.h"

namespace Sim {

class Manager;

// The widest port any node model builds: ample for every cell a netlist
// holds, and a bound on what a bad parameter can make a node allocate.
constexpr int32_t kMaxNodeWidth = 65536;
// The most bits of state a shift register or a pipeline may hold (stages
// times their width); a deeper one is reported and built without stages.
constexpr int64_t kMaxStateBits = int64_t(1) << 26;

// The two one-bit constants of the process, built when the module is loaded
// and freed when it is unloaded.
extern const NUML_UINTEGER OneBitZero;
extern const NUML_UINTEGER OneBitOne;

// Makes a node of a catalogue class through Manager::NewNode.
using NodeMaker = Node_Base* (*)(Manager& manager, const std::string& nodeName, const ParamSource& source);
// The maker of a catalogue class (primitive, boundary and library-module classes), by
// the class's name, or null.
NodeMaker FindNodeMaker(const std::string& className);

// Port records that several classes share (each class derives from
// Node_Concurrent directly and holds one of these).
struct RegisterPorts {
    Port_In *datain = nullptr, *adata = nullptr, *preset = nullptr, *clear = nullptr, *aload = nullptr,
            *ena = nullptr, *sclr = nullptr, *sload = nullptr;
    Port_Out* dataout = nullptr;
};
struct TwoWayPorts {
    Port_In *dataa = nullptr, *datab = nullptr, *outputselect = nullptr;
    Port_Out* dataout = nullptr;
};
struct BitPickPorts {
    Port_In *datain = nullptr, *select = nullptr;
    Port_Out* dataout = nullptr;
};
struct SelectorPorts {
    Port_In *data = nullptr, *mask = nullptr;
    Port_Out* out = nullptr;
};
struct WordMuxPorts {
    Port_In *data = nullptr, *sel = nullptr, *aclr = nullptr, *clken = nullptr;
    Port_Out* result = nullptr;
    int32_t wordWidth = 1;
    int32_t wordCount = 2;
    int32_t depth = 0;
};
struct ReducePorts {
    Port_In* datain = nullptr;
    Port_Out* dataout = nullptr;
    int32_t width = 2;
};
struct AdderPorts {
    Port_In *dataa = nullptr, *datab = nullptr, *cin = nullptr;
    Port_Out *dataout = nullptr, *cout = nullptr;
};
struct AddSubPorts {
    Port_In *dataa = nullptr, *datab = nullptr, *flag = nullptr;
    Port_Out* dataout = nullptr;
    int32_t outWidth = 32;
};
struct BinaryPorts {
    Port_In *dataa = nullptr, *datab = nullptr;
    Port_Out* dataout = nullptr;
    int32_t outWidth = 6;
};
struct ShiftPorts {
    Port_In *datain = nullptr, *amount = nullptr, *fill = nullptr;
    Port_Out* dataout = nullptr;
    int32_t workWidth = 6;
    int32_t outWidth = 6;
    bool flag = false;  // SHL: sign-extend the input; SHR: logical shift
};
struct RotatePorts {
    Port_In *datain = nullptr, *amount = nullptr;
    Port_Out* dataout = nullptr;
    int32_t inWidth = 6;
    int32_t outWidth = 6;
    bool valid = true;  // the input width was valid
};
struct CmpLEPorts {
    Port_In *dataa = nullptr, *datab = nullptr, *equOk = nullptr;
    Port_Out* out = nullptr;
};
struct CompareFlagsPorts {
    Port_In *dataa = nullptr, *datab = nullptr, *aclr = nullptr, *clken = nullptr;
    // "alb", "aeb", "agb", "aleb", "aneb", "ageb"
    Port_Out* outs[6] = {};
    bool isSigned = false;
};

// ---------------------------------------------------------------------------
// Registers, latch and shift register

// Multi-bit register with per-bit enable and asynchronous preset, clear and
// load (preset over clear over load, acting without a clock). Below 32 bits
// its state is a WordRegister, up to 256 bits a wide::WideRegister, each of
// which a schedule may keep in its own table.
class Node_DFFE : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    bool ClockEdge() override;
    void ResetState() override;
    std::unique_ptr<std::string> Trace() override;
    bool IsSequential() override { return true; }
    bool NeedsNoTick() override { return !Pending(); }
    bool HasAsyncInputs() override { return true; }
    bool HasAsyncPathFrom(Node_Base* from) override;
    void SetManager(Manager* m) override { manager = m; }
    Manager* GetManager() override { return manager; }
    std::string GetTypeName() override { return TypeName::Node_DFFE; }

    const NUML_UINTEGER& State();

private:
    bool Pending() const;
    // Tells the schedule when the pending flag changed.
    void ReportPending(bool wasPending);
    // The multi-word values of a register of up to 256 bits made equal to
    // its words.
    void RefreshValues();
    bool EvaluateWide();

    // From 32 bits up: the state and the data and enable sampled by the last
    // evaluation (above 256 bits the values themselves, with the pending
    // flag in words_; up to 256 bits copies of wide_ made when asked for).
    NUML_UINTEGER state;
    NUML_UINTEGER sampledData;
    NUML_UINTEGER sampledEnable;
    WordRegister words_;
    wide::WideRegister wide_;
    RegisterPorts p;
    bool narrow_ = false;
    bool wideWords_ = false;
    Manager* manager = nullptr;
};

// One-bit register on plain numbers.
class Node_DFFE_Bit : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    bool ClockEdge() override;
    void ResetState() override { words_->state = 0; }
    std::unique_ptr<std::string> Trace() override;
    bool IsSequential() override { return true; }
    bool NeedsNoTick() override { return !words_->pending; }
    bool HasAsyncInputs() override { return true; }
    bool HasAsyncPathFrom(Node_Base* from) override;
    void SetManager(Manager* m) override { manager = m; }
    Manager* GetManager() override { return manager; }
    std::string GetTypeName() override { return TypeName::Node_DFFE_Bit; }

    uint32_t State() const { return words_->state; }

private:
    void ReportPending(bool wasPending);

    WordRegister words_;
    RegisterPorts p;
    Manager* manager = nullptr;
};

// One-bit level-sensitive latch; clear over preset over the enable.
class Node_Latch : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_Latch; }

private:
    Port_In *datain = nullptr, *latchEnable = nullptr, *aclr = nullptr, *apre = nullptr;
    Port_Out* dataout = nullptr;
};

// Shift register with taps: "number_of_taps" taps spaced "tap_distance"
// stages apart, each "width" bits wide. A node whose ring would be empty
// (a count or distance of zero or less) or too large is left unchanged by
// every clock edge.
class Node_PdcShiftTaps : public Node_Concurrent {
public:
    Node_PdcShiftTaps();
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool ClockEdge() override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_PdcShiftTaps; }

    // The members the constructor sets up, for inspection.
    const KDB::ParamValue& NumberOfTaps() const { return numberOfTaps; }
    const KDB::ParamValue& TapDistance() const { return tapDistance; }
    const KDB::ParamValue& TapWidth() const { return tapWidth; }
    const NUML_UINTEGER& LatchedInput() const { return latchedInput; }
    int32_t RingLength() const { return int32_t(ring.size()); }

private:
    Port_In *shiftin = nullptr, *clken = nullptr, *aclr = nullptr;
    Port_Out *shiftout = nullptr, *taps = nullptr;
    KDB::ParamValue numberOfTaps, tapDistance, tapWidth;
    int32_t head = 0;
    int32_t tapCount = 0;
    int32_t distance = 0;
    std::vector<NUML_UINTEGER> ring;
    NUML_UINTEGER latchedInput;
    bool enabled = true;
};

// ---------------------------------------------------------------------------
// Multiplexers, selectors and decoders

// Two inputs, one select bit, chosen as 32-bit numbers.
class Node_MuxSimple : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_MuxSimple; }

private:
    TwoWayPorts p;
};

// Bitwise choice between two inputs on 32-bit numbers ("datab" where the
// select bit is 1).
class Node_MuxSmall : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_MuxSmall; }

private:
    TwoWayPorts p;
};

// The same bitwise choice on values of any width (value bits only).
class Node_Mux2to1 : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_Mux2to1; }

private:
    TwoWayPorts p;
};

// Two buses of any widths, one select bit; unknown bits and flags pass.
class Node_BusMux2 : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_BusMux2; }

private:
    Port_In *dataa = nullptr, *datab = nullptr, *select = nullptr;
    Port_Out* dataout = nullptr;
};

// Picks the bit of "datain" that "select" numbers; 0 for a select at or
// above the data width.
class Node_Mux : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_Mux; }

private:
    BitPickPorts p;
};

// Picks bit (select mod 32) of the low 32 bits of "datain".
class Node_Mux_Sm : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_Mux_Sm; }

private:
    BitPickPorts p;
};

// 1 when "data" AND "mask" has a known one bit.
class Node_Selector : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_Selector; }

private:
    SelectorPorts p;
};

// The selector on 32-bit numbers.
class Node_Selector_Sm : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_Selector_Sm; }

private:
    SelectorPorts p;
};

// One-hot decoder: bit n of the output for the input value n; all zero when
// n is at or above the output width.
class Node_Decoder : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_Decoder; }

private:
    Port_In* datain = nullptr;
    Port_Out* dataout = nullptr;
};

// Word multiplexer: "lpm_size" words of "lpm_width" bits, word k at bits
// k * width upwards; a select outside 0 .. size - 1 gives an undefined word
// that keeps the value bits of the lowest word.
class Node_MuxConc : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::string GetTypeName() override { return TypeName::Node_MuxConc; }

private:
    WordMuxPorts p;
};

// The word multiplexer followed by "lpm_pipeline" registers with clock enable
// and asynchronous clear. A node without a valid depth is left unchanged by
// every call.
class Node_MuxPiped : public Node_Concurrent {
public:
    Node_MuxPiped() : current(0u, 32) {}
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool ClockEdge() override;
    std::string GetTypeName() override { return TypeName::Node_MuxPiped; }

    // The selection of the last evaluation (the constructor's 32-bit zero
    // until the ports are made).
    const NUML_UINTEGER& Current() const { return current; }
    size_t StageCount() const { return stages.size(); }

private:
    WordMuxPorts p;
    bool enabled = true;
    int32_t index = 0;
    std::vector<NUML_UINTEGER> stages;
    NUML_UINTEGER current;
};

// ---------------------------------------------------------------------------
// Reduction logic and buffers

// The reduction gates fold the value bits of "datain" into one output bit.
class Node_CombOr : public Node_Concurrent {
public:
    Node_CombOr() : work(0u, 32) {}
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_CombOr; }

    // The 32-bit value the constructor sets up.
    const NUML_UINTEGER& Work() const { return work; }

private:
    ReducePorts p;
    NUML_UINTEGER work;
};

class Node_CombAnd : public Node_Concurrent {
public:
    Node_CombAnd() : work(0u, 32) {}
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_CombAnd; }

    const NUML_UINTEGER& Work() const { return work; }

private:
    ReducePorts p;
    NUML_UINTEGER work;
};

class Node_CombXor : public Node_Concurrent {
public:
    Node_CombXor() : work(0u, 32) {}
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_CombXor; }

    const NUML_UINTEGER& Work() const { return work; }

private:
    ReducePorts p;
    NUML_UINTEGER work;
};

// The small reduction gates work on the low 32 bits of "datain".
class Node_CombOr_Sm : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_CombOr_Sm; }

private:
    ReducePorts p;
};

// 1 when the bits of "datain" under the mask are all ones; the mask holds the
// low (width mod 32) bits, all 32 when that is 0.
class Node_CombAnd_Sm : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_CombAnd_Sm; }

private:
    ReducePorts p;
    uint32_t mask = 3;
};

// Parity of the bits of "datain" under the same mask.
class Node_CombXor_Sm : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_CombXor_Sm; }

private:
    ReducePorts p;
    uint32_t mask = 3;
};

// Tri-state buffer: "datain" while "enable" is set, else a known 0.
class Node_BufTri : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_BufTri; }

private:
    Port_In *datain = nullptr, *enable = nullptr;
    Port_Out* dataout = nullptr;
};

// Open-drain buffer: a zero input passes, any other drives a zero flagged Z.
class Node_BufDrn : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_BufDrn; }

private:
    Port_In* datain = nullptr;
    Port_Out* dataout = nullptr;
};

// ---------------------------------------------------------------------------
// Adders, multipliers, dividers and absolute value. "width" is read into
// every width record first, then "width_a", "width_b" and "width_o".

// (a + b + cin) modulo 2^(width_o + 1): the low bits on "dataout", bit width_o
// on "cout".
class Node_UnsnAdd : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_UnsnAdd; }

private:
    AdderPorts p;
};

// The same on two's-complement inputs; the sum is sign-extended into an
// output wider than itself.
class Node_SignAdd : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_SignAdd; }

private:
    AdderPorts p;
};

// The adder on 32-bit numbers; accepts at most 31 output bits.
class Node_UnsnAdd_Sm : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_UnsnAdd_Sm; }

private:
    AdderPorts p;
};

// Adds when bit 0 of "flag" is 1, subtracts otherwise, modulo 2^width_o.
class Node_UnsnAddSub : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_UnsnAddSub; }

private:
    AddSubPorts p;
};

class Node_SignAddSub : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_SignAddSub; }

private:
    AddSubPorts p;
};

// The exact product of width_a + width_b bits, cut or zero-extended to
// width_o.
class Node_UnsnMul : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_UnsnMul; }

private:
    BinaryPorts p;
};

// The signed product, cut or sign-extended to width_o.
class Node_SignMul : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_SignMul; }

private:
    BinaryPorts p;
};

// Dividers and remainders of any widths: the dividend is first cut to
// width_o; the quotient truncates toward zero, the remainder takes the
// dividend's sign. A zero divisor and the signed overflow (the most negative
// dividend by -1) give an undefined output.
class Node_UnsnDiv : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_UnsnDiv; }

private:
    BinaryPorts p;
};

class Node_SignDiv : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_SignDiv; }

private:
    BinaryPorts p;
};

class Node_UnsnMod : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_UnsnMod; }

private:
    BinaryPorts p;
};

class Node_SignMod : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_SignMod; }

private:
    BinaryPorts p;
};

// Absolute value of a two's-complement input; the most negative input passes
// unchanged with "overflow" set. No trace line.
class Node_Abs : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::string GetTypeName() override { return TypeName::Node_Abs; }

private:
    Port_In* data = nullptr;
    Port_Out *result = nullptr, *overflow = nullptr;
};

// ---------------------------------------------------------------------------
// Shifts, rotations and comparisons. "width" is read into every width record
// first, then the specific names.

// Barrel shifter left: the "fill" input shifts ones in instead of zeros; the
// "fill" parameter 1 sign-extends a narrower input first.
class Node_SHL : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_SHL; }

private:
    ShiftPorts p;
};

// Barrel shifter right: logical with the "fill" parameter 0 (the "fill" input
// shifting ones in), arithmetic otherwise.
class Node_SHR : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_SHR; }

private:
    ShiftPorts p;
};

// Rotators by ("amount" mod width_in) within width_in bits; a node whose
// input width is not valid is left unchanged by every evaluation.
class Node_ROL : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_ROL; }

private:
    RotatePorts p;
};

class Node_ROR : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_ROR; }

private:
    RotatePorts p;
};

// a < b, or a <= b while "equ_ok" is set, on unsigned values of any widths.
class Node_UnsnCmpLE : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_UnsnCmpLE; }

private:
    CmpLEPorts p;
};

// The same on two's-complement values.
class Node_SignCmpLE : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    std::unique_ptr<std::string> Trace() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_SignCmpLE; }

private:
    CmpLEPorts p;
};

// The comparison library module: six flags of a against b, unsigned or (with
// "lpm_representation" "SIGNED") signed; "aclr" clears them.
class Node_LpmCompare : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_LpmCompare; }

private:
    CompareFlagsPorts p;
};

// The comparison followed by "lpm_pipeline" registers that move at the clock
// edge, gated by "clken" and cleared at once by "aclr": a result shows on the
// outputs that many enabled edges after the evaluation that computed it. A
// node without a valid depth is left unchanged by every call.
class Node_LpmComparePiped : public Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override;
    bool ClockEdge() override;
    std::unique_ptr<std::string> Trace() override;
    std::string GetTypeName() override { return TypeName::Node_LpmComparePiped; }

    int32_t Depth() const { return depth; }
    bool HasPipeline() const { return pipeline != nullptr; }

private:
    CompareFlagsPorts p;
    std::unique_ptr<uint8_t[]> pipeline;  // depth entries, used as a ring
    int32_t depth = 0;
    int32_t index = 0;
    uint8_t current = 0;
    bool enabled = true;
};

} // namespace Sim
