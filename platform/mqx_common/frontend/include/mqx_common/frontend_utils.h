#pragma once
// Services of the front ends (the control block, the primitive blocks and
// the blocks that drive generated models): read/write modes of bus items,
// the smallest fixed-point format of constants, rounding and saturating
// conversions into port values, a stopwatch for logs, generation runs with
// their record of written files, and the release text.

#include <cstddef>
#include <string>

class CModel;

namespace simulation {
struct WideTypedFormat;
}

// The read/write mode of a bus-visible item, compared without letter case
// and surrounding blanks: "Read" 1, "Write" 2, "Read/Write", "ReadWrite" and
// "Read Write" 3, "Constant" 4; a null pointer, an empty text or any other
// text 0. Callers read 1 and 3 as read-back, 2 and 3 as writeable and 4 as
// an item without bus ports.
int GetRWMode(const char* text);

// The smallest fixed-point format that holds the value exactly: a finite
// double is m * 2^e with m odd (or zero); the fraction is max(0, -e), the
// stored integer V = value * 2^fraction, signed exactly when V < 0, and the
// width the fewest bits holding V (unsigned: the bit length of V, at least
// 1; signed: the bit length of -V - 1, plus 1). 0.1 is its double's exact
// value, 3602879701896397 * 2^-55: (52, 55, unsigned). A NaN counts as 0;
// an infinity is the keyed error MQX_VALUE_NOT_FINITE. Widths are not
// capped (1e-300 asks for about a thousand fraction bits).
void determineBestDataType(double value, int& width, int& fraction, bool& isSigned);
// One format for all the values: the largest fraction of the elements,
// signed when any is negative, the width the largest that the elements'
// integers need at that fraction (signed widths when signed). No elements:
// (1, 0, unsigned).
void determineBestDataTypeForArray(const double* values, std::size_t count, int& width, int& fraction,
                                   bool& isSigned);
// The same over the real parts and, when imag is not null, the imaginary
// parts together.
void determineBestDataTypeForVectorComplex(const double* real, const double* imag, std::size_t count, int& width,
                                           int& fraction, bool& isSigned);

// Clamps the value's integer, already at the target's fraction bits, into
// the range of a width-bit integer (signed [-2^(w-1), 2^(w-1) - 1], unsigned
// [0, 2^w - 1]; a width of 0 or less gives 0) and makes its port type fixed
// point. Returns whether it clamped.
bool roundSatWideTypedFormat(simulation::WideTypedFormat& value, int width, bool isSigned);
// d * 2^fraction rounded to the nearest integer, ties away from zero,
// computed on the double's exact value, then clamped as above (NaN gives 0,
// an infinity the largest or smallest value). Returns whether it clamped.
bool roundSatDoubleToWideTypedFormat(simulation::WideTypedFormat& value, double d, int width, int fraction,
                                     bool isSigned);

// A process-wide stopwatch on a steady clock: toc gives the seconds since
// the last tic (since the first use of either when tic was never called).
void tic();
double toc();

// Starts a generation run and returns its number (1, 2, ...). Each run keeps
// the files written in it; a file written in one run by two different
// models is the warning MQX_FILE_WRITTEN_TWICE.
int newGeneration();

// The release text, one line without a line break.
const char* GetQOVNVersionString();

namespace mqx {

// Records that the model wrote the file in the current run (a path as the
// model names it; paths are compared after making them absolute and
// normal). Warns when another model wrote it in this run.
void recordFileOfRun(const CModel& model, const std::string& path);
// The number of the current run (0 before the first newGeneration).
int currentGeneration();

} // namespace mqx
