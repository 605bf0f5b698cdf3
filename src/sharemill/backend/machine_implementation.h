#pragma once
// The generated folded machine: its ROMs (each a look-up table block of the
// folded model addressed by the program counter, filled from the schedule
// by the machine programmer), the program length with its limits and the
// callbacks that follow it, and the record that holds them with the folded
// model and the machine description.

#include <map>
#include <string>
#include <vector>

#include "sharemill/core/machine_component_desc.h"
#include "vorsk/corevalues.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {
class Block;
class Model;
class Wire;
} // namespace vorsk

namespace folder {

struct MachineDescription;

// The kit idioms the folded machine is built with.
namespace machine_blocks {
// A new block of the type in the model.
vorsk::Block* create(vorsk::Model& model, const std::string& name, const vorsk::PureValueRef& type);
// The block's new output wire on the port (a name key or a number value).
vorsk::Wire* output(vorsk::Block& block, const vorsk::PureValueRef& port);
// The block's output wire "primWireOut", made on first use.
vorsk::Wire* primOut(vorsk::Block& block);
// Makes the wire drive the block's input port.
void connect(vorsk::Block& block, const vorsk::PureValueRef& port, vorsk::Wire& wire);
// The port name or wire name of a number.
vorsk::PureValueRef number(int n);
// The unsigned fixed-point type of the width with no fraction bits.
vorsk::PureValueRef ufixed(int width);
// The width of a value: bits of a positive value, 1 for 0 or less.
int widthOf(long value);
// A reinterpreting cast of the wire to the type in the wire's model;
// returns the cast's output wire.
vorsk::Wire* reinterpret(vorsk::Wire& wire, const vorsk::PureValueRef& type, const std::string& name = "reinterp");
// A delay of the length reading the wire; returns its output wire.
vorsk::Wire* delay(vorsk::Model& model, const std::string& name, int length, vorsk::Wire& input);
} // namespace machine_blocks

// ---------------------------------------------------------------- ROMs

// The contents of one ROM, collected step by step and written into its
// look-up table block. It owns neither its description nor its block.
class Rom {
public:
  // Sets the block's data to the one-element tuple 0, so that the block is
  // valid before it is programmed.
  Rom(const RomDescription& description, vorsk::Block& lutBlock);
  Rom(const Rom& other);
  Rom& operator=(const Rom&) = delete;

  const RomDescription& getRomDescription() const { return m_romDescription; }
  vorsk::Block& getLutBlock() const { return m_lutBlock; }

  // Stores the value for the step (0 <= timestep < the ROM's size),
  // replacing an earlier one.
  void specifyRomValue(int timestep, int value);
  void specifyRomValue(int timestep, const vorsk::ValueRefBase<vorsk::NumberValue>& value);
  // The stored value; 0 when none is stored.
  int getRomValue(int timestep) const;
  vorsk::ValueRefBase<vorsk::NumberValue> getRomValueRef(int timestep) const;

  // Writes the address and data lists into the block: a don't-care ROM
  // lists the stored steps only, a zero ROM every step with 0 where nothing
  // is stored. May run again after further values.
  void program();

private:
  std::map<int, vorsk::ValueRefBase<vorsk::NumberValue>> m_values;
  const RomDescription& m_romDescription;
  vorsk::Block& m_lutBlock;
};

// Builds the blocks of a ROM in the model: the look-up table "romBlock" of
// the description's unsigned output width read at the address wire and,
// for a zero ROM, the comparison with the last address and the
// multiplexer that reads 0 beyond it. The ROM's output drives the target
// block's input; the table block is stored through the out pointer when it
// is not null. Returns a new ROM, owned by the caller.
Rom* generateRomBlock(const RomDescription& description, vorsk::Model* model, vorsk::Wire* address,
                      vorsk::Block* target, const vorsk::PureValueRef& targetInput, vorsk::Block** romBlock);

// ---------------------------------------------------------------- program length

class ProgramLengthChangeCallback {
public:
  ProgramLengthChangeCallback() = default;
  ProgramLengthChangeCallback(const ProgramLengthChangeCallback&) = delete;
  ProgramLengthChangeCallback& operator=(const ProgramLengthChangeCallback&) = delete;
  virtual void operator()(int programLength) = 0;
  virtual ~ProgramLengthChangeCallback();
};

// The program length between its limits, which only ever narrow; every
// setting calls the callbacks in order of registration, also when the
// length does not change. Owns its callbacks, so it is never copied.
class ProgramLengthUnit {
public:
  explicit ProgramLengthUnit(int programLength);
  ProgramLengthUnit(const ProgramLengthUnit&) = delete;
  ProgramLengthUnit& operator=(const ProgramLengthUnit&) = delete;
  ~ProgramLengthUnit();

  int getProgramLength() const { return m_programLength; }
  int getLowerLimit() const { return m_lowerLimit; }
  int getUpperLimit() const { return m_upperLimit; }
  void setProgramLength(int length);
  void requireProgramLengthRange(int lower, int upper);
  void requireProgramLengthLowerLimit(int lower);
  void requireProgramLengthUpperLimit(int upper);
  // Takes ownership.
  void addProgramLengthChangeCallback(ProgramLengthChangeCallback* callback);

private:
  int m_lowerLimit;
  int m_upperLimit;
  int m_programLength;
  std::vector<ProgramLengthChangeCallback*> m_callbacks;
};

// ---------------------------------------------------------------- the machine

class MachineImplementation {
public:
  MachineImplementation(const MachineDescription& description, vorsk::Model& model);
  MachineImplementation(const MachineImplementation&) = delete;
  MachineImplementation& operator=(const MachineImplementation&) = delete;
  // Deletes the program length unit and every ROM; the model stays.
  ~MachineImplementation();

  // Takes ownership; the ROM is found by its description from then on.
  void addRom(Rom* rom);
  Rom* getRom(const RomDescription& description);
  const Rom* getRom(const RomDescription& description) const;
  const std::vector<Rom*>& getRoms() const { return m_roms; }

  ProgramLengthUnit& getProgramLengthUnit();
  const ProgramLengthUnit& getProgramLengthUnit() const;
  // Takes ownership; set once.
  void setProgramLengthUnit(ProgramLengthUnit* unit);

  vorsk::PureValueRef getReadySignalPortName() const { return m_readySignalPortName; }
  void setReadySignalPortName(vorsk::PureValueRef name) { m_readySignalPortName = name; }

  const MachineDescription& getMachineDescription() const { return m_description; }
  vorsk::Model& getModel() { return m_model; }
  const vorsk::Model& getModel() const { return m_model; }

private:
  const MachineDescription& m_description;
  vorsk::Model& m_model;
  std::vector<Rom*> m_roms;
  std::map<const RomDescription*, Rom*> m_descriptionToRomMap;
  ProgramLengthUnit* m_programLengthUnit = nullptr;
  vorsk::PureValueRef m_readySignalPortName;
};

} // namespace folder
