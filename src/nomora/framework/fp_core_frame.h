#pragma once
// The frame of the floating-point cores: the one decompose every
// floating-point, trigonometric, FPC, exponential and logarithm core runs,
// described per core by an FPCoreFrame, and the refusal of the formats a
// core cannot serve.
//
// decompose replaces a CMathFunc unit by the datapath its core's kernel
// builds:
//   1. it reads the unit's operand ports, its enable (the last input), its
//      outputs and its model;
//   2. every floating-point operand port must be IEEE (or FPLib where the
//      core takes it), the output port too and a select port fixed point
//      where the core asks;
//   3. the floating-point operands must share the first one's widths (a
//      port the core marks is refused naming both formats), the output port
//      too where the core asks;
//   4. the core's widths are set from the first operand port, or the core's
//      own widths are kept and the port must carry exactly that format;
//   5. the subnormal decision (the core's SubnormalSupport or the model's
//      floatOption::subnormals); with subnormals every floating-point port
//      must be IEEE;
//   6. a format the core cannot serve ends with the keyed error
//      NOMORA_FORMAT_UNSUPPORTED, and an output whose bit select would be
//      wider than the kernel's result (an FPLib output port on a core that
//      gives IEEE results) with a restriction naming core and port; all of
//      this before any port is disconnected;
//   7. the operand ports (and the enable where the core uses it) are
//      disconnected and their old nets become the kernel's signals;
//   8. the options are handed to the kernel in the description's order;
//   9. each result joins the unit's former output net through a CBitSelect
//      named from the core's pattern with the model's creation id plus one,
//      the bit select's output port given the result's format where the
//      core sets one.
// Failed checks are internal restrictions (zarn_assert_handler: the report
// on standard error, exit status 100) carrying the core's own texts.
//
// How the cores read the generation layer's builders (every kernel relies
// on these readings):
//   - the two Booleans of fpAdd, fpSub, fpMul and fpMultAdd are hard and
//     subnormals, in that order; hard changes the node's latency, never its
//     value;
//   - the layer's NaN results are canonical: sign 0, exponent all ones,
//     fraction 1;
//   - getExceptions gives five flags: zero, regular, infinity, NaN and
//     fraction zero;
//   - the last flag of table and mux changes nothing;
//   - a shifter's bound is the number of amount bits it reads.
//
// Kernels reach their model only as the vorsk::GenericModel of their first
// operand, through vorsk::Signal and the builders; only decompose knows
// units and nets.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <mpfr.h>

#include "nomora/framework/core_makeup.h"
#include "vorsk/signal.h"

namespace nomora {

// The texts of a failed check: the expression and the message, either of
// which may be empty.
struct FrameCheck {
  std::string expression;
  std::string message;
};

// A layout of a result: the width of the bit select that takes it, or the
// floating-point format set on the bit select's output port.
struct FrameLayout {
  enum Kind {
    // IEEE (wE, wF): wE + wF + 1 bits.
    IEEE,
    // IEEE or FPLib (wE + wF + 3 bits) as operand port `index` is.
    OPERAND_PORT,
    // IEEE or FPLib as the row's own output port is (any other port
    // format: IEEE).
    OUTPUT_PORT,
    // FPLib when every output port is FPLib, else IEEE.
    EVERY_OUTPUT_PORT,
    // `bits` bits, no floating-point format.
    BITS,
    // No format is set (a format layout only).
    NONE,
    // A float of the widths of the result's own floating-point type (an
    // FPC number has others than the core's): the result's width, the
    // format IEEE of those widths on the bit select's output, set on every
    // output port or only where the port is a float port.
    FLOAT,
    // A 3-bit FPC exception code: 3 bits, the format fixed point unsigned,
    // 3 bits, no fraction bits.
    EXCEPTION_CODE
  };
  Kind kind = IEEE;
  int index = 0;
  int bits = 0;
  bool onFloatPortOnly = false;

