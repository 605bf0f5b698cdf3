// The VHDL-2008 writer of made models.

#include "mqx_common/vhdl_writer.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <gmpxx.h>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/netlist/internal/flat_view.h"
#include "mqx_common/lowering.h"
#include "mqx_common/names.h"
#include "mqx_common/operator.h"
#include "mqx_common/synth.h"
#include "util/zarn_assert.h"

namespace mqx {

// ---------------------------------------------------------------- interface

namespace {

// The distinct pairs of valid and channel nets that port units carry (a
// unit with neither connected carries none).
template <class Unit>
std::size_t distinctPairs(const std::vector<Unit*>& units, int valid, int channel, bool inputs) {
  // The set merges units that share both nets. Null is a value of its own here: (v, none) and (v,
  // c) are two pairs. Input units drive their nets from out ports and output units read theirs
  // from in ports, which is what the flag selects.
  std::set<std::pair<const CNet*, const CNet*>> pairs;
  for (Unit* unit : units) {
    const CNet* v = inputs ? unit->getOutPort(valid)->GetNet() : unit->getInPort(valid)->GetNet();
    const CNet* c = inputs ? unit->getOutPort(channel)->GetNet() : unit->getInPort(channel)->GetNet();
    if (v || c) pairs.insert({v, c});
  }
  return pairs.size();
}

} // namespace

// Names of output groups are returned even when the model has no valid and channel ports, so they
// stay reserved. The shared xv and xc are left out; testBenchText and EntityWriter list those
// themselves.
std::vector<std::string> ModelInterface::portNames() const {
  std::vector<std::string> names;
  for (const Group& g : groups) {
    names.push_back(g.valid);
    names.push_back(g.channel);
  }
  // Per-unit valid and channel ports (the shared ones are xv and xc).
  if (perUnit)
    for (const InGroup& g : inputGroups) {
      names.push_back(g.valid);
      names.push_back(g.channel);
    }
  for (const Data& d : inputs) names.push_back(d.port);
  for (const Data& d : outputs) names.push_back(d.port);
  return names;
}

// Collects everything both writers need to agree on: port names, formats, latencies and groups.
// Names are claimed in a fixed order, valid and channel first, then inputs, then outputs; changing
// that order can change which port gets an altered name.
ModelInterface ModelInterface::of(CModel& model, const std::string& entity) {
  ModelInterface out;
  out.entity = entity;
  out.globalEnable = model.GetGlobalEnableInput() != nullptr;
  out.split = model.getOptionValue(CSynthSingleEntity::optionSplitOutputPorts) != 0;
  const std::vector<CPortIn*>& inUnits = model.GetInputPorts();
  const std::vector<CPortOut*>& units = model.GetOutputPorts();
  // Units get ports of their own once either side carries more than one distinct pair. Two input
  // units on the same valid and channel nets form one pair and share xv and xc. Splitting the
  // outputs takes precedence over this.
  out.perUnit = !out.split && (distinctPairs(inUnits, CPortIn::O_VALID, CPortIn::O_CHAN, true) > 1 ||
                               distinctPairs(units, CPortOut::I_VALID, CPortOut::I_CHAN, false) > 1);
  for (CPortOut* unit : units)
    if (unit->getInPort(CPortOut::I_VALID)->GetNet() || unit->getInPort(CPortOut::I_CHAN)->GetNet())
      out.validAndChannel = true;
  // Two pairs on the input side are enough for per-unit ports even if no output unit is connected,
  // and those ports are declared only under this flag.
  if (out.perUnit) out.validAndChannel = true;
  VhdlNames names({"clk", "areset", "en", "xv", "xc", "qv", "qc"});
  if (out.perUnit) {
    for (CPortIn* unit : inUnits)
      out.inputGroups.push_back(
          {names.claim(unit->GetName() + "_valid"), names.claim(unit->GetName() + "_channel"), unit});
    for (CPortOut* unit : units) {
      Group g;
      g.unit = unit;
      g.latency = unit->get_tStep();
      g.valid = names.claim(unit->GetName() + "_valid");
      g.channel = names.claim(unit->GetName() + "_channel");
      out.groups.push_back(g);
    }
  } else {
    // The shared input group keeps the first input unit with a connected valid or channel as its
    // representative. The unit stays null if none is connected.
    if (out.validAndChannel) {
      InGroup g{"xv", "xc", nullptr};
      for (CPortIn* unit : inUnits)
        if (!g.unit && (unit->getOutPort(CPortIn::O_VALID)->GetNet() || unit->getOutPort(CPortIn::O_CHAN)->GetNet()))
          g.unit = unit;
      out.inputGroups.push_back(g);
    }
    const bool numbered = out.split && units.size() > 1;
    // Split outputs give one group per unit, named qv0, qc0, qv1 and so on. Otherwise the first
    // unit alone stands for the model, with its latency; a model without output units gets no
    // group.
    for (std::size_t u = 0; u < (numbered ? units.size() : std::min<std::size_t>(units.size(), 1)); ++u) {
      Group g;
      g.unit = units[u];
      g.latency = units[u]->get_tStep();
      g.valid = numbered ? names.claim("qv" + std::to_string(u)) : "qv";
      g.channel = numbered ? names.claim("qc" + std::to_string(u)) : "qc";
      out.groups.push_back(g);
    }
  }
  for (CFuncUnit::Port* port : model.GetInputDataPorts()) {
    Data d;
    d.format = port->getFormat();
    d.unitPort = port;
    // A port of width 0 would be declared as (-1 downto 0), so it is refused here with the names
    // of the port and the model.
    ZARN_ASSERT(
        d.format.width() >= 1,
        ("VHDL writer: input '" + port->getName() + "' of model '" + model.GetName() + "' has no width").c_str());
    d.port = names.claim(port->getName());
    out.inputs.push_back(d);
  }
  const bool numbered = out.split && units.size() > 1;
  for (CInOutBase* unit : model.GetOutputUnits()) {
    const auto portUnit = std::find(units.begin(), units.end(), unit);
    // Output units that are not among the CPortOut units get -1 and end up without a group;
    // groupOf returns null for their ports.
    const int index = portUnit == units.end() ? -1 : static_cast<int>(portUnit - units.begin());
    for (int p = unit->firstDataPort(); p < unit->countInPorts(); ++p) {
      CFuncUnit::Port* port = unit->getInPort(p);
      Data d;
      d.format = port->getFormat();
      d.unitPort = port;
      d.latency = unit->get_tStep();
      // The index refers to the groups built above, which hold one entry per unit here. In the
      // shared case that follows, outputs with a port unit point at entry 0.
      if (out.perUnit)
        d.group = index;
      else
        d.group = index < 0 ? -1 : (numbered ? index : 0);
      ZARN_ASSERT(
          d.format.width() >= 1,
          ("VHDL writer: output '" + port->getName() + "' of model '" + model.GetName() + "' has no width").c_str());
      d.port = names.claim(port->getName());
      out.outputs.push_back(d);
    }
  }
  return out;
}

// With per-unit ports the unit is looked up and an unknown one gives null. Otherwise the unit is
// ignored and the shared group is returned, or null when there is none. The pointer leads into
// inputGroups and lasts as long as that vector is unchanged.
const ModelInterface::InGroup* ModelInterface::inputGroupOf(const CPortIn* unit) const {
  if (perUnit) {
    for (const InGroup& g : inputGroups)
      if (g.unit == unit) return &g;
    return nullptr;
  }
  return inputGroups.empty() ? nullptr : &inputGroups.front();
}

// The lower bound must be tested before the cast, since -1 as a size would be a huge index.
const ModelInterface::Group* ModelInterface::groupOf(const Data& output) const {
  if (output.group < 0 || static_cast<std::size_t>(output.group) >= groups.size()) return nullptr;
  return &groups[static_cast<std::size_t>(output.group)];
}

namespace {

// ---------------------------------------------------------------- text helpers

std::string str(long v) { return std::to_string(v); }

std::string range(int width) { return "(" + str(width - 1) + " downto 0)"; }

std::string slvType(int width) { return "std_logic_vector" + range(width); }

// The low w bits of v (two's complement for negative values) as a quoted
// bit string, most significant first.
std::string bitString(const mpz_class& v, int w) {
  // The floor remainder is non-negative even for a negative v, so testing its bits gives two's
  // complement. With v = -3 and w = 4 the remainder is 13, giving "1101"; v = 5 with w = 2 is cut
  // to "01".
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(w));
  std::string bits(static_cast<std::size_t>(w), '0');
  for (int i = 0; i < w; ++i)
    if (mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(i))) bits[static_cast<std::size_t>(w - 1 - i)] = '1';
  return "\"" + bits + "\"";
}

std::string zerosLiteral(int w) { return "\"" + std::string(static_cast<std::size_t>(w), '0') + "\""; }

// A value expression: its VHDL type and width. Signed values stand for
// their two's complement integer, the others for their unsigned bits.
struct Value {
  // The kind decides how assign widens the value: SGN repeats the sign bit, UNS and SLV put zeros
  // above. The width must be the exact VHDL length of the expression, as assign compares it with
  // the target and writes no resize when they are equal.
  enum Kind { SLV, UNS, SGN };
  std::string expr;
  Kind kind = SLV;
  int width = 0;
  bool identifier = false; // a plain signal name (can be sliced)
};

// Nets and ports are declared as std_logic_vector, so numeric expressions need this conversion
// before they are assigned to one.
std::string asSlv(const Value& v) { return v.kind == Value::SLV ? v.expr : "std_logic_vector(" + v.expr + ")"; }

