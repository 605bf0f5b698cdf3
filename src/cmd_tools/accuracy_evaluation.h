#pragma once
// Accuracy evaluation: replays a stimulus file through the unit's
// bit-accurate model and compares every output with the response file a
// simulation of the generated test bench wrote ("-vsimToFile"), then
// prints the error statistics and failure counts as a machine-readable
// block.
//
// Files. Both are read as streams of blank-separated tokens (line ends
// carry no meaning), never whole into memory, and neither is written. A
// token is a bit string of exactly its field's width (valid 1, channel 8,
// enable 1, a port its format's width), or any token starting with "-", a
// don't-care (bits 0). A stimulus record is [valid channel] (without
// noChanValid), one token per input, [enable] (with enable); a response
// record [valid channel] (read and not used) and one token per output. The
// number of an FPC-IEEE pair (TestingOptions::fpcInputs, fpcOutputs) is
// decoded with the code of its pair (fpc_vectors.h). A record without
// fields (a unit without inputs, or without outputs, evaluated with
// noChanValid and, for stimulus records, without enable) is one line, which
// holds no token (a token there ends the run, naming its record); such a
// file is empty when it holds no line.
//
// Cycles, as the test vectors model them (selectTestVectorMode, with
// t.component set): without enable the first latency response records are
// skipped; with it the stimulus records travel through a delay line of
// that depth (StimulusDelayLine) and only records with a non-zero valid
// that are no fillers are compared. With one latency per output
// (t.outLatency, split outputs) each output's results travel through a
// line of its own latency. The accumulators' results add the running
// register (the model's own result rounded to the output's format, taken
// in enabled cycles), as the unit's; the folded unit's result is compared
// from its operation's cycle count after a start until the next start.
// The simulated bench writes one response record per
// stimulus record (fill and flush cycles included), so the two files must
// hold as many records: the stimulus records after the last response
// record (the flush cycles) are counted, not compared.
//
// Comparison of output k, with x the model's result at 1000 bits (round to
// nearest), x' that result in the output's format and h the simulated
// value: when x, x' or h is a zero, an infinity or a NaN, or h is a
// don't-care, only their classes count (a differing class is a special
// failure and prints a line); a don't-care result of the model is not
// compared. For an FPC-IEEE number x' is x rounded to nearest at wF + 1
// bits, its exponent unbounded. Otherwise d = x - h and r = d / x enter the statistics, and
// |r| (floating point) or |d| (fixed point) at or above the bound in units
// in the last place is a failed value.
//
// Report: "@@start\n"; per output the largest positive, largest negative
// and mean absolute error, relative ("@mpre", "@mnre", "@avgre") for
// floating-point outputs and absolute ("@mpae", "@mnae", "@avgae") for
// fixed-point ones, each "%e" then "%.3f" in units of the last place; per
// output "@out %d #failedValues %d times@\n" and "@out %d #failedSpecial %d
// times@\n"; "@@end\n".
//
// Before the report: "Compared %ld records of '<stimulus>' with
// '<response>'\n", the number of record pairs whose outputs were compared.
// After it, when any value failed (a failed value or a failed special
// value of any output), the line "Error: N values fail the accuracy the
// unit is built for ..." and the end of the run with exit status -1.
// File names and tokens are quoted with printableText.
//
// Fatal errors print their text (one line) and end the run with exit status
// -1 (AccuracyEvaluationStop), before any report: a file that does not
// exist, is a folder, cannot be opened or holds no record, each naming the
// file; a record cut off by the end of its file; a token that is neither a
// don't-care nor a bit string of its field's width (named with its
// record); and files of different record counts (a response file that ends
// early, as a simulation that died does, or one that goes on longer),
// naming both counts and the difference.

#include <string>

#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/port_spec.h"

class CModel;

// Raised by evaluateAccuracy once it has printed the text of a fatal
// error: the run ends with the status (the program returns it from main,
// after every object of the run is freed).
struct AccuracyEvaluationStop {
  int status = -1;
};

// The checks of the two files that come before any record is read (they
// exist, are files, can be opened and hold a record), with their fatal
// errors; the program runs them before it builds the model.
void checkEvaluationFiles(const std::string& stimulusFile, const std::string& responseFile,
                          const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t);

// unit: the test-bench unit's model; model: the generated model (not
// used); latency: the model's input-to-output latency. Returns 1 when no
// value failed (else AccuracyEvaluationStop after the report).
int evaluateAccuracy(CFuncUnitFunctionInterface* unit, CModel* model, const PortSpecList& inputs,
                     const PortSpecList& outputs, int latency, TestingOptions t, std::string stimulusFile,
                     std::string responseFile);
