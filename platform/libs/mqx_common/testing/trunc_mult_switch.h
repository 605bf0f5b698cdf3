#pragma once
// A scoped switch for tests: while it lives, truncMult asks its callers for a
// rounding bit (TruncMultResult::roundingBitRequested is true), so the
// rounding branch of a caller such as the polynomial evaluator gets a test
// path. Values are unchanged.

namespace mqx::testing {

class TruncMultRoundingRequest {
public:
  TruncMultRoundingRequest();
  ~TruncMultRoundingRequest();
  TruncMultRoundingRequest(const TruncMultRoundingRequest&) = delete;
  TruncMultRoundingRequest& operator=(const TruncMultRoundingRequest&) = delete;

private:
  bool m_previous;
};

} // namespace mqx::testing