  static FrameLayout ieee() { return {IEEE, 0, 0}; }
  static FrameLayout ofOperandPort(int k) { return {OPERAND_PORT, k, 0}; }
  static FrameLayout ofOutputPort() { return {OUTPUT_PORT, 0, 0}; }
  static FrameLayout ofEveryOutputPort() { return {EVERY_OUTPUT_PORT, 0, 0}; }
  static FrameLayout ofBits(int n) { return {BITS, 0, n}; }
  static FrameLayout none() { return {NONE, 0, 0}; }
  static FrameLayout ofResultFloat(bool onFloatPortOnly = false) { return {FLOAT, 0, 0, onFloatPortOnly}; }
  static FrameLayout exceptionCode() { return {EXCEPTION_CODE, 0, 3}; }
};

// The description of one core's decompose.
struct FPCoreFrame {
  // The core's class name.
  std::string core;

  struct Operand {
    enum Kind {
      // buildFPSignal on the old net, IEEE or FPLib as the port.
      FLOAT_SIGNAL,
      // A plain signal of a new IEEE type (wE, wF).
      PLAIN_IEEE,
      // The port's integer: Signed of the port's width when the port is
      // signed, else Unsigned. Not a floating-point operand.
      PORT_INTEGER,
      // A plain Unsigned signal of `bits` bits (a select or an opcode). Not
      // a floating-point operand.
      PLAIN_UNSIGNED,
      // An FPC exception code: a plain Unsigned signal of 3 bits. Not a
      // floating-point operand.
      EXCEPTION_CODE,
      // A one-bit input: a plain Boolean signal. Not a floating-point
      // operand.
      ONE_BIT
    };
    std::string name;
    Kind kind = FLOAT_SIGNAL;
    int bits = 0;
    // A non-floating-point operand whose port must be fixed point: checked
    // with the floating-point ports' formats, with the same failure.
    bool fixedPointPort = false;
    // A floating-point operand whose port has other widths than the first
    // one's is refused naming the core and both formats, in place of
    // operandWidthCheck.
    bool widthsNamed = false;
  };
  // The operand inputs in port order (the enable follows them).
  std::vector<Operand> operands;

  // Where the datapath's widths come from: the first operand port, or the
  // core's own widths (a floating-point operand port must then carry that
  // IEEE format, a port without a floating-point format its width or no
  // format; any other port is refused naming both formats).
  bool widthsFromPort = true;

  // The port formats: whether they are checked, whether FPLib operands are
  // taken, and whether the output port must be IEEE too.
  bool checkFormats = true;
  bool acceptFPLib = true;
  bool outputInFormatCheck = false;
  FrameCheck formatCheck;
  // Every floating-point operand port has the first one's widths.
  FrameCheck operandWidthCheck;
  // The output port has the operands' widths; not checked when empty.
  std::optional<FrameCheck> outputWidthCheck;

  // The subnormal decision.
  enum class Subnormals {
    // The core handles none.
    NONE,
    // From `support`: SUBNORM_FROM_MODEL follows the model option, SUBNORM_ON
    // is on, every other value off.
    FROM_SUPPORT,
    // From the model option floatOption::subnormals (non-zero: on).
    FROM_MODEL
  };
  Subnormals subnormals = Subnormals::NONE;
  SubnormalSupport support = SUBNORM_FROM_MODEL;
  // With subnormals: the core's own condition beyond IEEE ports, and
  // whether the output port must be IEEE as well.
  bool subnormalsAllowed = true;
  bool subnormalsNeedIEEEOutput = false;
  FrameCheck subnormalCheck;

  // The formats the core cannot serve: the condition, empty when it can.
  std::function<std::string(unsigned wE, unsigned wF)> unservable;

  // Whether the kernel gets the enable; when not, the enable port stays
  // connected and the kernel gets null.
  bool useEnable = true;

