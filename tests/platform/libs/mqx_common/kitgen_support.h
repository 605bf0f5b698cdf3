#pragma once
// Shared helpers of the tests of core models from design-kit models: a
// fixture that builds small kit designs in a context of its own, runs the
// generation pass over them (VHDL into a temporary directory), and a
// reference simulator of kit designs that computes every wire exactly on
// rationals from the blocks' definitions, cycle by cycle.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "scratch_dir.h"

#include "mqx_common/format.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/testing/ghdl.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/static_string.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

class CMathFunc;
class CModel;

namespace kitgen {

using vorsk::NumTypeSpec;
using vorsk::PureValueRef;

inline NumTypeSpec sfix(int intBits, int fracBits) { return NumTypeSpec::sfixed(intBits, fracBits); }
inline NumTypeSpec ufix(int intBits, int fracBits) { return NumTypeSpec::ufixed(intBits, fracBits); }

// A directory of its own under the system's temporary directory, removed
// with everything in it (a scratch folder of the shared helper).
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
  ostrel_test::ScratchDir m_dir;
  std::string m_path;
};

// The text of a file (empty when it cannot be read).
std::string readFile(const std::string& path);

// Builders of kit designs in one design; the context is current while the
// object lives.
class KitBuilder {
public:
  KitBuilder();
  virtual ~KitBuilder();

  PureValueRef str(const std::string& s) const;
  PureValueRef num(long n) const;
  PureValueRef num(double d) const;
  // A number m * 2^-f, exactly.
  PureValueRef exact(const mpz_class& m, unsigned f) const;
  PureValueRef key(const vorsk::StaticString& k) const { return k.get(ctx); }
  PureValueRef type(const NumTypeSpec& t) const { return t.toValue(ctx); }
  PureValueRef tuple(const std::vector<PureValueRef>& elements) const;

  // A model; a root ("synthOutputHDLRoot") when asked.
  vorsk::Model* model(const std::string& name, bool root = true);
  vorsk::Block* block(vorsk::Model* m, const std::string& name, const vorsk::StaticString& type);
  vorsk::Wire* wire(vorsk::Block* b, const std::string& name);
  vorsk::Wire* wire(vorsk::Block* b, int number);
  vorsk::Wire* keyWire(vorsk::Block* b, const vorsk::StaticString& name);
  // The primary output wire "primWireOut" (made on first use).
  vorsk::Wire* out(vorsk::Block* b);
  void connect(vorsk::Wire* w, vorsk::Block* consumer, int port);
  void connect(vorsk::Wire* w, vorsk::Block* consumer, const std::string& port);
  void connect(vorsk::Wire* w, vorsk::Block* consumer, const vorsk::StaticString& port);
  void connect(vorsk::Wire* w, vorsk::Block* consumer, const PureValueRef& port);
  void set(vorsk::Node* node, const vorsk::StaticString& k, const PureValueRef& value);
  void set(vorsk::Node* node, const vorsk::StaticString& k, const vorsk::StaticString& value);

  // A new input of the model: a wire of its input block "in", typed by a
  // type pin.
  vorsk::Wire* input(vorsk::Model* m, const std::string& name, const NumTypeSpec& t);
  // A new output of the model: a port of its output block "out".
  void output(vorsk::Model* m, const std::string& name, vorsk::Wire* w);
  // A primitive block reading the wires at its numbered ports 0, 1, ...,
  // with its output wire; returns the output wire.
  vorsk::Wire* prim(vorsk::Model* m, const std::string& name, const vorsk::StaticString& type,
                    const std::vector<vorsk::Wire*>& inputs);
  // A constant of the type.
  vorsk::Wire* constant(vorsk::Model* m, const std::string& name, const PureValueRef& value, const NumTypeSpec& t);

  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  vorsk::Design design{ctx};
};

// The result of running the generation pass over a design.
struct Generation {
  std::unique_ptr<vorsk::CModelGenContext> context;
  vorsk::CModelDatabaseHandle handle;
  mqx::ModelDatabase& database() const { return *handle.database(); }
  CModel* model(const vorsk::Model* kit) const { return handle.getCModel(kit); }
  const mqx::GeneratedCore& core(const vorsk::Model* kit) const {
    return *database().core(database().indexOf(kit));
  }
};

// Runs passes over the design with the context in the run's state: the
// added ones in order, then the required one (kept in the results).
vorsk::PassResults runWithContext(vorsk::Design& design, vorsk::CModelGenContext& context,
                                  const std::vector<std::string>& added, const std::string& required = std::string());
