#pragma once
// The netlist grammar: reads one module of a gate-level Verilog netlist from
// the tokenizer and fills the netlist database. Cells become nodes typed
// through the cell-name map (operator code, state 1), their connected ports
// become ports under the simulator's names, defparam statements their
// parameters. The wiring phase that follows the module makes the design
// ports, finds the driver of every wire and turns every input connection into
// bit-slice links.
//
// The subset: one module; scalar and vector ports and wires; named port
// connections; bit and part selects; concatenations (nested at most
// kMaxNesting deep); replications; sized one-bit constants (N'b0, N'b1);
// continuous assignments; defparam. Widths above kMaxWidth and bit indices
// above kMaxBitIndex (what the SimDB file holds) are refused, and so are
// constants and replications of no bits, a wire assigned from itself, a
// bit select outside its signal's declared range, a wire that is read
// but that nothing drives and a wire or design output driven more than once
// (two assignments, an assignment and a cell output, two cell outputs on
// one bit), and a wire assigned from a part select or an inversion of a
// wire (a wire assigned from a wire is another name of all its bits). A cell output connected to a bit or a part select of a wire
// drives those bits alone; cells may drive disjoint bits and slices of one
// wire, and its bits that none drives read as undriven bits.
//
// Names are unique: an instance name used twice or also a design port's,
// a port connected twice on one cell and a wire declared twice are refused.
// A design port is one kind of signal only: a port declared twice or also
// as a wire is refused. A design input may be read, never assigned; a design
// output may be read back wherever a signal is read (the simulator reads
// what the output shows), unless nothing drives it or its value would depend
// on itself through design outputs alone. A clock connection naming a design
// input takes that input out of the port list (it is then no signal to
// read); one naming a design output leaves it in place, as a clock derived
// inside the design. Every violation ends the parse with a
// GrammarParserError (parser_errors.h) that keeps the line of the construct.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ketrel/cell_map.h"
#include "ketrel/kdb_name_table.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/parser_errors.h"
#include "ketrel/parser_tokenizer.h"

namespace Parser {

// One input or output declaration of the module.
struct IoDecl {
    std::string name;
    int32_t msb = 0;
    int32_t lsb = 0;
    bool ranged = false;
    bool isInput = false;
};

// Bits of a wire that one cell output drives, the output connected to a
// part select: the wire's bits [low, low + width - 1], counted from the low
// end of its declared range, are bits 0 to width - 1 of `port`.
struct WirePart {
    int32_t low = 0;
    int32_t width = 0;
    KDB::Port* port = nullptr;
};

// One entry of the wire table. A declared wire's name equals its key; an
// alias entry (a wire assigned from another wire) is a copy of the source
// wire's entry with isAlias set. msb and lsb are the declared range (both 0
// without one); bit lsb of the wire is bit 0 of its driver. A wire is driven
// whole (srcNode and srcPort, by an assignment or a cell output connected to
// all its bits) or in parts (`parts`, in ascending bit order, disjoint: cell
// outputs connected to part selects); bits that no part drives read as
// undriven bits ("(unused)").
struct WireInfo {
    std::string name;
    int32_t width = 0;
    int32_t msb = 0;
    int32_t lsb = 0;
    bool ranged = false;  // declared with a range
    std::vector<WirePart> parts;
    std::string srcNode;
    std::string srcPort;
    int32_t srcLine = -1;  // where a driver other than a cell's output was assigned
    KDB::Port* srcPortRef = nullptr;
    bool isAlias = false;
    std::string aliasOf;
};

// One operand of a connection or assignment.
struct SignalTerm {
    std::string name;
    int32_t kind = -1;  // 0 zero bits, 1 one bits, 2 a named signal
    bool inverted = false;
    int32_t msb = 0;
    int32_t lsb = 0;
    bool ranged = false;
    int32_t line = -1;  // where the term was written
};

// An input connection waiting for the wiring: the node ("(top)" for a
// design output), its port and the terms, leftmost first, and the line of
// the connection or of the assignment's target.
struct PendingConnection {
    std::string node;
    std::string port;
    std::vector<SignalTerm> terms;
    int32_t line = -1;
};

class GrammarParser {
public:
    static constexpr int32_t kMaxWidth = 65536;
    static constexpr int32_t kMaxBitIndex = kMaxWidth - 1;
    static constexpr int kMaxNesting = 256;

    GrammarParser(KDB::Netlist* netlist, std::string mapPath);

    // Reads the map, the module and wires it up; any error of the family
    // leaves as a GrammarParserError.
    void ParseDesign(Tokenizer& tokens);

    const std::string& GetModuleName() const { return moduleName_; }
    const std::vector<IoDecl>& GetIoList() const { return ioList_; }
    const std::vector<std::string>& GetClockList() const { return clocks_; }
    const std::vector<std::string>& GetInternalClockList() const { return internalClocks_; }
    const std::unordered_map<std::string, WireInfo>& GetWires() const { return wires_; }

