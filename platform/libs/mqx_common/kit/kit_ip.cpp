// The IP blocks of design-kit models as library IP models in kit form.

#include "mqx_common/kit_ip.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <set>

#include <gmpxx.h>

#include "mqx_common/ip_models.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/names.h"
#include "mqx_common/unit_factory_protocol.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/ipblocks/ipblocks.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/static_string.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace mqx::kitip {

using vorsk::PureValueRef;
using vorsk::StaticString;

// Turns one block of a design-kit model into a library IP model, with bindings that tie the
// signals of the model to the ports and wires of the block. makeKitIp wraps the block in a Reader
// and picks the builder for the block type, which reads the parameters and creates and checks the
// model. The builder returns a Kind, whose closures give the block names a model signal may go by
// and how strictly its input format is compared. The bindings are made from these, ports and wires
// left without a signal are refused, and the model is built in kit form under the names found. Bad
// parameters and mismatches leave through the noreturn refusals of Reader.
const std::vector<const StaticString*>& ipBlockTypes() {
  // The list holds the keys and not their values, because a value belongs to a context and is
  // fetched with get(ctx) at each lookup. That lets one static list serve several contexts.
  static const std::vector<const StaticString*> types{&vorsk::A_CIC_BLOCK,   &vorsk::A_FIR_BLOCK,
                                                      &vorsk::A_SCALE_BLOCK, &vorsk::A_MIXER_BLOCK,
                                                      &vorsk::A_NCO_BLOCK,   &vorsk::A_CHANVIEW_BLOCK};
  return types;
}

// Values are compared by address, so the type must come from the same context as ctx. A null type,
// from a block without the parameter, gives false.
bool isIpBlockType(const vorsk::Value* type, vorsk::Context* ctx) {
  for (const StaticString* key : ipBlockTypes())
    if (type && type == static_cast<const vorsk::Value*>(key->get(ctx).get_ptr())) return true;
  return false;
}

namespace {

// A string name gives its bare text; other names, such as a (key, number) tuple, give their
// printed form. An invalid name gives an empty text instead of a null dereference.
std::string nameText(const PureValueRef& name) {
  if (!name.valid()) return std::string();
  if (const auto* text = dynamic_cast<const vorsk::StringValue*>(name.get_ptr())) return text->text();
  return name->toString();
}

// The reading of one block.
class Reader {
public:
  // The reader keeps references to the kit block and its block, so both must outlive it, and so
  // must the reader outlive the naming closures that capture it.
  Reader(const KitBlock& kit) : m_kit(kit), m_block(kit.block), m_ctx(kit.block.getContext()) {}

  const KitBlock& kit() const { return m_kit; }
  vorsk::Context* ctx() const { return m_ctx; }
  double clock() const { return m_kit.options->clockFrequencyMHz; }
  std::string blockName() const { return nameText(m_block.getName()); }

  const vorsk::Value* param(const StaticString& key) const { return m_block.findParam(key.get(m_ctx).get_ptr()); }
  // An absent parameter is a null pointer and so compares unequal: it reads as false and is not
  // refused.
  bool isTrue(const StaticString& key) const {
    return param(key) == static_cast<const vorsk::Value*>(vorsk::A_TRUE.get(m_ctx).get_ptr());
  }

  // Callers dereference a checked pointer right after this call with no else branch, so it must
  // not return. A null value is reported as "(none)".
  [[noreturn]] void badParameter(const std::string& key, const vorsk::Value* value) const {
    OSRLA_showErrorMessage("MQX_KIT_PARAMETER", {{"model", m_kit.modelName},
                                                 {"block", blockName()},
                                                 {"type", typeText()},
                                                 {"parameter", key},
                                                 {"value", value ? value->toString() : std::string("(none)")}});
  }
  [[noreturn]] void badParameter(const StaticString& key) const { badParameter(key.getString(), param(key)); }
  // Serves for format mismatches as well as wire counts: kit is what the block has, ip what the
  // library model offers under the same name.
  [[noreturn]] void kitType(const std::string& name, const std::string& kit, const std::string& ip) const {
    OSRLA_showErrorMessage(
        "MQX_IP_KIT_TYPE",
        {{"model", m_kit.modelName}, {"block", blockName()}, {"name", name}, {"kit", kit}, {"ip", ip}});
  }
  std::string typeText() const {
    const vorsk::Value* type = param(vorsk::A_BLOCK_TYPE);
    return type ? type->toString() : std::string("(none)");
  }

  // Numbers: absent gives the fallback when there is one, else a refusal.
  double number(const StaticString& key) const {
    // The cast of a null parameter gives null, so an absent number is refused by the same test as
    // one of the wrong type. Special and non-finite values are stopped here, which spares the
    // callers' arithmetic.
    const auto* n = dynamic_cast<const vorsk::NumberValue*>(param(key));
    if (!n || n->isSpecial() || !std::isfinite(n->toDouble())) badParameter(key);
    return n->toDouble();
  }
  int integer(const StaticString& key) const {
    const auto* n = dynamic_cast<const vorsk::NumberValue*>(param(key));
    if (!n || !n->isInt()) badParameter(key);
    return n->toInt();
  }
  // The fallback stands in for an absent parameter only; one that is present but not an integer is
  // still refused.
  int integer(const StaticString& key, int fallback) const { return param(key) ? integer(key) : fallback; }
  const vorsk::TupleValue* tuple(const StaticString& key) const {
    const auto* t = dynamic_cast<const vorsk::TupleValue*>(param(key));
    if (!t) badParameter(key);
    return t;
  }

