/*
 * Answers latency requests from a cache keyed by operation type and derives scheduling delays from
 * them. A request for a block is first turned into an operation type, then takes the same path as
 * a direct one. Measuring is left to a virtual method, so a subclass can supply it while caching
 * stays here.
 */
#include "sharemill/latency_services.h"

#include <map>

#include "sharemill/sample_delay_splitter.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/synthesisoptions.h"
#include "vorsk/typeinferpass.h"

namespace folder {

namespace internal {

class LatencyServicesImpl {
public:
  explicit LatencyServicesImpl(boost::shared_ptr<const vorsk::SynthesisOptions> options)
      : m_options(std::move(options)) {}

  // The const getLatency can fill this map because constness of the owner does not extend through
  // its unique_ptr.
  std::map<OperationType, int> m_latencyCache;
  boost::shared_ptr<const vorsk::SynthesisOptions> m_options;
};

} // namespace internal

LatencyServices::LatencyServices(boost::shared_ptr<const vorsk::SynthesisOptions> options)
    : m_impl(std::make_unique<internal::LatencyServicesImpl>(std::move(options))) {}

LatencyServices::~LatencyServices() = default;

const boost::shared_ptr<const vorsk::SynthesisOptions>& LatencyServices::getSynthesisOptions() const {
  return m_impl->m_options;
}

int LatencyServices::getLatency(const OperationType& type) const {
  // Tested before the cache, so sample-delay types are neither measured nor stored.
  if (SampleDelaySplitter::isSampleOpType(type)) return 0;
  auto it = m_impl->m_latencyCache.find(type);
  if (it != m_impl->m_latencyCache.end()) return it->second;
  const int latency = measureLatency(type);
  ZARN_ASSERT(latency >= 0, "a measured latency is never negative");
  // Stored only after measuring has returned and the check has passed, so a measurement that
  // throws leaves no entry.
  m_impl->m_latencyCache.emplace(type, latency);
  return latency;
}

int LatencyServices::getLatency(const vorsk::Block& block, const std::vector<const vorsk::Block*>& refChain) const {
  // The type pass is requested on each call, even when the latency is already cached; callers that
  // hold an OperationType avoid this with the other overload.
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(vorsk::GlobalTypePass::sName);
  vorsk::PassResults results = scheduler.apply(const_cast<vorsk::Design&>(block.getModel().getDesign()));
  vorsk::GlobalTypePass* types = results.getPass<vorsk::GlobalTypePass>();
  ZARN_ASSERT(types != NULL, nullptr);
  return getLatency(OperationType::from(block, refChain, *types));
}

int LatencyServices::measureLatency(const OperationType&) const {
  ZARN_FAIL("LatencyServices::measureLatency: measuring an operation type's latency needs the generation flow");
}

int DelayInformation::getDelay(const OperationType& type) const {
  const vorsk::PureValueRef blockType = type.getBlockTypeRef();
  if (blockType == vorsk::PureValueRef(vorsk::A_INPUT_BLOCK) || blockType == vorsk::PureValueRef(vorsk::A_OUTPUT_BLOCK) ||
      blockType == vorsk::PureValueRef(vorsk::A_CONST_BLOCK) ||
      blockType == vorsk::PureValueRef(vorsk::A_MM_REGISTER_BLOCK))
    return 0;
  // A latency of 3 gives a delay of 5; a sample-delay type, with latency 0, still gets 2.
  return m_services->getLatency(type) + 2;
}

} // namespace folder
