// The frame of the floating-point cores.

#include "nomora/framework/fp_core_frame.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "mqx_common/builders.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/framework/fxp_core_frame.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

namespace {

// An empty text becomes null, so the handler is given no text instead of a blank one. The pointer
// borrows the string's storage and holds only while that string lives unchanged.
const char* textOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Reports a failed check of the frame with the core's texts.
[[noreturn]] void fail(const FrameCheck& check) {
  ::zarn_assert_handler(textOrNull(check.expression), __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        textOrNull(check.message));
}

// Picks the operands that take part in the width and subnormal checks and, in the direct form, in
// the field split. The other four kinds pass through with only their own port rules.
bool isFloatOperand(const FPCoreFrame::Operand& operand) {
  return operand.kind == FPCoreFrame::Operand::FLOAT_SIGNAL || operand.kind == FPCoreFrame::Operand::PLAIN_IEEE;
}

// The restriction of a port whose format is not the one the core builds on.
[[noreturn]] void failFormat(const std::string& core, const mqx::Format& port, const std::string& what,
                             const mqx::Format& expected) {
  // The text has to outlive the handler call, which reads it through c_str(), so it is built in a
  // named local first.
  const std::string message =
      core + ": the input port's format " + port.toString() + " is not the " + what + " " + expected.toString();
  ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, message.c_str());
}

// Widths 8 and 23 give "(wE=8, wF=23)", the form in which refusals show a format.
std::string formatText(unsigned wE, unsigned wF) {
  return "(wE=" + std::to_string(wE) + ", wF=" + std::to_string(wF) + ")";
}

} // namespace

// The option's value stays PRESENCE, so decompose hands over the key alone. The flag is read only
// when the row's condition is IF_FLAG; with any other condition it has no effect.
FPCoreFrame::Option presenceOption(vorsk::FunctionGenerationOptionKey key, FPCoreFrame::Option::When when, bool flag) {
  FPCoreFrame::Option option;
  option.key = key;
  option.when = when;
  option.flag = flag;
  return option;
}

