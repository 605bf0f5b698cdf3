// ROMs, the program length and the machine implementation: the ROM blocks
// of both default kinds, read through the generation layer (the zero past
// the last address), their programming with and without stored values,
// the program length's narrowing limits and its callbacks, and the record
// that owns ROMs and unit.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "preparation_support.h"
#include "kitgen_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/backend/machine_implementation.h"
#include "sharemill_support.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/nodevalue.h"
#include "vorsk/wire.h"

namespace machine_implementation_tests {

using namespace folder;
using kitgen::ufix;
using vorsk::Wire;

// A copied unit would hold the same callback pointers, and each would be freed twice. The check
// fails at compile time, before any test runs.
static_assert(!std::is_copy_constructible_v<ProgramLengthUnit>, "the unit owns its callbacks");
static_assert(!std::is_copy_assignable_v<ProgramLengthUnit>, "the unit owns its callbacks");

// The text of a block parameter ("" when absent).
std::string paramText(const vorsk::Block& block, const vorsk::StaticString& key) {
  const vorsk::ValueRefBase<const vorsk::Value> value = block.getParam(vorsk::PureValueRef(key));
  // An absent parameter becomes an empty text, so a comparison fails with a readable mismatch
  // instead of dereferencing a null value.
  return value.valid() ? value->toString() : "";
}

// The blocks of the model named so, in creation order.
std::vector<vorsk::Block*> blocksNamed(vorsk::Model& model, const std::string& name) {
  // Several blocks of a model may share a name, so all matches are returned and the callers check
  // the count. The result is empty when none match.
  std::vector<vorsk::Block*> found;
  for (vorsk::Block& b : model)
    if (vorsk::util::parseName(b.getName()) == name) found.push_back(&b);
  return found;
}

// The tests wrap generated ROMs in small models, store and program values, generate the design and
// read the tables back with an evaluator. Programming must come before generation, because the
// generated model takes its contents from the lists that program() writes.
class RomBlocks : public kitgen::KitTest {
protected:
  // A root reading a ROM of the description at the 4-bit address "a" on
  // its output "q".
  struct RomModel {
    // The model and the table block belong to the design; only the Rom object is owned here. That
    // makes the struct movable but not copyable.
    vorsk::Model* model;
    std::unique_ptr<Rom> rom;
    vorsk::Block* lut = nullptr;
  };
  RomModel romModel(const std::string& name, const RomDescription& description) {
    RomModel r;
    r.model = model(name);
    prep_test::markUnscheduled(*r.model);
    Wire* address = input(r.model, "a", ufix(4, 0));
    vorsk::Block* out = block(r.model, "out", vorsk::A_OUTPUT_BLOCK);
    // The returned Rom is owned by the caller. It keeps a reference to the description, so the
    // description must outlive the RomModel.
    r.rom.reset(generateRomBlock(description, r.model, address, out, str("q"), &r.lut));
    return r;
  }
  // The ROM's output at every 4-bit address, through the generation layer.
  std::vector<long> read(const kitgen::Generation& g, vorsk::Model* m) {
    CModel* core = g.model(m);
    EXPECT_NE(core, nullptr);
    // The empty list can never equal the sixteen expected values, so the calling comparison fails
    // too.
    if (!core) return {};
    mqx::Evaluator evaluator(*core);
    std::vector<long> values;
    // All sixteen addresses are read whatever the size of the ROM, so addresses past its end are
    // covered.
    for (long a = 0; a < 16; ++a) {
      const mpz_class raw = a;
      evaluator.setInput(0, raw.get_mpz_t());
      evaluator.evaluate();
      values.push_back(mpz_class(evaluator.output(0)).get_si());
    }
    return values;
  }
};

TEST_F(RomBlocks, AZeroRomComparesWithItsLastAddressAndReadsZeroBeyond) {
  struct Case {
    int size;
    std::string lastValue, lastType;
  };
  // The constant is the size less one, in as few bits as hold it: size 5 gives 4 in three bits and
  // size 9 gives 8 in four. Size 1 gives 0, which still takes one bit.
  const std::vector<Case> cases = {{1, "0", "ufix(1,0)"}, {5, "4", "ufix(3,0)"}, {9, "8", "ufix(4,0)"}};
  std::vector<RomModel> models;
  std::vector<std::unique_ptr<RomDescription>> descriptions;
  for (const Case& c : cases) {
    // Each description lives on the heap because its Rom refers to it. Stored directly in the
    // vector, the descriptions would move when it grows.
    descriptions.push_back(std::make_unique<RomDescription>(c.size, 6, RomDescription::DEFAULT_ZERO));
    models.push_back(romModel("zero" + std::to_string(c.size), *descriptions.back()));
    RomModel& r = models.back();
    const std::vector<vorsk::Block*> last = blocksNamed(*r.model, "romLastPcConst");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(paramText(*last[0], vorsk::A_CONST_VALUE), c.lastValue);
    // Skipping the five characters "ufix(" leaves "3,0)" for the middle case, and stoi stops at
    // the comma and returns 3.
    EXPECT_EQ(vorsk::NumTypeSpec(last[0]->getParam(vorsk::PureValueRef(vorsk::A_CONST_TYPE)), ctx),
              vorsk::NumTypeSpec::ufixed(std::stoi(c.lastType.substr(5)), 0))
        << c.size;
    // The zero kind needs a constant, a comparison and a multiplexer besides the table, each
    // present once.
    EXPECT_EQ(blocksNamed(*r.model, "romZeroConst").size(), 1u);
    EXPECT_EQ(blocksNamed(*r.model, "romCmpLt").size(), 1u);
    EXPECT_EQ(blocksNamed(*r.model, "romMux").size(), 1u);
    EXPECT_EQ(vorsk::NumTypeSpec(r.lut->getParam(vorsk::PureValueRef(vorsk::A_LUT_TYPE)), ctx),
              vorsk::NumTypeSpec::ufixed(6, 0));
    // Before programming the table holds the one entry 0.
    EXPECT_EQ(paramText(*r.lut, vorsk::A_LUT_DATA), vorsk::PureTupleValue::get({num(0L)}, ctx)->toString());
    // The stored values start at 10, so none is 0 and a 0 read back cannot be a stored entry. The
    // largest, 18, fits the six-bit table.
    for (int t = 0; t < c.size; ++t) r.rom->specifyRomValue(t, 10 + t);
    r.rom->program();
  }
  // One generation covers all three models, so it has to wait until every ROM is programmed.
  kitgen::Generation g = kitgen::generate(design);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<long> expected;
    // For size 5, addresses 0 to 4 read 10 to 14 and addresses 5 to 15 read 0.
    for (int a = 0; a < 16; ++a) expected.push_back(a < cases[i].size ? 10 + a : 0);
    EXPECT_EQ(read(g, models[i].model), expected) << "size " << cases[i].size;
  }
}