// The raw bits of an operand as a node reads them: w bits, of which the
// low `avail` come from the signal `name` (a narrower net is read with
// zeros above, a net of width 0 or no net as zeros).
struct Src {
  // When avail is 0 the name is not used and may be empty; bitsOf and bitOf then give zeros.
  std::string name;
  int avail = 0;
  int w = 0;
};

// Bits hi..lo (hi >= lo) of a source; bits outside 0..avail-1 are zeros.
std::string bitsOf(const Src& s, int hi, int lo) {
  // Built from the top down in up to three parts: zeros above the signal, a slice of it, zeros
  // below bit 0. With avail = 4, bits 5 down to 2 give "00" & name(3 downto 2). A negative lo is
  // allowed, as MultNorm may ask for it: bits 1 down to -2 give name(1 downto 0) & "00".
  std::vector<std::string> parts;
  bool literal = true;
  int top = hi;
  if (top >= s.avail) {
    const int bottom = std::max(lo, s.avail);
    parts.push_back(zerosLiteral(top - bottom + 1));
    top = bottom - 1;
  }
  if (top >= lo && top >= 0) {
    const int bottom = std::max(lo, 0);
    parts.push_back(s.name + "(" + str(top) + " downto " + str(bottom) + ")");
    literal = false;
    top = bottom - 1;
  }
  if (top >= lo) parts.push_back(zerosLiteral(top - lo + 1));
  // With no slice among the parts, the quoted zeros are joined into one literal by stripping the
  // quotes of each. The qualification gives the literal a definite type, which a bare string lacks
  // inside conversions such as unsigned(...).
  if (literal) {
    std::string bits;
    for (const std::string& p : parts) bits += p.substr(1, p.size() - 2);
    return "std_logic_vector'(\"" + bits + "\")";
  }
  if (parts.size() == 1) return parts[0];
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " & ") + p;
  // Qualified: a concatenation of vectors could also build an array of
  // them (the register stages' types).
  return "std_logic_vector'(" + out + ")";
}

// Bits outside the available ones read as '0', so callers can test a control bit of an unconnected
// operand without a special case.
std::string bitOf(const Src& s, int i) { return i >= 0 && i < s.avail ? s.name + "(" + str(i) + ")" : "'0'"; }

// V, the integer the operand stands for, as a signed value of w + 1 bits.
Value signedValue(const Src& s, bool isSigned) {
  // The extra bit lets signed and unsigned operands share the same signed arithmetic. The bits
  // 1111 become 01111, or 15, when unsigned and 11111, or -1, when signed. A width of 0 gives a
  // one-bit zero, so later expressions still have a legal length.
  Value v;
  v.kind = Value::SGN;
  if (s.w == 0) {
    v.expr = "to_signed(0, 1)";
    v.width = 1;
    return v;
  }
  const std::string bits = bitsOf(s, s.w - 1, 0);
  v.width = s.w + 1;
  v.expr = isSigned ? "resize(signed(" + bits + "), " + str(s.w + 1) + ")" : "signed('0' & " + bits + ")";
  return v;
}

// The value scaled by 2^shift (shift >= 0) at width w (w >= its width + shift).
std::string scaled(const Value& v, int shift, int w) {
  // Widening comes before the shift; shifting first would lose the top bits. The value 3 with a
  // shift of 2 becomes 12.
  const std::string wide = "resize(" + v.expr + ", " + str(w) + ")";
  return shift > 0 ? "shift_left(" + wide + ", " + str(shift) + ")" : wide;
}

// The raw bits of an operand at width w: zero-extended or cut, or, as a
// value, extended by its own sign.
std::string extendedBits(const Src& s, bool bySign, int w) {
  // A wider operand is simply cut to its low bits. A narrower one follows the flag: 101 at width 5
  // becomes 11101 by sign and 00101 otherwise.
  if (s.w == 0) return "std_logic_vector'(" + zerosLiteral(w) + ")";
  if (s.w >= w) return bitsOf(s, w - 1, 0);
  const std::string bits = bitsOf(s, s.w - 1, 0);
  if (bySign) return "std_logic_vector(resize(signed(" + bits + "), " + str(w) + "))";
  return "std_logic_vector(resize(unsigned(" + bits + "), " + str(w) + "))";
}

// The smallest b with 2^b >= n: 1 gives 0, 5 gives 3 and 8 gives 3. Zero and negative n give 0 as
// well.
int log2Ceil(long n) {
  int b = 0;
  while ((1l << b) < n) ++b;
  return b;
}

// ---------------------------------------------------------------- package

