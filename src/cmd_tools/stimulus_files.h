#pragma once
// The stimulus and response files of a unit under test and the writers of
// their lines.
//
// For a unit named N the files are "./N/N_xIn.stm" (stimuli, one line per
// clock cycle), "./N/N_xOut.stm" (responses) or, when the options carry one
// latency per output, "./N/N_xOut<k>.stm" for output k. Every line is a
// sequence of fields, each written as a blank, its text and a blank, then
// "\n". Control fields (valid: 1 bit, channel: 8 bits, enable: 1 bit) come
// from printIntField; value fields hold a port value packed into the port's
// pattern and written by printMPZField at the port's width. With
// noChanValid no line carries valid or channel.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cmd_tools/test_values.h"
#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/port_spec.h"

// One clock cycle of a unit under test: the valid and channel written with
// its response, its enable, and the values it carries (the inputs of the
// cycle, or results travelling to an output). -1 in valid and channel marks
// a record written without those fields, -1 in enable an always enabled
// cycle. The record owns the numbers of its values and frees them when it
// goes; it can be moved, not copied.
struct StimulusRecord {
  // With copy clear the record takes the values over (their numbers become
  // the record's); with copy set it holds new numbers of the same
  // precisions, values and flags (the caller keeps its own).
  StimulusRecord(int valid, int channel, std::vector<NumValue> values, int enable, bool copy);
  ~StimulusRecord();
  StimulusRecord(StimulusRecord&& other) noexcept;
  StimulusRecord& operator=(StimulusRecord&& other) noexcept;
  StimulusRecord(const StimulusRecord&) = delete;
  StimulusRecord& operator=(const StimulusRecord&) = delete;

  // Whether the record moves through a delay line: enable 1, or -1 (always
  // enabled).
  bool enabled() const { return enable != 0; }
  // Whether the record is a test vector whose response is still to come:
  // valid 1. Fillers (valid 0, or -1 without valid and channel fields) and
  // vectors that only drive the pipeline (valid 0) are not.
  bool pending() const { return valid > 0; }

  int valid;
  int channel;
  int enable;
  std::vector<NumValue> values;
  // A record a delay line starts with: its values are don't-cares (zeros of
  // 2-bit precision with flag 1) that no model is asked about.
  bool filler = false;
};

// The results of a run's response lines that belong to test vectors, and
// those among them whose value list holds no value (the bench leaves them
// unchecked).
struct ResultTally {
  long long results = 0;
  long long unchecked = 0;
};

// A pipeline of a unit in software: a circular buffer of depth records that
// advances only with enabled records, so that a record leaves exactly depth
// enabled shifts after it entered. A line of depth 0 (or less) has no slots
// and returns each record as it comes.
class StimulusDelayLine {
public:
  // Each of the depth slots starts with a filler record of valueCount
  // don't-care values: valid and channel 0 with channelValid (the lines
  // carry valid and channel fields), else -1; enable 0 with enableOption
  // (the unit has an enable input), else -1.
  StimulusDelayLine(int valueCount, int depth, bool channelValid, bool enableOption);

  // Shifts r in and returns the record that leaves: the record in the read
  // slot; an enabled r takes that slot and both indices advance, an r
  // without enable is dropped and the line stays as it was (so the record
  // returned is the one that leaves at the next enabled shift). At depth 0
  // the result is r itself. The record returned stays valid until the next
  // shift.
  const StimulusRecord& shift(StimulusRecord r);
  // Whether a slot holds a pending record (StimulusRecord::pending).
  bool hasPending() const;

  int depth() const { return m_depth; }
  int valueCount() const { return m_valueCount; }
  int writeIndex() const { return m_write; }
  int readIndex() const { return m_read; }

private:
  int m_write = 0;
  int m_read = 0;
  int m_depth;
  int m_valueCount;
  std::vector<StimulusRecord> m_slots;
  // The record that left at the last enabled shift (or r at depth 0).
  std::optional<StimulusRecord> m_left;
};

