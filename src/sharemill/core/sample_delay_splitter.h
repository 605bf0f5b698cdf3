#pragma once
// Sample-delay splitting replaces every sample delay of an operation graph
// (a delay block of N samples) by a chain of N sample-write and
// sample-read operation pairs, in series between the delay's driver and its
// consumers. A sample read gives what its write took one sample earlier,
// so the machine can keep the delayed values in storage across program
// passes. The schedulers and the latency services recognise the two kinds
// by these predicates: a type is a sample write (read) when its parameter
// "splitDelayOperation" holds the string "splitDelayWrite"
// ("splitDelayRead").

namespace folder {

class InputDescription;
class OperationType;
class SampleDelaySplitterImpl;

class SampleDelaySplitter {
public:
  SampleDelaySplitter();
  SampleDelaySplitter(const SampleDelaySplitter&) = delete;
  SampleDelaySplitter& operator=(const SampleDelaySplitter&) = delete;
  ~SampleDelaySplitter();

  // Replaces every delay of the description by its chain; a delay of
  // length 0 by direct connections from its driver to its consumers.
  void splitSampleDelays(InputDescription& inputDescription) const;

  static bool isSampleWriteOpType(const OperationType& opType);
  static bool isSampleReadOpType(const OperationType& opType);
  // A sample write or a sample read.
  static bool isSampleOpType(const OperationType& opType);

private:
  SampleDelaySplitterImpl* m_impl;
};

class SampleDelaySplitterImpl {
public:
  void splitSampleDelays(InputDescription& inputDescription) const;
  // The types of the chain for a signal of the width: a terminal block with
  // the marker parameter, one input and one output named 0, both unsigned
  // fixed point of the width.
  OperationType getSampleWriteOpType(int bitWidth) const;
  OperationType getSampleReadOpType(int bitWidth) const;
};

} // namespace folder