// wE and wF go both ways: with widthsFromPort they are overwritten from the first floating-point
// operand port, otherwise they must already hold the core's widths on entry. A failed check does
// not come back as false; it leaves through the handler or the format refusal.
bool FPCoreFrame::decompose(CMathFunc* unit, DMKernelDecomposition& kernel, std::uint32_t& wE,
                            std::uint32_t& wF) const {
  ZARN_ASSERT(unit != nullptr, "a floating-point core decomposes the unit that holds it");
  const int operandCount = static_cast<int>(operands.size());
  // The extra input is the enable, which therefore sits at index operandCount: with two operands
  // the ports are 0 and 1 and the enable is 2. These counts are what allow the port indexing below
  // without further range checks.
  ZARN_ASSERT(unit->countInPorts() == operandCount + 1 && unit->countOutPorts() == static_cast<int>(outputs.size()),
              "the frame's description has one row per operand and per output of the unit");

  // 1. Ports and model.
  CModel* model = unit->GetModel();
  std::vector<CFuncUnit::Port*> operandPorts;
  for (int i = 0; i < operandCount; ++i) operandPorts.push_back(unit->getInPort(i));
  CFuncUnit::Port* enablePort = unit->getInPort(operandCount);
  std::vector<CFuncUnit::Port*> outputPorts = unit->getOutPorts();
  CFuncUnit::Port* firstOutput = outputPorts.empty() ? nullptr : outputPorts[0];

  // Holds indexes into the full operand list, so an entry can address both operands and
  // operandPorts. Its first entry is the reference for the widths, even when other operand kinds
  // come before it.
  std::vector<int> floatOperands;
  for (int i = 0; i < operandCount; ++i)
    if (isFloatOperand(operands[static_cast<std::size_t>(i)])) floatOperands.push_back(i);

  // 2. Port formats.
  if (checkFormats) {
    for (int i : floatOperands) {
      const CFuncUnit::Port* port = operandPorts[static_cast<std::size_t>(i)];
      // FPLib counts only where the core accepts it; a port with neither format fails here, before
      // its widths are read.
      if (!(port->isIEEE() || (acceptFPLib && port->isFPLib()))) fail(formatCheck);
    }
    for (int i = 0; i < operandCount; ++i)
      if (operands[static_cast<std::size_t>(i)].fixedPointPort &&
          !operandPorts[static_cast<std::size_t>(i)]->isFixedPoint())
        fail(formatCheck);
    // Only the first output port is looked at, and a unit without outputs fails the check too.
    if (outputInFormatCheck && !(firstOutput != nullptr && firstOutput->isIEEE())) fail(formatCheck);
  }

  // 3. Common widths.
  if (widthsFromPort && !floatOperands.empty()) {
    const CFuncUnit::Port* first = operandPorts[static_cast<std::size_t>(floatOperands[0])];
    // The first operand is compared with itself and passes, so widthsNamed has an effect only on
    // later operands. For those it chooses the failure text, not whether the port is refused.
    for (int i : floatOperands) {
      const CFuncUnit::Port* port = operandPorts[static_cast<std::size_t>(i)];
      if (port->getWE() == first->getWE() && port->getWF() == first->getWF()) continue;
      if (operands[static_cast<std::size_t>(i)].widthsNamed)
        failFormat(core, port->getFormat(), "first operand's format", first->getFormat());
      fail(operandWidthCheck);
    }
    if (outputWidthCheck && (firstOutput == nullptr || firstOutput->getWE() != first->getWE() ||
                             firstOutput->getWF() != first->getWF()))
      fail(*outputWidthCheck);
  }

  // 4. The widths of the datapath.
  if (widthsFromPort) {
    // Step 3 skips an empty list, so this assertion is what keeps the index 0 below from reading
    // past the end of it.
    ZARN_ASSERT(!floatOperands.empty(), "a core that takes its widths from a port has a floating-point operand");
    const CFuncUnit::Port* first = operandPorts[static_cast<std::size_t>(floatOperands[0])];
    wE = static_cast<std::uint32_t>(first->getWE());
    wF = static_cast<std::uint32_t>(first->getWF());
  } else {
    // The datapath is built on the core's own widths: a port of another
    // format would give signals that do not match their nets.
    const mqx::Format own = mqx::Format::ieee(static_cast<int>(wE), static_cast<int>(wF));
    for (int i : floatOperands) {
      const mqx::Format& format = operandPorts[static_cast<std::size_t>(i)]->getFormat();
      // Three cases: a port without any format passes, a floating-point format must equal the
      // core's own exactly, and any other format need only have the same total width.
      const bool matches = format.kind == mqx::Format::NONE || (format.isFloat() ? format == own : format.width() == own.width());
      if (!matches) failFormat(core, format, "core's format", own);
    }
  }

  // 5. Subnormals.
  bool handleSubnormals = false;
  switch (subnormals) {
  case Subnormals::NONE:
    break;
  case Subnormals::FROM_SUPPORT:
    // SUBNORM_ON wins without asking the model, and the model option is consulted only for
    // SUBNORM_FROM_MODEL.
    handleSubnormals = support == SUBNORM_ON ||
                       (support == SUBNORM_FROM_MODEL && model->getOptionValue(floatOption::subnormals) != 0);
    break;
  case Subnormals::FROM_MODEL:
    handleSubnormals = model->getOptionValue(floatOption::subnormals) != 0;
    break;
  }
  if (handleSubnormals) {
    bool ieeePorts = true;
    for (int i : floatOperands) ieeePorts = ieeePorts && operandPorts[static_cast<std::size_t>(i)]->isIEEE();
    // The output test is weaker than the operand test: it rejects FPLib ports only, so an output
    // port without a floating-point format still passes.
    if (subnormalsNeedIEEEOutput)
      for (const CFuncUnit::Port* port : outputPorts)
        ieeePorts = ieeePorts && !port->isFPLib();
    if (!ieeePorts || !subnormalsAllowed) fail(subnormalCheck);
  }

  // 6. Formats the core cannot serve, and bit selects wider than the
  // kernel's results.
  if (unservable) {
    // Runs after step 4 because the condition is evaluated on the final widths, whichever source
    // they came from. An unset function means the core adds no condition of its own.
    const std::string condition = unservable(wE, wF);
    if (!condition.empty()) raiseFormatUnsupported(core, wE, wF, condition);
  }
  // all_of holds for an empty range, so without the emptiness test a unit with no outputs would
  // count as all FPLib and switch on the IF_OUTPUT_FPLIB options.
  const bool outputsFPLib = !outputPorts.empty() && std::all_of(outputPorts.begin(), outputPorts.end(),
                                                                  [](const CFuncUnit::Port* p) { return p->isFPLib(); });
  // Whether a layout of output k is FPLib.
  auto layoutIsFPLib = [&](const FrameLayout& layout, std::size_t k) {
    // An OPERAND_PORT index counts all operands, not just the floating-point ones. Kinds that do
    // not follow a port fall to the default and are not FPLib.
    switch (layout.kind) {
    case FrameLayout::OPERAND_PORT:
      return operandPorts.at(static_cast<std::size_t>(layout.index))->isFPLib();
    case FrameLayout::OUTPUT_PORT:
      return outputPorts.at(k)->isFPLib();
    case FrameLayout::EVERY_OUTPUT_PORT:
      return outputsFPLib;
    default:
      return false;
    }
  };
  auto layoutWidth = [&](const FrameLayout& layout, std::size_t k) {
    if (layout.kind == FrameLayout::BITS || layout.kind == FrameLayout::EXCEPTION_CODE) return layout.bits;
    // Known from the result only: checked when it is bound.
    if (layout.kind == FrameLayout::FLOAT) return 0;
    // With wE=8 and wF=23 this is 32 bits for IEEE and 34 for FPLib, whose layout carries two more
    // bits.
    return static_cast<int>(wE + wF) + (layoutIsFPLib(layout, k) ? 3 : 1);
  };
  std::vector<int> selectWidths;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const Output& output = outputs[k];
    const int width = layoutWidth(output.select, k);
    // Without a separate result layout both widths are the same and the check passes. A core that
    // gives IEEE results at (8, 23) but selects by an FPLib output port asks for 34 bits of 32 and
    // is refused. A FLOAT select counts as 0 here and is settled in step 9.
    const int given = layoutWidth(output.result.value_or(output.select), k);
    if (width > given) {
      const std::string message = core + ": output port " + outputPorts[k]->getName() + " of unit " +
                                  unit->GetName() + " asks for " + std::to_string(width) +
                                  " bits of a result of " + std::to_string(given) + " bits";
      ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, message.c_str());
    }
    selectWidths.push_back(width);
  }
  // Answered while the ports are still untouched; step 9 uses the stored answers, so the format it
  // sets does not depend on what disconnecting and building do to the ports.
  std::vector<bool> formatIsFPLib;
  for (std::size_t k = 0; k < outputs.size(); ++k) formatIsFPLib.push_back(layoutIsFPLib(outputs[k].format, k));

  // 7. Signals on the old nets: every port is disconnected in port order
  // before any signal is built.
  const std::string unitName = unit->GetName();
  // Format, sign and width of each port are copied just before that port is disconnected, and the
  // signals below are built from the copies, not from the ports.
  std::vector<bool> portIEEE, portSigned;
  std::vector<int> portWidths;
  std::vector<CNet*> nets;
  for (CFuncUnit::Port* port : operandPorts) {
    portIEEE.push_back(port->isIEEE());
    portSigned.push_back(port->isSigned());
    portWidths.push_back(port->getW());
    nets.push_back(port->disconnectAndGetOldNet());
  }
  // The condition reads as (useEnable || disconnectEveryInput). In the direct form the enable can
  // thus be disconnected although no signal is built on its net.
  CNet* enableNet = useEnable || disconnectEveryInput ? enablePort->disconnectAndGetOldNet() : nullptr;
  std::vector<vorsk::Signal*> signals;
  for (int i = 0; i < operandCount; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    const Operand& operand = operands[at];
    const bool ieee = portIEEE[at];
    const bool isSigned = portSigned[at];
    const int width = portWidths[at];
    CNet* net = nets[at];
    switch (operand.kind) {
    case Operand::FLOAT_SIGNAL:
      signals.push_back(buildFPSignal(model, net, ieee, static_cast<int>(wE), static_cast<int>(wF), operand.name, unitName));
      break;
    case Operand::PLAIN_IEEE:
      // The new type is handed to the model through adoptType and not freed here. The same holds
      // for the types of the other plain signals below.
      signals.push_back(new vorsk::Signal(model, net, model->adoptType(new vorsk::FloatingPoint(wE, wF)), operand.name,
                                          unitName));
      break;
    case Operand::PLAIN_UNSIGNED:
      signals.push_back(new vorsk::Signal(model, net, model->adoptType(new vorsk::Unsigned(operand.bits)), operand.name,
                                          unitName));
      break;
    case Operand::EXCEPTION_CODE:
      signals.push_back(new vorsk::Signal(model, net, model->adoptType(new vorsk::Unsigned(3)), operand.name, unitName));
      break;
    case Operand::ONE_BIT:
      signals.push_back(new vorsk::Signal(model, net, model->adoptType(new vorsk::Boolean()), operand.name, unitName));
      break;
    case Operand::PORT_INTEGER: {
      // Both branches are cast to the base type because the conditional operator needs one common
      // pointer type.
      vorsk::Type* type = isSigned ? static_cast<vorsk::Type*>(new vorsk::Signed(width))
                                   : static_cast<vorsk::Type*>(new vorsk::Unsigned(width));
      signals.push_back(new vorsk::Signal(model, net, model->adoptType(type), operand.name, unitName));
      break;
    }
    }
  }
  vorsk::Signal* enable = nullptr;
  if (useEnable)
    enable = new vorsk::Signal(model, enableNet, model->adoptType(new vorsk::Boolean()), "enableSignal", unitName);

  // 8. Options, in the description's order.
  std::vector<std::unique_ptr<vorsk::FunctionGenerationOption>> owned;
  vorsk::FunctionGenerationOptions options;
  // The local list of the same name hides the member, hence the explicit this.
  for (const Option& row : this->options) {
    bool push = false;
    switch (row.when) {
    case Option::ALWAYS:
      push = true;
      break;
    case Option::IF_FLAG:
      push = row.flag;
      break;
    case Option::IF_SUBNORMALS:
      push = handleSubnormals;
      break;
    case Option::IF_OUTPUT_FPLIB:
      push = outputsFPLib;
      break;
    }
    // A row whose condition does not hold leaves no gap; the remaining options keep their relative
    // order.
    if (!push) continue;
    switch (row.value) {
    case Option::PRESENCE:
      owned.push_back(std::make_unique<vorsk::FunctionGenerationOption>(row.key));
      break;
    case Option::INT:
      owned.push_back(std::make_unique<vorsk::FunctionGenerationOptionValue<int>>(row.key, row.number));
      break;
    case Option::CMP_TYPE:
      owned.push_back(std::make_unique<vorsk::FunctionGenerationOptionValue<vorsk::FunctionGenerationOptionCmpTypes>>(
          row.key, static_cast<vorsk::FunctionGenerationOptionCmpTypes>(row.number)));
      break;
    }
    options.mOptions.push_back(owned.back().get());
  }

  // 9. The kernel and the bit selects of its results.
  std::vector<vorsk::Signal*> results;
  kernel.decomposeKernel(results, signals, enable, options);
  // The loop below indexes the results by output, so the counts must agree exactly. For two
  // outputs the reported expression is "os.size()==2".
  if (results.size() != outputs.size()) fail({"os.size()==" + std::to_string(outputs.size()), std::string()});

  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const Output& output = outputs[k];
    CFuncUnit::Port* port = outputPorts[k];
    // Read before the port is bound again. Only IEEE counts, so an output limited to float ports
    // sets no format for an FPLib port.
    const bool floatPort = port->isIEEE();
    // A null result gives a null type here, which is harmless for layouts of known width but trips
    // the assertion below for a FLOAT layout.
    const auto* resultFloat =
        dynamic_cast<const vorsk::FloatingPoint*>(results[k] != nullptr ? results[k]->getType() : nullptr);
    if (output.select.kind == FrameLayout::FLOAT || output.format.kind == FrameLayout::FLOAT)
      ZARN_ASSERT(resultFloat != nullptr && dynamic_cast<const vorsk::FPLib*>(resultFloat) == nullptr,
                  "a core binds a float output of its result's widths from an IEEE-style result");
    // Replaces the 0 left in step 6; without this the bit select below would get -1 as its high
    // bit. A 32-bit result is taken as bits 31 down to 0.
    if (output.select.kind == FrameLayout::FLOAT) selectWidths[k] = resultFloat->width();
    CBitSelect* select = bindResult(port, output.namePattern, output.namePrefix, unitName, selectWidths[k] - 1, 0,
                                    results[k], output.resultNetCheck.expression, output.resultNetCheck.message, true);
    CFuncUnit::Port* selected = select->getOutPort(CBitSelect::O_DATA0);
    // The format comes from the result's own type and not from wE and wF, which may differ from
    // it.
    if (output.format.kind == FrameLayout::FLOAT) {
      if (!output.format.onFloatPortOnly || floatPort)
        selected->setIEEE(static_cast<int>(resultFloat->exp()), static_cast<int>(resultFloat->frac()));
    } else if (output.format.kind == FrameLayout::EXCEPTION_CODE) {
      // Set on every output port with this layout, whether or not the port itself is a float port.
      selected->setFixedPoint(false, 3, 0);
    } else if (output.format.kind != FrameLayout::NONE && output.format.kind != FrameLayout::BITS) {
      // Reached for IEEE and the three kinds that follow ports. NONE and BITS are filtered out
      // above and leave the select's output port without a format.
      if (formatIsFPLib[k])
        selected->setFPLib(static_cast<int>(wE), static_cast<int>(wF));
      else
        selected->setIEEE(static_cast<int>(wE), static_cast<int>(wF));
    }
    if (output.unsignedInput) select->SetUnsignedInput(true);
  }
  return true;
}