    // The wiring steps.
    void ResolveWireSources();
    void ConnectPending(const PendingConnection& connection);
    // The port a named term reads; an unknown name is refused with `line`.
    KDB::Port* ResolveSource(const std::string& name, int32_t line = -1);
    // Refuses a design output whose assignment reads itself, directly or
    // through other design outputs (after the connections are made).
    void CheckOutputReadBacks() const;
    // Frees what only the parse and the wiring need (the wire table and its
    // index, the pending connections, the cell-name map, the name indexes),
    // keeping the module name, the port list and the clocks; GetWires is
    // empty afterwards.
    void ReleaseWiring();

private:
    // Tokens.
    int32_t Kind() { return tokens_->Current()->Kind(); }
    int32_t Line() const { return int32_t(tokens_->GetLine()); }
    void Next() { tokens_->Advance(); }
    template <class E>
    void Expect(int32_t kind) {
        if (Kind() != kind) throw E(Line());
        Next();
    }
    template <class E>
    std::string ExpectIdent();
    template <class E>
    int32_t ExpectNumber();

    void ParseModule();
    void ParseIoDeclaration();
    void IndexIoList();
    void ParseRange(SignalTerm& range);
    void ParseWire();
    void ParseInstance();
    void ParseConnection();
    void ParseDefparam();
    bool ParseAssignBlock();
    bool ParseAssignment();
    void ParseExpression(std::vector<SignalTerm>& terms);
    void ParseItem(std::vector<SignalTerm>& terms, int depth);
    void ParseConcatenation(std::vector<SignalTerm>& terms, int depth);
    SignalTerm ParseTerm();
    SignalTerm SizedConstant(int32_t bits);

    // Widths (no line: raised without the tokenizer).
    int32_t TermWidth(const SignalTerm& term) const;
    // The declared range of the signal a named term reads (a declared wire,
    // a design port, or for an alias the wire it was assigned from, whose
    // name goes to `owner`); false when the name is none of them.
    bool DeclaredRange(const std::string& name, int32_t& msb, int32_t& lsb, std::string& owner) const;
    // A bit select of a named term inside its signal's declared range, else
    // X_SelectOutOfRange with the term's line; answers the first bit of the
    // select as a bit of the signal's driver.
    int32_t CheckedSelect(const SignalTerm& term) const;
    int32_t TermsWidth(const std::vector<SignalTerm>& terms) const;
    bool IsDeclaredWire(const std::string& name) const;
    // Whether the wire of that name has a driver already (a cell output or
    // an assignment; an alias has one).
    bool IsDrivenWire(const std::string& name) const;
    // Refuses a driver of the wire's bits [low, low + width - 1] (counted
    // from the low end of its range) when a driver holds any of them,
    // naming the bits driven twice, with the line of the new driver.
    void RefuseSecondDriver(const WireInfo& wire, const std::string& name, int32_t low, int32_t width,
                            int32_t line) const;
    // The wire whose parts drive a named term: a declared wire driven in
    // parts, or the one an alias was assigned from when that one is; null
    // otherwise.
    const WireInfo* PartDriven(const std::string& name) const;
    // Links `width` bits of the input from `at` on to the bits of the wire
    // driven in parts from its bit `low` on: each part's bits from its port,
    // the bits between parts from the undriven port.
    void LinkParts(KDB::Input& input, int32_t at, const WireInfo& wire, int32_t low, int32_t width, bool inverted);
    // The wire table's entry of that name, or null; and the entry, made
    // empty when there was none.
    WireInfo* FindWire(std::string_view name) const;
    WireInfo& WireEntry(const std::string& name);

    KDB::Netlist* netlist_;
    std::string mapPath_;
    std::unique_ptr<XmlMapSmc> map_;
    Tokenizer* tokens_ = nullptr;
    std::string moduleName_;
    std::map<std::string, int32_t> portOrder_;
    int32_t nextPosition_ = 0;
    std::vector<IoDecl> ioList_;
    std::unordered_set<std::string> ioNames_;  // the names declared, while declarations are read
    // The I/O declarations by name: made once the declarations are sorted
    // and again when the clocks have left the list (IndexIoList).
    std::unordered_map<std::string, const IoDecl*> ioIndex_;
    // The wire table (when declared entries cannot be resolved, the error is
    // that of the first such name in ascending byte order), and an index of
    // it for the lookups: the table's entries never move, so the index keys
    // on the table's own names.
    std::unordered_map<std::string, WireInfo> wires_;
    KDB::NameTable<WireInfo*> wireIndex_;
    std::vector<PendingConnection> pending_;
    // The design outputs that an assignment drives, while the wiring runs.
    std::unordered_set<std::string_view> drivenOutputs_;
    // The design outputs assigned so far, while the body is read (the I/O
    // list does not change then).
    std::unordered_set<const IoDecl*> drivenOutputPorts_;
    std::vector<std::string> clocks_;
    std::unordered_set<std::string> clockSet_;  // the names of clocks_
    std::vector<std::string> internalClocks_;
    std::string instanceName_;
    // The ports the current instance has connected, by their netlist names.
    std::vector<std::string> connected_;
    LibModule* module_ = nullptr;
    KDB::Node* node_ = nullptr;
};

} // namespace Parser
