/*
 * Rewrites each delay block of an operation graph into terminal operations marked as sample writes
 * and sample reads. For one delay, the rewrite first copies its type data and the terminals around
 * it, then deletes it, and only then wires the replacement between the copied terminals. Drivers
 * and consumers are looked up when a delay's turn comes, so a delay in series with one already
 * split is joined to the operations that replaced it. The marker parameter set at creation is the
 * same one the static predicates test, and it is all that tells a write type from a read type of
 * equal width.
 */
#include "sharemill/core/sample_delay_splitter.h"

#include <map>
#include <vector>

#include "sharemill/folder_module_key_constants.h"
#include "sharemill/core/input_description.h"
#include "sharemill/core/operation_type.h"
#include "sharemill/sharemill_exception.h"
#include "util/zarn_assert.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"

namespace folder {

namespace {

// The type carries the marker parameter and its value is the constant (by
// identity of the interned value).
bool hasMarker(const OperationType& opType, const vorsk::StaticString& marker) {
  // Types without the parameter must be turned away here, before its value is asked for.
  if (!opType.isParam(local_keys::A_SPLIT_DELAY_OPERATION)) return false;
  return opType.getParamValue(local_keys::A_SPLIT_DELAY_OPERATION) == marker;
}

// Only the width comes in, so the sign and binary point of the delayed signal are not carried by
// the chain's type.
OperationType sampleOpType(int bitWidth, const vorsk::StaticString& marker) {
  ZARN_ASSERT(bitWidth >= 0, nullptr);
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  const vorsk::PureValueRef type = vorsk::NumTypeSpec::ufixed(bitWidth, 0).toValue(ctx);
  ZARN_ASSERT(type.valid(), nullptr);
  OperationType::ParamMap params;
  params.emplace(vorsk::PureValueRef(local_keys::A_SPLIT_DELAY_OPERATION),
                 vorsk::ValueRefBase<vorsk::Value>(vorsk::PureValueRef(marker)));
  const vorsk::PureValueRef zero = vorsk::NumberValue::get(0, ctx);
  return OperationType(vorsk::PureValueRef(vorsk::A_TERMINAL_BLOCK), params, {zero}, {zero}, {type}, {type});
}

} // namespace

SampleDelaySplitter::SampleDelaySplitter() : m_impl(new SampleDelaySplitterImpl()) {}

// Copying is deleted in the class, so exactly one splitter owns the implementation and frees it
// once.
SampleDelaySplitter::~SampleDelaySplitter() { delete m_impl; }

void SampleDelaySplitter::splitSampleDelays(InputDescription& inputDescription) const {
  m_impl->splitSampleDelays(inputDescription);
}

bool SampleDelaySplitter::isSampleWriteOpType(const OperationType& opType) {
  return hasMarker(opType, local_keys::A_SPLIT_DELAY_WRITE);
}

bool SampleDelaySplitter::isSampleReadOpType(const OperationType& opType) {
  return hasMarker(opType, local_keys::A_SPLIT_DELAY_READ);
}

bool SampleDelaySplitter::isSampleOpType(const OperationType& opType) {
  return isSampleWriteOpType(opType) || isSampleReadOpType(opType);
}

OperationType SampleDelaySplitterImpl::getSampleWriteOpType(int bitWidth) const {
  return sampleOpType(bitWidth, local_keys::A_SPLIT_DELAY_WRITE);
}

OperationType SampleDelaySplitterImpl::getSampleReadOpType(int bitWidth) const {
  return sampleOpType(bitWidth, local_keys::A_SPLIT_DELAY_READ);
}

// Works on one delay at a time. A delay of length 3 becomes write, read, write, read, write, read:
// the old driver feeds the first write, each read feeds the next write, and the third read feeds
// the old consumers.
void SampleDelaySplitterImpl::splitSampleDelays(InputDescription& inputDescription) const {
  const vorsk::PureValueRef delayBlock(vorsk::A_DELAY_BLOCK);
  for (Operation* delay : inputDescription.getOperations()) {
    const OperationType type = delay->getOpType();
    if (!(type.getBlockTypeRef() == delayBlock)) continue;
    const int bitWidth = type.getInputBitWidth(0);
    const int numChannels = delay->getNumChannels();
    const OperationType writeType = getSampleWriteOpType(bitWidth);
    const OperationType readType = getSampleReadOpType(bitWidth);
    // A type without the length parameter gives an empty reference here, which the assertion below
    // catches together with a length that is no integer.
    const auto delayLengthRef = vorsk::dynamic_ref_cast<vorsk::ValueRefBase<vorsk::NumberValue>>(
        type.isParam(vorsk::A_DELAY_LENGTH) ? type.getParamValue(vorsk::A_DELAY_LENGTH)
                                            : vorsk::ValueRefBase<vorsk::Value>());
    ZARN_ASSERT(delayLengthRef.valid() && delayLengthRef->isInt(), nullptr);
    const int delayLength = delayLengthRef->toInt();
    // Removing a delay of negative length would leave its consumers
    // without a driver.
    if (delayLength < 0)
      throw SharemillException("The sample delay \"" + delay->getName() + "\" has the negative length " +
                               std::to_string(delayLength) + "; a sample delay cannot be folded unless its length "
                               "is 0 or more.");

    // Drivers and consumers are kept per channel, because each channel may have its own driver and
    // any number of consumers.
    std::map<int, TerminalSpecification> drivers;
    std::map<int, std::vector<TerminalSpecification>> drivenLists;
    for (int ch = 0; ch < numChannels; ++ch) {
      drivers.emplace(ch, delay->getDriver(0, ch));
      drivenLists.emplace(ch, delay->getDrivenList(0, ch));
    }
    // From here on the delay must not be touched; the wiring below uses just the copies taken
    // above.
    inputDescription.removeAndDeleteOperation(delay);

    // Wires the old consumers in one of two ways. With sourceIsDriver set, each channel's recorded
    // driver is joined to that channel's consumers and source is ignored; otherwise output 0 of
    // source feeds them, channel by channel.
    auto connectToConsumers = [&](const Operation* source, bool sourceIsDriver) {
      for (int ch = 0; ch < numChannels; ++ch) {
        const TerminalSpecification& drivingSpec = drivers.at(ch);
        const Operation* from = sourceIsDriver ? drivingSpec.getOpPortPair().first : source;
        const int fromPort = sourceIsDriver ? drivingSpec.getOpPortPair().second : 0;
        const int fromChannel = sourceIsDriver ? drivingSpec.getBaseChannelNum() : ch;
        // The base channel alone names the terminal's channel, which holds only while the terminal
        // covers one channel.
        if (sourceIsDriver) ZARN_ASSERT(drivingSpec.getNumChannels() == 1, nullptr);
        for (const TerminalSpecification& drivenSpec : drivenLists.at(ch)) {
          ZARN_ASSERT(drivenSpec.getNumChannels() == 1, nullptr);
          inputDescription.addConnection(from, fromPort, fromChannel, drivenSpec.getOpPortPair().first,
                                         drivenSpec.getOpPortPair().second, drivenSpec.getBaseChannelNum());
        }
      }
    };
    if (delayLength == 0) {
      connectToConsumers(nullptr, true);
      continue;
    }
    const Operation* previousRead = nullptr;
    for (int k = 0; k < delayLength; ++k) {
      Operation* write = inputDescription.addNewOperation(writeType, numChannels, "");
      Operation* read = inputDescription.addNewOperation(readType, numChannels, "");
      // The first write is wired channel by channel, since the recorded drivers may be different
      // operations, ports or channels. Later writes have a single source, the read before them.
      if (k == 0) {
        for (int ch = 0; ch < numChannels; ++ch) {
          const TerminalSpecification& drivingSpec = drivers.at(ch);
          ZARN_ASSERT(drivingSpec.getNumChannels() == 1, nullptr);
          inputDescription.addConnection(drivingSpec.getOpPortPair().first, drivingSpec.getOpPortPair().second,
                                         drivingSpec.getBaseChannelNum(), write, 0, ch);
        }
      } else {
        inputDescription.addConnection(previousRead, 0, write, 0);
      }
      inputDescription.addConnection(write, 0, read, 0);
      previousRead = read;
    }
    // The length is at least 1 here, so a last read exists.
    connectToConsumers(previousRead, false);
  }
}

} // namespace folder