// Shifts records[j] through lines[j] for every output j and returns the
// records that leave, one per output (valid until the next shift of their
// line).
std::vector<const StimulusRecord*> shiftOutputDelayLines(std::vector<StimulusDelayLine>& lines,
                                                         std::vector<StimulusRecord> records);

// Checks that a unit name stays inside the current directory when it is
// used as a directory and file name: not empty, not "." or "..", without
// "/". Throws TestVectorError otherwise.
void checkUnitName(const std::string& unitName);


// The paths of the files the open functions below open for the unit: the
// stimulus file, then the response file (perOutput 0) or the response file
// of each of perOutput outputs.
std::vector<std::string> testVectorFilePaths(const std::string& unitName, std::size_t perOutput);

// Pair form: creates "./N" when it does not exist (writing "Directory
// Created: " and the stimulus path on standard error), prints "input  file
// = <path>" and "output file = <path>", opens the stimulus and the response
// file for writing (truncating them) and prints "i = <d>" and "o = <d>",
// the descriptor of each stream (0 for a failed open). A file that cannot be
// opened raises TestVectorError naming it and the reason ("The test-vector
// file '<path>' cannot be opened for writing (<reason>)"), the files it
// opened closed and those it created removed (left to an enclosing run's
// record when there is one, which removes them itself: created_files.h);
// a directory that cannot be created raises
// std::filesystem::filesystem_error; a unit name that leaves the current
// directory raises TestVectorError before anything is created. A file that
// is absent is created exclusively and noted as this run's. In a run
// (util::files::StagedFiles) each file is a temporary one beside its path,
// put in place when the run succeeds: nothing under the paths changes
// before.
void openStimultiFiles(std::FILE*& stimulus, std::FILE*& response, std::string unitName);
// Per-output form: opens the stimulus file and, for k = 0 .. size of
// t.outLatency - 1, the response file of output k, appended to responses.
// Prints nothing and creates no directory; a file that cannot be opened is
// refused as in the pair form.
void openStimultiFiles(std::FILE*& stimulus, std::vector<std::FILE*>& responses, std::string unitName,
                       const TestingOptions& t);

// A stimulus line, or a response line with one value per output: [valid]
// [channel], value i packed in the format of port i modulo the number of
// ports (FPLib ports with their exception bits, floating-point ports IEEE,
// fixed-point ports two's complement), then the enable field when t.enable
// is set. A value with flag 1 is written as a don't-care.
void printToStimuliFileV(std::FILE* stream, const std::vector<NumValue>& values, const PortSpecList& ports, int valid,
                         int channel, const TestingOptions& t, int enable);
// A response line of the single response file: [valid] [channel], then for
// every output port in order every value of its list, a floating-point value
// fitted to the port's format first (fitToFloatingPoint with t.subnormals),
// a fixed-point one saturated (saturateToFixedPoint). An FPLib output port
// is an internal restriction. Channel comes before valid among the
// arguments; the line has valid first.
void printToStimuliFileVV(std::FILE* stream, const std::vector<std::vector<NumValue>>& lists,
                          const PortSpecList& ports, int channel, int valid, const TestingOptions& t);
// One line in each per-output response file: file k gets [valid] [channel]
// of records[k] and the values of lists[k] in output k's format; a
// don't-care value is packed as zero, FPLib values with the exception bits,
// floating-point values fitted first, fixed-point values saturated to the
// format as in the single response file.
void printToOutputFilesVV(const std::vector<std::FILE*>& streams, const std::vector<std::vector<NumValue>>& lists,
                          const PortSpecList& outputs, const std::vector<const StimulusRecord*>& records,
                          const TestingOptions& t);

// The pattern of value v in a port's format as the stimulus line packs it:
// FPLib with the exception bits, IEEE, or fixed point; a value without a
// number packs as zero. A port of another type raises TestVectorError
// ("Problem in test-bench").
simulation::MPZ packForPort(const NumValue& v, const PortSpec& port, const TestingOptions& t);