  // Names.
  PureValueRef key(const StaticString& k) const { return k.get(m_ctx); }
  PureValueRef num(int c) const { return vorsk::internal::numberName(c, m_ctx); }
  PureValueRef keyed(const StaticString& k, int c) const {
    return PureValueRef(vorsk::PureTupleValue::get(key(k), num(c), m_ctx));
  }
  bool hasPort(const PureValueRef& name) const { return m_block.getPort(name) != nullptr; }
  bool hasWire(const PureValueRef& name) const { return m_block.getWire(name) != nullptr; }
  // The first of the names the block has as a port (wire); empty for none.
  PureValueRef firstPort(const std::vector<PureValueRef>& names) const {
    // The order of the list is the order of preference: when a block has both a numbered port and
    // one under the key, the name listed first wins.
    for (const PureValueRef& n : names)
      if (hasPort(n)) return n;
    return PureValueRef();
  }
  PureValueRef firstWire(const std::vector<PureValueRef>& names) const {
    for (const PureValueRef& n : names)
      if (hasWire(n)) return n;
    return PureValueRef();
  }
  // Wire c of a signal of `wires` wires: numbered, or (key, c); one wire
  // may keep the key; `shared` signals given once serve every wire.
  std::vector<PureValueRef> numbered(const StaticString& k, int c, int wires) const {
    std::vector<PureValueRef> names{num(c)};
    if (wires == 1) names.push_back(key(k));
    return names;
  }
  std::vector<PureValueRef> keyedNames(const StaticString& k, int c, int wires, bool shared = false) const {
    // For c = 2 of 4 wires this gives just (k, 2); with shared set it gives (k, 2) and then k, so
    // a port per wire is preferred to the common one.
    std::vector<PureValueRef> names{keyed(k, c)};
    if (wires == 1 || shared) names.push_back(key(k));
    return names;
  }
  // The format of the block's port of the first name it has.
  Format portFormat(const std::vector<PureValueRef>& names, const char* what) const {
    // The `what` text stands in for the parameter name in the message, since no single name was
    // expected when none of the candidates exists.
    const PureValueRef name = firstPort(names);
    if (!name.valid()) badParameter(std::string(what), nullptr);
    return m_kit.portFormat(*m_block.getPort(name));
  }
  // The count of a per-wire input: numbered ports 0, 1, ... (or the key).
  int numberedPorts(const StaticString& k) const {
    // Counting stops at the first gap: ports 0, 1 and 3 count as 2, and port 3 is later refused by
    // makeKitIp as an input the model lacks. The key is tried only when port 0 is missing, so a
    // result of 0 means there is no data port at all.
    int n = 0;
    while (hasPort(num(n))) ++n;
    if (n == 0 && hasPort(key(k))) n = 1;
    return n;
  }

  const vorsk::Block& block() const { return m_block; }

private:
  const KitBlock& m_kit;
  const vorsk::Block& m_block;
  vorsk::Context* m_ctx;
};

// A type value parameter as a format.
Format typeParam(const Reader& r, const StaticString& key) {
  const vorsk::Value* value = r.param(key);
  if (!value) r.badParameter(key);
  // The parameter is a raw pointer and is wrapped in a reference again for the conversion. A
  // format that is not fixed is refused here, so callers can use its width without a further test.
  const Format f = formatOfKitType(
      vorsk::to_pure(vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(value))), r.ctx());
  if (!f.isFixed()) r.badParameter(key);
  return f;
}

// Several wires per channel are not built.
void oneWirePerChannel(const Reader& r, double rate, const char* what) {
  // A rate above the clock means more than one sample per cycle in a channel. With a clock of 100,
  // a rate of 100 passes and 200 is refused.
  if (rate > r.clock())
    r.kitType(what,
              "a rate of " + ip::numberText(rate) + " above the clock " + ip::numberText(r.clock()) +
                  " (several wires per channel)",
              "one wire per channel");
}

// Compares the wire count worked out from the block's parameters with the count the model settled
// on, so that a difference is reported as a count and not later as a missing port or wire.
void sameWireCount(const Reader& r, const char* what, int kit, int ip) {
  if (kit != ip) r.kitType(what, std::to_string(kit) + " wires", std::to_string(ip) + " wires");
}

// The names of the IP model's signals, by role.
using Names = std::function<std::vector<PureValueRef>(const std::string& stem, int index, bool input)>;

