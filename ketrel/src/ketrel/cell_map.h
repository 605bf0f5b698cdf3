#pragma once
// The cell-name map: the translation from the Verilog names of a netlist's
// cells, ports and parameters to the simulator's node-type codes and its port
// and parameter names, read from the file "KetrelCMap.xml".
//
// The reader is a line scanner, not an XML parser: it finds fixed markers by
// substring search within each line and takes attribute values by position.
// Within a line a token is a run of characters other than blank, tab, CR and
// LF; token 0 is the element marker, token 1 the first attribute and so on.
// A token's value is the text between its first and its last double quote,
// or the whole token when it holds fewer than two.
//
//   <Module VName="cell" type_code="4">            starts a module
//     <ParameterSection n_Parameters="2">          opens parameters (not "0")
//       <Param VName="WIDTH" SimName="width_o" .../>
//     </ParameterSection>
//     <PortSection>
//       <InpPort VName="a" SimName="dataa"/>        an input
//       <ClkPort VName="clk" SimName="clock"/>      a clock input
//       <OutPort VName="o" SimName="result"/>       an output
//     </PortSection>
//   </Module>                                      stores the module
//
// A module is stored only when its "</Module>" line is read; a line not
// ended by a line feed (the last line of a file) is not read; a line longer
// than kMaxLine characters is skipped whole. Failures are posted to the
// simulator's message list (level 3); the reader prints nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One port of a cell type.
class LibPort {
public:
    LibPort() = default;
    LibPort(std::string netlist, std::string simulator, bool clock)
        : netlistName(std::move(netlist)), simulatorName(std::move(simulator)), isClock(clock) {}
    virtual ~LibPort() = default;
    LibPort(const LibPort&) = default;
    LibPort& operator=(const LibPort&) = default;

    std::string netlistName;
    std::string simulatorName;
    bool isClock = false;
};

// One cell type: its name, its node-type code, its parameter names and its
// ports (clock ports among the inputs), each list in file order.
class LibModule {
public:
    LibModule(std::string name, int32_t typeCode) : type_code(typeCode), name_(std::move(name)) {}
    virtual ~LibModule() = default;
    LibModule(const LibModule&) = delete;
    LibModule& operator=(const LibModule&) = delete;

    std::string GetName() const { return name_; }
    // Some input port (clock ports included) has that netlist name.
    bool HasInputPort(const std::string& netlistName) const;
    // The clock flag of the last input port of that netlist name; false
    // when there is none.
    bool IsClockPort(const std::string& netlistName) const;
    bool HasOutputPort(const std::string& netlistName) const;
    // The simulator name of the first input (output) port of that netlist
    // name, or empty.
    std::string GetInputPortName(const std::string& netlistName) const;
    std::string GetOutputPortName(const std::string& netlistName) const;
    // The simulator name of a netlist parameter, or empty; an unlisted name
    // is entered with an empty simulator name, so that the next
    // PrintParameterNames shows it.
    std::string GetParameterName(const std::string& netlistName);
    // "PARAM NAME LIST:" and one line " '<netlist>' -> '<simulator>'" per
    // entry, on the MATLAB console.
    void PrintParameterNames() const;

    // A port line ("<InpPort ", "<ClkPort " or "<OutPort ") and a parameter
    // line ("<Param "), as the reader meets them.
    void AddPort(const std::string& line);
    void AddParameter(const std::string& line);

    const std::vector<LibPort>& InputPorts() const { return inputs_; }
    const std::vector<LibPort>& OutputPorts() const { return outputs_; }
    const std::unordered_map<std::string, std::string>& ParameterNames() const { return parameters_; }

    // The simulator node-type code, copied into every netlist node of the
    // cell (its operator code).
    int32_t type_code;

private:
    std::string name_;
    std::unordered_map<std::string, std::string> parameters_;
    std::vector<LibPort> inputs_;
    std::vector<LibPort> outputs_;
};

// The whole map file.
class XmlMapSmc {
public:
    // The longest line the reader interprets, in characters (line feed not
    // counted).
    static constexpr size_t kMaxLine = 4095;

    explicit XmlMapSmc(std::string path) : path_(std::move(path)) {}
    virtual ~XmlMapSmc() = default;
    XmlMapSmc(const XmlMapSmc&) = delete;
    XmlMapSmc& operator=(const XmlMapSmc&) = delete;

    // Reads the file: 1 on success; -1 when it cannot be opened or holds no
    // complete module (each posted as an error).
    int32_t Read();
    bool HasModule(const std::string& cellName) const { return modules_.count(cellName) != 0; }
    // The module of that cell name (owned by the map), or null.
    LibModule* GetModule(const std::string& cellName) const;
    const std::unordered_map<std::string, std::unique_ptr<LibModule>>& Modules() const { return modules_; }

private:
    std::string path_;
    std::unordered_map<std::string, std::unique_ptr<LibModule>> modules_;
};

namespace cell_map {

// The tokens of one line (runs of characters other than blank, tab, CR, LF).
std::vector<std::string> Tokens(const std::string& line, size_t most = SIZE_MAX);
// The value of a token: between its first and last double quote, or the
// whole token when it holds fewer than two.
std::string Value(const std::string& token);
// A decimal integer with an optional sign at the start of the text, held to
// the 32-bit range; 0 when the text does not start with one.
int32_t Number(const std::string& text);

} // namespace cell_map
