#pragma once
// The control block's start (the generation flow from the block list of a
// compiled model to written HDL, test benches and reports) and the pieces of
// its other callbacks that do not touch the module's own state: the
// progress bar, the start guard, the publication of grown sample delays, the
// simulation-output list and the release of what a model's control block
// owns.

#include <string>

#include "simstruc.h"
#include "vorsk/value.h"

class CControl;
class CModelCache;

// The feature "ShowProgressBar" (default true).
bool showProgressBarEnabled();

// The nesting count of the progress bar of one start callback. At its end,
// with the count above 0 and the progress bar enabled, it closes the bar.
class ProgressBarDestroyer {
public:
  ProgressBarDestroyer() = default;
  ProgressBarDestroyer(const ProgressBarDestroyer&) = delete;
  ProgressBarDestroyer& operator=(const ProgressBarDestroyer&) = delete;
  ~ProgressBarDestroyer();
  int count = 0;
};

// The body of the start callback: the generation flow. Reports through
// keyed exceptions, the block's error status and the log.
void runMdlStart(SimStruct* S, ProgressBarDestroyer& progress);

// The start callback: runMdlStart inside the exception guard, which turns a
// keyed exception into the block's error status and closes the progress bar
// once.
void guardedStart(SimStruct* S);

// Runs a callback body with the keyed-exception handler installed: a keyed
// exception becomes the block's error status; other exceptions pass through
// with the previous handler restored.
void runGuarded(SimStruct* S, void (*body)(SimStruct*));

// The body of the output callback: at model time 0.0, with a generating
// control object, every sample delay that generation grew goes back to its
// block ("augmented") and into the base-workspace cell array
// "augmentedSampleDelays" (path, increment).
void publishAugmentedSampleDelays(SimStruct* S);

// Writes "<RTL directory>/<top model file name>.atbout", one "%d:%s" line per
// simulation output of the top model, when the control object generates
// hardware with automatic test benches and the top model is a CSynth.
// Answers whether the file was written.
bool writeSimulationOutputList(CControl* control);

// The RTL directory: HW_DEST_DIR (or the override), made absolute against
// the current folder when a separate directory is asked for and it is
// relative, in Unix form.
std::string rtlDirectoryFor(const std::string& directory, bool separateDirectory, const std::string& currentFolder);
// "<current folder>/<RTL directory>", or the RTL directory itself when it is
// already absolute.
std::string absoluteOutputPath(const std::string& currentFolder, const std::string& rtlDirectory);

// Termination of one root model's control block: writes the simulation
// output list, deletes the block tree and then the model cache (with every
// model it holds, the control object included) and clears the root's slot.
// Answers whether the root had a model cache.
bool releaseModelCache(SimStruct* S);

// Text of a kit value of the design parameters, also of one that did not
// parse (its text in the parameter file).
std::string designParameterText(const std::string& group, const std::string& name);
// The kit text of a value read for that design parameter: the value's own
// text, or for a value that did not parse its text in the parameter file.
std::string kitText(const vorsk::PureValueRef& value, const std::string& group, const std::string& name);
// A design parameter that must be a text: true with its text, else the
// block's error status "Illegal value for <name> (<kit text>), expected a
// text" and false.
bool designText(SimStruct* S, const std::string& name, const vorsk::PureValueRef& value, std::string& out);