// Splits a role into its stem and index ("x3" gives "x", 3; "valid" -1).
std::pair<std::string, int> splitRole(const std::string& role) {
  // Digits are taken from the end: "x12" stops at k = 1 and gives "x" and 12. A role without
  // trailing digits gets index -1, which the naming closures must not use for a wire.
  std::size_t k = role.size();
  while (k > 0 && std::isdigit(static_cast<unsigned char>(role[k - 1]))) --k;
  if (k == role.size()) return {role, -1};
  return {role.substr(0, k), std::stoi(role.substr(k))};
}

// ---------------------------------------------------------------- kinds

struct Kind {
  std::unique_ptr<ip::IpModel> model;
  // Returns candidate block names in order of preference. An empty list leaves the signal unbound,
  // which is not an error in itself. The builders' closures hold the Reader by reference, so they
  // may be called only while it lives.
  Names names;
  // Kinds that set no reading of their own require their input formats to match exactly.
  std::function<Reading(const std::string& stem)> reading = [](const std::string&) { return Reading::Exact; };
  std::string busName; // the kit's interface name, with an exposed bus
  bool bus = false;
};

// Each naming closure starts from this result and overwrites it for its own stems, so a stem known
// to neither ends as an empty list. Ports and wires use different keys, hence the input flag.
std::vector<PureValueRef> validChannel(const Reader& r, const std::string& stem, bool input) {
  if (stem == "valid") return {r.key(input ? vorsk::A_PORT_VALID : vorsk::A_WIRE_VALID)};
  if (stem == "channel") return {r.key(input ? vorsk::A_PORT_CHANNEL : vorsk::A_WIRE_CHANNEL)};
  return {};
}

std::string interfaceName(const Reader& r, const CModelOptions& options) {
  const auto* text = dynamic_cast<const vorsk::StringValue*>(r.param(vorsk::A_MERIDEL_MM_INTERFACE_NAME));
  (void)options;
  return text ? text->text() : std::string();
}

Kind cic(const Reader& r, const std::string& name) {
  using namespace vorsk;
  const double inputRate = r.number(A_CIC_INPUT_RATE);
  const double factor = r.number(A_CIC_RATE_FACTOR);
  const Value* scale = r.param(A_CIC_SCALE_TYPE);
  const bool interpolating = scale == static_cast<const Value*>(A_CIC_SCALE_INTERP.get(r.ctx()).get_ptr());
  if (!interpolating && scale != static_cast<const Value*>(A_CIC_SCALE_DECIM.get(r.ctx()).get_ptr()))
    r.badParameter(A_CIC_SCALE_TYPE);
  // The factor is output rate over input rate, while the model takes a whole R in both directions:
  // a decimating factor of 0.125 gives R = 8, an interpolating factor of 8 also gives 8.
  const double exactR = interpolating ? factor : 1.0 / factor;
  const double R = std::round(exactR);
  // The reciprocal of a rounded factor is rarely exact, so a relative error of 1e-9 is allowed: a
  // factor stored for 1/3 gives 3, while 0.3 gives 3.33 and is refused. A factor of zero makes
  // exactR infinite when decimating and is caught here too. The lower bound stops tiny factors
  // that round to 0 within the tolerance, and the upper one keeps R within an int.
  if (!(factor > 0) || !std::isfinite(exactR) || std::fabs(exactR - R) > 1e-9 * std::max(1.0, R) || R < 1 ||
      R > INT_MAX)
    r.badParameter(A_CIC_RATE_FACTOR);
  const int stages = r.integer(A_CIC_STAGE_COUNT);
  const int channels = r.integer(A_CIC_CHANNEL_COUNT);
  const int delay = r.integer(A_CIC_DELAY_COUNT);
  const int finalDecimation = r.integer(A_CIC_FINAL_DECIM, 1);
  // The format of the first data port sets the width of the model; the other data ports are
  // compared with the model's format when they are bound.
  const Format data = r.portFormat({r.num(0), r.key(A_CIC_PORT_DATA)}, "cicPortData");
  oneWirePerChannel(r, inputRate, "input rate");
  Kind k;
  std::string message;
  if (interpolating) {
    auto m = std::make_unique<CICIC>(r.kit().options, name);
    m->Init(inputRate, R, stages, channels, delay, data.width(), finalDecimation, message);
    k.model = std::move(m);
  } else {
    auto m = std::make_unique<CDCIC>(r.kit().options, name);
    m->Init(inputRate, R, stages, channels, delay, data.width(), message);
    k.model = std::move(m);
  }
  auto* base = static_cast<CICBase*>(k.model.get());
  // The bypass input exists in the model only if the block has the port. It is set before check()
  // and before the model's signals are listed for binding.
  base->setBypassInput(r.hasPort(r.key(A_CIC_PORT_BYPASS)));
  base->check();
  const int wires = base->wires();
  // The expected count is computed from the factor as the block gives it, not from the rounded R.
  sameWireCount(r, "data outputs",
                internal::CIC_CalcPhysChanOut(r.clock(), inputRate, factor, channels, finalDecimation), wires);
  k.names = [&r, wires](const std::string& stem, int c, bool input) {
    std::vector<PureValueRef> names = validChannel(r, stem, input);
    if (stem == "x") names = r.numbered(A_CIC_PORT_DATA, c, wires);
    if (stem == "q") names = r.numbered(A_CIC_WIRE_DATA, c, wires);
    if (stem == "bypass") names = {r.key(A_CIC_PORT_BYPASS)};
    return names;
  };
  return k;
}