  struct Option {
    enum When {
      ALWAYS,
      // When `flag` is set.
      IF_FLAG,
      // When subnormals are handled.
      IF_SUBNORMALS,
      // When every output port is FPLib.
      IF_OUTPUT_FPLIB
    };
    enum Value {
      // The key alone.
      PRESENCE,
      // FunctionGenerationOptionValue<int>.
      INT,
      // FunctionGenerationOptionValue<FunctionGenerationOptionCmpTypes>.
      CMP_TYPE
    };
    vorsk::FunctionGenerationOptionKey key = vorsk::FUNC_GEN_OPT_CORRECT_ROUNDING;
    When when = ALWAYS;
    bool flag = false;
    Value value = PRESENCE;
    int number = 0;
  };
  // The options handed to the kernel, in this order.
  std::vector<Option> options;

  struct Output {
    // A Boost.Format pattern taking the prefix (when not empty) and the
    // model's creation id plus one.
    std::string namePattern;
    std::string namePrefix;
    // The restriction when the kernel's result is on no net.
    FrameCheck resultNetCheck;
    // The bit select's width, what the kernel gives (the select's layout
    // when not given), and the format set on the select's output port.
    FrameLayout select;
    std::optional<FrameLayout> result;
    FrameLayout format = FrameLayout::none();
    // Marks the bit select's input unsigned.
    bool unsignedInput = false;
  };
  std::vector<Output> outputs;

  // The wrapper: builds the unit's datapath with the kernel, the core's
  // widths written to wE and wF. Returns true.
  bool decompose(CMathFunc* unit, DMKernelDecomposition& kernel, std::uint32_t& wE, std::uint32_t& wF) const;

  // The direct form, for the cores that build their datapath without a
  // kernel (the FPC cores). It runs the wrapper's checks and bindings with
  // two differences: every input port is disconnected, in port order and
  // before any input signal is built, the enable too when the core does not
  // use it; and the core's body gets, beside the input signals, the model,
  // the unit's name and the field splits of its floating-point operands.
  struct Inputs {
    CModel* model = nullptr;
    // The unit's name, the base name of every signal the core creates.
    std::string base;
    // The operand signals in port order, and the enable (null when the core
    // does not use it).
    std::vector<vorsk::Signal*> signals;
    vorsk::Signal* enable = nullptr;
    // The exponent, fraction and sign of each floating-point operand, in
    // operand order, named from the operand's name: "x" gives "expX",
    // "fracX" and "signX".
    struct Fields {
      vorsk::Signal* exp = nullptr;
      vorsk::Signal* frac = nullptr;
      vorsk::Signal* sign = nullptr;
    };
    std::vector<Fields> fields;
  };
  // Builds the datapath from the inputs and gives its results in output
  // order.
  using Body = std::function<std::vector<vorsk::Signal*>(const Inputs&)>;
  bool decompose(CMathFunc* unit, const Body& body, std::uint32_t& wE, std::uint32_t& wF) const;