namespace {

// The direct form's body as the wrapper's kernel.
class DirectKernel : public DMKernelDecomposition {
public:
  // Keeps references to the frame and the body, so both must outlive the kernel. The model and the
  // unit's name are taken at construction, before any port is disconnected.
  DirectKernel(const FPCoreFrame& frame, CMathFunc* unit, const FPCoreFrame::Body& body)
      : m_frame(frame), m_model(unit->GetModel()), m_base(unit->GetName()), m_body(body) {}

  // Turns the wrapper's call into a call of the body. The option set is not passed on, so options
  // described in the frame do not reach a direct-form body.
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions&) override {
    FPCoreFrame::Inputs inputs;
    inputs.model = m_model;
    inputs.base = m_base;
    inputs.signals = is;
    inputs.enable = enable;
    for (std::size_t i = 0; i < m_frame.operands.size() && m_frame.splitFields; ++i) {
      const FPCoreFrame::Operand& operand = m_frame.operands[i];
      // Skipped operands get no entry, so fields and signals are indexed differently: with a float
      // x, an exception code and a float y, y is signals[2] but fields[1].
      if (!isFloatOperand(operand)) continue;
      std::string suffix = operand.name;
      // Only the first letter is raised. The cast is needed because toupper is undefined for
      // negative char values.
      if (!suffix.empty()) suffix[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(suffix[0])));
      FPCoreFrame::Inputs::Fields fields;
      fields.exp = exponent(is[i], "exp" + suffix);
      fields.frac = fraction(is[i], "frac" + suffix);
      fields.sign = sign(is[i], "sign" + suffix);
      inputs.fields.push_back(fields);
    }
    // Replaces the result list as a whole; the wrapper then checks its length against the outputs.
    os = m_body(inputs);
  }