Kind fir(const Reader& r, const std::string& name) {
  using namespace vorsk;
  const int channels = r.integer(A_FIR_CHANNEL_COUNT);
  const double inputRate = r.number(A_FIR_INPUT_RATE);
  const int interpolation = r.integer(A_FIR_INTERP_FACTOR, 1);
  const int decimation = r.integer(A_FIR_DECIM_FACTOR, 1);
  // Without rate change the kind is "FIRS"; decimation alone gives "FIRD", interpolation alone
  // "FIRI", and both, such as 3 and 2, "FIRF".
  const char* kind = interpolation == 1 ? (decimation == 1 ? "FIRS" : "FIRD") : (decimation == 1 ? "FIRI" : "FIRF");
  const vorsk::TupleValue* sets = r.tuple(A_FIR_COEFS);
  Format coefficient;
  // A declared coefficient type wins. Without one the format is derived from the whole tuple of
  // sets, so all sets share one format.
  if (r.param(A_FIR_COEFS_TYPE)) {
    coefficient = typeParam(r, A_FIR_COEFS_TYPE);
  } else {
    NumTypeSpec spec;
    spec.fromFixedValue(ValueRefBase<const Value>(FromPtr<const Value>(sets)), false);
    coefficient = formatOfKitType(spec.toValue(r.ctx()), r.ctx());
    if (!coefficient.isFixed()) r.badParameter(A_FIR_COEFS);
  }
  Vector coefficients;
  // The outer tuple holds the coefficient sets and each inner one the values of a set. They are
  // turned into integers using the f of the common coefficient format.
  for (const auto& set : *sets) {
    const auto* values = dynamic_cast<const vorsk::TupleValue*>(set.get_ptr());
    if (!values) r.badParameter(A_FIR_COEFS);
    std::vector<std::int64_t> row;
    for (const auto& v : *values) {
      const auto* n = dynamic_cast<const NumberValue*>(v.get_ptr());
      if (!n || n->isSpecial()) r.badParameter(A_FIR_COEFS);
      mpz_class scaled;
      n->toScaledMPZ(scaled.get_mpz_t(), coefficient.f);
      // GMP's get_si silently drops the high bits of a number that does not fit a long, so the
      // range is tested first.
      if (!scaled.fits_slong_p()) r.badParameter(A_FIR_COEFS);
      row.push_back(scaled.get_si());
    }
    coefficients.push_back(row);
  }
  // These defaults hold for an absent shape and for the asymmetrical one. A shape that is present
  // but unknown is refused, not treated as asymmetrical.
  SYMMETRY_SIZE_ENUM size = SYMMETRY_SIZE_1;
  SYMMETRY_TYPE_ENUM symmetry = SYMMETRY_NONE;
  if (const Value* shape = r.param(A_FIR_SHAPE_TYPE)) {
    auto is = [&](const StaticString& key) { return shape == static_cast<const Value*>(key.get(r.ctx()).get_ptr()); };
    if (is(A_FIR_SHAPE_SYMMETRICAL)) {
      size = SYMMETRY_SIZE_2;
      symmetry = SYMMETRY_SYMMETRICAL;
    } else if (is(A_FIR_SHAPE_ANTISYMMETRICAL)) {
      size = SYMMETRY_SIZE_2;
      symmetry = SYMMETRY_ANTI_SYMMETRICAL;
    } else if (!is(A_FIR_SHAPE_ASYMMETRICAL)) {
      r.badParameter(A_FIR_SHAPE_TYPE);
    }
  }
  const bool reconfigurable = r.isTrue(A_FIR_RECON);
  std::vector<std::vector<int>> rows;
  // The mode rows are read, and their parameter required, only for a reconfigurable filter;
  // otherwise rows stays empty.
  if (reconfigurable) {
    for (const auto& row : *r.tuple(A_FIR_MM)) {
      std::vector<int> entries;
      auto entry = [&](const Value* v) {
        const auto* n = dynamic_cast<const NumberValue*>(v);
        if (!n || !n->isInt()) r.badParameter(A_FIR_MM);
        entries.push_back(n->toInt());
      };
      // A row may be a tuple or a lone integer: (1, 2) gives the entries 1 and 2, and a bare 5
      // gives a row with the single entry 5.
      if (const auto* t = dynamic_cast<const vorsk::TupleValue*>(row.get_ptr())) {
        for (const auto& v : *t) entry(v.get_ptr());
      } else {
        entry(row.get_ptr());
      }
      rows.push_back(entries);
    }
  }
  const Format data = r.portFormat({r.num(0), r.key(A_FIR_PORT_DATA)}, "firPortData");
  oneWirePerChannel(r, inputRate, "input rate");
  Kind k;
  k.bus = r.isTrue(A_BUS_EXPOSE);
  k.busName = interfaceName(r, *r.kit().options);
  // The tap count comes from the first set; with no sets it is 0, which avoids indexing an empty
  // vector.
  const int taps = coefficients.empty() ? 0 : static_cast<int>(coefficients[0].size());
  auto m = std::make_unique<CFIRBase>(
      r.kit().options, name, kind, channels, inputRate, taps, interpolation, decimation, size, symmetry,
      r.integer(A_FIR_BAND_COUNT, 1), static_cast<int>(coefficients.size()), data.width(), data.f, coefficient.width(),
      coefficient.f, 0, true, true, true, k.bus, r.kit().options->getBusName(), coefficients, reconfigurable, rows);
  m->check();
  const int wires = m->wires();
  // The outputs are counted at the output rate: an input rate of 10 with interpolation 3 and
  // decimation 2 gives 15.
  sameWireCount(
      r, "data outputs",
      internal::IP_CalcPhysChannels(r.clock(), static_cast<double>(interpolation) * inputRate / decimation, channels),
      wires);
  k.model = std::move(m);
  k.names = [&r, wires](const std::string& stem, int c, bool input) {
    std::vector<PureValueRef> names = validChannel(r, stem, input);
    if (stem == "x") names = r.numbered(A_FIR_PORT_DATA, c, wires);
    if (stem == "q") names = r.numbered(A_FIR_WIRE_DATA, c, wires);
    if (stem == "mode") names = {r.key(A_FIR_PORT_MODE)};
    // The bank input may be given per wire or once under its key; in the second case the bank
    // roles of several wires bind to the same port.
    if (stem == "bank") names = r.keyedNames(A_FIR_PORT_BANK, c, wires, true);
    return names;
  };
  k.reading = [](const std::string& stem) {
    // A bank port may differ in width from the model's input, wider or narrower; a mode port may
    // only be narrower.
    if (stem == "bank") return Reading::LowOrZero;
    return stem == "mode" ? Reading::Widen : Reading::Exact;
  };
  return k;
}

