#pragma once
// The errors of the netlist grammar and wiring: one exception class per
// violation, rooted at Parser::X_Grammar. Each holds the line at which it was
// raised (-1 when raised without a tokenizer: the width rules and the wiring)
// for diagnostics; no message holds a line number. At the end of a parse run
// the family becomes one Parser::GrammarParserError holding the message (and
// the line). Parser::X_XmlErr stands apart: the cell-name map is unreadable.

#include <cstdint>
#include <exception>
#include <string>

namespace Parser {

class X_Grammar : public std::exception {
public:
    explicit X_Grammar(int32_t line = -1) : line_(line) {}
    const char* what() const noexcept override { return "Generic parsing error"; }
    int32_t GetLine() const { return line_; }

private:
    int32_t line_;
};

// The classes with a fixed message.
#define KETREL_PARSER_ERROR(Name, Text)                                       \
    class Name : public X_Grammar {                                           \
    public:                                                                   \
        using X_Grammar::X_Grammar;                                           \
        const char* what() const noexcept override { return Text; }           \
    };

KETREL_PARSER_ERROR(X_NoModuleFound, "No 'module' keyword found in design")
KETREL_PARSER_ERROR(X_ExpectedModuleName, "Expected a name identifier after keyword 'module'")
KETREL_PARSER_ERROR(X_ExpectedModIoName, "Expected module port name identifier")
KETREL_PARSER_ERROR(X_ExpectedWireName, "Expected a name identifier for a wire")
KETREL_PARSER_ERROR(X_ExpectedNodeName, "Expected an identifier naming a module instantiation")
KETREL_PARSER_ERROR(X_ExpectedPortName, "Expected a port identifier as part of a port connection")
KETREL_PARSER_ERROR(X_ExpectedSrcName, "Expected a source identifier as part of a port connection")
KETREL_PARSER_ERROR(X_ExpectedParamName, "Expected a param identifier as part of parameter specification")
KETREL_PARSER_ERROR(X_ExpectedLParen, "Expected an opening parenthesis")
KETREL_PARSER_ERROR(X_ExpectedRParen, "Expected a closing parenthesis")
KETREL_PARSER_ERROR(X_ExpectedRBracket, "Expected a closing bracket")
KETREL_PARSER_ERROR(X_ExpectedSemicolon, "Expected a semicolon / end of statement")
KETREL_PARSER_ERROR(X_ExpectedEquals, "Expected equals sign in assignment")
KETREL_PARSER_ERROR(X_BidirsNotSupported, "Bidirectional ports are not currently supported")
KETREL_PARSER_ERROR(X_InputOutputNeeded, "Expected either input or output declaration")
KETREL_PARSER_ERROR(X_BitSliceNotANumber, "Bit slice must be specified by a number")
KETREL_PARSER_ERROR(X_ExpectedNumber, "Expected a number")
KETREL_PARSER_ERROR(X_ExpectedPortPeriod, "Expected a leading period, thinking this was a port name")
KETREL_PARSER_ERROR(X_ExpectedLBrace, "Expected an opening brace or other signal notation")
KETREL_PARSER_ERROR(X_ExpectedBusClosure, "Expected a closing brace at end of concatenation notation")
KETREL_PARSER_ERROR(X_ExpectedBitCount, "Expected a bit count (number)")
KETREL_PARSER_ERROR(X_ExpectedBitConst, "Expected literal bit constant ('b0 or 'b1)")
KETREL_PARSER_ERROR(X_MismatchedParens, "Mismatched parentheses (lacking closure) in port expression")
KETREL_PARSER_ERROR(X_MalformedParamName, "Malformed param name; expected 'identifier period identifier' form")
KETREL_PARSER_ERROR(X_ExpectedParamVal, "Expected either a number or string literal as parameter value")
KETREL_PARSER_ERROR(X_ExpectedEndModule, "Expected 'endmodule' keyword; further declarations unrecognized")
KETREL_PARSER_ERROR(X_IoLowBitShouldBeZero, "Module I/O port declaration bit ranges should be anchored at zero")
KETREL_PARSER_ERROR(X_BitOrderBackwards, "Bit range error; first value in range cannot be less than second")
KETREL_PARSER_ERROR(X_OutputDrivesMultipleWires, "Output port drives multiple wires; this is not supported")
KETREL_PARSER_ERROR(X_OutputAssignedLiteral, "Output port connected to a literal; outputs must drive wires")
KETREL_PARSER_ERROR(X_OutputAssignedUnknown, "Output port connected to name not declared as a wire?")
KETREL_PARSER_ERROR(X_NonlocalDefparam, "Parameters must refer to node immediately prior to defparam block")
KETREL_PARSER_ERROR(X_WireAssignGather, "Assignments to a wire cannot incorporate fan-in/concatenation")
KETREL_PARSER_ERROR(X_WireAssignMismatch, "Assignment apparently refers to wire yet assigns non-constant")
// Limits of this front end: a width beyond the simulator's maximum width, a
// bit index beyond the highest bit the database can hold (or a computation
// of either that overflows), and concatenations nested beyond the parser's
// depth.
KETREL_PARSER_ERROR(X_WidthOutOfRange, "Bit width or bit index beyond the supported maximum")
KETREL_PARSER_ERROR(X_NestingTooDeep, "Concatenations nested too deeply")

#undef KETREL_PARSER_ERROR

// The classes with a composed message, held as a text.
class X_Composed : public X_Grammar {
public:
    X_Composed(int32_t line, std::string text) : X_Grammar(line), text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

class X_Fault : public X_Composed {
public:
    X_Fault(int32_t line, const std::string& text) : X_Composed(line, "[Internal Fault] " + text) {}
};
class X_UnknownNodeType : public X_Composed {
public:
    X_UnknownNodeType(int32_t line, const std::string& name)
        : X_Composed(line, "The design contains a block of unsupported type '" + name +
                               "'.\nThis was either instantiated directly, or inferred by the\nFabrix Suite software.") {}
};
class X_UnknownPortName : public X_Composed {
public:
    X_UnknownPortName(int32_t line, const std::string& name)
        : X_Composed(line, "Unrecognized port '" + name + "'; see module definition in XML map") {}
};
class X_UnknownParameter : public X_Composed {
public:
    X_UnknownParameter(int32_t line, const std::string& name)
        : X_Composed(line, "Parameter name '" + name + "' is unknown; see definition in XML map") {}
};
class X_WireNameNotFound : public X_Composed {
public:
    X_WireNameNotFound(int32_t line, const std::string& name)
        : X_Composed(line, "Unable to resolve name '" + name + "' as a wire or I/O") {}
};
class X_NodeNotFound : public X_Composed {
public:
    X_NodeNotFound(int32_t line, const std::string& name)
        : X_Composed(line, "Unable to find node '" + name + "' when wiring up connections") {}
};
class X_PortNotFound : public X_Composed {
public:
    X_PortNotFound(int32_t line, const std::string& name)
        : X_Composed(line, "Unable to find port '" + name + "' when wiring up connections") {}
};
class X_OutputNotFound : public X_Composed {
public:
    X_OutputNotFound(int32_t line, const std::string& name)
        : X_Composed(line, "Unable to find design output '" + name + "' specified in assign block") {}
};
// Checks of this front end beyond the grammar, each naming what it refuses
// and raised with the line where that was written: a wire that is read but
// that nothing drives, a wire assigned from itself, a constant or a
// replication of no bits, and a bit select outside its signal's declared
// range.
class X_UndrivenWire : public X_Composed {
public:
    X_UndrivenWire(int32_t line, const std::string& name)
        : X_Composed(line, "Wire '" + name + "' is read but nothing drives it") {}
};
class X_SelfAssignedWire : public X_Composed {
public:
    X_SelfAssignedWire(int32_t line, const std::string& name)
        : X_Composed(line, "Wire '" + name + "' is assigned from itself") {}
};
// A wire or design output with a second driver (a second assignment, or a
// cell output beside an assignment or another cell output): one signal has
// one driver, so neither drives it over the other. Cell outputs may drive
// disjoint bits and slices of one wire; for a wire declared with a range the
// message names the bits driven twice ("bit [2]", "bits [3:2], [0]").
class X_MultiplyDrivenWire : public X_Composed {
public:
    X_MultiplyDrivenWire(int32_t line, const std::string& name, const std::string& bits = "")
        : X_Composed(line, "Wire '" + name + "' is driven more than once" + (bits.empty() ? "" : " (" + bits + ")")) {}
};
class X_MultiplyDrivenOutput : public X_Composed {
public:
    X_MultiplyDrivenOutput(int32_t line, const std::string& name)
        : X_Composed(line, "Design output '" + name + "' is driven more than once") {}
};
class X_EmptyConstant : public X_Composed {
public:
    X_EmptyConstant(int32_t line, const std::string& text)
        : X_Composed(line, "Constant '" + text + "' has no bits") {}
};
class X_EmptyReplication : public X_Composed {
public:
    X_EmptyReplication(int32_t line, const std::string& text)
        : X_Composed(line, "Replication '" + text + "' has no bits") {}
};
// A design port read or declared as another kind: declared twice, declared
// again as a wire, or a design output read back (which the simulator reads
// as the output shows it) that nothing drives or whose value depends on
// itself through design outputs alone.
class X_DuplicatePort : public X_Composed {
public:
    X_DuplicatePort(int32_t line, const std::string& name)
        : X_Composed(line, "Design port '" + name + "' is declared more than once") {}
};
class X_PortDeclaredAsWire : public X_Composed {
public:
    X_PortDeclaredAsWire(int32_t line, const std::string& name)
        : X_Composed(line, "Design port '" + name + "' is also declared as a wire") {}
};
class X_UndrivenOutput : public X_Composed {
public:
    X_UndrivenOutput(int32_t line, const std::string& name)
        : X_Composed(line, "Design output '" + name + "' is read but nothing drives it") {}
};
class X_SelfAssignedOutput : public X_Composed {
public:
    X_SelfAssignedOutput(int32_t line, const std::string& name)
        : X_Composed(line, "Design output '" + name + "' is assigned from itself") {}
};
class X_SelectOutOfRange : public X_Composed {
public:
    X_SelectOutOfRange(int32_t line, const std::string& select, const std::string& name, int32_t msb, int32_t lsb)
        : X_Composed(line, "Bit select '" + select + "' lies outside the declared range [" + std::to_string(msb) +
                               ":" + std::to_string(lsb) + "] of '" + name + "'") {}
};

// A name given twice where the netlist's names must be unique: an instance
// name (or one that is also a design port's), a port connected twice on one
// cell, a wire declared twice. Left in place, the second would replace the
// first, or be dropped, without a word.
class X_DuplicateInstance : public X_Composed {
public:
    X_DuplicateInstance(int32_t line, const std::string& name)
        : X_Composed(line, "Instance name '" + name + "' is used more than once") {}
};
class X_InstanceNamedAsPort : public X_Composed {
public:
    X_InstanceNamedAsPort(int32_t line, const std::string& name)
        : X_Composed(line, "Design port '" + name + "' is also used as an instance name") {}
};
class X_DuplicateConnection : public X_Composed {
public:
    X_DuplicateConnection(int32_t line, const std::string& port, const std::string& instance)
        : X_Composed(line, "Port '" + port + "' of instance '" + instance + "' is connected more than once") {}
};
class X_DuplicateWire : public X_Composed {
public:
    X_DuplicateWire(int32_t line, const std::string& name)
        : X_Composed(line, "Wire '" + name + "' is declared more than once") {}
};

// A wire assigned from a part select or an inversion of another wire: a
// wire assigned from a wire is another name of it, all its bits as they
// are, which the select or the inversion would silently leave out.
class X_WireAssignSelect : public X_Composed {
public:
    X_WireAssignSelect(int32_t line, const std::string& target, const std::string& term)
        : X_Composed(line, "Wire '" + target + "' is assigned from '" + term +
                               "': a wire assigned from a wire takes all its bits, neither a part select nor an "
                               "inversion of them") {}
};

// The cell-name map could not be read.
class X_XmlErr {
public:
    int32_t word = 0;
};

// What a parse run raises: the message of the error, and its line (-1 when
// there is none).
class GrammarParserError : public std::exception {
public:
    explicit GrammarParserError(std::string text, int32_t line = -1) : text_(std::move(text)), line_(line) {}
    const char* what() const noexcept override { return text_.c_str(); }
    int32_t GetLine() const { return line_; }

private:
    std::string text_;
    int32_t line_;
};

} // namespace Parser
