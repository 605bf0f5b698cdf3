// The rounding-request switch of truncMult.

#include "mqx_common/testing/trunc_mult_switch.h"

#include "mqx_common/builders.h"

namespace mqx::testing {

TruncMultRoundingRequest::TruncMultRoundingRequest() : m_previous(truncMultRoundingRequest()) {
  truncMultRoundingRequest() = true;
}

TruncMultRoundingRequest::~TruncMultRoundingRequest() { truncMultRoundingRequest() = m_previous; }

} // namespace mqx::testing
