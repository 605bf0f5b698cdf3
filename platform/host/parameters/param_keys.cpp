/*
 * Defines the exact strings used to look up parameters, groups and the default instance. The maps
 * in the manager compare names byte for byte, so case and spelling here must agree with the
 * parameter files. The include is required: without the header's extern declarations these const
 * objects would have internal linkage and other files could not link to them.
 */
#include "parameters/param_keys.h"

namespace param {

const std::string DEFAULT_ID = "default";

const std::string GENERATE_HARDWARE = "GenerateHardware";
// An identifier and its text can differ, as here. Only the text takes part in a lookup, so
// changing it breaks files that use the old name, while renaming the identifier does not.
const std::string CREATE_ATBS = "CreateTestbenches";
const std::string CYCLE_ACCURATE = "CycleAccurate";
const std::string HW_DEST_DIR = "HardwareDestinationDirectory";
const std::string USE_SEPARATE_FABRIX_DIR = "UseSeparateHardwareDirectory";
const std::string HDL_LANGUAGE = "HdlLanguage";
const std::string REGISTER_RAM_THRESHOLD = "RegisterRamThreshold";
const std::string DUALMEM_SMALL_MEDIUM_THRESHOLD = "DualMemSmallMediumThreshold";
const std::string DUALMEM_MEDIUM_LARGE_THRESHOLD = "DualMemMediumLargeThreshold";
const std::string MULTIPLIER_LOGIC_DSP_THRESHOLD = "MultiplierLogicDspThreshold";
const std::string ERROR_ON_CHAN_MISMATCH = "ErrorOnChannelMismatch";
const std::string ERROR_ON_GPIO_MISMATCH = "ErrorOnGpioMismatch";
const std::string IMPORT_MODELSIM_RESULTS = "ImportHdlSimulationResults";
const std::string FLOAT_MISMATCH_TOLERANCE = "FloatMismatchTolerance";
const std::string FLOAT_MISMATCH_ZERO_TOLERANCE = "FloatMismatchZeroTolerance";
const std::string CLOCK_NAME = "ClockName";
const std::string CLOCK_FREQUENCY = "ClockFrequency";
const std::string CLOCK_MARGIN = "ClockMargin";
const std::string RESET_NAME = "ResetName";
const std::string RESET_ACTIVE = "ResetActive";

const std::string DEVICE = "Device";
const std::string DEVICE_FAMILY = "Family";
const std::string DEVICE_MEMBER = "Member";
const std::string DEVICE_PART = "Part";
const std::string DEVICE_SPEED_GRADE = "SpeedGrade";
const std::string DEVICE_TINDAL_10_NO_MEM_INIT = "Tindal10NoMemoryInitialisation";

const std::string MERIDELMMSLAVE = "MeridelMMSlave";
// This text is unique only within its group, so the lookup also needs the group name and an
// instance id.
const std::string MDMM_ADDR_WIDTH = "AddressWidth";
const std::string MDMM_DATA_WIDTH = "DataWidth";
const std::string MDMM_BUS_ENDIAN = "BusEndian";
const std::string MDMM_SEPARATE_BUS_CLK = "SeparateBusClock";
const std::string MDMM_BUS_IS_SYNCHRONOUS = "BusClockSynchronous";
const std::string MDMM_BUS_CLK_FREQ = "BusClockFrequency";

} // namespace param