private:
  const FPCoreFrame& m_frame;
  CModel* m_model;
  std::string m_base;
  const FPCoreFrame::Body& m_body;
};

} // namespace

bool FPCoreFrame::decompose(CMathFunc* unit, const Body& body, std::uint32_t& wE, std::uint32_t& wF) const {
  ZARN_ASSERT(unit != nullptr, "a floating-point core decomposes the unit that holds it");
  // Works on a copy because the method is const and the flag must hold for this run only. The
  // kernel refers to the same copy, which is declared before it and so outlives it.
  FPCoreFrame direct = *this;
  direct.disconnectEveryInput = true;
  DirectKernel kernel(direct, unit, body);
  // DirectKernel is a kernel and not a callable, so this selects the wrapper overload and does not
  // recurse.
  return direct.decompose(unit, kernel, wE, wF);
}

// Leaves the defaults for the rest: widths from the first float port, no subnormals and the enable
// in use. The outputs start empty and must be added before decompose, which compares their number
// with the unit's ports.
FPCoreFrame fpcCoreFrame(const std::string& core, std::vector<FPCoreFrame::Operand> operands) {
  FPCoreFrame frame;
  frame.core = core;
  frame.operands = std::move(operands);
  frame.acceptFPLib = false;
  frame.formatCheck = {"", core + ": input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""};
  return frame;
}

// Both layouts follow the result's own type, so the width stays open until the kernel has run, and
// a result that is not an IEEE-style float is refused then.
FPCoreFrame::Output fpcNumberOutput(const std::string& pattern, const std::string& netCheck, bool onFloatPortOnly) {
  FPCoreFrame::Output output;
  output.namePattern = pattern;
  output.resultNetCheck = {netCheck, ""};
  output.select = FrameLayout::ofResultFloat();
  output.format = FrameLayout::ofResultFloat(onFloatPortOnly);
  return output;
}

// The width is fixed at 3 bits, so unlike the number's output it is known before any port is
// disconnected.
FPCoreFrame::Output fpcCodeOutput(const std::string& pattern, const std::string& netCheck) {
  FPCoreFrame::Output output;
  output.namePattern = pattern;
  output.resultNetCheck = {netCheck, ""};
  output.select = FrameLayout::exceptionCode();
  output.format = FrameLayout::exceptionCode();
  return output;
}

// Reads element 0 only and refuses an empty list. The caller fills the number and passes it on
// through appendFPCValue.
mpfr_ptr fpcResult(const std::vector<unsigned>& precisions) {
  ZARN_ASSERT(!precisions.empty(), "an FPC core's model is given the precision of its results");
  return NumValue::allocateMPFR(static_cast<mpfr_prec_t>(precisions[0]));
}

// The sign plays no part: -0 gives 2 and minus infinity gives 4. A value falls in at most one of
// the three classes, so the order of the tests does not matter.
unsigned fpcCodeOf(mpfr_srcptr value) {
  if (mpfr_nan_p(value)) return FPC_NAN;
  if (mpfr_zero_p(value)) return FPC_ZERO;
  if (mpfr_inf_p(value)) return FPC_INFINITY;
  return FPC_REGULAR;
}

// NaN, infinities and negative numbers all read as 0, the code of a regular number. The fraction
// is cut off, so 2.9 reads as 2. The number test comes first so that the sign is never asked of a
// NaN.
unsigned fpcCodeValue(mpfr_srcptr code) {
  if (!mpfr_number_p(code) || mpfr_sgn(code) < 0) return 0;
  return static_cast<unsigned>(mpfr_get_ui(code, MPFR_RNDZ));
}

void appendFPCValue(std::vector<NumValue>& out, mpfr_ptr value) { out.emplace_back(value); }

void appendFPCCode(std::vector<NumValue>& out, unsigned code) {
  // Four bits of precision hold every integer up to 15 exactly, so the codes 0, 1, 2 and 4 are
  // stored without rounding.
  mpfr_ptr number = NumValue::allocateMPFR(4);
  mpfr_set_ui(number, code, MPFR_RNDN);
  out.emplace_back(number);
}

// The limit itself is served: 52 gives an empty text, 53 gives the condition.
std::string tableFractionCondition(unsigned wF) {
  if (wF > kWidestTableFraction)
    return "the fraction width " + std::to_string(wF) + " is above " + std::to_string(kWidestTableFraction) +
           ", the widest the coefficient tables are made for";
  return std::string();
}

// The fraction width is tested first, so a format that breaks both rules is refused for its width
// alone. Equal bit counts pass: 9 address bits of 9 are served, 10 of 9 are not.
std::string tableFormatCondition(unsigned wF, int addressBits, int fractionBits) {
  std::string condition = tableFractionCondition(wF);
  if (condition.empty() && addressBits > fractionBits)
    condition = "the coefficient table reads " + std::to_string(addressBits) + " address bits of " +
                std::to_string(fractionBits) + " fraction bits";
  return condition;
}

namespace {

// The exponent width the refusals name, 0 where they name their own.
thread_local unsigned g_reportedExponentWidth = 0;

} // namespace

// Saves the current value before deciding whether to set its own. With an outer scope of 5 and an
// inner one of 8, the inner leaves 5 in place, and the destructors restore 5 and then 0. A width
// of 0 counts as no scope.
ReportedExponentWidth::ReportedExponentWidth(unsigned wE) : previous_(g_reportedExponentWidth) {
  if (g_reportedExponentWidth == 0) g_reportedExponentWidth = wE;
}

// Correct only when scopes end in the reverse order of their creation, as automatic objects do.
ReportedExponentWidth::~ReportedExponentWidth() { g_reportedExponentWidth = previous_; }

void raiseFormatUnsupported(const std::string& core, unsigned wE, unsigned wF, const std::string& condition) {
  // Only the exponent width is replaced. Inside a scope of 5, a refusal at (8, 10) names "(wE=5,
  // wF=10)".
  refuseFormat(core, formatText(g_reportedExponentWidth != 0 ? g_reportedExponentWidth : wE, wF), condition);
}

// Returns normally when the format is served. Call it before tablePoint, whose assertion would
// otherwise report an oversized table without naming the format.
void requireTableFormat(const std::string& core, unsigned wE, unsigned wF, int addressBits, int fractionBits) {
  const std::string condition = tableFormatCondition(wF, addressBits, fractionBits);
  if (!condition.empty()) raiseFormatUnsupported(core, wE, wF, condition);
}

// The address keeps the top bits and its value is shifted up by the padding: a 10-bit address
// becomes 26 bits wide.
vorsk::Signal* tableAddress(vorsk::Signal* address, const std::string& name) {
  vorsk::Unsigned padType(kTableAddressPadding);
  vorsk::Signal* padding = constant(address->getModel(), &padType, 0, name + "Padding", address->basename());
  return conc(address, padding, name);
}

vorsk::Signal* boundConstant(std::int64_t value, vorsk::Signal* like, const std::string& name) {
  const auto* t = dynamic_cast<const vorsk::FixedPoint*>(like->getType());
  const bool isSigned = t != nullptr && t->sign();
  // A signed operand needs one bit more for the sign. With 6 bits for the value 46, need is 7
  // beside a signed operand and 6 beside an unsigned one; a type that is not fixed point is
  // treated as unsigned.
  const int need = static_cast<int>(simulation::bitsForValue(value)) + (isSigned ? 1 : 0);
  vorsk::Signed signedType(std::max(need, like->getType()->width()));
  vorsk::Unsigned unsignedType(std::max(need, like->getType()->width()));
  // The operand's type is kept whenever it is wide enough. Beside a 6-bit signed operand, 46 gets
  // the 7-bit signed type; beside an 8-bit one it keeps the operand's type.
  vorsk::Type* type = need <= like->getType()->width() ? like->getType()
                      : isSigned                        ? static_cast<vorsk::Type*>(&signedType)
                                                        : &unsignedType;
  return constant(like->getModel(), type, value, name, like->basename());
}

// The slice is high - low + 1 bits wide: high 12 and low 0 give 13 bits. High -1 with low 0 is the
// empty slice and takes the constant below, while -2 with 0 fails the assertion.
vorsk::Signal* tablePoint(vorsk::Signal* source, int high, int low, int fractionBits, const std::string& name) {
  ZARN_ASSERT(high >= low - 1, "a table's evaluation point has no negative width");
  if (high >= low) {
    vorsk::FixedPoint type(high - low + 1, fractionBits, false);
    return range(source, high, low, &type, name);
  }
  // A type of zero width is avoided by using one bit. The extra fraction bit puts it just below
  // the last bit the table read, so it overlaps no address bit.
  vorsk::FixedPoint type(1, fractionBits + 1, false);
  return constant(source->getModel(), &type, 0, name, source->basename());
}

} // namespace nomora