Kind nco(const Reader& r, const std::string& name) {
  using namespace vorsk;
  const double rate = r.number(A_NCO_OUTPUT_RATE);
  const int accumulator = r.integer(A_NCO_ACCUM_BIT_COUNT);
  const vorsk::TupleValue* banks = r.tuple(A_NCO_PHASE_DATA);
  std::vector<std::vector<double>> table;
  for (const auto& bank : *banks) {
    const auto* entries = dynamic_cast<const vorsk::TupleValue*>(bank.get_ptr());
    // Banks must be non-empty and of equal length, because the first bank's length is used as the
    // channel count for the whole table below.
    if (!entries || (!table.empty() && entries->size() != table[0].size()) || entries->size() == 0)
      r.badParameter(A_NCO_PHASE_DATA);
    std::vector<double> row;
    for (const auto& v : *entries) {
      const auto* n = dynamic_cast<const NumberValue*>(v.get_ptr());
      // Entries reach the model as doubles: whole numbers below 2^53.
      if (!n || n->isSpecial() || !n->isInteger() || std::fabs(n->toDouble()) >= 9007199254740992.0)
        r.badParameter(A_NCO_PHASE_DATA);
      row.push_back(n->toDouble());
    }
    table.push_back(row);
  }
  // Must come before table[0] is read for the channel count.
  if (table.empty()) r.badParameter(A_NCO_PHASE_DATA);
  const int B = static_cast<int>(table.size());
  const int C = static_cast<int>(table[0].size());
  std::vector<double> increments(static_cast<std::size_t>(B) * static_cast<std::size_t>(C));
  // The model gets the table flattened with the bank running fastest. With B = 2 and C = 3, bank 1
  // of channel 2 lands at 1 + 2 * 2 = 5.
  for (int b = 0; b < B; ++b)
    for (int c = 0; c < C; ++c)
      increments[static_cast<std::size_t>(b + B * c)] = table[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)];
  const Format out = typeParam(r, A_NCO_OUTPUT_TYPE);
  // The default is the accumulator width capped at 12: an accumulator of 32 bits gives 12, one of
  // 10 bits gives 10.
  const int tableBits = r.integer(A_MQX_NCO_TABLE_BITS, std::min(accumulator, 12));
  oneWirePerChannel(r, rate, "output rate");
  const int wires = internal::IP_CalcPhysChannels(r.clock(), rate, C);
  if (wires < 1) r.badParameter(A_NCO_OUTPUT_RATE);
  Kind k;
  k.bus = r.isTrue(A_BUS_EXPOSE);
  k.busName = interfaceName(r, *r.kit().options);
  k.model = std::make_unique<CNCO>(r.kit().options, name, C, B, wires, accumulator, tableBits, out.width(), true, true,
                                   true, increments.data(), k.bus, false, 0, r.kit().options->getBusName());
  k.model->check();
  k.names = [&r, wires](const std::string& stem, int c, bool input) {
    std::vector<PureValueRef> names = validChannel(r, stem, input);
    if (stem == "phase") names = r.keyedNames(A_NCO_PORT_PHASE, c, wires);
    // One sync port may serve all wires, whereas with several wires each phase input needs its own
    // numbered port.
    if (stem == "sync") names = r.keyedNames(A_NCO_PORT_SYNC, c, wires, true);
    if (stem == "bank") names = {r.key(input ? A_NCO_PORT_BANK : A_NCO_WIRE_BANK)};
    if (stem == "sin") names = r.keyedNames(A_NCO_WIRE_SIN, c, wires);
    if (stem == "cos") names = r.keyedNames(A_NCO_WIRE_COS, c, wires);
    return names;
  };
  return k;
}

