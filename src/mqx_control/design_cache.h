#pragma once
// The design cache of the control block and its folding-mode check.
//
// Every generating run writes its translated design to the XML cache file
// "<top name>_simulink.xml" in the RTL directory. With the feature
// "EnableCaching" on, the next run reads that file into a second design and
// compares it with the design just built: first the design node's own
// parameters (generator, output paths, language), then every subsystem's
// model with its whole subtree. Each subsystem gets a result (regenerate,
// with a reason, or not); applyCacheResults then sets the generation level
// of the subsystems' models from those results.
//
// The folding-mode check stops a run that simulates an ALU folding block at
// the clock rate while hardware generation is off, a mode that cannot work.

#include <memory>
#include <string>
#include <vector>

class CControl;
class TBlock;
class TSubSystemBlock;

namespace vorsk {
class Design;
class Model;
class Node;
class Value;
} // namespace vorsk

// The cache's verdict on one subsystem that has a kit model.
struct CacheResult {
  TSubSystemBlock* subsystem = nullptr;
  bool regenerate = true;
  // "caching disabled", "found unsupported blocks", "not found in cache" or
  // "does not match cache"; empty when regenerate is false.
  std::string reason;
};

// One run's cache check.
struct CacheCheckState {
  CacheCheckState();
  ~CacheCheckState();
  CacheCheckState(const CacheCheckState&) = delete;
  CacheCheckState& operator=(const CacheCheckState&) = delete;

  // The feature "EnableCaching", cleared when the cache cannot be used.
  bool cachingEnabled = false;
  // The feature "LogCaching": cache decisions are printed (mexPrintf).
  bool logCaching = false;
  // The design read from the cache file (made by readDesignCache when
  // caching is on, on the compared design's context, which must be current
  // when the state is destroyed); null otherwise.
  std::unique_ptr<vorsk::Design> cacheDesign;
  // One result per subsystem node with a kit model, in the order the top
  // block's ApplyToAllBlocks visits them (parents before their children).
  std::vector<CacheResult> results;
};

// The cache step of a generating run, after the generation attributes are
// set on the design and before the design is written to the cache file:
// reads "EnableCaching" and "LogCaching", reads the cache file into the
// state's cache design (silently: a missing or unreadable file only turns
// caching off), compares the design-level parameters and appends one result
// per subsystem of the tree (checkSubsystemAgainstCache over every block).
void readDesignCache(CacheCheckState& state, const vorsk::Design& design, TSubSystemBlock* top,
                     const std::string& cacheFilePath);

// The callback of TBlock::ApplyToAllBlocks that readDesignCache applies;
// the context is the CacheCheckState. Acts only on subsystem nodes whose
// kit model exists.
void checkSubsystemAgainstCache(TBlock* block, void* state);

// Value comparison across two designs of one context: the same object
// (interned texts, numbers, types); node values with equal paths; tuples of
// equal size whose elements match pairwise. Two null values match.
bool valuesMatch(const vorsk::Value* a, const vorsk::Value* b);
// Same number of parameters, and every parameter of a matched by b's
// parameter of the same key.
bool paramsMatch(const vorsk::Node& a, const vorsk::Node& b);
// paramsMatch, same number of children, and every child of a matched by b's
// child of the same name, recursively (models, blocks and wires).
bool nodesMatch(const vorsk::Node& a, const vorsk::Node& b);
// False when a direct block of the model is an unsupported block.
bool hasNoUnsupportedBlocks(const vorsk::Model& model);

// Sets the generation level of the subsystems' models from the results, in
// their order. A subsystem to regenerate enables, with level 4, the model
// of the nearest node from itself upwards that has a synthesis style (the
// subsystem itself when none has one); a subsystem whose cache is valid
// gets level 0 on its own model. With cache logging on each result prints
// "OSRLA: Generation enabled for '<path>' (<reason>)" or
// "OSRLA: Generation disabled for '<path>' (cache valid)". A node without a
// model is passed over.
void applyCacheResults(const CacheCheckState& state);

// With hardware generation off (and the feature
// "SkipShareMillHWGenOffErrorTest" off), raises the keyed error
// ALUFOLDING_HWGENOFF_WITH_CLOCKRATE_ERROR when any subsystem of the
// control object's tree, the top included, holds an ALU folding block that
// simulates at the clock rate. A null control object is an internal
// restriction.
void CheckForNonWorkingShareMillMode(CControl* control);