// Registers the generation pass and runs it over the design with the
// context; returns the pass's database handle.
vorsk::CModelDatabaseHandle runGenerationPass(vorsk::Design& design, vorsk::CModelGenContext& context);
// The same with a new context (or the one given, whose ownership the result
// takes).
Generation generate(vorsk::Design& design, std::unique_ptr<vorsk::CModelGenContext> context = nullptr);
// generate with a new context whose factory serves the block type.
Generation generateWithFactory(vorsk::Design& design, const vorsk::StaticString& blockType,
                               vorsk::CModelGenContext::UnitFactory& factory, bool flag);
// Drives a generated core model cycle by cycle by the kit names of its
// inputs (input-block wires) and outputs (output-block ports): raw bits in
// and out of the input and output units.
class CoreDriver {
public:
  CoreDriver(const Generation& g, const vorsk::Model* kit);
  CModel& core() { return *m_core; }
  void set(const std::string& name, const mpz_class& raw);
  mpz_class get(const std::string& name);
  const std::vector<std::string>& outputNames() const { return m_outputNames; }
  // The position of the named input among the model's inputs.
  std::size_t inputIndex(const std::string& name) const { return m_inputs.at(name); }
  std::size_t numInputs() const { return m_inputs.size(); }

private:
  CModel* m_core;
  std::map<std::string, std::size_t> m_inputs, m_outputs;
  std::vector<std::string> m_outputNames;
};

// The message of the keyed error that the call raises ("" when none).
std::string errorOf(const std::function<void()>& call);

// Writes the automatic bench beside the generated VHDL and runs it in GHDL
// on the evaluator's responses to seeded stimulus.
mqx::testing::GhdlRun runBench(CModel& core, const std::string& directory);

// ---------------------------------------------------------------- float components

// The model that float decomposition makes for a floating-point block of
// the holding model: named by the key ("floatComponent", holding model,
// block type, the types of the block's ports and wires), not circuit-timed,
// with the blocks "input", "output", "block" (of the block type) and a type
// pin "pin" per input port and output wire.
vorsk::Model* floatComponent(KitBuilder& k, vorsk::Model* holder, const vorsk::StaticString& blockType,
                             const std::vector<NumTypeSpec>& inputs, const NumTypeSpec& output);
// A model block instantiating it, its ports 0, 1, ... reading the wires;
// returns its output wire.
vorsk::Wire* instance(KitBuilder& k, vorsk::Model* m, const std::string& name, vorsk::Model* component,
                      const std::vector<vorsk::Wire*>& inputs);

// A unit factory that builds a floating-point adder unit (its datapath made
// by the CFloatAdd kernel) and counts the units it made.
class FloatAddFactory : public vorsk::CModelGenContext::UnitFactory {
public:
  int numInputs() override { return 2; }
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
  int created = 0;
};

class KitTest : public ::testing::Test, public KitBuilder {
protected:
  KitTest();
  ~KitTest() override;
  TempDir dir;
};

// ---------------------------------------------------------------- reference

// The exact value of a wire and its format.
struct RefValue {
  mpq_class value;
  mqx::Format format;
  // The raw bits of the value in its format.
  mpz_class raw() const;
};

// Cut: the floor at the format's least significant bit, wrapped into its
// width.
mpq_class cutTo(const mpq_class& value, const mqx::Format& format);
// The value that raw bits stand for in a fixed-point format.
mpq_class valueOfRaw(const mpz_class& raw, const mqx::Format& format);

// Simulates one flat kit model from the blocks' definitions: the model's
// input wires are set by the test, every other wire is computed from the
// block that drives it, in the formats the kit's type inference gives.
// Delays and registers hold their values across step(); in combinational
// mode they pass their inputs through.
class RefSim {
public:
  RefSim(vorsk::Design& design, const vorsk::Model& model);
  ~RefSim();
  void setInput(const vorsk::Wire* wire, const mpq_class& value);
  // The value of a wire in this cycle.
  RefValue value(const vorsk::Wire* wire);
  // A clock edge: every delay line takes its input (where enabled).
  void step();
  void setCombinational(bool combinational) { m_combinational = combinational; }
  mqx::Format formatOf(const vorsk::Wire* wire);

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  bool m_combinational = false;
};

// Raw bits of a random pattern of the format's width.
mpz_class randomRaw(std::mt19937_64& random, const mqx::Format& format);

} // namespace kitgen
