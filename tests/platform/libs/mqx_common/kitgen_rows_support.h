// The fixture of the kit generator's row tests: roots generated without
// added registers, and the GHDL bench of a generated core run on the
// responses of the layer's cycle simulation.
#pragma once

#include <string>

#include "kitgen_support.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_common/testing/stimulus_writer.h"

namespace kitgen {

class KitRowTest : public KitTest {
protected:
  // A root the layer generates without adding registers.
  vorsk::Model* unscheduledModel(const std::string& name) {
    vorsk::Model* m = model(name);
    set(m, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_TRUE);
    set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(400.0));
    set(m, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY);
    return m;
  }

  // Writes the bench beside the VHDL and runs it on the responses of the
  // layer's cycle simulation to `cycles` of seeded stimulus: no errors over
  // a non-zero number of checked cycles.
  void expectBenchPasses(CModel& core, unsigned seed, int cycles) {
    const std::string entity = core.GetFileName();
    EXPECT_TRUE(core.WriteAutomaticKitcoreTestBench());
    core.CloseTestbenchHandles();
    mqx::testing::writeStimulusFiles(core, dir.path(), mqx::testing::seededStimulus(core, cycles, seed),
                                     mqx::testing::ResponseSource::CycleSimulator);
    const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
        dir.path(), {core.GetFileInModelDir(entity + ".vhd"), core.GetFileInModelDir(entity + "_tb.vhd")},
        entity + "_tb");
    EXPECT_TRUE(run.passed()) << run.describe();
    EXPECT_GT(run.checked, 0);
    EXPECT_EQ(run.errors, 0);
  }
};

} // namespace kitgen