TEST_F(RomBlocks, ADontCareRomIsItsTableAlone) {
  // Values have five bits, so the 31 stored below is the largest that fits.
  RomDescription stored(8, 5, RomDescription::DEFAULT_DONT_CARE);
  RomDescription empty(8, 5, RomDescription::DEFAULT_DONT_CARE);
  RomModel a = romModel("stored", stored);
  RomModel b = romModel("empty", empty);
  for (const RomModel* r : {&a, &b}) {
    int blocks = 0;
    for (vorsk::Block& block : *r->model) {
      const std::string name = vorsk::util::parseName(block.getName());
      // The input, output and type pins come from the fixture; what remains was added by the ROM
      // generator.
      if (name != "in" && name != "out" && name.rfind("pin_", 0) != 0) ++blocks;
    }
    EXPECT_EQ(blocks, 1) << "only romBlock";
  }
  a.rom->specifyRomValue(2, 7);
  a.rom->specifyRomValue(6, 31);
  a.rom->program();
  b.rom->program();
  // With nothing stored, this kind writes two empty lists, whereas the zero kind writes an entry
  // for each address.
  EXPECT_EQ(paramText(*b.lut, vorsk::A_LUT_ADDRESSES), vorsk::PureTupleValue::get(ctx)->toString());
  EXPECT_EQ(paramText(*b.lut, vorsk::A_LUT_DATA), vorsk::PureTupleValue::get(ctx)->toString());
  // The kit's type rule takes a table's shape from its contents, which an
  // empty table lacks: its output type comes from a pin.
  vorsk::Block* pin = block(b.model, "pinRom", vorsk::A_TYPE_PIN_BLOCK);
  set(pin, vorsk::A_TYPE_PIN_TYPE, type(ufix(5, 0)));
  connect(out(b.lut), pin, 0);
  kitgen::Generation g = kitgen::generate(design);
  std::vector<long> expected(16, 0);
  expected[2] = 7;
  expected[6] = 31;
  EXPECT_EQ(read(g, a.model), expected) << "stored steps read their values, the others 0";
  EXPECT_EQ(read(g, b.model), std::vector<long>(16, 0)) << "a table without entries reads 0";
}

