/*
 * Takes one operation graph from scheduling to a completed machine, then checks the schedules made
 * on the way against rules evaluated outside the schedulers. foldCore stores each product in a
 * FoldRun, and later steps dereference what earlier ones stored, so the steps depend on their
 * order. Two retry loops drive it: one loosens the unit requirements, the other refines the
 * storage kinds while the units stay fixed. An early return leaves the later pointers null, which
 * checkFlowSchedules tests before reading anything.
 */
#include "fold_flow.h"

#include <gtest/gtest.h>

#include "schedule_checks.h"
#include "sharemill/backend/dot_serialiser.h"
#include "sharemill/core/folder_log.h"
#include "sharemill/core/outputs_and_state_handler.h"
#include "sharemill/core/sample_delay_splitter.h"
#include "sharemill/backend/schedule_chart_generator.h"
#include "sharemill/core/scheduler.h"
#include "sharemill/core/storage_allocator.h"

namespace sharemill_test {

using namespace folder;

// The graph is changed in place by the splitting and dechannelising steps, so a caller must pass
// this same graph on to checkFlowSchedules, not a copy taken beforehand.
FoldRun foldCore(InputDescription& graph, const FoldSettings& settings, const DelayInformation& delays) {
  FoldRun run;
  const int factor = settings.foldingFactor, channels = settings.numChannels, latency = settings.maxLatency;
  // The operation graph.
  SampleDelaySplitter().splitSampleDelays(graph);
  if (g_folderLog) graph.log();
  OutputsAndStateHandler::dechanneliseStatefulOperations(graph);
  run.factory = MachineComponentFactory::createFactory();
  run.database = MachineComponentDatabase::createDatabase();

  // Unconstrained, then on units, relaxing after each failure.
  try {
    // The schedulers hand back raw pointers; the run's unique_ptr takes ownership at once.
    run.unconstrained.reset(BasicAlgorithmScheduler(graph, delays, channels, factor, latency).generateSchedule());
  } catch (const ImpossibleScheduleException& e) {
    // Fatal googletest assertions need a void function, so a failure here is recorded and the
    // partial run returned by hand.
    ADD_FAILURE() << "no unconstrained schedule: " << e.getErrorMessage();
    return run;
  }
  // Computed once; the loop below only relaxes this value, so each attempt builds on the previous
  // relaxation.
  run.requirements = FuAllocation::calculateMinimalResourceRequirements(latency, factor, channels, graph);
  for (;;) {
    ++run.allocationAttempts;
    FuAllocation allocation = FuAllocation::generateComponentsAndAllocation(run.unconstrained.get(), run.requirements,
                                                                            run.factory, run.database, graph);
    SchedulerResults results = FuConstrainedScheduler(graph, run.database->getAllFunctionalUnits(), allocation,
                                                      delays, factor, channels, latency)
                                   .runScheduler();
    if (results.hasPassed()) {
      // The allocation is local to the iteration, so the one that passed is copied into the run
      // for the later steps.
      run.fuAllocation = std::make_unique<FuAllocation>(allocation);
      run.fuSchedule.reset(results.getSchedule());
      break;
    }
    FuAllocation::relaxResourceRequirements(run.requirements, graph);
    // A new database keeps the failed attempt's units out of the next getAllFunctionalUnits call.
    run.factory = MachineComponentFactory::createFactory();
    run.database = MachineComponentDatabase::createDatabase();
    // Tested after a failure, so the 50th failed attempt still leads to another and the 51st gives
    // up, with allocationAttempts at 51.
    if (run.allocationAttempts > 50) {
      ADD_FAILURE() << "no unit allocation schedules";
      return run;
    }
  }

  // Storage kinds, refined while the storage-aware schedule fails.
  run.storageTypes = std::make_unique<StorageTypeAllocation>(determineStorageTypes(graph, *run.fuSchedule, *run.fuAllocation));
  // This loop has no attempt limit: it ends when a schedule passes or when refineStorageTypes
  // returns false. The kinds are changed in place.
  for (;;) {
    SchedulerResults results = Scheduler(graph, run.database->getAllFunctionalUnits(), *run.fuAllocation,
                                         *run.storageTypes, delays, factor, channels, latency)
                                   .runScheduler();
    if (results.hasPassed()) {
      run.finalSchedule.reset(results.getSchedule());
      break;
    }
    if (!refineStorageTypes(*run.storageTypes, graph, *run.fuSchedule)) {
      ADD_FAILURE() << "no storage kinds schedule";
      return run;
    }
    // Counts refinements, not schedules tried: passing on the third try gives 2.
    ++run.refinements;
  }
  run.finalSchedule->setUnconstrainedLatency(run.unconstrained->getUnconstrainedLatency());
  if (g_folderLog) run.finalSchedule->log();

  // Storage, the machine, the reports, outputs and state, the log.
  run.storageAllocation = std::make_unique<StorageAllocation>(StorageAllocator::generateAndAllocateStorage(
      run.factory, run.database, graph, *run.fuAllocation, *run.storageTypes, *run.finalSchedule));
  run.machine.reset(MachineDescription::inferBasicMachineDescription(run.factory, run.database, graph,
                                                                     *run.finalSchedule, *run.fuAllocation,
                                                                     *run.storageAllocation, factor,
                                                                     settings.hasIdleState));
  // Taken before the outputs and state step changes the machine, and only recorded, so judging it
  // is left to the caller.
  run.validAfterInference = run.machine->checkValid();
  // Written before the machine is completed, so the data-path graph shows it as inferred.
  if (settings.reportDirectory) {
    DotSerialiser().serialiseToDotFile(*settings.reportDirectory / "data_path.dot", *run.machine);
    ScheduleChartGenerator::createHTMLChart(*settings.reportDirectory / "fu_schedule_chart.html", run.database, graph,
                                            *run.fuAllocation, *run.storageAllocation, *run.finalSchedule, delays);
  }
  if (settings.handleOutputsAndState)
    OutputsAndStateHandler::modifyMachineDescriptionToHandleOutputsAndBlocksWithState(
        run.machine.get(), *run.finalSchedule, *run.fuAllocation, run.factory);
  // The number maps are passed nowhere else here, so without a log they stay empty.
  if (g_folderLog) run.machine->logMachineDescription(run.fuNumbers, run.siNumbers, run.romNumbers);
  return run;
}

void checkFlowSchedules(const FoldRun& run, const InputDescription& graph, const FoldSettings& settings,
                        const DelayInformation& delays) {
  // With maxLatency 20 and a folding factor of 8 the bound is 7; with maxLatency 5 it is 5.
  const int bound = std::min(settings.maxLatency, settings.foldingFactor - 1);
  // finalSchedule is set last of the three, after fuAllocation and storageTypes, so this test
  // covers those two as well.
  ASSERT_TRUE(run.unconstrained && run.fuSchedule && run.finalSchedule);
  const ScheduleRules unconstrained{&graph, &delays, folder::sampleWriteLatencyInfo(graph), settings.numChannels,
                                    settings.foldingFactor, bound};
  EXPECT_EQ(unconstrained.violations(stepsOf(*run.unconstrained, graph)), std::vector<std::string>{})
      << "unconstrained schedule";
  EXPECT_EQ(unconstrained.violations(stepsOf(*run.fuSchedule, graph)), std::vector<std::string>{})
      << "unit-constrained schedule";
  EXPECT_EQ(unitOverlaps(stepsOf(*run.fuSchedule, graph), graph, *run.fuAllocation), std::vector<std::string>{});
  // Uses the kinds as they stood after the last refinement, the ones the final schedule was made
  // with.
  const ScheduleRules final{&graph, &delays, folder::storageTypeLatencyInfo(graph, *run.storageTypes),
                            settings.numChannels, settings.foldingFactor, bound};
  EXPECT_EQ(final.violations(stepsOf(*run.finalSchedule, graph)), std::vector<std::string>{}) << "final schedule";
  EXPECT_EQ(unitOverlaps(stepsOf(*run.finalSchedule, graph), graph, *run.fuAllocation), std::vector<std::string>{});
}

} // namespace sharemill_test
