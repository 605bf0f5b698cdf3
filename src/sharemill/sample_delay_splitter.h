#pragma once
// Sample-delay splitting replaces every sample delay of an operation graph
// by a chain of sample-write and sample-read operations. The schedulers and
// the latency services recognise the two kinds by these predicates: a type
// is a sample write (read) when its parameter "splitDelayOperation" holds
// the string "splitDelayWrite" ("splitDelayRead").

namespace folder {

class OperationType;

class SampleDelaySplitter {
public:
  static bool isSampleWriteOpType(const OperationType& opType);
  static bool isSampleReadOpType(const OperationType& opType);
  // A sample write or a sample read.
  static bool isSampleOpType(const OperationType& opType);
};

} // namespace folder
