#include "sharemill/core/operation.h"

#include <algorithm>

#include "sharemill/core/operation_connectivity.h"
#include "util/zarn_assert.h"

namespace folder {

namespace {

// Orders (operation, port) pairs by the operation's unique identifier.
bool opPortBefore(const OpPortPair& a, const OpPortPair& b) {
  if (a.first->getUniqueIdentifier() != b.first->getUniqueIdentifier())
    return a.first->getUniqueIdentifier() < b.first->getUniqueIdentifier();
  return a.second < b.second;
}

} // namespace

// ---------------------------------------------------------------- Variable

bool Variable::operator==(const Variable& other) const {
  return m_operation->getUniqueIdentifier() == other.m_operation->getUniqueIdentifier() &&
         m_portNum == other.m_portNum && m_channelNum == other.m_channelNum;
}

bool Variable::operator<(const Variable& other) const {
  const int a = m_operation->getUniqueIdentifier();
  const int b = other.m_operation->getUniqueIdentifier();
  if (a != b) return a < b;
  if (m_portNum != other.m_portNum) return m_portNum < other.m_portNum;
  return m_channelNum < other.m_channelNum;
}

int getVariableBitWidth(const Variable& variable) {
  return variable.getOperation()->getOpType().getOutputBitWidth(variable.getPortNum());
}

// ---------------------------------------------------------------- VariableRead

bool VariableRead::operator==(const VariableRead& other) const {
  return m_variable == other.m_variable &&
         m_readingOperation->getUniqueIdentifier() == other.m_readingOperation->getUniqueIdentifier() &&
         m_readingPortNum == other.m_readingPortNum && m_readingChannelNum == other.m_readingChannelNum;
}

bool VariableRead::operator<(const VariableRead& other) const {
  if (m_variable != other.m_variable) return m_variable < other.m_variable;
  const int a = m_readingOperation->getUniqueIdentifier();
  const int b = other.m_readingOperation->getUniqueIdentifier();
  if (a != b) return a < b;
  if (m_readingPortNum != other.m_readingPortNum) return m_readingPortNum < other.m_readingPortNum;
  return m_readingChannelNum < other.m_readingChannelNum;
}

// ---------------------------------------------------------------- TerminalSpecification

TerminalSpecification::TerminalSpecification(const OpPortPair& opPort)
    : m_operation(opPort.first), m_portNum(opPort.second), m_baseChannel(0),
      m_numChannels(opPort.first->getNumChannels()) {}

TerminalSpecification::TerminalSpecification(const OpPortPair& opPort, int chanNum)
    : m_operation(opPort.first), m_portNum(opPort.second), m_baseChannel(chanNum), m_numChannels(1) {
  const Operation* op = opPort.first;
  ZARN_ASSERT(chanNum >= 0, nullptr);
  ZARN_ASSERT(chanNum < op->getNumChannels(), nullptr);
}

TerminalSpecification::TerminalSpecification(const OpPortPair& opPort, int baseChanNum, int numChannels)
    : m_operation(opPort.first), m_portNum(opPort.second), m_baseChannel(baseChanNum), m_numChannels(numChannels) {
  const Operation* op = opPort.first;
  ZARN_ASSERT(baseChanNum >= 0, nullptr);
  ZARN_ASSERT(baseChanNum + numChannels - 1 < op->getNumChannels(), nullptr);
}

bool TerminalSpecification::overlaps(const TerminalSpecification& other) const {
  if (m_operation != other.m_operation || m_portNum != other.m_portNum) return false;
  const int first = std::max(m_baseChannel, other.m_baseChannel);
  const int last = std::min(m_baseChannel + m_numChannels - 1, other.m_baseChannel + other.m_numChannels - 1);
  return first <= last;
}

TerminalSpecification::ChannelRange TerminalSpecification::getOverlap(const ChannelRange& range) const {
  if (range.numChannels <= 0) return ChannelRange{0, 0};
  const int base = std::max(m_baseChannel, range.baseChannel);
  const int last = std::min(m_baseChannel + m_numChannels - 1, range.baseChannel + range.numChannels - 1);
  return ChannelRange{base, std::max(0, last - base + 1)};
}

bool TerminalSpecification::operator==(const TerminalSpecification& other) const {
  return m_operation == other.m_operation && m_portNum == other.m_portNum && m_baseChannel == other.m_baseChannel &&
         m_numChannels == other.m_numChannels;
}

bool TerminalSpecification::operator<(const TerminalSpecification& other) const {
  if (m_operation != other.m_operation) return *m_operation < *other.m_operation;
  if (m_portNum != other.m_portNum) return m_portNum < other.m_portNum;
  if (m_baseChannel != other.m_baseChannel) return m_baseChannel < other.m_baseChannel;
  return m_numChannels < other.m_numChannels;
}

// ---------------------------------------------------------------- ConnectionSpecification

ConnectionSpecification::ConnectionSpecification(const TerminalSpecification& outputSpec,
                                                 const TerminalSpecification& inputSpec)
    : m_outputSpec(outputSpec), m_inputSpec(inputSpec) {
  ZARN_ASSERT(outputSpec.getNumChannels() == inputSpec.getNumChannels(), nullptr);
}

bool ConnectionSpecification::operator==(const ConnectionSpecification& other) const {
  return m_outputSpec == other.m_outputSpec && m_inputSpec == other.m_inputSpec;
}

bool ConnectionSpecification::operator<(const ConnectionSpecification& other) const {
  if (m_outputSpec != other.m_outputSpec) return m_outputSpec < other.m_outputSpec;
  return m_inputSpec < other.m_inputSpec;
}

// ---------------------------------------------------------------- InputSignpostDescription

InputSignpostDescription::InputSignpostDescription(InputOrOutput ioType, const Operation* operation, int portNum,
                                                   StartOrEndPost postType)
    : m_ioType(ioType), m_operation(operation), m_portNum(portNum), m_postType(postType),
      m_operationIdentifier(operation != nullptr ? operation->getUniqueIdentifier() : 0) {}

// ---------------------------------------------------------------- Operation

Operation::Operation(const OperationConnectivity& connectivity, const OperationType& type, std::string name,
                     int numChannels, int uniqueIdentifier)
    : m_connectivity(connectivity), m_type(type), m_name(std::move(name)), m_numChannels(numChannels),
      m_uniqueIdentifier(uniqueIdentifier) {
  ZARN_ASSERT(numChannels >= 1, "an operation has at least one channel");
}

Variable Operation::getPortVariable(int outPortNum, int chanNum) const {
  ZARN_ASSERT(outPortNum >= 0 && outPortNum < numOutputs(), nullptr);
  ZARN_ASSERT(chanNum >= 0 && chanNum < m_numChannels, nullptr);
  return Variable(this, outPortNum, chanNum);
}

std::vector<Variable> Operation::getPortVariables(int outPortNum) const {
  ZARN_ASSERT(outPortNum >= 0 && outPortNum < numOutputs(), nullptr);
  std::vector<Variable> result;
  for (int c = 0; c < m_numChannels; ++c) result.push_back(Variable(this, outPortNum, c));
  return result;
}

std::vector<Variable> Operation::getVariables() const {
  std::vector<Variable> result;
  for (int p = 0; p < numOutputs(); ++p)
    for (int c = 0; c < m_numChannels; ++c) result.push_back(Variable(this, p, c));
  return result;
}

TerminalSpecification Operation::getDriver(int inPortNum, int chanNum) const {
  return m_connectivity.lookupFromInput(*this, inPortNum, chanNum);
}

OpPortPair Operation::getDriverPort(int inPortNum, int chanNum) const {
  return getDriver(inPortNum, chanNum).getOpPortPair();
}

ConnectionSpecification Operation::getInputConnection(int inPortNum, int chanNum) const {
  return m_connectivity.getConnectionFromInput(*this, inPortNum, chanNum);
}

std::vector<TerminalSpecification> Operation::getDriverList(int inPortNum) const {
  return m_connectivity.lookupFromInput(*this, inPortNum);
}

std::vector<ConnectionSpecification> Operation::getInputConnectionList(int inPortNum) const {
  return m_connectivity.getConnectionsFromInput(*this, inPortNum);
}

std::vector<TerminalSpecification> Operation::getDrivenList(int outPortNum) const {
  return m_connectivity.lookupFromOutput(*this, outPortNum);
}

std::vector<TerminalSpecification> Operation::getDrivenList(int outPortNum, int chanNum) const {
  return m_connectivity.lookupFromOutput(*this, outPortNum, chanNum);
}

std::vector<ConnectionSpecification> Operation::getOutputConnectionList(int outPortNum) const {
  return m_connectivity.getConnectionsFromOutput(*this, outPortNum);
}

std::vector<ConnectionSpecification> Operation::getOutputConnectionList(int outPortNum, int chanNum) const {
  return m_connectivity.getConnectionsFromOutput(*this, outPortNum, chanNum);
}

std::vector<OpPortPair> Operation::getDrivenPortList(int outPortNum) const {
  return specListToPortList(getDrivenList(outPortNum));
}

std::vector<OpPortPair> Operation::getDrivenPortList(int outPortNum, int chanNum) const {
  return specListToPortList(getDrivenList(outPortNum, chanNum));
}

std::vector<OpPortPair> Operation::getDriverPortList(int inPortNum) const {
  return specListToPortList(getDriverList(inPortNum));
}

std::vector<OpPortPair> Operation::specListToPortList(const std::vector<TerminalSpecification>& specs) {
  std::vector<OpPortPair> pairs;
  for (const TerminalSpecification& spec : specs) pairs.push_back(spec.getOpPortPair());
  std::sort(pairs.begin(), pairs.end(), opPortBefore);
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

} // namespace folder