TEST_F(RomBlocks, ProgrammingWritesTheListsOfEachKind) {
  RomDescription zero(4, 8, RomDescription::DEFAULT_ZERO);
  RomDescription dontCare(4, 8, RomDescription::DEFAULT_DONT_CARE);
  RomModel z = romModel("z", zero);
  RomModel d = romModel("d", dontCare);
  auto tuple = [&](const std::vector<long>& values) {
    std::vector<vorsk::PureValueRef> elements;
    for (long v : values) elements.push_back(num(v));
    return vorsk::PureTupleValue::get(elements, ctx)->toString();
  };
  // Without stored values.
  z.rom->program();
  // The zero kind lists all addresses from 0 to 3 even when no value was stored, with 0 as the
  // data.
  EXPECT_EQ(paramText(*z.lut, vorsk::A_LUT_ADDRESSES), tuple({0, 1, 2, 3}));
  EXPECT_EQ(paramText(*z.lut, vorsk::A_LUT_DATA), tuple({0, 0, 0, 0}));
  // Both kinds receive the same values in the order 3, 1, 3, 1, so the lists below also show that
  // entries are sorted by address, not by time of storing.
  for (Rom* rom : {z.rom.get(), d.rom.get()}) {
    rom->specifyRomValue(3, 4);
    rom->specifyRomValue(1, 9);
    rom->specifyRomValue(3, 5);  // stored twice: the second value stays
    // This overload takes a number value instead of an int and replaces the 9 stored before.
    rom->specifyRomValue(1, vorsk::NumberValue::get(6, ctx));
    EXPECT_EQ(rom->getRomValue(3), 5);
    EXPECT_EQ(rom->getRomValue(1), 6);
    // A step without a value reads as 0 from the Rom object for both kinds, although the
    // don't-care table leaves it out.
    EXPECT_EQ(rom->getRomValue(0), 0);
    EXPECT_EQ(rom->getRomValueRef(2)->toString(), num(0L)->toString());
    rom->program();
  }
  EXPECT_EQ(paramText(*z.lut, vorsk::A_LUT_ADDRESSES), tuple({0, 1, 2, 3}));
  EXPECT_EQ(paramText(*z.lut, vorsk::A_LUT_DATA), tuple({0, 6, 0, 5}));
  // Only the stored steps appear here, where the zero kind above fills the gaps at 0 and 2.
  EXPECT_EQ(paramText(*d.lut, vorsk::A_LUT_ADDRESSES), tuple({1, 3}));
  EXPECT_EQ(paramText(*d.lut, vorsk::A_LUT_DATA), tuple({6, 5}));
  // A copy keeps the values and both references.
  const Rom copy(*d.rom);
  EXPECT_EQ(copy.getRomValue(3), 5);
  // The addresses are compared: the copy refers to the same description and table block, not to
  // duplicates.
  EXPECT_EQ(&copy.getRomDescription(), &dontCare);
  EXPECT_EQ(&copy.getLutBlock(), d.lut);
  // Programming again after another value rewrites both lists.
  d.rom->specifyRomValue(0, 2);
  d.rom->program();
  EXPECT_EQ(paramText(*d.lut, vorsk::A_LUT_ADDRESSES), tuple({0, 1, 3}));
}