// A mode given as a number 0 to 2 or by one of its names.
int modeParam(const Reader& r, const StaticString& key, const std::vector<std::string>& names) {
  const vorsk::Value* value = r.param(key);
  // An absent mode means the first name in the list, index 0.
  if (!value) return 0;
  if (const auto* n = dynamic_cast<const vorsk::NumberValue*>(value)) {
    // A number out of range falls through to the refusal at the end, as does an unknown text. The
    // index found is cast to the model's enum by the caller, so the order of names must follow
    // that enum.
    if (n->isInt() && n->toInt() >= 0 && n->toInt() < static_cast<int>(names.size())) return n->toInt();
  } else if (const auto* s = dynamic_cast<const vorsk::StringValue*>(value)) {
    std::string text = s->text();
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (std::size_t i = 0; i < names.size(); ++i)
      if (text == names[i]) return static_cast<int>(i);
  }
  r.badParameter(key);
}

Kind scale(const Reader& r, const std::string& name) {
  using namespace vorsk;
  // The wire count comes from the ports the block has, not from a rate. A block without data ports
  // gives 0 here and is refused by the format lookup that follows.
  const int wires = r.numberedPorts(A_SCALE_PORT_DATA);
  const Format data = r.portFormat({r.num(0), r.key(A_SCALE_PORT_DATA)}, "scalePortData");
  const Format out = typeParam(r, A_SCALE_OUTPUT_TYPE);
  std::vector<double> shifts;
  for (const auto& v : *r.tuple(A_SCALE_SHIFT_VECTOR)) {
    const auto* n = dynamic_cast<const NumberValue*>(v.get_ptr());
    if (!n || n->isSpecial()) r.badParameter(A_SCALE_SHIFT_VECTOR);
    shifts.push_back(n->toDouble());
  }
  const auto rounding =
      static_cast<CScaleBlock::RNDMODE>(modeParam(r, A_SCALE_ROUNDING_MODE, {"truncate", "biased", "unbiased"}));
  const auto saturation =
      static_cast<CScaleBlock::SATMODE>(modeParam(r, A_SCALE_SATURATE_MODE, {"none", "asymmetric", "symmetric"}));
  Kind k;
  k.model = std::make_unique<CScaleBlock>(r.kit().options, name, wires, 2, data.width(), out.width(), data.f, out.f,
                                          rounding, saturation, static_cast<int>(shifts.size()), shifts.data());
  k.model->check();
  k.names = [&r, wires](const std::string& stem, int c, bool input) {
    std::vector<PureValueRef> names = validChannel(r, stem, input);
    if (stem == "x") names = r.numbered(A_SCALE_PORT_DATA, c, wires);
    if (stem == "select") names = {r.key(A_SCALE_PORT_SHIFT)};
    if (stem == "q") names = r.numbered(A_SCALE_WIRE_DATA, c, wires);
    if (stem == "flag") names = r.keyedNames(A_SCALE_WIRE_OVERFLOW, c, wires);
    return names;
  };
  // The select port may be narrower than the model's input, for instance 2 bits on an input of 3.
  k.reading = [](const std::string& stem) { return stem == "select" ? Reading::Widen : Reading::Exact; };
  return k;
}

