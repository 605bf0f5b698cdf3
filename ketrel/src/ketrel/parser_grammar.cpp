#include "ketrel/parser_grammar.h"

#include <algorithm>
#include <climits>

namespace Parser {

namespace {

// A term as it was written, for the messages that name it.
std::string Written(const SignalTerm& term) {
    if (term.kind == 0 || term.kind == 1)
        return std::to_string(int64_t(term.msb) - term.lsb + 1) + (term.kind == 0 ? "'b0" : "'b1");
    std::string text = (term.inverted ? "~" : "") + term.name;
    if (term.ranged)
        text += "[" + std::to_string(term.msb) + (term.msb == term.lsb ? "" : ":" + std::to_string(term.lsb)) + "]";
    return text;
}

} // namespace

GrammarParser::GrammarParser(KDB::Netlist* netlist, std::string mapPath)
    : netlist_(netlist), mapPath_(std::move(mapPath)) {}

void GrammarParser::ParseDesign(Tokenizer& tokens) {
    tokens_ = &tokens;
    // What the parse keeps only while it runs goes when it ends, however it
    // ends.
    auto finish = [this] {
        map_.reset();
        drivenOutputs_.clear();
        drivenOutputPorts_.clear();
        pending_.clear();
        tokens_ = nullptr;
    };
    try {
        map_ = std::make_unique<XmlMapSmc>(mapPath_);
        if (map_->Read() < 1) throw X_XmlErr{};
        ParseModule();
        // Wiring: clocks against the design inputs, the design ports, the
        // wire drivers, the pending connections.
        // A clock that is a design input leaves the port list; the others
        // are derived inside the design, a design output among them (which
        // keeps its place).
        std::unordered_set<std::string_view> clockInputs;
        for (const std::string& clock : clocks_) {
            auto io = ioIndex_.find(clock);
            if (io != ioIndex_.end() && io->second->isInput)
                clockInputs.insert(clock);
            else
                internalClocks_.push_back(clock);
        }
        std::erase_if(ioList_, [&clockInputs](const IoDecl& io) { return io.isInput && clockInputs.count(io.name); });
        IndexIoList();
        for (const IoDecl& io : ioList_) {
            KDB::Port* port = io.isInput ? netlist_->NewTopOutput(io.name) : netlist_->NewTopInput(io.name);
            if (port) port->width = uint32_t(io.msb - io.lsb + 1);
        }
        ResolveWireSources();
        for (const PendingConnection& connection : pending_)
            if (connection.node == "(top)") drivenOutputs_.insert(connection.port);
        for (const PendingConnection& connection : pending_) ConnectPending(connection);
        CheckOutputReadBacks();
    } catch (const X_Grammar& e) {
        finish();
        throw GrammarParserError(e.what(), e.GetLine());
    } catch (const X_XmlErr&) {
        finish();
        throw GrammarParserError("Unable to load XML map file");
    }
    finish();
}

template <class E>
std::string GrammarParser::ExpectIdent() {
    Token* t = tokens_->Current();
    if (t->Kind() != kTokIdent) throw E(Line());
    std::string name = static_cast<Tok_Ident*>(t)->text;
    Next();
    return name;
}

template <class E>
int32_t GrammarParser::ExpectNumber() {
    Token* t = tokens_->Current();
    if (t->Kind() != kTokNumber) throw E(Line());
    const int32_t value = static_cast<Tok_Number*>(t)->value;
    Next();
    return value;
}

// ---------------------------------------------------------------------------
// Module, declarations and the body

void GrammarParser::ParseModule() {
    while (Kind() != kKwModule) {
        if (Kind() == kTokEof) throw X_NoModuleFound(Line());
        Next();
    }
    Next();
    moduleName_ = ExpectIdent<X_ExpectedModuleName>();
    Expect<X_ExpectedLParen>(kSymLParen);
    for (;;) {
        const std::string port = ExpectIdent<X_ExpectedModIoName>();
        if (portOrder_.emplace(port, nextPosition_).second) ++nextPosition_;
        if (Kind() != kSymComma) break;
        Next();
    }
    Expect<X_ExpectedRParen>(kSymRParen);
    Expect<X_ExpectedSemicolon>(kSymSemicolon);

    do {
        ParseIoDeclaration();
    } while (Kind() == kKwInput || Kind() == kKwOutput || Kind() == kKwInout);
    // By the position of the name in the header; names the header does not
    // list follow, in the order declared.
    std::stable_sort(ioList_.begin(), ioList_.end(), [this](const IoDecl& a, const IoDecl& b) {
        auto position = [this](const std::string& name) {
            auto found = portOrder_.find(name);
            return found == portOrder_.end() ? INT32_MAX : found->second;
        };
        return position(a.name) < position(b.name);
    });
    IndexIoList();

    for (;;) {
        while (Kind() == kKwWire) ParseWire();
        while (Kind() == kTokIdent) ParseInstance();
        if (Kind() != kKwAssign || !ParseAssignBlock()) break;
    }
    if (Kind() != kKwEndmodule) throw X_ExpectedEndModule(Line());
}

void GrammarParser::IndexIoList() {
    ioIndex_.clear();
    for (const IoDecl& io : ioList_) ioIndex_.emplace(io.name, &io);
}

void GrammarParser::ParseIoDeclaration() {
    const int32_t kind = Kind();
    if (kind == kKwInout) throw X_BidirsNotSupported(Line());
    if (kind != kKwInput && kind != kKwOutput) throw X_InputOutputNeeded(Line());
    Next();
    IoDecl io;
    io.isInput = kind == kKwInput;
    if (Kind() == kSymLBracket) {
        SignalTerm range;
        ParseRange(range);
        if (range.lsb != 0) throw X_IoLowBitShouldBeZero(Line());
        io.msb = range.msb;
        io.lsb = range.lsb;
        io.ranged = true;
    }
    const int32_t line = Line();
    io.name = ExpectIdent<X_ExpectedModIoName>();
    Expect<X_ExpectedSemicolon>(kSymSemicolon);
    if (!ioNames_.insert(io.name).second) throw X_DuplicatePort(line, io.name);
    ioList_.push_back(io);
}

void GrammarParser::ParseRange(SignalTerm& range) {
    Next();  // "["
    range.msb = ExpectNumber<X_BitSliceNotANumber>();
    range.lsb = range.msb;
    if (Kind() == kSymColon) {
        Next();
        range.lsb = ExpectNumber<X_BitSliceNotANumber>();
    }
    Expect<X_ExpectedRBracket>(kSymRBracket);
    if (range.msb < range.lsb) throw X_BitOrderBackwards(Line());
    if (range.msb > kMaxBitIndex || range.msb - range.lsb + 1 > kMaxWidth) throw X_WidthOutOfRange(Line());
    range.ranged = true;
}

void GrammarParser::ParseWire() {
    Next();  // "wire"
    SignalTerm range;
    if (Kind() == kSymLBracket) ParseRange(range);
    const int32_t line = Line();
    const std::string name = ExpectIdent<X_ExpectedWireName>();
    Expect<X_ExpectedSemicolon>(kSymSemicolon);
    // A wire of a port's name would stand for the port where it is read and
    // leave the port itself unconnected; a second declaration would replace
    // the first wire's entry (and its driver).
    if (ioIndex_.count(name)) throw X_PortDeclaredAsWire(line, name);
    if (FindWire(name)) throw X_DuplicateWire(line, name);
    WireInfo wire;
    wire.name = name;
    wire.width = range.msb - range.lsb + 1;
    wire.msb = range.msb;
    wire.lsb = range.lsb;
    wire.ranged = range.ranged;
    WireEntry(name) = wire;
}

void GrammarParser::ParseInstance() {
    const std::string cellType = ExpectIdent<X_ExpectedNodeName>();
    const int32_t line = Line();
    instanceName_ = ExpectIdent<X_ExpectedNodeName>();
    if (!map_->HasModule(cellType)) throw X_UnknownNodeType(Line(), cellType);
    // One node per name: a second instance of a name would be the first
    // node again, and a design port's node replaces a cell's of its name
    // when the simulator is built.
    if (netlist_->FindNode(instanceName_)) throw X_DuplicateInstance(line, instanceName_);
    if (ioIndex_.count(instanceName_)) throw X_InstanceNamedAsPort(line, instanceName_);
    module_ = map_->GetModule(cellType);
    connected_.clear();
    node_ = netlist_->NewNode(instanceName_);
    node_->SetOperatorCode(module_->type_code);
    node_->SetState(1);
    Expect<X_ExpectedLParen>(kSymLParen);
    for (;;) {
        ParseConnection();
        if (Kind() != kSymComma) break;
        Next();
    }
    Expect<X_ExpectedRParen>(kSymRParen);
    Expect<X_ExpectedSemicolon>(kSymSemicolon);
    if (Kind() == kKwDefparam) ParseDefparam();
}

void GrammarParser::ParseConnection() {
    const int32_t line = Line();
    Expect<X_ExpectedPortPeriod>(kSymDot);
    const std::string port = ExpectIdent<X_ExpectedPortName>();
    Expect<X_ExpectedLParen>(kSymLParen);
    std::vector<SignalTerm> terms;
    if (Kind() != kSymRParen) ParseExpression(terms);
    Expect<X_ExpectedRParen>(kSymRParen);
    // A port named twice (also by an empty connection) has two meanings.
    if (std::find(connected_.begin(), connected_.end(), port) != connected_.end())
        throw X_DuplicateConnection(line, port, instanceName_);
    connected_.push_back(port);
    if (terms.empty()) return;  // an empty connection makes no port

    if (module_->IsClockPort(port)) {
        if (terms.front().kind == 2 && clockSet_.insert(terms.front().name).second)
            clocks_.push_back(terms.front().name);
        return;
    }
    if (module_->HasInputPort(port)) {
        const std::string simName = module_->GetInputPortName(port);
        // Two of the map's names for one port of the node.
        if (node_->FindPort(simName)) throw X_DuplicateConnection(line, port, instanceName_);
        const int32_t width = TermsWidth(terms);
        if (KDB::Port* p = node_->NewPort(simName, 0)) p->width = uint32_t(width);
        pending_.push_back(PendingConnection{instanceName_, simName, std::move(terms), line});
        return;
    }
    if (module_->HasOutputPort(port)) {
        if (terms.size() != 1) throw X_OutputDrivesMultipleWires(Line());
        const SignalTerm& term = terms.front();
        if (term.kind != 2) throw X_OutputAssignedLiteral(Line());
        WireInfo* found = FindWire(term.name);
        if (!found || found->name != term.name) {
            // An alias is driven already, by the wire it was assigned from.
            if (found && found->isAlias) throw X_MultiplyDrivenWire(term.line, term.name);
            throw X_OutputAssignedUnknown(Line());
        }
        WireInfo& wire = *found;
        // The bits the output drives: a part select (inside the wire's
        // range) or the whole wire.
        int32_t low = 0;
        int32_t width = wire.width;
        if (term.ranged) {
            low = CheckedSelect(term);
            width = term.msb - term.lsb + 1;
        }
        const std::string simName = module_->GetOutputPortName(port);
        if (node_->FindPort(simName)) throw X_DuplicateConnection(line, port, instanceName_);
        RefuseSecondDriver(wire, term.name, low, width, term.line);
        KDB::Port* p = node_->NewPort(simName, 1);
        if (p) p->width = uint32_t(width);
        if (low == 0 && width == wire.width) {
            wire.srcNode = instanceName_;
            wire.srcPort = simName;
            // The port the names above resolve to (nodes and ports are never
            // removed), kept so that the wiring need not look them up again.
            wire.srcPortRef = p;
            return;
        }
        const auto at = std::lower_bound(wire.parts.begin(), wire.parts.end(), low,
                                         [](const WirePart& part, int32_t bit) { return part.low < bit; });
        wire.parts.insert(at, WirePart{low, width, p});
        return;
    }
    throw X_UnknownPortName(Line(), port);
}

void GrammarParser::ParseDefparam() {
    Next();  // "defparam"
    for (;;) {
        const std::string nodeName = ExpectIdent<X_ExpectedNodeName>();
        if (nodeName != instanceName_) throw X_NonlocalDefparam(Line());
        Expect<X_MalformedParamName>(kSymDot);
        const std::string param = ExpectIdent<X_ExpectedParamName>();
        const std::string simName = module_->GetParameterName(param);
        if (simName.empty()) {
            module_->PrintParameterNames();
            throw X_UnknownParameter(Line(), param);
        }
        Expect<X_ExpectedEquals>(kSymEquals);
        Token* t = tokens_->Current();
        KDB::ParamValue value;
        if (t->Kind() == kTokNumber)
            value = uint32_t(static_cast<Tok_Number*>(t)->value);
        else if (t->Kind() == kTokString)
            value.text = static_cast<Tok_String*>(t)->text;
        else
            throw X_ExpectedParamVal(Line());
        Next();
        node_->SetParam(simName, value);
        if (Kind() != kSymComma) break;
        Next();
    }
    Expect<X_ExpectedSemicolon>(kSymSemicolon);
}

bool GrammarParser::ParseAssignBlock() {
    bool wireToWire = false;
    while (Kind() == kKwAssign) {
        Next();
        for (;;) {
            wireToWire = ParseAssignment();
            if (Kind() != kSymComma) break;
            Next();
        }
        Expect<X_ExpectedSemicolon>(kSymSemicolon);
    }
    return wireToWire;
}

bool GrammarParser::ParseAssignment() {
    const int32_t line = Line();
    const std::string target = ExpectIdent<X_ExpectedModIoName>();
    Expect<X_ExpectedEquals>(kSymEquals);
    std::vector<SignalTerm> terms;
    ParseExpression(terms);
    // A wire or design output has one driver (an assignment to a design
    // input or an unknown name is refused by the wiring).
    if (const auto io = ioIndex_.find(target); io != ioIndex_.end()) {
        if (!io->second->isInput && !drivenOutputPorts_.insert(io->second).second)
            throw X_MultiplyDrivenOutput(line, target);
    } else if (const WireInfo* wire = FindWire(target); wire && IsDrivenWire(target)) {
        RefuseSecondDriver(*wire, target, 0, wire->width, line);
    }
    if (!IsDeclaredWire(target)) {
        pending_.push_back(PendingConnection{"(top)", target, std::move(terms), line});
        return false;
    }
    if (terms.size() != 1) throw X_WireAssignGather(Line());
    const SignalTerm& term = terms.front();
    // A wire that is its own source would have no driver at all.
    if (term.kind == 2 && term.name == target) throw X_SelfAssignedWire(term.line, target);
    if (term.kind == 2 && IsDeclaredWire(term.name)) {
        // The target becomes another name of the source wire, all its bits
        // as they are: a part select or an inversion would be dropped.
        const WireInfo& source = WireEntry(term.name);
        if (term.ranged) CheckedSelect(term);
        if (term.inverted || (term.ranged && (term.msb != source.msb || term.lsb != source.lsb)))
            throw X_WireAssignSelect(term.line, target, Written(term));
        WireInfo copy = source;
        copy.isAlias = true;
        copy.aliasOf = term.name;
        // An alias resolves through the wire it names, when it is read.
        copy.srcPortRef = nullptr;
        WireEntry(target) = copy;
        return true;
    }
    if (term.kind < 0 || term.kind > 2) throw X_WireAssignMismatch(Line());
    WireInfo& wire = WireEntry(target);
    wire.srcNode = "(top)";
    wire.srcPort = term.kind == 0 ? "(zero)" : term.kind == 1 ? "(one)" : term.name;
    wire.srcLine = term.line;
    wire.srcPortRef = nullptr;  // resolved with the wiring
    return false;
}

// ---------------------------------------------------------------------------
// Expressions

void GrammarParser::ParseExpression(std::vector<SignalTerm>& terms) {
    if (Kind() == kSymLBrace)
        ParseConcatenation(terms, 1);
    else
        ParseItem(terms, 0);
}

void GrammarParser::ParseConcatenation(std::vector<SignalTerm>& terms, int depth) {
    if (depth > kMaxNesting) throw X_NestingTooDeep(Line());
    Next();  // "{"
    for (;;) {
        ParseItem(terms, depth);
        if (Kind() != kSymComma) break;
        Next();
    }
    Expect<X_ExpectedBusClosure>(kSymRBrace);
}

void GrammarParser::ParseItem(std::vector<SignalTerm>& terms, int depth) {
    // A list of more terms than the maximum width is refused as it grows
    // (only a constant of no bits is narrower than one bit).
    if (terms.size() >= size_t(kMaxWidth)) throw X_WidthOutOfRange(Line());
    if (Kind() == kSymLBrace) {
        ParseConcatenation(terms, depth + 1);
        return;
    }
    if (Kind() != kTokNumber) {
        terms.push_back(ParseTerm());
        return;
    }
    const int32_t count = ExpectNumber<X_ExpectedBitCount>();
    if (Kind() != kSymLBrace) {
        terms.push_back(SizedConstant(count));
        return;
    }
    // A replication: N copies of one term.
    const int32_t line = Line();
    if (count > kMaxWidth) throw X_WidthOutOfRange(line);
    Next();
    SignalTerm term = ParseTerm();
    Expect<X_ExpectedBusClosure>(kSymRBrace);
    if (count <= 0) throw X_EmptyReplication(line, std::to_string(count) + "{" + Written(term) + "}");
    if (term.kind == 2) {
        // Every named term is at least one bit wide: a list of more terms
        // than the maximum width is refused before it is made.
        if (terms.size() + size_t(count) > size_t(kMaxWidth)) throw X_WidthOutOfRange(Line());
        for (int32_t i = 0; i < count; ++i) terms.push_back(term);
        return;
    }
    const int64_t bits = int64_t(count) * (int64_t(term.msb) - term.lsb + 1);
    if (bits > kMaxWidth) throw X_WidthOutOfRange(Line());
    term.msb = int32_t(bits) - 1;
    term.lsb = 0;
    terms.push_back(term);
}

SignalTerm GrammarParser::SizedConstant(int32_t bits) {
    const int32_t kind = Kind();
    if (kind != kKwBit0 && kind != kKwBit1) throw X_ExpectedBitConst(Line());
    if (bits > kMaxWidth) throw X_WidthOutOfRange(Line());
    if (bits <= 0) throw X_EmptyConstant(Line(), std::to_string(bits) + (kind == kKwBit0 ? "'b0" : "'b1"));
    SignalTerm term;
    term.line = Line();
    Next();
    term.kind = kind == kKwBit0 ? 0 : 1;
    term.msb = bits - 1;
    term.lsb = 0;
    term.ranged = true;
    return term;
}

SignalTerm GrammarParser::ParseTerm() {
    if (Kind() == kTokNumber) return SizedConstant(ExpectNumber<X_ExpectedBitCount>());
    const bool parenthesised = Kind() == kSymLParen;
    if (parenthesised) Next();
    SignalTerm term;
    term.line = Line();
    if (Kind() == kSymTilde) {
        term.inverted = true;
        Next();
    }
    term.name = ExpectIdent<X_ExpectedSrcName>();
    term.kind = 2;
    if (Kind() == kSymLBracket) ParseRange(term);
    if (parenthesised) Expect<X_MismatchedParens>(kSymRParen);
    return term;
}

// ---------------------------------------------------------------------------
// Widths

WireInfo* GrammarParser::FindWire(std::string_view name) const {
    WireInfo* const* found = wireIndex_.Find(name);
    return found ? *found : nullptr;
}

WireInfo& GrammarParser::WireEntry(const std::string& name) {
    if (WireInfo** found = wireIndex_.Find(name)) return **found;
    auto [entry, added] = wires_.try_emplace(name);
    wireIndex_.Insert(entry->first, &entry->second);
    return entry->second;
}

bool GrammarParser::IsDeclaredWire(const std::string& name) const {
    const WireInfo* found = FindWire(name);
    return found && found->name == name;
}

bool GrammarParser::IsDrivenWire(const std::string& name) const {
    // A declared wire holds the driver it was given, or the parts; an alias
    // was driven by the wire it was assigned from.
    const WireInfo* found = FindWire(name);
    return found && (found->isAlias || !found->srcNode.empty() || !found->parts.empty());
}

void GrammarParser::RefuseSecondDriver(const WireInfo& wire, const std::string& name, int32_t low, int32_t width,
                                       int32_t line) const {
    // The runs of bits driven already that the new driver drives again, from
    // the low end up; a wire driven whole (an alias too) holds them all.
    std::vector<std::pair<int32_t, int32_t>> twice;  // first and last bit
    const int32_t high = low + width - 1;
    auto overlap = [&](int32_t first, int32_t last) {
        first = std::max(first, low);
        last = std::min(last, high);
        if (first > last) return;
        if (!twice.empty() && twice.back().second + 1 == first)
            twice.back().second = last;
        else
            twice.emplace_back(first, last);
    };
    if (wire.isAlias || !wire.srcNode.empty()) overlap(0, wire.width - 1);
    for (const WirePart& part : wire.parts) overlap(part.low, part.low + part.width - 1);
    if (twice.empty()) return;
    // Named by the wire's own bit indices, the highest first, for a wire
    // declared with a range.
    std::string bits;
    if (wire.ranged) {
        int32_t count = 0;
        for (auto run = twice.rbegin(); run != twice.rend(); ++run) {
            const int32_t first = run->first + wire.lsb, last = run->second + wire.lsb;
            bits += (bits.empty() ? "" : ", ") + ("[" + std::to_string(last)) +
                    (last == first ? "" : ":" + std::to_string(first)) + "]";
            count += last - first + 1;
        }
        bits = (count == 1 ? "bit " : "bits ") + bits;
    }
    throw X_MultiplyDrivenWire(line, name, bits);
}

const WireInfo* GrammarParser::PartDriven(const std::string& name) const {
    const WireInfo* found = FindWire(name);
    if (!found) return nullptr;
    if (found->name != name) {
        // An alias reads the wire it was assigned from (when that is still a
        // declared wire), as its resolution does.
        if (!found->isAlias) return nullptr;
        const std::string& source = found->aliasOf;  // entries never move
        found = FindWire(source);
        if (!found || found->name != source) return nullptr;
    }
    return found->parts.empty() ? nullptr : found;
}

void GrammarParser::LinkParts(KDB::Input& input, int32_t at, const WireInfo& wire, int32_t low, int32_t width,
                              bool inverted) {
    const int32_t end = low + width;  // one past the last bit read
    int32_t bit = low;
    auto link = [&](int32_t bits, KDB::Port* source, int32_t sourceLow, bool invert) {
        if (KDB::Link* made = input.NewSlice(int(at + (bit - low)), bits, source, sourceLow))
            if (invert) made->inverted = true;
        bit += bits;
    };
    for (const WirePart& part : wire.parts) {
        const int32_t partEnd = part.low + part.width;
        if (partEnd <= bit) continue;
        if (part.low >= end) break;
        // Bits that no part drives read undriven (inverted or not).
        if (part.low > bit) link(part.low - bit, netlist_->UndrivenPort(), 0, false);
        link(std::min(end, partEnd) - bit, part.port, bit - part.low, inverted);
    }
    if (bit < end) link(end - bit, netlist_->UndrivenPort(), 0, false);
}

int32_t GrammarParser::TermWidth(const SignalTerm& term) const {
    if (term.ranged) return term.msb - term.lsb + 1;
    const WireInfo* wire = FindWire(term.name);
    if (wire && wire->name == term.name) return wire->width;
    if (auto io = ioIndex_.find(term.name); io != ioIndex_.end()) return io->second->msb - io->second->lsb + 1;
    // An alias: the width of the wire it aliases, along a chain of aliases.
    const WireInfo* found = wire;
    for (size_t steps = 0; found && found->isAlias && steps <= wires_.size(); ++steps) {
        if (IsDeclaredWire(found->aliasOf)) return FindWire(found->aliasOf)->width;
        found = FindWire(found->aliasOf);
    }
    throw X_WireNameNotFound(term.line, term.name);
}

bool GrammarParser::DeclaredRange(const std::string& name, int32_t& msb, int32_t& lsb, std::string& owner) const {
    const WireInfo* wire = FindWire(name);
    const IoDecl* io = nullptr;
    if (wire && wire->name == name) {
        owner = name;
    } else if (auto found = ioIndex_.find(name); found != ioIndex_.end()) {
        io = found->second;
        owner = name;
    } else if (wire && wire->isAlias) {
        // An alias carries the range of the wire it was assigned from.
        owner = wire->aliasOf;
    } else {
        return false;
    }
    msb = io ? io->msb : wire->msb;
    lsb = io ? io->lsb : wire->lsb;
    return true;
}

int32_t GrammarParser::CheckedSelect(const SignalTerm& term) const {
    int32_t msb = 0, lsb = 0;
    std::string owner;
    // A name that is no signal is refused by its resolution.
    if (!DeclaredRange(term.name, msb, lsb, owner)) return term.lsb;
    if (term.msb > msb || term.lsb < lsb) throw X_SelectOutOfRange(term.line, Written(term), owner, msb, lsb);
    return term.lsb - lsb;
}

int32_t GrammarParser::TermsWidth(const std::vector<SignalTerm>& terms) const {
    int64_t total = 0;
    for (const SignalTerm& term : terms) {
        total += TermWidth(term);
        if (total > kMaxWidth) throw X_WidthOutOfRange(-1);
    }
    return int32_t(total);
}

// ---------------------------------------------------------------------------
// Wiring

void GrammarParser::ResolveWireSources() {
    // Every declared wire is resolved in table order. Where some cannot be,
    // the error raised is that of the first such name in ascending byte order
    // (the one a resolution in name order would stop at), without sorting the
    // table.
    auto resolve = [this](WireInfo& wire) {
        // A wire an instance's output drives already holds that port.
        if (wire.srcPortRef) return;
        if (wire.srcNode == "(top)") {
            if (wire.srcPort == "(zero)")
                wire.srcPortRef = netlist_->ZeroPort();
            else if (wire.srcPort == "(one)")
                wire.srcPortRef = netlist_->OnePort();
            else
                throw X_PortNotFound(wire.srcLine, wire.srcPort);
            return;
        }
        KDB::Node* node = netlist_->FindNode(wire.srcNode);
        if (!node) throw X_NodeNotFound(-1, wire.srcNode);
        KDB::Port* port = node->FindPort(wire.srcPort);
        if (!port) throw X_PortNotFound(-1, wire.srcPort);
        wire.srcPortRef = port;
    };
    WireInfo* firstFailed = nullptr;
    for (auto& [key, wire] : wires_) {
        if (wire.name != key || wire.srcNode.empty()) continue;
        try {
            resolve(wire);
        } catch (const X_Grammar&) {
            if (!firstFailed || wire.name < firstFailed->name) firstFailed = &wire;
        }
    }
    if (firstFailed) resolve(*firstFailed);
}

KDB::Port* GrammarParser::ResolveSource(const std::string& name, int32_t line) {
    WireInfo* entry = FindWire(name);
    if (entry && entry->name == name) return entry->srcPortRef;
    if (KDB::Port* port = netlist_->FindTopPort(name)) return port;
    if (entry && entry->isAlias) {
        const WireInfo* source = FindWire(entry->aliasOf);
        if (source && source->srcPortRef) {
            entry->srcPortRef = source->srcPortRef;
            return entry->srcPortRef;
        }
    }
    throw X_WireNameNotFound(line, name);
}

void GrammarParser::ConnectPending(const PendingConnection& connection) {
    KDB::Port* target = nullptr;
    if (connection.node == "(top)") {
        target = netlist_->FindTopPort(connection.port);
        // A design input (or a clock input) is assigned to.
        if (!target || target->IsOutput()) throw X_OutputNotFound(connection.line, connection.port);
    } else {
        KDB::Node* node = netlist_->FindNode(connection.node);
        if (!node) throw X_NodeNotFound(-1, connection.node);
        target = node->FindPort(connection.port);
        if (!target || target->IsOutput()) throw X_PortNotFound(-1, connection.port);
    }
    auto* input = static_cast<KDB::Input*>(target);
    int64_t offset = 0;
    for (auto term = connection.terms.rbegin(); term != connection.terms.rend(); ++term) {
        KDB::Port* source = nullptr;
        int32_t low = 0;
        switch (term->kind) {
        case 0: source = netlist_->ZeroPort(); break;
        case 1: source = netlist_->OnePort(); break;
        case 2:
            if (term->ranged) low = CheckedSelect(*term);
            if (const WireInfo* driven = PartDriven(term->name)) {
                // A wire that cell outputs drive in parts: a link per part
                // (and per run of bits between them).
                const int32_t width = TermWidth(*term);
                if (offset + width > kMaxWidth) throw X_WidthOutOfRange(-1);
                LinkParts(*input, int32_t(offset), *driven, low, width, term->inverted);
                offset += width;
                continue;
            }
            source = ResolveSource(term->name, term->line);
            // Only a declared wire resolves to no port: one that nothing
            // drives.
            if (!source) throw X_UndrivenWire(term->line, term->name);
            // An input port of the top node is a design output read back.
            if (!source->IsOutput() && !drivenOutputs_.count(term->name))
                throw X_UndrivenOutput(term->line, term->name);
            break;
        default: throw X_Fault(-1, "Source of a connection had undefined type");
        }
        const int32_t width = TermWidth(*term);
        if (offset + width > kMaxWidth) throw X_WidthOutOfRange(-1);
        if (KDB::Link* link = input->NewSlice(int(offset), width, source, low))
            if (term->inverted) link->inverted = true;
        offset += width;
    }
}

void GrammarParser::ReleaseWiring() {
    // Swapped with empty containers, so that their memory goes now.
    std::unordered_map<std::string, WireInfo>().swap(wires_);
    wireIndex_.Clear();
    std::vector<PendingConnection>().swap(pending_);
    std::unordered_set<std::string_view>().swap(drivenOutputs_);
    std::unordered_set<std::string>().swap(ioNames_);
    std::unordered_map<std::string, const IoDecl*>().swap(ioIndex_);
    std::map<std::string, int32_t>().swap(portOrder_);
    std::vector<std::string>().swap(connected_);
    map_.reset();
    tokens_ = nullptr;
    module_ = nullptr;
    node_ = nullptr;
}

void GrammarParser::CheckOutputReadBacks() const {
    // The terms of each design output's assignments that read design
    // outputs back, the outputs in the order first assigned.
    // (No wire has a port's name.)
    auto readsOutput = [this](const SignalTerm& term) {
        const KDB::Port* port = term.kind == 2 ? netlist_->FindTopPort(term.name) : nullptr;
        return port && !port->IsOutput();
    };
    std::unordered_map<std::string_view, std::vector<const SignalTerm*>> reads;
    std::vector<std::string_view> order;
    for (const PendingConnection& connection : pending_) {
        if (connection.node != "(top)") continue;
        for (const SignalTerm& term : connection.terms) {
            if (!readsOutput(term)) continue;
            auto [entry, added] = reads.try_emplace(connection.port);
            if (added) order.push_back(connection.port);
            entry->second.push_back(&term);
        }
    }
    // A depth-first walk without recursion (a chain of outputs may be as
    // long as the netlist): reaching an output whose walk is still open
    // closes a loop, refused at the term that closes it.
    enum : uint8_t { kUnseen, kOpen, kDone };
    std::unordered_map<std::string_view, uint8_t> state;
    struct Frame {
        std::string_view output;
        size_t next;
    };
    std::vector<Frame> stack;
    for (std::string_view start : order) {
        if (state[start] != kUnseen) continue;
        state[start] = kOpen;
        stack.push_back({start, 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            auto found = reads.find(frame.output);
            if (found == reads.end() || frame.next == found->second.size()) {
                state[frame.output] = kDone;
                stack.pop_back();
                continue;
            }
            const SignalTerm& term = *found->second[frame.next++];
            const std::string_view next = term.name;
            if (state[next] == kOpen) throw X_SelfAssignedOutput(term.line, term.name);
            if (state[next] == kUnseen) {
                state[next] = kOpen;
                stack.push_back({next, 0});
            }
        }
    }
}

} // namespace Parser