TEST_F(RomBlocks, ANullOutPointerStillBuildsTheRom) {
  RomDescription description(3, 2, RomDescription::DEFAULT_ZERO);
  vorsk::Model* m = model("noOut");
  Wire* address = input(m, "a", ufix(2, 0));
  vorsk::Block* target = block(m, "target", vorsk::A_TERMINAL_BLOCK);
  // The target port is named by a number this time, and the null argument means the caller does
  // not ask for the table block.
  std::unique_ptr<Rom> rom(generateRomBlock(description, m, address, target, num(0L), nullptr));
  ASSERT_NE(rom, nullptr);
  EXPECT_EQ(&rom->getRomDescription(), &description);
  EXPECT_EQ(vorsk::util::parseName(rom->getLutBlock().getName()), "romBlock");
  const vorsk::Port* port = target->getPort(num(0L));
  ASSERT_NE(port, nullptr);
  // In the zero kind the multiplexer drives the target, not the table, because it has to supply
  // the 0 beyond the last address.
  EXPECT_EQ(vorsk::util::parseName(port->getWire().getBlock().getName()), "romMux");
}

TEST_F(RomBlocks, RestrictionsEndTheProcess) {
  RomDescription description(10, 4, RomDescription::DEFAULT_DONT_CARE);
  RomModel r = romModel("limits", description);
  // Step 9 is the last valid one for size 10; the calls below try the first step on either side of
  // the range. The expected text is the checked condition itself, so rewording that condition
  // means changing it here too.
  r.rom->specifyRomValue(9, 1);
  EXPECT_EQ(r.rom->getRomValue(9), 1);
  EXPECT_RESTRICTION(r.rom->specifyRomValue(10, 1), "timestep >= 0 && timestep < m_romDescription.getRomSize()");
  EXPECT_RESTRICTION(r.rom->specifyRomValue(-1, 1), "timestep >= 0 && timestep < m_romDescription.getRomSize()");
}

// ---------------------------------------------------------------- program length

// Records each call as "<tag>:<length>"; counts its destruction.
class RecordingCallback : public ProgramLengthChangeCallback {
public:
  // The list and the counter are held by reference, so they must outlive the callback. The tests
  // therefore declare them outside the block in which the owner lives.
  RecordingCallback(std::string tag, std::vector<std::string>& calls, int& destroyed)
      : m_tag(std::move(tag)), m_calls(calls), m_destroyed(destroyed) {}
  ~RecordingCallback() override { ++m_destroyed; }
  void operator()(int programLength) override { m_calls.push_back(m_tag + ":" + std::to_string(programLength)); }

private:
  std::string m_tag;
  std::vector<std::string>& m_calls;
  int& m_destroyed;
};

