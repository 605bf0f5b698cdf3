#pragma once
// The synthesis and generation settings of a design (clock, reset, the
// memory-mapped bus, memory and DSP thresholds, the target device,
// simulation and test-bench switches, the entity prefix and a few more) as
// one record. Each setting is an ordinary parameter of a model under its own
// key; the record holds one optional pure value per key and moves them
// between models: read from a model, written onto a model, built from the
// defaults, and copied from each folding top-level model down onto every
// model below it. The record neither checks nor interprets the values.

#include "vorsk/refbase.h"

namespace vorsk {

class Design;
class Model;
class StaticString;

struct SynthesisOptions {
  // Null means "not set". Fields follow the order in which every operation
  // visits them.
  PureValueRef outputMode;              // "synthOutputMode" (not propagated)
  PureValueRef clockName;               // "synthClockName"
  PureValueRef clockFreq;               // "synthClockFreq"
  PureValueRef clockMargin;             // "synthClockMargin"
  PureValueRef resetName;               // "synthResetName"
  PureValueRef resetActiveMode;         // "synthResetActiveMode"
  PureValueRef meridelMMInterfaceName;  // "meridelMMInterfaceName"
  PureValueRef busAddrWidth;            // "synthBusAddrWidth"
  PureValueRef busDataWidth;            // "synthBusDataWidth" (not propagated)
  PureValueRef busEndianMode;           // "synthBusEndianMode"
  PureValueRef busClockMode;            // "synthBusClockMode"
  PureValueRef busFreq;                 // "synthBusFreq"
  PureValueRef busBurstCountWidth;      // "synthBusBurstCountWidth"
  PureValueRef delayRamThreshold;       // "synthDelayRamThreshold"
  PureValueRef memMediumThreshold;      // "synthMemMediumThreshold"
  PureValueRef memLargeThreshold;       // "synthMemLargeThreshold"
  PureValueRef dspHardwareThreshold;    // "synthDSPHardwareThreshold"
  PureValueRef complexMultKaratsuba;    // "synthComplexMultKaratsuba"
  PureValueRef deviceFamily;            // "synthDeviceFamily"
  PureValueRef deviceSubFamily;         // "synthDeviceSubFamily"
  PureValueRef devicePart;              // "synthDevicePart"
  PureValueRef deviceSpeedGrade;        // "synthDeviceSpeedGrade"
  PureValueRef deviceInitialiseMemories;  // "synthDeviceInitialiseMemories"
  PureValueRef circuitTimed;            // "synthCircuitTimed"
  PureValueRef deviceEnableHardFP;      // "synthDeviceEnableHardFP"
  PureValueRef optimize;                // "synthOptimize"
  PureValueRef combinatorial;           // "synthCombinatorial"
  PureValueRef bitAccurate;             // "synthBitAccurate"
  PureValueRef cycleAccurate;           // "synthCycleAccurate"
  PureValueRef generateHDL;             // "synthGenerateHDL"
  PureValueRef generateATB;             // "synthGenerateATB"
  PureValueRef atbChannelMismatch;      // "synthATBChannelMismatch"
  PureValueRef atbGPIOMismatch;         // "synthATBGPIOMismatch"
  PureValueRef atbExportDeviceOutput;   // "synthATBExportDeviceOutput"
  PureValueRef atbFloatThreshold;       // "synthATBFloatThreshold"
  PureValueRef atbFloatZeroThreshold;   // "synthATBFloatZeroThreshold"
  PureValueRef atbSTMFileMode;          // "synthATBSTMFileMode"
  PureValueRef atbUnitULPValues;        // "synthATBUnitULPValues"
  PureValueRef atbUnitRigurousTesting;  // "synthATBUnitRigurousTesting"
  PureValueRef atbSubnormals;           // "synthATBSubnormals"
  PureValueRef entityPrefix;            // "synthEntityPrefix"
  PureValueRef forceRoutingCoeff;       // "synthForceRoutingCoeff"
  PureValueRef meridelSTExtraParams;    // "meridelSTExtraParams"

  // The number of settings, and the number that the propagation copies.
  static constexpr int kFieldCount = 43;
  static constexpr int kPropagatedCount = 41;

  // The default device part: the default device of the default family at
  // the default speed grade.
  static const char* const kDefaultDevicePart;

  SynthesisOptions();
  SynthesisOptions(const SynthesisOptions& other);
  SynthesisOptions& operator=(const SynthesisOptions& other);
  ~SynthesisOptions();

  // A new record (owned by the caller) holding the model's own parameter of
  // each key, made pure: an absent parameter, or a value that is neither a
  // pure value nor a pure tuple, gives null. Enclosing models and the design
  // are not consulted; the model is not changed.
  static SynthesisOptions* createSynthesisOptionsFromExistingModel(const Model& model);
  // Sets the model's parameter of every field that is not null, in field
  // order; a null field leaves the parameter as it was. Never removes one.
  static void setSynthesisOptionsOnModel(Model& model, const SynthesisOptions& options);
  // A new record (owned by the caller) with the built-in defaults, made in
  // the current context: output mode internal root, clock "clk" at 100,
  // reset "areset" active high, bus interface "bus" with 10 address and 16
  // data bits, big-endian, on the system clock, the default device
  // ("Quorvel V", empty sub-family, kDefaultDevicePart, "-8") and no
  // test bench ("false"); every other field null.
  static SynthesisOptions* createDefaultSynthesisOptions();
  // For each model of the design, in the design's order, whose
  // "foldingIsHierToplevel" is the interned "true": every model below it
  // (through model blocks, at any depth) takes the top-level model's value
  // of each propagated key, or loses the key where the top-level model has
  // none. Output mode and bus data width stay as they are. Each model below
  // a top-level model is handled once however many paths lead to it; a
  // model block without a model of the design is passed over; a hierarchy
  // that loops back on itself is reported ("RECURSIVE_MODEL_REFERENCE")
  // once per closing model block, and the walk still ends.
  static void propogateSynthesisOptions(Design& design);

  // The key of the field at the position (0 to kFieldCount - 1), and
  // whether the propagation copies it.
  static const StaticString& fieldKey(int index);
  static bool fieldPropagated(int index);
  // The field at the position.
  PureValueRef& field(int index);
  const PureValueRef& field(int index) const;

private:
  static void conditionallySetOption(Model& model, const PureValueRef& key, const PureValueRef& value);
};

} // namespace vorsk