const char* const kPackageBody = R"(  function mqx_b(c : boolean) return std_logic is
  begin
    if c then
      return '1';
    end if;
    return '0';
  end function;

  function mqx_v(c : boolean) return std_logic_vector is
    variable r : std_logic_vector(0 downto 0) := "0";
  begin
    if c then
      r := "1";
    end if;
    return r;
  end function;

  -- Leading zeros of x (its length when x is zero), modulo 2^cw.
  function mqx_lzc(x : unsigned; cw : positive) return unsigned is
    alias xx : unsigned(x'length - 1 downto 0) is x;
    variable n : natural := x'length;
  begin
    for i in x'length - 1 downto 0 loop
      if xx(i) = '1' then
        n := x'length - 1 - i;
        exit;
      end if;
    end loop;
    return resize(to_unsigned(n, 31), cw);
  end function;

  -- x shifted by the unsigned amount a, left or right; zeros come in, or
  -- copies of the top bit for an arithmetic right shift (floor). Amounts
  -- at or beyond x'length leave only the fill.
  function mqx_shift(x : unsigned; a : unsigned; left : boolean; arith : boolean) return unsigned is
    alias aa : unsigned(a'length - 1 downto 0) is a;
    variable r : unsigned(x'length - 1 downto 0) := x;
    variable fill : std_logic := '0';
  begin
    if arith and x'length > 0 then
      fill := r(r'high);
    end if;
    for i in 0 to a'length - 1 loop
      if aa(i) = '1' then
        if i >= 30 or 2 ** i >= x'length then
          r := (others => fill);
        elsif left then
          r := shift_left(r, 2 ** i);
        elsif arith then
          r := unsigned(shift_right(signed(r), 2 ** i));
        else
          r := shift_right(r, 2 ** i);
        end if;
      end if;
    end loop;
    return r;
  end function;

  function mqx_shl(x : unsigned; a : unsigned) return unsigned is
  begin
    return mqx_shift(x, a, true, false);
  end function;

  function mqx_shr(x : unsigned; a : unsigned) return unsigned is
  begin
    return mqx_shift(x, a, false, false);
  end function;

  function mqx_sra(x : signed; a : unsigned) return signed is
  begin
    return signed(mqx_shift(unsigned(x), a, false, true));
  end function;

  -- The bits of x in reverse order.
  function mqx_rev(x : unsigned) return unsigned is
    alias xx : unsigned(x'length - 1 downto 0) is x;
    variable r : unsigned(x'length - 1 downto 0);
  begin
    for i in 0 to x'length - 1 loop
      r(i) := xx(x'length - 1 - i);
    end loop;
    return r;
  end function;
)";

// The declarations written here must match the bodies in kPackageBody word for word in their
// parameters. One package serves the top entity and its lowerings, so it is written once, ahead of
// them.
std::string packageText(const std::string& name) {
  std::ostringstream out;
  out << "library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\n\n";
  out << "-- Functions of the nodes: conditions as bits, leading-zero count, shifts\n"
         "-- by a data amount and bit reversal.\n";
  out << "package " << name << " is\n"
      << "  function mqx_b(c : boolean) return std_logic;\n"
      << "  function mqx_v(c : boolean) return std_logic_vector;\n"
      << "  function mqx_lzc(x : unsigned; cw : positive) return unsigned;\n"
      << "  function mqx_shift(x : unsigned; a : unsigned; left : boolean; arith : boolean) return unsigned;\n"
      << "  function mqx_shl(x : unsigned; a : unsigned) return unsigned;\n"
      << "  function mqx_shr(x : unsigned; a : unsigned) return unsigned;\n"
      << "  function mqx_sra(x : signed; a : unsigned) return signed;\n"
      << "  function mqx_rev(x : unsigned) return unsigned;\n"
      << "end package " << name << ";\n\n";
  out << "package body " << name << " is\n\n" << kPackageBody << "\nend package body " << name << ";\n";
  return out.str();
}

// ---------------------------------------------------------------- lowerings

// The float lowerings of one file, one entity per node description, in
// order of first use.
class Lowerings {
public:
  // The options are held by reference and used whenever a new lowering is made, so they must
  // outlive this object.
  Lowerings(const CModelOptions& options, std::string prefix) : m_options(options), m_prefix(std::move(prefix)) {}

  // The entity of the node's lowering.
  const std::string& entityFor(const COperator& node) {
    // Nodes with equal descriptions share one entity; the search is linear over the descriptions
    // seen so far. The three vectors grow together, so index i means the same lowering in each.
    // With prefix "m" the names are m_fp1, m_fp2 and so on. The returned reference points into a
    // vector that may move when a new description is added, so a caller that keeps the name should
    // copy it, as writeFloat does.
    const FloatNodeSpec spec = FloatNodeSpec::of(node);
    for (std::size_t i = 0; i < m_specs.size(); ++i)
      if (m_specs[i] == spec) return m_entities[i];
    m_specs.push_back(spec);
    m_entities.push_back(m_prefix + "_fp" + std::to_string(m_specs.size()));
    m_lowerings.push_back(lowerFloatNode(spec, m_options, m_entities.back()));
    return m_entities.back();
  }
  std::size_t size() const { return m_specs.size(); }
  FloatLowering& lowering(std::size_t i) { return *m_lowerings[i]; }
  const std::string& entity(std::size_t i) const { return m_entities[i]; }

private:
  const CModelOptions& m_options;
  std::string m_prefix;
  std::vector<FloatNodeSpec> m_specs;
  std::vector<std::string> m_entities;
  // The lowerings stay owned here because VhdlWriter::text reads their models after the top entity
  // has been written.
  std::vector<std::unique_ptr<FloatLowering>> m_lowerings;
};

// ---------------------------------------------------------------- entities

class EntityWriter {
public:
  EntityWriter(CModel& model, const ModelInterface& iface, const std::string& package, Lowerings* lowerings,
               const std::vector<std::string>& entityNames)
      : m_model(model), m_iface(iface), m_package(package), m_lowerings(lowerings), m_view(model) {
    // Ports, the package and the entities are reserved before any net gets a name. A net called
    // like a port would otherwise hide or clash with it inside the architecture.
    std::vector<std::string> taken{"clk", "areset", "en", "xv", "xc", "qv", "qc"};
    for (const ModelInterface::Group& g : iface.groups) {
      taken.push_back(g.valid);
      taken.push_back(g.channel);
    }
    // Per-unit valid and channel ports (the shared ones are xv and xc).
    if (iface.perUnit)
      for (const ModelInterface::InGroup& g : iface.inputGroups) {
        taken.push_back(g.valid);
        taken.push_back(g.channel);
      }
    for (const auto& d : iface.inputs) taken.push_back(d.port);
    for (const auto& d : iface.outputs) taken.push_back(d.port);
    for (const std::string& e : entityNames) taken.push_back(e);
    taken.push_back(package);
    m_names = VhdlNames(taken);
  }

  // Meant for one call per writer: it fills the net names, declarations, body and registers, and a
  // second call would append to what the first left behind.
  std::string text();

private:
  // A clocked assignment put off until the whole body is known; text() turns the list into a
  // single process. The reset flag marks registers that carry valid, and it makes a difference
  // only when the model's don't-care-on-reset option is set. The zero value is a field because a
  // chain of stages needs a nested aggregate.
  struct Register {
    std::string target;
    std::string source;
    std::string enable; // a condition, empty for always
    bool reset = true;
    std::string zero = "(others => '0')";
  };

  // The constant array of a table's words padded to 2^k entries, declared
  // once per width and contents (tables with equal words share it).
  std::string tableConstant(const COperator& op, int wr, int k) {
    // Words beyond 2^k are not written, and missing ones become zero through the others clause.
    // Five words with k = 3 give an array of 8, with entries 0 to 4 listed and 5 to 7 zero.
    const long entries = static_cast<long>(op.values().size());
    const long size = 1l << k;
    const long written = std::min(entries, size);
    std::string words;
    for (long i = 0; i < written; ++i)
      words += (i ? "," : "") + std::string("\n    ") + str(i) + " => " +
               bitString(mpz_class(op.values()[static_cast<std::size_t>(i)].get()), wr);
    if (written < size) words += ",\n    others => (others => '0')";
    // The key holds width, size and the complete text of the words, so two tables share a constant
    // only if their declarations would be the same. The first table to need it lends its name.
    const std::string key = str(wr) + ":" + str(k) + ":" + words;
    auto it = m_tables.find(key);
    if (it != m_tables.end()) return it->second;
    const std::string typeName = m_names.claim(netNameOf(op) + "_rom_t");
    const std::string constName = m_names.claim(netNameOf(op) + "_rom");
    m_decl << "  type " << typeName << " is array (0 to " << size - 1 << ") of " << slvType(wr) << ";\n";
    m_decl << "  constant " << constName << " : " << typeName << " := (" << words << ");\n";
    return m_tables[key] = constName;
  }
  std::string netNameOf(const COperator& op) {
    // A result net without a signal has an empty name, so the operator's own name, made fit for
    // VHDL, steps in.
    const std::string name = netName(op.GetResultNet(0));
    return name.empty() ? SanitiseName(op.GetName()) : name;
  }

  // The array type of register stages of a width (declared once).
  std::string stagesType(int width) {
    // The type has an open range, so chains of different lengths but equal width can share it.
    auto it = m_stageTypes.find(width);
    if (it != m_stageTypes.end()) return it->second;
    const std::string name = m_names.claim("stages_" + str(width) + "_t");
    m_decl << "  type " << name << " is array (natural range <>) of " << slvType(width) << ";\n";
    return m_stageTypes[width] = name;
  }

  std::string netName(const CNet* net) {
    // An empty result is the sign for "no signal", used for a net the view does not know and for a
    // net of width 0. Callers read zeros from such a net and skip assignments to it, so the test
    // for an empty name must come before the name is written out.
    const int index = m_view.netIndex(net);
    if (index < 0) return std::string();
    return m_netNames[static_cast<std::size_t>(index)];
  }
  int netWidth(const CNet* net) const {
    const CNet* c = m_view.canonical(net);
    return c ? c->GetWidth() : 0;
  }
  Src source(const CFuncUnit::Port* port, int w) {
    Src s;
    // The available bits are capped at the operand width. A 16-bit net read by a 12-bit operand
    // gives avail = 12 and is cut; an 8-bit net gives avail = 8, and bitsOf fills bits 11 to 8
    // with zeros.
    s.w = w;
    const CNet* net = port->GetNet();
    const int nw = netWidth(net);
    s.name = netName(net);
    s.avail = s.name.empty() ? 0 : std::min(w, nw);
    return s;
  }
  std::string declare(const std::string& stem, int width, bool init = false) {
    // Declarations go to a stream of their own, so a helper signal can be added in the middle of
    // writing the body and still appear before "begin".
    const std::string name = m_names.claim(stem);
    m_decl << "  signal " << name << " : " << slvType(width) << (init ? " := (others => '0')" : "") << ";\n";
    return name;
  }
  // target (width tw) <= the value modulo 2^tw, extended by its kind.
  void assign(const std::string& target, int tw, const Value& v);
  // The node's result k (format width wr) onto its net, or onto target when
  // one is given (the comb value of a staged node).
  void assignResult(const std::string& target, int nw, int wr, const Value& v);
  // A signal of width wr to write a conditional statement into, with the
  // statement written by the caller; then its value onto the net.
  std::string resultTemp(const std::string& target, int nw, int wr);
  void finishTemp(const std::string& target, int nw, int wr, const std::string& temp);

  std::string enableCondition(const COperator& node);
  bool isConstantOne(const CNet* net) const;
  void writeNode(const FlatView::Node& node);
  void writeOperator(COperator& op, const std::vector<std::string>& targets, const std::vector<int>& widths);
  void writeFloat(COperator& op);
  void writeInterface();

  CModel& m_model;
  const ModelInterface& m_iface;
  std::string m_package;
  Lowerings* m_lowerings;
  FlatView m_view;
  VhdlNames m_names;
  std::vector<std::string> m_netNames;
  // Indices into the nets of the view that carry a valid bit: those driven by the input units and
  // those reached from them through Reg nodes. It must be complete before writeNode runs, as that
  // reads it to mark registers.
  std::set<int> m_validNets;
  std::ostringstream m_decl;
  std::ostringstream m_body;
  // Order matters for the text: neighbours with the same enable share one if statement.
  std::vector<Register> m_registers;
  std::map<int, std::string> m_stageTypes;
  std::map<std::string, std::string> m_tables;
};

void EntityWriter::assign(const std::string& target, int tw, const Value& v) {
  // The three cases are equal, narrower and wider target. A target without bits gets no statement.
  if (tw <= 0) return;
  if (v.width == tw) {
    m_body << "  " << target << " <= " << asSlv(v) << ";\n";
  } else if (v.width > tw) {
    // VHDL can slice a name but not an expression, hence the helper signal for the latter. Slicing
    // is used rather than resize because resize of a signed value keeps the sign bit when it
    // shortens, which would not be the value modulo 2^tw.
    if (v.identifier) {
      m_body << "  " << target << " <= " << v.expr << "(" << tw - 1 << " downto 0);\n";
    } else {
      const std::string temp = declare(target + "_w", v.width);
      m_body << "  " << temp << " <= " << asSlv(v) << ";\n";
      m_body << "  " << target << " <= " << temp << "(" << tw - 1 << " downto 0);\n";
    }
  } else {
    // The same resize text serves SGN and UNS, since numeric_std picks the version by type. The
    // bits 1100 at width 6 become 111100 as signed and 001100 as unsigned or plain bits.
    switch (v.kind) {
    case Value::SGN:
      m_body << "  " << target << " <= std_logic_vector(resize(" << v.expr << ", " << tw << "));\n";
      break;
    case Value::UNS:
      m_body << "  " << target << " <= std_logic_vector(resize(" << v.expr << ", " << tw << "));\n";
      break;
    case Value::SLV:
      m_body << "  " << target << " <= std_logic_vector(resize(unsigned(" << v.expr << "), " << tw << "));\n";
      break;
    }
  }
}

void EntityWriter::assignResult(const std::string& target, int nw, int wr, const Value& v) {
  if (nw <= 0 || target.empty()) return;
  if (wr <= 0) {
    m_body << "  " << target << " <= (others => '0');\n";
    return;
  }
  // When the net is no wider than the result format, one cut is enough. A wider net needs two
  // steps: -1 with wr = 4 and nw = 6 becomes 1111 in the helper and then 001111 on the net. A
  // direct assignment would extend the sign and give 111111.
  if (nw <= wr) {
    assign(target, nw, v);
    return;
  }
  // Modulo 2^wr first, then zeros above.
  const std::string temp = declare(target + "_r", wr);
  assign(temp, wr, v);
  Value t{temp, Value::SLV, wr, true};
  assign(target, nw, t);
}

// Used by opcodes that write a conditional assignment themselves and so cannot pass an expression
// to assignResult. With equal widths the statement drives the net directly; otherwise it drives a
// helper that finishTemp must copy to the net.
std::string EntityWriter::resultTemp(const std::string& target, int nw, int wr) {
  if (nw == wr) return target;
  return declare(target + "_r", wr);
}

void EntityWriter::finishTemp(const std::string& target, int nw, int wr, const std::string& temp) {
  // Equal names mean resultTemp returned the target itself, and a second assignment would give the
  // net two drivers.
  if (temp == target) return;
  Value t{temp, Value::SLV, wr, true};
  assign(target, nw, t);
}

bool EntityWriter::isConstantOne(const CNet* net) const {
  // Looks through to the canonical net and its driver, so a constant in another place of a nested
  // model is found as well. Bit 0 alone decides, matching the (0) test in enableCondition.
  const CNet* c = m_view.canonical(net);
  if (!c || !c->GetDriver()) return false;
  auto* op = dynamic_cast<const COperator*>(c->GetDriver()->GetUnit());
  if (!op || op->GetOpcode() != Opcode::Const || op->values().empty()) return false;
  return mpz_tstbit(op->values()[0].get(), 0) != 0 && c->GetWidth() >= 1;
}

std::string EntityWriter::enableCondition(const COperator& node) {
  const CNet* net = node.GetEnablePort()->GetNet();
  // An empty string means no condition. A constant one is treated the same way, which avoids an if
  // around registers that load on every enabled cycle.
  if (!net || isConstantOne(net)) return std::string();
  const std::string name = netName(net);
  if (name.empty()) return "false"; // an enable net of width 0 reads 0
  return name + "(0) = '1'";
}

// Joins ports and nets by plain assignments. A net that no port feeds is given zeros here, since
// an undriven signal would read as 'U' in simulation.
void EntityWriter::writeInterface() {
  // Inputs onto their nets.
  for (const ModelInterface::Data& d : m_iface.inputs) {
    const CNet* net = d.unitPort->GetNet();
    const std::string name = netName(net);
    if (name.empty()) continue;
    Value v{d.port, Value::SLV, d.format.width(), true};
    assign(name, netWidth(net), v);
  }
  for (CPortIn* input : m_model.GetInputPorts()) {
    const CNet* valid = input->getOutPort(CPortIn::O_VALID)->GetNet();
    const CNet* channel = input->getOutPort(CPortIn::O_CHAN)->GetNet();
    const ModelInterface::InGroup* group = m_iface.validAndChannel ? m_iface.inputGroupOf(input) : nullptr;
    // The valid port is a single std_logic while nets are vectors, so it is wrapped as (0 =>
    // name). That form cannot be sliced, hence the false identifier flag.
    if (group) {
      if (!netName(valid).empty())
        assign(netName(valid), netWidth(valid), Value{"(0 => " + group->valid + ")", Value::SLV, 1, false});
      if (!netName(channel).empty())
        assign(netName(channel), netWidth(channel), Value{group->channel, Value::SLV, 8, true});
    } else {
      if (!netName(valid).empty()) m_body << "  " << netName(valid) << " <= (others => '0');\n";
      if (!netName(channel).empty()) m_body << "  " << netName(channel) << " <= (others => '0');\n";
    }
  }
  // The global enable input and the global enable inputs of nested models.
  if (CGPIn* enable = m_model.GetGlobalEnableInput()) {
    const CNet* net = enable->getOutPort(CGPIn::O_DATA0)->GetNet();
    if (!netName(net).empty()) assign(netName(net), netWidth(net), Value{"(0 => en)", Value::SLV, 1, false});
  }
  // Enable inputs of nested models follow the enable of this entity. The name en exists in either
  // case, as a port or as the constant that text() declares.
  for (int index : m_view.nestedEnableSlots()) {
    const std::string& name = m_netNames[static_cast<std::size_t>(index)];
    if (!name.empty()) m_body << "  " << name << " <= (others => en);\n";
  }
  // Outputs from their nets.
  for (const ModelInterface::Data& d : m_iface.outputs) {
    const CNet* net = d.unitPort->GetNet();
    const std::string name = netName(net);
    // An output port whose net has no signal is still driven, with zeros.
    if (name.empty()) {
      m_body << "  " << d.port << " <= (others => '0');\n";
      continue;
    }
    Value v{name, Value::SLV, netWidth(net), true};
    assign(d.port, d.format.width(), v);
  }
  for (const ModelInterface::Group& g : m_iface.groups) {
    // The groups exist in the interface even without valid and channel ports; those ports are then
    // not declared, so nothing may be assigned to them.
    if (!m_iface.validAndChannel) break;
    const CNet* valid = g.unit->getInPort(CPortOut::I_VALID)->GetNet();
    const CNet* channel = g.unit->getInPort(CPortOut::I_CHAN)->GetNet();
    if (netName(valid).empty())
      m_body << "  " << g.valid << " <= '0';\n";
    else
      m_body << "  " << g.valid << " <= " << netName(valid) << "(0);\n";
    if (netName(channel).empty())
      m_body << "  " << g.channel << " <= (others => '0');\n";
    else
      assign(g.channel, 8, Value{netName(channel), Value::SLV, netWidth(channel), true});
  }
}

void EntityWriter::writeFloat(COperator& op) {
  // Writes an instance of the lowering entity that stands for the node. The name is copied, since
  // the next new description may move the stored one. The writer of a lowering has no Lowerings
  // object, so this path relies on lowered models containing no float opcodes.
  const std::string entity = m_lowerings->entityFor(op);
  const std::string label = m_names.claim(op.GetName() + "_i");
  const CNet* out = op.GetResultNet(0);
  const std::string outName = netName(out);
  const int nw = netWidth(out);
  const int wr = op.resultFormat(0).width();
  std::vector<std::string> actuals;
  for (int i = 0; i < op.countOperands(); ++i) {
    const int w = op.operandFormat(i).width();
    const Src s = source(op.getInPort(i), w);
    // A net of exactly the operand width is connected directly. In the other cases a helper
    // signal, with suffix _a, _b or _c by position, takes the cut or zero-filled bits.
    if (s.avail == w && netWidth(op.getInPort(i)->GetNet()) == w) {
      actuals.push_back(s.name);
    } else {
      const std::string temp = declare(label + "_" + std::string(1, static_cast<char>('a' + i)), w);
      m_body << "  " << temp << " <= " << bitsOf(s, w - 1, 0) << ";\n";
      actuals.push_back(temp);
    }
  }
  std::string result;
  // The port r has width wr, so it can drive the net itself only when the widths agree. Otherwise,
  // or when the result has no signal, a helper receives it.
  if (!outName.empty() && nw == wr) {
    result = outName;
  } else {
    result = declare(label + "_r", wr);
    if (!outName.empty()) assign(outName, nw, Value{result, Value::SLV, wr, true});
  }
  // The instance has one enable input, so the global enable and the node's own condition are
  // combined into one signal. mqx_b turns the boolean condition into a bit.
  const std::string condition = enableCondition(op);
  std::string enable = "en";
  if (!condition.empty()) {
    enable = m_names.claim(label + "_en");
    m_decl << "  signal " << enable << " : std_logic;\n";
    m_body << "  " << enable << " <= en and mqx_b(" << condition << ");\n";
  }
  // Three names, so the node may have at most three operands; the port order of the lowering
  // entity has to follow them.
  static const char* const kPorts[] = {"a", "b", "c"};
  m_body << "  " << label << " : entity work." << entity << "\n    port map (clk => clk, areset => areset, en => "
         << enable;
  for (std::size_t i = 0; i < actuals.size(); ++i) m_body << ", " << kPorts[i] << " => " << actuals[i];
  m_body << ", r => " << result << ");\n";
}

void EntityWriter::writeNode(const FlatView::Node& node) {
  // Sorts nodes into four paths: bit selects, float nodes as instances, combinational operators,
  // and operators with register stages. A node that is not a bit select is taken to be a COperator
  // without a check.
  if (auto* select = dynamic_cast<CBitSelect*>(node.unit)) {
    const CNet* out = select->getOutPort(CBitSelect::O_DATA0)->GetNet();
    const std::string name = netName(out);
    if (name.empty()) return;
    const CFuncUnit::Port* in = select->getInPort(CBitSelect::I_A);
    const Src s = source(in, netWidth(in->GetNet()));
    const int wr = select->GetHi() - select->GetLo() + 1;
    if (wr <= 0) {
      m_body << "  " << name << " <= (others => '0');\n";
      return;
    }
    // With high bit 7 and low bit 4, wr is 4 and bits 7 down to 4 are taken. Bits beyond the net
    // read as zeros through bitsOf.
    assignResult(name, netWidth(out), wr,
                 Value{bitsOf(s, select->GetLo() + wr - 1, select->GetLo()), Value::SLV, wr, false});
    return;
  }
  auto& op = *static_cast<COperator*>(node.unit);
  if (isFloatOpcode(op.GetOpcode())) {
    writeFloat(op);
    return;
  }
  std::vector<std::string> targets;
  std::vector<int> widths;
  for (int k = 0; k < op.countResults(); ++k) {
    targets.push_back(netName(op.GetResultNet(k)));
    widths.push_back(netWidth(op.GetResultNet(k)));
  }
  // Stages are added here and not in writeOperator, which writes the combinational value alone.
  // That way an operator with registers uses the same code as one without.
  const int stages = op.GetStages();
  if (stages <= 0) {
    writeOperator(op, targets, widths);
    return;
  }
  // A node with stages: its value, then a chain of registers gated by the
  // global enable and the node's enable.
  ZARN_ASSERT(op.countResults() == 1,
              ("VHDL writer: node '" + node.name + "' with stages has more than one result").c_str());
  if (targets[0].empty()) return;
  const int nw = widths[0];
  std::string comb;
  // A pure register needs no signal for its input value when the widths agree; the clocked
  // assignment reads the source bits. Other operators first compute into a "_c" signal, which the
  // register then samples.
  if (op.GetOpcode() == Opcode::Reg) {
    const int wr = op.resultFormat(0).width();
    const Src s = source(op.getInPort(0), op.operandFormat(0).width());
    if (wr == nw) {
      // The register reads the bits it delays directly.
      comb = bitsOf(s, wr - 1, 0);
    } else {
      comb = declare(targets[0] + "_in", nw);
      assignResult(comb, nw, wr, Value{bitsOf(s, std::max(wr, 1) - 1, 0), Value::SLV, std::max(wr, 1), false});
    }
  } else {
    comb = declare(targets[0] + "_c", nw);
    writeOperator(op, {comb}, {nw});
  }
  const std::string condition = enableCondition(op);
  // Only a net found in the chain of valid registers marks its register as one to be reset under
  // the don't-care option.
  const bool valid = m_validNets.count(m_view.netIndex(op.GetResultNet(0))) != 0;
  if (stages == 1) {
    m_registers.push_back({targets[0], comb, condition, valid});
    return;
  }
  // A chain of registers as an array shifting by one stage per enabled
  // cycle: stage 1 takes the value, the net reads the last stage.
  const std::string type = stagesType(nw);
  // The array has its own name, and the net reads its last element, so here the register target is
  // the chain and not the net.
  const std::string chain = m_names.claim(targets[0] + "_stages");
  m_decl << "  signal " << chain << " : " << type << "(1 to " << stages << ") := (others => (others => '0'));\n";
  // With three stages the new array is the value followed by old elements 1 and 2, so old element
  // 3 drops out and a value needs three enabled cycles to reach the net. Naming the type of the
  // value makes the concatenation take it as one element of the array.
  m_registers.push_back({chain, "std_logic_vector'(" + comb + ") & " + chain + "(1 to " + str(stages - 1) + ")",
                         condition, valid, "(others => (others => '0'))"});
  m_body << "  " << targets[0] << " <= " << chain << "(" << stages << ");\n";
}

void EntityWriter::writeOperator(COperator& op, const std::vector<std::string>& targets,
                                 const std::vector<int>& widths) {
  const Opcode code = op.GetOpcode();
  const int wr = op.countResults() > 0 ? op.resultFormat(0).width() : 0;
  const std::string target = targets.empty() ? std::string() : targets[0];
  const int nw = widths.empty() ? 0 : widths[0];
  // With no signal for the first result there is usually nothing to write. The three opcodes named
  // here go on, because another of their results may still be in use; assignResult skips the empty
  // targets.
  if (target.empty() && code != Opcode::ExceptionFlags && code != Opcode::Normalise && code != Opcode::SaturateShift)
    return;
  auto src = [&](int i) { return source(op.getInPort(i), op.operandFormat(i).width()); };
  auto opFormat = [&](int i) { return op.operandFormat(i); };
  // An operand counts as signed when its format is fixed and has s set; others are read as
  // unsigned bits.
  auto value = [&](int i) { return signedValue(src(i), opFormat(i).isFixed() && opFormat(i).s); };
  // The amount a shifter uses: the amount's unsigned bits modulo 2^n.
  auto amount = [&](int i, long n) {
    // Only the low n bits of the amount count. With n = 3 and a 5-bit amount of 9, the shifter
    // sees 001 and shifts by 1. No bits at all means an amount of zero.
    const Src s = src(i);
    if (n <= 0 || s.w == 0) return std::string("to_unsigned(0, 1)");
    const int bits = static_cast<int>(std::min<long>(n, s.w));
    return "unsigned(" + bitsOf(s, bits - 1, 0) + ")";
  };

  switch (code) {
  case Opcode::Const: {
    const mpz_class v(op.values().at(0).get());
    if (wr > 0)
      assignResult(target, nw, wr, Value{"std_logic_vector'(" + bitString(v, wr) + ")", Value::SLV, wr});
    else
      assignResult(target, nw, 0, Value{});
    break;
  }

  case Opcode::Slice: {
    const Src s = src(0);
    // The attribute gives the lowest bit taken, and the result width says how many follow it.
    const long lo = op.intAttr(0);
    if (wr <= 0) {
      assignResult(target, nw, 0, Value{});
      break;
    }
    assignResult(target, nw, wr, Value{bitsOf(s, static_cast<int>(lo) + wr - 1, static_cast<int>(lo)), Value::SLV, wr});
    break;
  }

  case Opcode::Concat: {
    std::string expr;
    int width = 0;
    // Operand 0 ends up in the top bits. Operands without bits are skipped, as they add nothing to
    // the width.
    for (int i = 0; i < op.countOperands(); ++i) {
      const Src s = src(i);
      if (s.w <= 0) continue;
      expr += (expr.empty() ? "" : " & ") + bitsOf(s, s.w - 1, 0);
      width += s.w;
    }
    if (width == 0) {
      assignResult(target, nw, wr,
                   Value{"std_logic_vector'(" + zerosLiteral(std::max(wr, 1)) + ")", Value::SLV, std::max(wr, 1)});
    } else {
      assignResult(target, nw, wr, Value{"std_logic_vector'(" + expr + ")", Value::SLV, width});
    }
    break;
  }

  case Opcode::Reverse: {
    const Src s = src(0);
    if (s.w <= 0) {
      assignResult(target, nw, wr,
                   Value{"std_logic_vector'(" + zerosLiteral(std::max(wr, 1)) + ")", Value::SLV, std::max(wr, 1)});
      break;
    }
    assignResult(target, nw, wr, Value{"mqx_rev(unsigned(" + bitsOf(s, s.w - 1, 0) + "))", Value::UNS, s.w});
    break;
  }

  case Opcode::Not: {
    // The complement of the raw bits with ones above them.
    const Src s = src(0);
    // The unsigned reading puts a zero on top, and the complement turns it into a one that sign
    // extension then repeats. The bits 0101 become 00101, then 11010, and 111010 at width 6.
    const Value v = signedValue(s, false);
    assignResult(target, nw, wr, Value{"not " + v.expr, Value::SGN, v.width});
    break;
  }

  case Opcode::Logic: {
    if (wr <= 0) {
      assignResult(target, nw, 0, Value{});
      break;
    }
    // The table is indexed by the value of LogicOp and must follow its order. The last three
    // entries repeat the plain operators, because the inverted kinds are formed by one "not"
    // around the whole expression; that holds for more than two operands too.
    static const char* const kOps[] = {" and ", " or ", " xor ", " and ", " or ", " xor "};
    const auto logic = static_cast<LogicOp>(op.GetSubOp());
    std::string expr;
    for (int i = 0; i < op.countOperands(); ++i) {
      const Format f = opFormat(i);
      expr += (i ? kOps[static_cast<int>(logic)] : "") + extendedBits(src(i), f.isFixed() && f.s, wr);
    }
    const bool complement = logic == LogicOp::Nand || logic == LogicOp::Nor || logic == LogicOp::Xnor;
    assignResult(target, nw, wr, Value{complement ? "not (" + expr + ")" : "(" + expr + ")", Value::SLV, wr});
    break;
  }

  case Opcode::Reduce: {
    const Src s = src(0);
    std::string bit;
    // Operands without bits give the neutral value of the operation: '1' for and, '0' for or, and
    // so '1' for nor. The prefix forms of and and or are VHDL-2008 syntax.
    switch (static_cast<ReduceOp>(op.GetSubOp())) {
    case ReduceOp::And: bit = s.w <= 0 ? "'1'" : "(and " + bitsOf(s, s.w - 1, 0) + ")"; break;
    case ReduceOp::Or: bit = s.w <= 0 ? "'0'" : "(or " + bitsOf(s, s.w - 1, 0) + ")"; break;
    case ReduceOp::Nor: bit = s.w <= 0 ? "'1'" : "(not (or " + bitsOf(s, s.w - 1, 0) + "))"; break;
    }
    assignResult(target, nw, wr, Value{"std_logic_vector'(0 => " + bit + ")", Value::SLV, 1});
    break;
  }

  case Opcode::Mux: {
    if (wr <= 0) {
      assignResult(target, nw, 0, Value{});
      break;
    }
    // The selector is the last operand; those before it are the choices. A selector without bits
    // can pick nothing but input 0.
    const int inputs = op.countOperands() - 1;
    const Src sel = src(inputs);
    const std::string temp = resultTemp(target, nw, wr);
    if (sel.w == 0) {
      const Format f = opFormat(0);
      m_body << "  " << temp << " <= " << extendedBits(src(0), f.isFixed() && f.s, wr) << ";\n";
    } else {
      m_body << "  " << temp << " <=";
      const std::string selBits = bitsOf(sel, sel.w - 1, 0);
      for (int k = 0; k < inputs; ++k) {
        // Inputs that the selector cannot reach are dropped. With 2 selector bits and 5 inputs, k
        // = 4 stops the loop, since its bit string would be cut to "00", the code of input 0. The
        // test on 63 keeps the shift within the range of the type.
        if (sel.w < 63 && static_cast<unsigned long long>(k) >= (1ull << sel.w)) break;
        const Format f = opFormat(k);
        m_body << "\n    " << extendedBits(src(k), f.isFixed() && f.s, wr) << " when " << selBits << " = "
               << bitString(k, sel.w) << " else";
      }
      // Selector values beyond the last input give zeros, and the final else also keeps the
      // assignment free of a latch.
      m_body << "\n    (others => '0');\n";
    }
    finishTemp(target, nw, wr, temp);
    break;
  }

  case Opcode::Table: {
    if (wr <= 0) {
      assignResult(target, nw, 0, Value{});
      break;
    }
    const Src addr = src(0);
    const long entries = static_cast<long>(op.values().size());
    const std::string temp = resultTemp(target, nw, wr);
    // The array covers no more address bits than the table needs. Five words with an 8-bit address
    // give k = 3: the low 3 bits index an array of 8, and the upper 5 bits must be zero or the
    // result is zero. Addresses 5 to 7 read the zero padding.
    const int k = std::min(addr.w, log2Ceil(std::max(1l, entries)));
    ZARN_ASSERT(k <= 24, ("VHDL writer: table '" + op.GetName() + "' has more than 2^24 entries").c_str());
    if (entries == 0) {
      m_body << "  " << temp << " <= (others => '0');\n";
    } else if (addr.w == 0 || k == 0) {
      // A table reduced to one word needs no array. If the address has bits, the word appears at
      // address 0 and zeros elsewhere.
      if (addr.w > 0)
        m_body << "  " << temp << " <= " << bitString(mpz_class(op.values()[0].get()), wr) << " when unsigned("
               << bitsOf(addr, addr.w - 1, 0) << ") = 0 else (others => '0');\n";
      else
        m_body << "  " << temp << " <= " << bitString(mpz_class(op.values()[0].get()), wr) << ";\n";
    } else {
      const std::string constName = tableConstant(op, wr, k);
      const std::string index = "to_integer(unsigned(" + bitsOf(addr, k - 1, 0) + "))";
      if (addr.w > k)
        m_body << "  " << temp << " <= " << constName << "(" << index << ") when unsigned("
               << bitsOf(addr, addr.w - 1, k) << ") = 0 else (others => '0');\n";
      else
        m_body << "  " << temp << " <= " << constName << "(" << index << ");\n";
    }
    finishTemp(target, nw, wr, temp);
    break;
  }

  case Opcode::MultNorm: {
    if (wr <= 0) {
      assignResult(target, nw, 0, Value{});
      break;
    }
    const Src s = src(0);
    const long n = op.intAttr(0);
    const std::string temp = resultTemp(target, nw, wr);
    // Picks one of two windows, one bit apart, by the top bit of the operand. With a width of 8, n
    // = 4 and wr = 5, a top '1' selects bits 7 down to 3 and a '0' selects bits 6 down to 2.
    // Either start may fall below 0, where bitsOf supplies zeros.
    const int loTop = static_cast<int>(s.w - 1 - n);
    const int loOther = static_cast<int>(s.w - 2 - n);
    if (s.w >= 1)
      m_body << "  " << temp << " <= " << bitsOf(s, loTop + wr - 1, loTop) << " when " << bitOf(s, s.w - 1)
             << " = '1' else " << bitsOf(s, loOther + wr - 1, loOther) << ";\n";
    else
      m_body << "  " << temp << " <= " << bitsOf(s, loOther + wr - 1, loOther) << ";\n";
    finishTemp(target, nw, wr, temp);
    break;
  }

  case Opcode::LeadingOne: {
    const Src s = src(0);
    // Puts a '1' above the operand, so 011 becomes 1011 and the width grows by one.
    const std::string expr =
        s.w > 0 ? "std_logic_vector'('1' & " + bitsOf(s, s.w - 1, 0) + ")" : "std_logic_vector'(\"1\")";
    assignResult(target, nw, wr, Value{expr, Value::SLV, s.w + 1});
    break;
  }

  case Opcode::ExceptionFlags: {
    const Format x = opFormat(0);
    const Src s = src(0);
    const int wE = x.wE, wF = x.wF;
    // Without fraction bits the fraction counts as zero, written as the VHDL literal true.
    const std::string fracZero = wF > 0 ? "unsigned(" + bitsOf(s, wF - 1, 0) + ") = 0" : "true";
    const std::string exp = bitsOf(s, wF + wE - 1, wF);
    const std::string expZero = "unsigned(" + exp + ") = 0";
    const std::string expOnes = "(and " + exp + ") = '1'";
    std::string flags[5];
    // The FPLIB format states its class in two bits above the other fields, so the first four
    // flags just decode them. Otherwise the class is derived from the exponent: all zeros, neither
    // all zeros nor all ones, and all ones with a zero or a non-zero fraction. When op.flag() is
    // set, a zero exponent alone raises the first flag, so subnormal numbers count as zero.
    if (x.kind == Format::FPLIB) {
      const std::string codeBits = bitsOf(s, wE + wF + 2, wE + wF + 1);
      flags[0] = codeBits + " = \"00\"";
      flags[1] = codeBits + " = \"01\"";
      flags[2] = codeBits + " = \"10\"";
      flags[3] = codeBits + " = \"11\"";
    } else {
      flags[0] = op.flag() ? expZero : "(" + expZero + ") and (" + fracZero + ")";
      flags[1] = "not (" + expZero + ") and not (" + expOnes + ")";
      flags[2] = "(" + expOnes + ") and (" + fracZero + ")";
      flags[3] = "(" + expOnes + ") and not (" + fracZero + ")";
    }
    flags[4] = fracZero;
    for (int k = 0; k < op.countResults() && k < 5; ++k) {
      const int w = op.resultFormat(k).width();
      assignResult(targets[static_cast<std::size_t>(k)], widths[static_cast<std::size_t>(k)], w,
                   Value{"mqx_v(" + flags[k] + ")", Value::SLV, 1});
    }
    break;
  }

  case Opcode::Resize: {
    const Value v = value(0);
    // A positive difference shifts left in a value widened by the same count, so nothing is lost
    // before the cut to wr. A negative one shifts right arithmetically, which rounds down: from f
    // = 2 to f = 0, 7 becomes 1 and -7 becomes -2.
    const int k = op.resultFormat(0).f - opFormat(0).f;
    if (k >= 0)
      assignResult(target, nw, wr, Value{scaled(v, k, v.width + k), Value::SGN, v.width + k});
    else
      assignResult(target, nw, wr, Value{"shift_right(" + v.expr + ", " + str(-k) + ")", Value::SGN, v.width});
    break;
  }

  case Opcode::Add: {
    const int F = op.resultFormat(0).f;
    const int n = op.countOperands();
    // The sum is formed wide enough not to overflow and cut to the result at the end. Three
    // operands of 9-bit values without shifts, and wr no larger, give W = 9 + 2 + 1 = 12.
    int W = wr;
    for (int i = 0; i < n; ++i) W = std::max(W, value(i).width + std::max(0, F - opFormat(i).f));
    W += log2Ceil(n) + 1;
    std::string expr;
    for (int i = 0; i < n; ++i) {
      const std::string term = scaled(value(i), std::max(0, F - opFormat(i).f), W);
      // A positive attribute adds the operand, zero or a negative one subtracts it. The first term
      // needs a unary minus, as there is nothing before it to subtract from.
      const bool plus = op.intAttr(static_cast<std::size_t>(i)) > 0;
      if (i == 0)
        expr = plus ? term : "-" + term;
      else
        expr += (plus ? " + " : " - ") + term;
    }
    assignResult(target, nw, wr, Value{"(" + expr + ")", Value::SGN, W});
    break;
  }

  case Opcode::AddSub:
  case Opcode::AddCarryReset: {
    const int F = op.resultFormat(0).f;
    const int sa = std::max(0, F - opFormat(0).f), sb = std::max(0, F - opFormat(1).f);
    // Two bits above the widest term leave room for the sum and the carry. The conditional result
    // goes into a helper because it is a statement, not an expression that assignResult could
    // take.
    const int W = std::max({wr, value(0).width + sa, value(1).width + sb}) + 2;
    const std::string a = scaled(value(0), sa, W), b = scaled(value(1), sb, W);
    const std::string temp = declare(target + "_w", W);
    if (code == Opcode::AddSub) {
      m_body << "  " << temp << " <= std_logic_vector(" << a << " + " << b << ") when " << bitOf(src(2), 0)
             << " = '1' else std_logic_vector(" << a << " - " << b << ");\n";
    } else {
      // The reset bit, operand 3, overrides the sum. The '0' placed before the carry makes it +1;
      // a lone '1' read as signed would be -1.
      m_body << "  " << temp << " <= (others => '0') when " << bitOf(src(3), 0) << " = '1' else std_logic_vector(" << a
             << " + " << b << " + resize(signed'('0' & " << bitOf(src(2), 0) << "), " << W << "));\n";
    }
    assignResult(target, nw, wr, Value{temp, Value::SLV, W, true});
    break;
  }

  case Opcode::Mul:
  case Opcode::TruncMul: {
    const Value a = value(0), b = value(1);
    // The numeric_std product is as long as both factors together, so W describes the expression
    // exactly. The widths already include the extra bit of signedValue.
    const int W = a.width + b.width;
    const std::string product = "(" + a.expr + " * " + b.expr + ")";
    if (code == Opcode::Mul) {
      assignResult(target, nw, wr, Value{product, Value::SGN, W});
    } else {
      // A cut of zero or more drops low bits by an arithmetic shift, rounding down: -5 with a cut
      // of 1 becomes -3. A negative cut widens the product first and then shifts it left.
      const long cut = op.intAttr(0);
      if (cut >= 0)
        assignResult(target, nw, wr, Value{"shift_right(" + product + ", " + str(cut) + ")", Value::SGN, W});
      else
        assignResult(target, nw, wr,
                     Value{"shift_left(resize(" + product + ", " + str(W - cut) + "), " + str(-cut) + ")", Value::SGN,
                           static_cast<int>(W - cut)});
    }
    break;
  }

  case Opcode::ConstMul: {
    const Value x = value(0);
    const mpz_class m(op.values().at(0).get());
    const mpz_class magnitude = abs(m);
    // One bit above the magnitude leaves room for the sign. A factor of 5 is written as "0101" and
    // -5 as "1011".
    const int wm = static_cast<int>(detail::bitLength(magnitude)) + 1;
    int W = x.width + wm;
    std::string expr = "(" + x.expr + " * signed'(" + bitString(m, wm) + "))";
    const long cut = op.intAttr(0);
    // With the second attribute set, half a unit of the last kept bit is added before the cut, so
    // ties go up: a product of 20 with a cut of 3 becomes 24 and then 3. The two extra bits keep
    // the added constant positive and the sum from overflowing.
    if (cut > 0 && op.intAttr(1)) {
      const int Wr = std::max<long>(W, cut) + 2;
      expr = "(resize(" + expr + ", " + str(Wr) + ") + signed'(" + bitString(mpz_class(1) << (cut - 1), Wr) + "))";
      W = Wr;
    }
    if (cut >= 0) {
      assignResult(target, nw, wr, Value{"shift_right(" + expr + ", " + str(cut) + ")", Value::SGN, W});
    } else {
      assignResult(target, nw, wr,
                   Value{"shift_left(resize(" + expr + ", " + str(W - cut) + "), " + str(-cut) + ")", Value::SGN,
                         static_cast<int>(W - cut)});
    }
    break;
  }

  case Opcode::MinMax: {
    const int F = op.resultFormat(0).f;
    const int sa = std::max(0, F - opFormat(0).f), sb = std::max(0, F - opFormat(1).f);
    // Both operands are aligned to the result's f before they are compared. Sub-operation 0 takes
    // b when a is greater, which is the minimum; the other takes b when a is smaller, the maximum.
    // Equal values pass a.
    const int W = std::max({wr, value(0).width + sa, value(1).width + sb}) + 1;
    const std::string a = scaled(value(0), sa, W), b = scaled(value(1), sb, W);
    const std::string temp = declare(target + "_w", W);
    m_body << "  " << temp << " <= std_logic_vector(" << b << ") when " << a << (op.GetSubOp() == 0 ? " > " : " < ")
           << b << " else std_logic_vector(" << a << ");\n";
    assignResult(target, nw, wr, Value{temp, Value::SLV, W, true});
    break;
  }

  case Opcode::Compare: {
    // The operand with the smaller f is shifted up to the larger, so no bit is dropped before the
    // comparison. With f = 1 and f = 3 the first is shifted left by 2.
    const int F = std::max(opFormat(0).f, opFormat(1).f);
    const int sa = std::max(0, F - opFormat(0).f), sb = std::max(0, F - opFormat(1).f);
    const int W = std::max(value(0).width + sa, value(1).width + sb) + 1;
    // Indexed by the sub-operation, so the order of these texts must follow its values.
    static const char* const kRelations[] = {" = ", " < ", " <= ", " > ", " >= "};
    const std::string condition = scaled(value(0), sa, W) + kRelations[op.GetSubOp()] + scaled(value(1), sb, W);
    assignResult(target, nw, wr, Value{"mqx_v(" + condition + ")", Value::SLV, 1});
    break;
  }

  case Opcode::FracPad: {
    const Src s = src(0);
    // The "01" in front adds a leading one and a zero sign bit: 101 becomes 01101, or 13. Bit 0 of
    // the second operand selects the negative, -13. W leaves a spare bit above both the padded
    // value and the result.
    const int W = std::max(wr, s.w + 2) + 1;
    const std::string padded = "resize(signed(std_logic_vector'(" +
                               (s.w > 0 ? "\"01\" & " + bitsOf(s, s.w - 1, 0) : std::string("\"01\"")) + ")), " +
                               str(W) + ")";
    const std::string temp = declare(target + "_w", W);
    m_body << "  " << temp << " <= std_logic_vector(-" << padded << ") when " << bitOf(src(1), 0)
           << " = '1' else std_logic_vector(" << padded << ");\n";
    assignResult(target, nw, wr, Value{temp, Value::SLV, W, true});
    break;
  }

  case Opcode::ShiftLeft: {
    const Src s = src(0);
    if (s.w <= 0) {
      assignResult(target, nw, wr, Value{"std_logic_vector'(\"0\")", Value::SLV, 1});
      break;
    }
    const std::string a = amount(1, op.intAttr(0));
    const std::string raw = "unsigned(" + bitsOf(s, s.w - 1, 0) + ")";
    // A result no wider than the operand can be shifted in place, as bits pushed off the top would
    // be cut anyway.
    if (wr <= s.w) {
      assignResult(target, nw, wr, Value{"mqx_shl(" + raw + ", " + a + ")", Value::UNS, s.w});
    } else {
      const std::string temp = declare(target + "_w", wr);
      // Widening first keeps bits that move above the operand: 1011 shifted by 3 into 8 bits gives
      // 01011000. Amounts from the operand width upward are forced to zero, although the wider
      // word could still hold some of the bits.
      m_body << "  " << temp << " <= (others => '0') when " << a << " >= " << s.w
             << " else std_logic_vector(mqx_shl(resize(" << raw << ", " << wr << "), " << a << "));\n";
      assignResult(target, nw, wr, Value{temp, Value::SLV, wr, true});
    }
    break;
  }

  case Opcode::ShiftRightNoSticky:
  case Opcode::ShiftRight: {
    const Src s = src(0);
    if (s.w <= 0) {
      assignResult(target, nw, wr, Value{"std_logic_vector'(\"0\")", Value::SLV, 1});
      break;
    }
    const long n = op.intAttr(0);
    const std::string a = amount(1, n);
    const bool isSigned = opFormat(0).isFixed() && opFormat(0).s;
    std::string bits = bitsOf(s, s.w - 1, 0);
    int w = s.w;
    // ShiftRight adds n zeros below the operand, so up to n bits shifted out stay in the result.
    // With n = 3, 1011 becomes 1011000, and a shift by 2 gives 0010110. ShiftRightNoSticky skips
    // this and drops them.
    if (code == Opcode::ShiftRight && n > 0) {
      bits = "std_logic_vector'(" + bits + " & " + zerosLiteral(static_cast<int>(n)) + ")";
      w += static_cast<int>(n);
    }
    if (isSigned)
      assignResult(target, nw, wr, Value{"mqx_sra(signed(" + bits + "), " + a + ")", Value::SGN, w});
    else
      assignResult(target, nw, wr, Value{"mqx_shr(unsigned(" + bits + "), " + a + ")", Value::UNS, w});
    break;
  }

  case Opcode::LeadingZeros: {
    const Src s = src(0);
    // An operand without bits gives a count of 0. For other operands mqx_lzc returns the count
    // modulo 2^wr, so an 8-bit zero with wr = 3 reads 0, not 8.
    if (s.w <= 0 || wr <= 0) {
      assignResult(target, nw, wr, Value{"std_logic_vector'(\"0\")", Value::SLV, 1});
      break;
    }
    assignResult(target, nw, wr,
                 Value{"mqx_lzc(unsigned(" + bitsOf(s, s.w - 1, 0) + "), " + str(wr) + ")", Value::UNS, wr});
    break;
  }

  case Opcode::Normalise: {
    const Src s = src(0);
    const int w1 = op.resultFormat(1).width();
    if (s.w <= 0) {
      assignResult(targets[0], widths[0], wr, Value{"std_logic_vector'(\"0\")", Value::SLV, 1});
      assignResult(targets[1], widths[1], w1, Value{"std_logic_vector'(\"0\")", Value::SLV, 1});
      break;
    }
    // The count is kept wide enough for the full operand width, whatever the second result can
    // hold, so the shift uses the true count. For 8 bits, cw is at least 4 + 1 = 5. The value
    // 00010110 has count 3 and becomes 10110000; the second result is cut from the count
    // afterwards.
    const int cw = std::max(w1, log2Ceil(s.w + 1) + 1);
    const std::string count = declare(op.GetName() + "_count", cw);
    const std::string raw = "unsigned(" + bitsOf(s, s.w - 1, 0) + ")";
    m_body << "  " << count << " <= std_logic_vector(mqx_lzc(" << raw << ", " << cw << "));\n";
    assignResult(targets[0], widths[0], wr, Value{"mqx_shl(" + raw + ", unsigned(" + count + "))", Value::UNS, s.w});
    assignResult(targets[1], widths[1], w1, Value{count, Value::SLV, cw, true});
    break;
  }

  case Opcode::SaturateShift: {
    const Value v = value(0);
    const int f = opFormat(0).f;
    std::string integer;
    int width;
    // Brings the value to an integer. A non-negative f shifts right and rounds down, so with f = 2
    // a stored -1 stays -1 and is clamped to 0 below. A negative f shifts left in a widened value.
    if (f >= 0) {
      integer = "shift_right(" + v.expr + ", " + str(f) + ")";
      width = v.width;
    } else {
      integer = scaled(v, -f, v.width - f);
      width = v.width - f;
    }
    const long max = op.intAttr(0);
    // W must hold both the integer and the limit as positive signed numbers, or the comparison
    // with the limit would go wrong.
    const int W = std::max(width, static_cast<int>(detail::bitLength(mpz_class(max))) + 1) + 1;
    const std::string wide = declare(op.GetName() + "_int", W);
    m_body << "  " << wide << " <= std_logic_vector(resize(" << integer << ", " << W << "));\n";
    const std::string maxLiteral = "signed'(" + bitString(mpz_class(max), W) + ")";
    const std::string temp = declare(op.GetName() + "_sat", W);
    // Clamps to the range 0 to max; values inside pass unchanged.
    m_body << "  " << temp << " <= (others => '0') when signed(" << wide << ") < 0 else std_logic_vector(" << maxLiteral
           << ") when signed(" << wide << ") > " << maxLiteral << " else " << wide << ";\n";
    assignResult(targets[0], widths[0], wr, Value{temp, Value::SLV, W, true});
    // The second result tells whether the clamp took effect. It is computed from the value before
    // clamping, since the clamped one no longer shows it.
    if (op.countResults() > 1)
      assignResult(
          targets[1], widths[1], op.resultFormat(1).width(),
          Value{"mqx_v(signed(" + wide + ") < 0 or signed(" + wide + ") > " + maxLiteral + ")", Value::SLV, 1});
    break;
  }

  case Opcode::Reg: {
    // A register without stages is a wire.
    const Src s = src(0);
    // The maximum with 1 avoids an empty bit range; assignResult writes zeros for a result format
    // without bits whatever expression it is given.
    assignResult(target, nw, wr, Value{bitsOf(s, std::max(wr, 1) - 1, 0), Value::SLV, std::max(wr, 1)});
    break;
  }

  // An opcode without a case stops the writer here. Float opcodes are handled by writeNode before
  // this point, so a new opcode needs either a case above or a lowering.
  default: ZARN_FAIL(("VHDL writer: node '" + op.GetName() + "' has an opcode the writer does not know").c_str());
  }
}

std::string EntityWriter::text() {
  // Net names.
  m_netNames.assign(m_view.nets().size(), std::string());
  for (std::size_t i = 0; i < m_view.nets().size(); ++i) {
    const CNet* net = m_view.nets()[i];
    if (net->GetWidth() <= 0) continue;
    const std::string stem = net->GetName().empty() ? "n" + std::to_string(net->GetId()) : net->GetName();
    m_netNames[i] = m_names.claim(stem);
  }
  // Registers holding valid: the chains from the input units' valid nets.
  for (CPortIn* input : m_model.GetInputPorts()) {
    const int index = m_view.netIndex(input->getOutPort(CPortIn::O_VALID)->GetNet());
    if (index >= 0) m_validNets.insert(index);
  }
  // Repeats until a pass adds nothing, because the nodes may be listed in any order. For a chain A
  // to B to C listed backwards, the first pass finds B, the second C, and the third ends the loop.
  // The set only grows, so this terminates.
  for (bool grew = true; grew;) {
    grew = false;
    for (const FlatView::Node& node : m_view.nodes()) {
      auto* op = dynamic_cast<COperator*>(node.unit);
      if (!op || op->GetOpcode() != Opcode::Reg) continue;
      const int in = m_view.netIndex(op->getInPort(0)->GetNet());
      const int out = m_view.netIndex(op->GetResultNet(0));
      if (in >= 0 && out >= 0 && m_validNets.count(in) && !m_validNets.count(out)) {
        m_validNets.insert(out);
        grew = true;
      }
    }
  }
  const bool dontCareOnReset = m_model.getOptionValue(synthOption::globalDontCareOnReset) != 0;

  // The body is written before the head of the entity is printed. Both calls add helper
  // declarations and registers, and the net declarations below need the register list to know
  // which signals start at zero.
  writeInterface();
  for (const FlatView::Node& node : m_view.nodes()) writeNode(node);

  // Net declarations (registers start at zero).
  std::set<std::string> registered;
  for (const Register& r : m_registers) registered.insert(r.target);
  std::ostringstream nets;
  for (std::size_t i = 0; i < m_view.nets().size(); ++i) {
    const std::string& name = m_netNames[i];
    if (name.empty()) continue;
    nets << "  signal " << name << " : " << slvType(m_view.nets()[i]->GetWidth())
         << (registered.count(name) ? " := (others => '0')" : "") << ";\n";
  }

  std::ostringstream out;
  out << "library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\nuse work." << m_package
      << ".all;\n\n";
  out << "entity " << m_iface.entity << " is\n  port (\n    clk : in std_logic;\n    areset : in std_logic";
  if (m_iface.globalEnable) out << ";\n    en : in std_logic";
  if (m_iface.validAndChannel)
    for (const ModelInterface::InGroup& g : m_iface.inputGroups)
      out << ";\n    " << g.valid << " : in std_logic;\n    " << g.channel << " : in std_logic_vector(7 downto 0)";
  for (const ModelInterface::Data& d : m_iface.inputs)
    out << ";\n    " << d.port << " : in " << slvType(d.format.width());
  if (m_iface.validAndChannel)
    for (const ModelInterface::Group& g : m_iface.groups)
      out << ";\n    " << g.valid << " : out std_logic;\n    " << g.channel << " : out std_logic_vector(7 downto 0)";
  for (const ModelInterface::Data& d : m_iface.outputs)
    out << ";\n    " << d.port << " : out " << slvType(d.format.width());
  out << "\n  );\nend entity " << m_iface.entity << ";\n\n";
  out << "architecture rtl of " << m_iface.entity << " is\n";
  // Without an enable port a constant takes its name, so the register process and the float
  // instances can refer to en in both cases.
  if (!m_iface.globalEnable) out << "  constant en : std_logic := '1';\n";
  out << nets.str() << m_decl.str() << "begin\n" << m_body.str();
  if (!m_registers.empty()) {
    // Consecutive registers with the same enable share one if block, and the block is closed when
    // the condition changes: enables x, x, y give two blocks. The flag selects the registers to
    // write, but only under the don't-care option; without it the whole list is written.
    auto writeAssignments = [&](bool resetOnes, const std::string& indent) {
      std::string open;
      for (const Register& r : m_registers) {
        if (r.reset != resetOnes && dontCareOnReset) continue;
        if (r.enable != open) {
          if (!open.empty()) out << indent << "end if;\n";
          if (!r.enable.empty()) out << indent << "if " << r.enable << " then\n";
          open = r.enable;
        }
        out << indent << (open.empty() ? "" : "  ") << r.target << " <= " << r.source << ";\n";
      }
      if (!open.empty()) out << indent << "end if;\n";
    };
    // Follows the same selection as writeAssignments. A register left out here but assigned under
    // the reset branch's elsif would hold its value during reset.
    auto writeResets = [&](bool resetOnes) {
      for (const Register& r : m_registers)
        if (!dontCareOnReset || r.reset == resetOnes) out << "        " << r.target << " <= " << r.zero << ";\n";
    };
    const std::string label = m_names.claim("registers");
    out << "\n  " << label << " : process (clk)\n  begin\n    if rising_edge(clk) then\n";
    // Under this option registers that do not carry valid go into a part without reset, and those
    // that do keep theirs, so stale data after a reset is marked invalid. Both parts sit inside
    // the clock edge test, so areset acts on the clock edge here and takes priority over en.
    if (dontCareOnReset) {
      bool anyPlain = false, anyValid = false;
      // The conditional picks which of the two flags to set, so that an empty part is not written.
      for (const Register& r : m_registers) (r.reset ? anyValid : anyPlain) = true;
      if (anyPlain) {
        out << "      if en = '1' then\n";
        writeAssignments(false, "        ");
        out << "      end if;\n";
      }
      if (anyValid) {
        out << "      if areset = '1' then\n";
        writeResets(true);
        out << "      elsif en = '1' then\n";
        writeAssignments(true, "        ");
        out << "      end if;\n";
      }
    } else {
      out << "      if areset = '1' then\n";
      writeResets(true);
      out << "      elsif en = '1' then\n";
      writeAssignments(true, "        ");
      out << "      end if;\n";
    }
    out << "    end if;\n  end process " << label << ";\n";
  }
  out << "end architecture rtl;\n";
  return out.str();
}

} // namespace

VhdlWriter::VhdlWriter(CModel& model) : m_model(model) {
  // The interface reads formats, steps and nets of the finished model, hence the check. It is
  // taken once, here, and later changes to the model's ports would not reach it.
  ZARN_ASSERT(model.IsMade(), ("VHDL writer: model '" + model.GetName() + "' is not made").c_str());
  m_interface = ModelInterface::of(model, model.GetFileName());
}

VhdlWriter::~VhdlWriter() = default;

std::string VhdlWriter::text() {
  const std::string entity = m_interface.entity;
  const std::string package = entity + "_pkg";
  // Lives to the end of the function, because the descriptions and models of the lowerings are
  // still read while the file is put together.
  Lowerings lowerings(m_model.GetOptions(), entity);
  // The top entity first (it creates the lowerings it instantiates), then
  // the lowerings, written before it in the file.
  const std::string top = EntityWriter(m_model, m_interface, package, &lowerings, {entity}).text();
  std::vector<std::string> subEntities;
  for (std::size_t i = 0; i < lowerings.size(); ++i) {
    // Each lowering is written as an entity of its own, with an interface derived from its model
    // under the name the instances use. The null pointer says that it may not ask for further
    // lowerings, so the number of lowerings stays fixed during this loop.
    CModel& lowered = lowerings.lowering(i).model();
    const ModelInterface iface = ModelInterface::of(lowered, lowerings.entity(i));
    subEntities.push_back(EntityWriter(lowered, iface, package, nullptr, {entity, lowerings.entity(i)}).text());
  }
  m_loweringCount = lowerings.size();
  std::ostringstream out;
  out << "-- Model '" << m_model.GetName() << "': VHDL-2008 written by the generation layer.\n";
  out << "-- Entity " << entity << ", latency " << m_model.inputToOutputLatency() << " cycle(s).\n\n";
  out << packageText(package);
  // Lowerings precede the top entity because VHDL requires an entity to be analysed before an
  // architecture instantiates it directly. The index links each text to its description, as both
  // follow the order of first use.
  for (std::size_t i = 0; i < subEntities.size(); ++i)
    out << "\n-- Float node " << lowerings.lowering(i).spec().describe() << ".\n" << subEntities[i];
  out << "\n-- Model '" << m_model.GetName() << "'.\n" << top;
  return out.str();
}

} // namespace mqx