TEST(ProgramLength, LimitsOnlyNarrowAndCallbacksFollowEverySetting) {
  std::vector<std::string> calls;
  int destroyed = 0;
  {
    ProgramLengthUnit unit(4);
    EXPECT_EQ(unit.getProgramLength(), 4);
    // A fresh unit has no limits, which shows as the whole range of int.
    EXPECT_EQ(unit.getLowerLimit(), INT_MIN);
    EXPECT_EQ(unit.getUpperLimit(), INT_MAX);
    unit.requireProgramLengthLowerLimit(3);
    unit.requireProgramLengthLowerLimit(1);
    EXPECT_EQ(unit.getLowerLimit(), 3) << "a wider limit changes nothing";
    unit.requireProgramLengthUpperLimit(10);
    unit.requireProgramLengthUpperLimit(20);
    EXPECT_EQ(unit.getUpperLimit(), 10);
    // Each end is narrowed on its own: the lower limit stays at 3 because 2 is wider, while the
    // upper one drops from 10 to 8.
    unit.requireProgramLengthRange(2, 8);
    EXPECT_EQ(unit.getLowerLimit(), 3);
    EXPECT_EQ(unit.getUpperLimit(), 8);
    // Ownership passes to the unit, so the test never deletes the callbacks. They are called in
    // the order of adding, "a" before "b" at each setting.
    unit.addProgramLengthChangeCallback(new RecordingCallback("a", calls, destroyed));
    unit.addProgramLengthChangeCallback(new RecordingCallback("b", calls, destroyed));
    unit.setProgramLength(6);
    unit.setProgramLength(6);  // unchanged: called again
    // The length 3 equals the lower limit, which is still allowed.
    unit.setProgramLength(3);
    EXPECT_EQ(unit.getProgramLength(), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:6", "b:6", "a:6", "b:6", "a:3", "b:3"}));
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 2) << "the unit frees its callbacks";
}

TEST(ProgramLength, SettingsOutsideTheLimitsEndTheProcess) {
  ProgramLengthUnit unit(5);
  unit.requireProgramLengthRange(2, 7);
  EXPECT_RESTRICTION(unit.setProgramLength(8), "m_lowerLimit <= length && length <= m_upperLimit");
  EXPECT_RESTRICTION(unit.setProgramLength(1), "m_lowerLimit <= length && length <= m_upperLimit");
  // A new limit is checked against the current length as well: 5 lies below a lower limit of 6 and
  // above an upper limit of 4.
  EXPECT_RESTRICTION(unit.requireProgramLengthLowerLimit(6),
                     "m_lowerLimit <= m_programLength && m_programLength <= m_upperLimit");
  EXPECT_RESTRICTION(unit.requireProgramLengthUpperLimit(4),
                     "m_lowerLimit <= m_programLength && m_programLength <= m_upperLimit");
}

// ---------------------------------------------------------------- the machine implementation

TEST_F(RomBlocks, TheMachineFindsRomsByDescriptionAndFreesThemOnce) {
  // The description, the ROM descriptions and the counter are declared outside the inner block, so
  // they are still alive when the machine is destroyed.
  MachineDescription description(MachineComponentDatabase::createDatabase());
  RomDescription first(4, 2, RomDescription::DEFAULT_ZERO);
  RomDescription second(4, 2, RomDescription::DEFAULT_DONT_CARE);
  vorsk::Model* m = model("machine");
  int destroyed = 0;
  std::vector<std::string> calls;
  {
    MachineImplementation machine(description, *m);
    // Before anything is set, the port name is just an invalid reference, while asking for the
    // unit or an unknown ROM ends the process.
    EXPECT_FALSE(machine.getReadySignalPortName().valid()) << "no ready signal";
    EXPECT_RESTRICTION(machine.getProgramLengthUnit(), "m_programLengthUnit != NULL");
    EXPECT_RESTRICTION(machine.getRom(first), "it != m_descriptionToRomMap.end()");
    Wire* address = input(m, "a", ufix(2, 0));
    vorsk::Block* target = block(m, "target", vorsk::A_TERMINAL_BLOCK);
    // The raw pointer is handed to the machine by addRom, which frees it. Holding it in a smart
    // pointer here as well would free it twice.
    Rom* a = generateRomBlock(first, m, address, target, num(0L), nullptr);
    Rom* b = generateRomBlock(second, m, address, target, num(1L), nullptr);
    machine.addRom(a);
    machine.addRom(b);
    EXPECT_EQ(machine.getRom(first), a);
    // The cast selects the const overload, which must find the same object.
    EXPECT_EQ(static_cast<const MachineImplementation&>(machine).getRom(second), b);
    EXPECT_EQ(machine.getRoms(), (std::vector<Rom*>{a, b}));
    auto* unit = new ProgramLengthUnit(3);
    unit->addProgramLengthChangeCallback(new RecordingCallback("pc", calls, destroyed));
    machine.setProgramLengthUnit(unit);
    EXPECT_EQ(&machine.getProgramLengthUnit(), unit);
    EXPECT_EQ(&static_cast<const MachineImplementation&>(machine).getProgramLengthUnit(), unit);
    machine.setReadySignalPortName(str("ready"));
    EXPECT_EQ(machine.getReadySignalPortName()->toString(), str("ready")->toString());
    EXPECT_EQ(&machine.getModel(), m);
    EXPECT_EQ(&machine.getMachineDescription(), &description);
  }
  // The count proves that the callback was freed exactly once: 0 would mean a leak and 2 a double
  // release.
  EXPECT_EQ(destroyed, 1) << "the unit went with the machine, with its callback";
  // The table blocks belong to the model, so destroying the Rom objects leaves them in place.
  EXPECT_EQ(blocksNamed(*m, "romBlock").size(), 2u) << "the folded model survives";
}

} // namespace machine_implementation_tests
