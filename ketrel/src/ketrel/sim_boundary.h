#pragma once
// Nodes at the boundary of a simulated netlist and in its wiring:
// - Node_Perimeter_In: a design input, written by the caller and propagated
//   into the netlist at the next settle;
// - Node_Perimeter_Out: a design output, copying the value that reaches it
//   and reporting undefined values when it is read;
// - Node_Constant_Sngl: the one constant node of the process, "(top)" in
//   every manager, with the ports "(zero)", "(one)" and "(unused)" that
//   unconnected inputs read, and through which the netlist's top-level ports
//   are looked up by name;
// - Node_Downshifter: a source's bits moved down by a fixed amount;
// - Node_Adapter: one value assembled from bit ranges of several sources;
//   a range read from the undefined constant "(unused)" (bits of a wire
//   that nothing drives) holds unknown bits, the others keep theirs.

#include <cstdint>
#include <memory>
#include <string>

#include "ketrel/node_type_names.h"
#include "ketrel/numl_integer.h"
#include "ketrel/sim_node.h"

namespace Sim {

class Node_Perimeter_In : public Node_Concurrent {
public:
    Node_Perimeter_In();

    // Asks the source for its width (no name, default 32) and creates the
    // output "(perimeter io)"; the pending value is undefined until written.
    void CreatePorts(const ParamSource& source) override;
    // Writes the pending value into the output; always true.
    bool Evaluate() override;
    // True when the pending value already shows on the output.
    bool NeedsNoTick() override;
    std::string GetTypeName() override { return TypeName::Node_Perimeter_In; }
    std::unique_ptr<std::string> Trace() override;

    // The next value, truncated or zero-extended to the node's width.
    virtual void SetValue(NUML_UINTEGER value);
    // The same from a value the caller keeps: copied into the pending value,
    // which keeps its storage.
    virtual void CopyValue(const NUML_UINTEGER& value);
    // The next value from a 64-bit number, truncated to the node's width (and
    // zero-extended above bit 63).
    virtual void SetValue64(uint64_t value);

    const NUML_UINTEGER& PendingValue() const { return pending; }
    Port_Out* OutputPort() const { return output; }

protected:
    NUML_UINTEGER pending;
    Port_Out* output = nullptr;
};

class Node_Perimeter_Out : public Node_Concurrent {
public:
    Node_Perimeter_Out();

    // Asks the source for its width and creates the input "(perimeter io)"
    // reading "(unused)"; the value is undefined until a settle copies one.
    void CreatePorts(const ParamSource& source) override;
    // Copies the input's value into the node's value; always false.
    bool Evaluate() override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_Perimeter_Out; }
    // The manager is kept for the cycle count of the reports; GetManager
    // still answers null.
    void SetManager(Manager* manager) override { mgr = manager; }
    std::unique_ptr<std::string> Trace() override;

    // A copy of the value, reporting an undefined one.
    NUML_UINTEGER ReadValue() { return ReadValueInPlace(); }
    // The same read answering the node's own value, valid until the next
    // settle.
    const NUML_UINTEGER& ReadValueInPlace();
    // Word 1 above word 0 of the value, or 0 (reported) when it is undefined.
    uint64_t ReadValue64();
    // The same reads under the names the gateway uses; the 64-bit one as a
    // signed number.
    NUML_UINTEGER GetValue() { return ReadValue(); }
    int64_t GetValue64() { return int64_t(ReadValue64()); }

    Port_In* InputPort() const { return input; }
    const NUML_UINTEGER& Value() const { return value; }

private:
    // Reports runs of undefined reads as warnings, at most 100 per output.
    void ReportUndefined();
    int CurrentCycle() const;

    Port_In* input = nullptr;
    NUML_UINTEGER value;
    int32_t reportCount = 0;
    int32_t firstCycle = 0;
    int32_t lastCycle = 0;
    bool runOpen = false;
    Manager* mgr = nullptr;
};

class Node_Constant_Sngl : public Node_Perimeter_In {
public:
    // The process's constant node, built on first use and destroyed at exit.
    static Node_Constant_Sngl& Instance();

    // Creates "(perimeter io)" once; later set-ups by further managers keep it.
    void CreatePorts(const ParamSource& source) override;
    bool Evaluate() override { return false; }
    bool NeedsNoTick() override { return true; }
    bool IsOwnedByManager() override { return false; }
    std::string GetTypeName() override { return TypeName::Node_Constant_Sngl; }
    void SetManager(Manager* manager) override { mgr = manager; }
    Manager* GetManager() override { return mgr; }
    void SetValue(NUML_UINTEGER) override {}
    void CopyValue(const NUML_UINTEGER&) override {}
    void SetValue64(uint64_t) override {}

    Port_Constant* ZeroPort() const { return zero; }
    Port_Constant* OnePort() const { return one; }
    Port_Constant* UnusedPort() const { return unused; }

private:
    Node_Constant_Sngl();

    Port_Constant* zero = nullptr;
    Port_Constant* one = nullptr;
    Port_Constant* unused = nullptr;
    Manager* mgr = nullptr;
};

class Node_Downshifter : public Node_Concurrent {
public:
    // Width from the source (no name, default 32): input "from", output "to".
    void CreatePorts(const ParamSource& source) override;
    // "to" := "from" >> shift; true when "to" changed.
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_Downshifter; }
    std::unique_ptr<std::string> Trace() override;

    uint16_t shift = 0;

private:
    Port_In* from = nullptr;
    Port_Out* to = nullptr;
};

class Node_Adapter : public Node_Concurrent {
public:
    // One bit range of a source: its bits from `sourceLow` upwards, `width`
    // of them, placed at `destLow` of the output.
    struct Range {
        int32_t sourceLow = 0;
        int32_t destLow = 0;
        int32_t width = 0;
        bool packed = false;
        // Read from "(unused)": the range's bits are unknown (a value below
        // 32 bits, which holds no unknown bit, reads them as 0).
        bool undriven = false;
    };

    // Ports are made by SetSize and DefineInput.
    void CreatePorts(const ParamSource&) override {}
    bool Evaluate() override;
    bool DescribeWords(WordEvaluation& e) override;
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return TypeName::Node_Adapter; }
    std::unique_ptr<std::string> Trace() override;

    // Room for `ranges` ranges and the output "out" of `width` bits.
    void SetSize(int ranges, int width);
    // The next range, read from `source` (inverted when `invert`), through an
    // input port "in NNN"; a range of constant zeros is dropped. An adapter
    // with a range from "(unused)" is evaluated by Evaluate on either path
    // (DescribeWords answers false).
    void DefineInput(int sourceLow, int destLow, int width, Port_Base* source, bool invert);

    int RangeCount() const { return numRanges; }
    int DefinedCount() const { return numDefined; }
    const Range& RangeAt(int i) const { return ranges[i]; }
    bool IsFast() const { return fast; }
    Port_Out* OutputPort() const { return out; }

private:
    int32_t outWidth = 0;
    int32_t numRanges = 0;
    int32_t numDefined = 0;
    std::unique_ptr<Range[]> ranges;
    std::unique_ptr<Port_In*[]> inputs;
    Port_Out* out = nullptr;
    bool fast = false;
};

} // namespace Sim