  // Set by the direct form: the enable port is disconnected even when the
  // core does not use it.
  bool disconnectEveryInput = false;
  // Whether the direct form splits the floating-point operands into their
  // fields (a core that only hands its operands on, such as an adder tree,
  // does not; its Inputs then hold no fields).
  bool splitFields = true;
};

// The frame of an FPC core on the direct form: the core's name, its float
// ports IEEE only (the message the core's name followed by ": input format
// unsupported"), the second float port's widths those of the first (the
// assertion "portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF"), and
// the operands in port order.
FPCoreFrame fpcCoreFrame(const std::string& core, std::vector<FPCoreFrame::Operand> operands);
// The output of an FPC number, bound in its own widths with its format set
// on every output port or only on a float port, and of its exception code.
FPCoreFrame::Output fpcNumberOutput(const std::string& pattern, const std::string& netCheck, bool onFloatPortOnly);
FPCoreFrame::Output fpcCodeOutput(const std::string& pattern, const std::string& netCheck);

// The frame of Function of the FPC cores: every result is a new MPFR number
// of precision element 0 (arithmetic in rounding mode element 0), every value
// carries flags 0, and an exception code is a number of precision 4 holding
// 1 for NaN, 2 for zero, 4 for infinity and 0 for a regular number.
enum FPCExceptionCode : unsigned { FPC_REGULAR = 0, FPC_NAN = 1, FPC_ZERO = 2, FPC_INFINITY = 4 };
// A new result number at precision element 0.
mpfr_ptr fpcResult(const std::vector<unsigned>& precisions);
// The exception code of a value: NaN, zero, infinity or regular.
unsigned fpcCodeOf(mpfr_srcptr value);
// The code held by an exception-code value (its integer part, 0 when it is
// not a number).
unsigned fpcCodeValue(mpfr_srcptr code);
// Appends a result with flags 0; the output vector takes the number over.
void appendFPCValue(std::vector<NumValue>& out, mpfr_ptr value);
// Appends an exception code as a number of precision 4.
void appendFPCCode(std::vector<NumValue>& out, unsigned code);

// The presence options and valued options of a kernel's option set.
FPCoreFrame::Option presenceOption(vorsk::FunctionGenerationOptionKey key,
                                   FPCoreFrame::Option::When when = FPCoreFrame::Option::ALWAYS, bool flag = false);

// The widest fraction the coefficient tables are made for.
constexpr unsigned kWidestTableFraction = 52;
// The condition of the table-based cores, on plain numbers: a fraction width
// above 52 (the coefficient tables are made for at most 52 bits), or a table
// that reads more address bits than the fraction bits the core slices the
// evaluation point from (a negative slice width). Empty when the format is
// served.
std::string tableFormatCondition(unsigned wF, int addressBits, int fractionBits);
// The fraction-width half of it, for the wrappers (no table is known yet).
std::string tableFractionCondition(unsigned wF);

// While one is alive, the refusals below name the exponent width it holds
// in place of the one they are given: a core that computes at a wider
// exponent than its format (narrow formats) is refused for the format it
// was asked for, not for its inner datapath's. Scopes nest; the outermost
// (the format the core was asked for) holds.
class ReportedExponentWidth {
public:
  explicit ReportedExponentWidth(unsigned wE);
  ~ReportedExponentWidth();
  ReportedExponentWidth(const ReportedExponentWidth&) = delete;
  ReportedExponentWidth& operator=(const ReportedExponentWidth&) = delete;

private:
  unsigned previous_;
};

// Raises NOMORA_FORMAT_UNSUPPORTED naming the core, the format (wE, wF) and
// the condition. Never returns.
[[noreturn]] void raiseFormatUnsupported(const std::string& core, unsigned wE, unsigned wF,
                                         const std::string& condition);
// Raises it when the table condition holds; the table-based kernels call it
// right after each coefficient-table request with the address bits it
// reports.
void requireTableFormat(const std::string& core, unsigned wE, unsigned wF, int addressBits, int fractionBits);
// The address signal of a coefficient-table request: the signal with
// kTableAddressPadding zero bits below it. A table reads only the top bits
// it needs, so the padding changes nothing for a table the core can serve,
// and a table that reads more bits than the core has still gets its
// address, for requireTableFormat to refuse.
constexpr int kTableAddressPadding = 16;
vorsk::Signal* tableAddress(vorsk::Signal* address, const std::string& name);
// A constant to compare with (or select beside) `like`: of like's type when
// that holds the value, else of like's signedness in as many bits as the
// value needs. A bound taken in the type of a narrow difference wraps
// around (46 in 6 signed bits reads as -18), and the compare with it then
// holds for every input.
vorsk::Signal* boundConstant(std::int64_t value, vorsk::Signal* like, const std::string& name);
// The evaluation point of a table's polynomial: bits high down to low of
// source, with fractionBits fraction bits. When the table reads every bit
// (high = low - 1, which requireTableFormat lets through), nothing is left
// to slice: the point is its segment's start, a single zero bit one place
// below the last bit read, so that the polynomial evaluates to its constant
// coefficient in every flow.
vorsk::Signal* tablePoint(vorsk::Signal* source, int high, int low, int fractionBits, const std::string& name);

} // namespace nomora