Kind mixer(const Reader& r, const std::string& name) {
  using namespace vorsk;
  const double rate = r.number(A_MIXER_INPUT_RATE);
  const int channels = r.integer(A_MIXER_CHANNEL_COUNT);
  const int frequencies = r.integer(A_MIXER_FREQ_COUNT);
  oneWirePerChannel(r, rate, "input rate");
  // Data and sine wires are counted apart, since channels and frequencies can differ in number;
  // each count decides on its own whether a name without an index is accepted.
  const int dataWires = internal::IP_CalcPhysChannels(r.clock(), rate, channels);
  const int sinWires = internal::IP_CalcPhysChannels(r.clock(), rate, frequencies);
  if (dataWires < 1) r.badParameter(A_MIXER_CHANNEL_COUNT);
  if (sinWires < 1) r.badParameter(A_MIXER_FREQ_COUNT);
  // No parameter tells the complex form: the presence of a quadrature input, indexed or not,
  // selects it.
  const bool complex = r.hasPort(r.keyed(A_MIXER_PORT_QUAD, 0)) || r.hasPort(r.key(A_MIXER_PORT_QUAD));
  const Format data = r.portFormat(r.keyedNames(A_MIXER_PORT_REAL, 0, dataWires), "mixerPortReal");
  const Format sin = r.portFormat(r.keyedNames(A_MIXER_PORT_SIN, 0, sinWires), "mixerPortSin");
  Kind k;
  int lanes = 0;
  if (complex) {
    // The sums of products need sine and cosine on one grid.
    const Format cos = r.portFormat(r.keyedNames(A_MIXER_PORT_COS, 0, sinWires), "mixerPortCos");
    if (cos != sin)
      r.kitType(nameText(r.firstPort(r.keyedNames(A_MIXER_PORT_COS, 0, sinWires))), cos.toString(), sin.toString());
    // A product of 16 by 16 bits needs 32 bits, and the sum of two such products one more, so the
    // complex output is 33 bits wide where the real one is 32.
    auto m = std::make_unique<CMixerComplex>(r.kit().options, name, dataWires, sinWires, data.width(), sin.width(),
                                             data.width() + sin.width() + 1);
    lanes = m->lanes();
    k.model = std::move(m);
  } else {
    auto m = std::make_unique<CMixer>(r.kit().options, name, dataWires, sinWires, data.width(), sin.width(),
                                      data.width() + sin.width());
    lanes = m->lanes();
    // In the real form every data wire meets every frequency, so the expected count uses dataWires
    // * frequencies as its number of channels.
    sameWireCount(r, "outputs", internal::IP_CalcPhysChannels(r.clock(), rate, dataWires * frequencies), lanes);
    k.model = std::move(m);
  }
  k.model->check();
  k.names = [&r, dataWires, sinWires, lanes, complex](const std::string& stem, int c, bool input) {
    std::vector<PureValueRef> names = validChannel(r, stem, input);
    if (stem == "x" || stem == "i") names = r.keyedNames(A_MIXER_PORT_REAL, c, dataWires);
    // The direction is tested so that the role "q" names the quadrature port for an input alone;
    // the outputs use other roles.
    if (stem == "q" && input) names = r.keyedNames(A_MIXER_PORT_QUAD, c, dataWires);
    if (stem == "sin") names = r.keyedNames(A_MIXER_PORT_SIN, c, sinWires);
    if (stem == "cos") names = r.keyedNames(A_MIXER_PORT_COS, c, sinWires);
    // The two models call their outputs differently, "re" and "im" or "real" and "quad", but both
    // pairs lead to the same wires of the block.
    if (stem == (complex ? "re" : "real")) names = r.keyedNames(A_MIXER_WIRE_REAL, c, lanes);
    if (stem == (complex ? "im" : "quad")) names = r.keyedNames(A_MIXER_WIRE_QUAD, c, lanes);
    return names;
  };
  return k;
}

Kind chanview(const Reader& r, const std::string& name) {
  using namespace vorsk;
  const int wires = r.numberedPorts(A_CHANVIEW_PORT_DATA);
  const Format data = r.portFormat({r.num(0), r.key(A_CHANVIEW_PORT_DATA)}, "chanviewPortData");
  // The number of views is that of the output wires named 0, 1, ... without a gap, and view j
  // selects entry j: three wires give the selection 0, 1, 2.
  int count = 0;
  while (r.hasWire(r.num(count))) ++count;
  std::vector<double> selected;
  for (int j = 0; j < count; ++j) selected.push_back(j);
  Kind k;
  k.model = std::make_unique<CChanView>(r.kit().options, name, data.width(), data.s, wires, count, count,
                                        selected.data(), true);
  k.model->check();
  k.names = [&r, wires](const std::string& stem, int c, bool input) {
    std::vector<PureValueRef> names = validChannel(r, stem, input);
    if (stem == "x") names = r.numbered(A_CHANVIEW_PORT_DATA, c, wires);
    if (stem == "view") names = {r.num(c)};
    return names;
  };
  return k;
}

bool sameFormat(const Format& kit, const Format& ip) {
  // Not symmetric in its arguments: f is compared only when ip.f is nonzero. A kit format with f =
  // 15 matches a model format with f = 0 if width and s agree, but not the other way round.
  return kit.isFixed() && kit.width() == ip.width() && kit.s == ip.s && (ip.f == 0 || kit.f == ip.f);
}

bool readable(const Format& kit, const Format& ip, Reading reading) {
  if (sameFormat(kit, ip)) return true;
  // A looser reading is open only to fixed kit formats with s unset and f = 0; all others must
  // match exactly.
  if (!kit.isFixed() || kit.s || kit.f != 0) return false;
  // Widen accepts 3 bits on an input of 5 but not 6 on 5. LowOrZero accepts any width, and Exact
  // has already failed by this point.
  if (reading == Reading::Widen) return kit.width() <= ip.width();
  return reading == Reading::LowOrZero;
}

std::string ipText(const Binding& b) { return b.format.toString() + " (" + b.role + ")"; }

} // namespace

