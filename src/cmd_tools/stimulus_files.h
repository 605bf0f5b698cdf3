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
// cycle.
struct StimulusRecord {
  // With copy clear the record takes the values over; with copy set it
  // holds new numbers of the same precisions, values and flags (the caller
  // keeps its own).
  StimulusRecord(int valid, int channel, std::vector<NumValue> values, int enable, bool copy);

  int valid;
  int channel;
  int enable;
  std::vector<NumValue> values;
};

// Checks that a unit name stays inside the current directory when it is
// used as a directory and file name: not empty, not "." or "..", without
// "/". Throws TestVectorError otherwise.
void checkUnitName(const std::string& unitName);

// Pair form: creates "./N" when it does not exist (writing "Directory
// Created: " and the stimulus path on standard error), prints "input  file
// = <path>" and "output file = <path>", opens the stimulus and the response
// file for writing (truncating them) and prints "i = <d>" and "o = <d>",
// the descriptor of each stream (0 for a failed open). A file that cannot be
// opened ends the process ("Could not open stimuli or output files\n"); a
// directory that cannot be created raises std::filesystem::filesystem_error;
// a unit name that leaves the current directory raises TestVectorError
// before anything is created.
void openStimultiFiles(std::FILE*& stimulus, std::FILE*& response, std::string unitName);
// Per-output form: opens the stimulus file and, for k = 0 .. size of
// t.outLatency - 1, the response file of output k, appended to responses.
// Prints nothing and creates no directory.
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
// floating-point values fitted first, fixed-point values without
// saturation.
void printToOutputFilesVV(const std::vector<std::FILE*>& streams, const std::vector<std::vector<NumValue>>& lists,
                          const PortSpecList& outputs, const std::vector<StimulusRecord*>& records,
                          const TestingOptions& t);

// The pattern of value v in a port's format as the stimulus line packs it:
// FPLib with the exception bits, IEEE, or fixed point; a value without a
// number packs as zero. A port of another type raises TestVectorError
// ("Problem in test-bench").
simulation::MPZ packForPort(const NumValue& v, const PortSpec& port, const TestingOptions& t);
