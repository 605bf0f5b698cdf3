#pragma once

// Names of the design parameters and parameter groups that the default
// parameter file declares, and the id of a group's default instance.

#include <string>

namespace param {

// Id of the instance of a group that holds the group's defaults.
extern const std::string DEFAULT_ID;

// Ungrouped design parameters.
extern const std::string GENERATE_HARDWARE;              // boolean
extern const std::string CREATE_ATBS;                    // boolean
extern const std::string CYCLE_ACCURATE;                 // boolean
extern const std::string HW_DEST_DIR;                    // string
extern const std::string USE_SEPARATE_FABRIX_DIR;        // boolean
extern const std::string HDL_LANGUAGE;                   // string
extern const std::string REGISTER_RAM_THRESHOLD;         // integer, bits
extern const std::string DUALMEM_SMALL_MEDIUM_THRESHOLD; // integer, bits
extern const std::string DUALMEM_MEDIUM_LARGE_THRESHOLD; // integer, bits
extern const std::string MULTIPLIER_LOGIC_DSP_THRESHOLD; // integer, LUTs
extern const std::string ERROR_ON_CHAN_MISMATCH;         // boolean
extern const std::string ERROR_ON_GPIO_MISMATCH;         // boolean
extern const std::string IMPORT_MODELSIM_RESULTS;        // boolean
extern const std::string FLOAT_MISMATCH_TOLERANCE;       // double
extern const std::string FLOAT_MISMATCH_ZERO_TOLERANCE;  // double
extern const std::string CLOCK_NAME;                     // string
extern const std::string CLOCK_FREQUENCY;                // double, MHz
extern const std::string CLOCK_MARGIN;                   // double, MHz
extern const std::string RESET_NAME;                     // string
extern const std::string RESET_ACTIVE;                   // string: "High" or "Low"

// The target device: group DEVICE.
extern const std::string DEVICE;
extern const std::string DEVICE_FAMILY;                // string
extern const std::string DEVICE_MEMBER;                // string
extern const std::string DEVICE_PART;                  // string
extern const std::string DEVICE_SPEED_GRADE;           // string
extern const std::string DEVICE_TINDAL_10_NO_MEM_INIT; // boolean

// The memory-mapped bus slave interface: group MERIDELMMSLAVE.
extern const std::string MERIDELMMSLAVE;
extern const std::string MDMM_ADDR_WIDTH;         // integer
extern const std::string MDMM_DATA_WIDTH;         // integer
extern const std::string MDMM_BUS_ENDIAN;         // string: "Big Endian" or "Little Endian"
extern const std::string MDMM_SEPARATE_BUS_CLK;   // boolean
extern const std::string MDMM_BUS_IS_SYNCHRONOUS; // boolean
extern const std::string MDMM_BUS_CLK_FREQ;       // double, MHz

} // namespace param