KitIp makeKitIp(const KitBlock& kit, const std::string& unitName) {
  using namespace vorsk;
  const Reader r(kit);
  const Value* type = r.param(A_BLOCK_TYPE);
  auto is = [&](const StaticString& key) { return type == static_cast<const Value*>(key.get(r.ctx()).get_ptr()); };
  // Declared after the reader so that the closures in it, which refer to the reader, are destroyed
  // first. A missing block type matches none of the keys and ends in the refusal.
  Kind k;
  if (is(A_CIC_BLOCK))
    k = cic(r, unitName);
  else if (is(A_FIR_BLOCK))
    k = fir(r, unitName);
  else if (is(A_NCO_BLOCK))
    k = nco(r, unitName);
  else if (is(A_SCALE_BLOCK))
    k = scale(r, unitName);
  else if (is(A_MIXER_BLOCK))
    k = mixer(r, unitName);
  else if (is(A_CHANVIEW_BLOCK))
    k = chanview(r, unitName);
  else
    r.badParameter(A_BLOCK_TYPE);

  KitIp out;
  // Names are recorded by address, as values of one context. Recording a name twice does no harm,
  // which matters where several roles share one port.
  std::set<const Value*> usedPorts, usedWires;
  auto bind = [&](const ip::PortDesc& d, bool input) {
    Binding b;
    b.role = d.role;
    b.format = d.format;
    const auto [stem, index] = splitRole(d.role);
    const std::vector<PureValueRef> names = k.names(stem, index, input);
    b.kitName = input ? r.firstPort(names) : r.firstWire(names);
    if (input) b.reading = k.reading(stem);
    b.portName = b.kitName.valid() ? SanitiseName(nameText(b.kitName)) : d.role;
    // A model signal the block does not have is not refused: it keeps its role as port name, and
    // the invalid kitName marks it as unbound.
    if (!b.kitName.valid()) return b;
    (input ? usedPorts : usedWires).insert(b.kitName.get_ptr());
    const Format f =
        input ? kit.portFormat(*r.block().getPort(b.kitName)) : kit.wireFormat(*r.block().getWire(b.kitName));
    // Only inputs may use a looser reading; an output must have the model's own format, with the
    // allowance for f made in sameFormat.
    if (input ? !readable(f, b.format, b.reading) : !sameFormat(f, b.format))
      r.kitType(nameText(b.kitName), f.toString(), ipText(b));
    return b;
  };
  for (const ip::PortDesc& d : k.model->inputs()) out.inputs.push_back(bind(d, true));
  for (const ip::PortDesc& d : k.model->outputs()) out.outputs.push_back(bind(d, false));
  if (k.bus) {
    const ValueRefBase<StringValue> iface = StringValue::get(k.busName, r.ctx());
    // Bus signals are matched by name alone: no format is compared, and the port name is the role
    // itself whether or not the block has the signal.
    auto busBinding = [&](const StaticString& key, const char* role, bool input) {
      Binding b;
      b.role = role;
      b.portName = role;
      const PureValueRef n(getMeridelMMPortName(key.get(r.ctx()), iface));
      if (input ? r.hasPort(n) : r.hasWire(n)) {
        b.kitName = n;
        (input ? usedPorts : usedWires).insert(n.get_ptr());
      }
      return b;
    };
    out.busInputs = {busBinding(A_MERIDEL_MM_ADDRESS, "address", true),
                     busBinding(A_MERIDEL_MM_WRITEDATA, "writedata", true),
                     busBinding(A_MERIDEL_MM_WRITE, "write", true), busBinding(A_MERIDEL_MM_READ, "read", true)};
    out.busOutputs = {busBinding(A_MERIDEL_MM_READDATA, "readdata", false),
                      busBinding(A_MERIDEL_MM_READDATAVALID, "readdatavalid", false)};
  }
  // Every port and wire of the block stands for a signal of the model (the
  // other signals of an exposed bus interface are left open).
  auto busSignal = [&](const PureValueRef& name) {
    // A bus signal is recognised by its name, a pair whose first element is the interface name.
    // Without an exposed bus no wire is excused.
    const auto* tuple = dynamic_cast<const vorsk::PureTupleValue*>(name.get_ptr());
    return k.bus && tuple && tuple->size() == 2 && nameText(tuple->at(0)) == k.busName;
  };
  // Without this check a port the model does not know would be dropped silently, for example a
  // numbered port beyond a gap.
  for (const Port& p : r.block().ports())
    if (!usedPorts.count(p.getName().get_ptr()))
      r.kitType(nameText(p.getName()), kit.portFormat(p).toString(), "no such input");
  for (const Wire& w : r.block())
    if (!usedWires.count(w.getName().get_ptr()) && !busSignal(w.getName()))
      r.kitType(nameText(w.getName()), kit.wireFormat(w).toString(), "no such output");

  // The names follow the order of the model's own inputs and outputs, since the bindings were made
  // in that order. Bus signals are not among them, and a shared port appears once for each role
  // bound to it.
  std::vector<std::string> inNames, outNames;
  for (const Binding& b : out.inputs) inNames.push_back(b.portName);
  for (const Binding& b : out.outputs) outNames.push_back(b.portName);
  // The names must be set before the kit form is built, and the model is moved out last, as
  // k.model is empty afterwards.
  k.model->setKitForm(inNames, outNames);
  k.model->buildKitForm();
  out.model = std::move(k.model);
  return out;
}

} // namespace mqx::kitip
