#pragma once
// The small value types of the operation graph of a design that is to be
// folded: operations, the variables they produce (one per output port and
// channel), variable reads, terminals (a port with a contiguous range of
// channels), connections between an output terminal and an equally wide
// input terminal, and the domain signposts.
//
// An operation with N channels stands for N executions of one operation
// kind, one per channel. A connection joins channel base_out + k of an
// output to channel base_in + k of an input. Operations compare and order
// by their unique identifier, variables by (operation, port, channel), so
// that every ordered container iterates alike in every run.

#include <string>
#include <utility>
#include <vector>

#include "sharemill/core/operation_type.h"

namespace folder {

class ConnectionSpecification;
class InputDescription;
class Operation;
class OperationConnectivity;
class TerminalSpecification;

// The value that one channel of one output of an operation produces.
class Variable {
public:
  Variable(const Variable&) = default;
  Variable& operator=(const Variable&) = default;

  const Operation* getOperation() const { return m_operation; }
  int getPortNum() const { return m_portNum; }
  int getChannelNum() const { return m_channelNum; }

  // The operations compare by unique identifier.
  bool operator==(const Variable& other) const;
  bool operator!=(const Variable& other) const { return !(*this == other); }
  // Operation unique identifier, then port, then channel.
  bool operator<(const Variable& other) const;

private:
  friend class Operation;
  Variable(const Operation* operation, int portNum, int channelNum)
      : m_operation(operation), m_portNum(portNum), m_channelNum(channelNum) {}

  const Operation* m_operation;
  int m_portNum;
  int m_channelNum;
};

// One channel of one input of an operation reading a variable.
class VariableRead {
public:
  VariableRead(const VariableRead&) = default;
  VariableRead& operator=(const VariableRead&) = default;

  Variable getVariable() const { return m_variable; }
  const Operation* getReadingOperation() const { return m_readingOperation; }
  int getReadingPortNum() const { return m_readingPortNum; }
  int getReadingChannelNum() const { return m_readingChannelNum; }

  bool operator==(const VariableRead& other) const;
  bool operator!=(const VariableRead& other) const { return !(*this == other); }
  // Variable, then the reading operation's unique identifier, then port and
  // channel.
  bool operator<(const VariableRead& other) const;

private:
  friend class InputDescription;
  VariableRead(const Variable& variable, const Operation* readingOperation, int readingPortNum,
               int readingChannelNum)
      : m_variable(variable), m_readingOperation(readingOperation), m_readingPortNum(readingPortNum),
        m_readingChannelNum(readingChannelNum) {}

  Variable m_variable;
  const Operation* m_readingOperation;
  int m_readingPortNum;
  int m_readingChannelNum;
};

using OpPortPair = std::pair<const Operation*, int>;

// One port of an operation with channels base to base + count - 1.
class TerminalSpecification {
public:
  struct ChannelRange {
    int baseChannel;
    int numChannels;
    bool operator==(const ChannelRange& other) const {
      return baseChannel == other.baseChannel && numChannels == other.numChannels;
    }
  };

  // The whole port: base 0, the operation's channel count.
  explicit TerminalSpecification(const OpPortPair& opPort);
  // One channel; it must lie within the operation's channels.
  TerminalSpecification(const OpPortPair& opPort, int chanNum);
  // A range of channels; it must lie within the operation's channels.
  TerminalSpecification(const OpPortPair& opPort, int baseChanNum, int numChannels);
  TerminalSpecification(const TerminalSpecification&) = default;
  TerminalSpecification& operator=(const TerminalSpecification&) = default;

  OpPortPair getOpPortPair() const { return OpPortPair(m_operation, m_portNum); }
  int getBaseChannelNum() const { return m_baseChannel; }
  int getNumChannels() const { return m_numChannels; }
  ChannelRange getChannelRange() const { return ChannelRange{m_baseChannel, m_numChannels}; }

  // Same operation (identity), same port and at least one shared channel.
  bool overlaps(const TerminalSpecification& other) const;
  // The channels this terminal shares with the range; (0, 0) for an empty
  // range, a count of 0 where they share none.
  ChannelRange getOverlap(const ChannelRange& range) const;

  bool operator==(const TerminalSpecification& other) const;
  bool operator!=(const TerminalSpecification& other) const { return !(*this == other); }
  // Operation unique identifier, port, base channel, channel count.
  bool operator<(const TerminalSpecification& other) const;

private:
  const Operation* m_operation;
  int m_portNum;
  int m_baseChannel;
  int m_numChannels;
};

// An output terminal joined to an equally wide input terminal.
class ConnectionSpecification {
public:
  ConnectionSpecification(const TerminalSpecification& outputSpec, const TerminalSpecification& inputSpec);
  ConnectionSpecification(const ConnectionSpecification&) = default;
  ConnectionSpecification& operator=(const ConnectionSpecification&) = default;

  TerminalSpecification getOutputSpecification() const { return m_outputSpec; }
  TerminalSpecification getInputSpecification() const { return m_inputSpec; }
  int getNumChannels() const { return m_outputSpec.getNumChannels(); }

  bool operator==(const ConnectionSpecification& other) const;
  bool operator!=(const ConnectionSpecification& other) const { return !(*this == other); }
  // The output terminals' order, then the input terminals'.
  bool operator<(const ConnectionSpecification& other) const;

private:
  TerminalSpecification m_outputSpec;
  TerminalSpecification m_inputSpec;
};

// A marker where a scheduled domain begins or ends: at an input port or an
// output of an operation.
class InputSignpostDescription {
public:
  enum InputOrOutput : int { Input = 0, Output = 1 };
  enum StartOrEndPost : int { StartPost = 0, EndPost = 1 };

  InputSignpostDescription(InputOrOutput ioType, const Operation* operation, int portNum, StartOrEndPost postType);
  InputSignpostDescription(const InputSignpostDescription&) = default;
  InputSignpostDescription& operator=(const InputSignpostDescription&) = default;

  InputOrOutput getIOType() const { return m_ioType; }
  const Operation* getOperation() const { return m_operation; }
  int getPortNum() const { return m_portNum; }
  StartOrEndPost getPostType() const { return m_postType; }
  // The unique identifier the operation had when the signpost was made (0
  // for none): a signpost outlives the removal of its operation, and the
  // identifier tells it from a later operation at the same address.
  int getOperationIdentifier() const { return m_operationIdentifier; }

private:
  InputOrOutput m_ioType;
  const Operation* m_operation;
  int m_portNum;
  StartOrEndPost m_postType;
  int m_operationIdentifier;
};

// One operation of the graph. Created and deleted only by its input
// description; copies compare equal to their original.
class Operation {
public:
  Operation(const Operation& other) = default;
  Operation& operator=(const Operation&) = delete;
  ~Operation() = default;

  OperationType getOpType() const { return m_type; }
  int numInputs() const { return m_type.getNumInputs(); }
  int numOutputs() const { return m_type.getNumOutputs(); }
  int getNumChannels() const { return m_numChannels; }
  int getUniqueIdentifier() const { return m_uniqueIdentifier; }
  std::string getName() const { return m_name; }

  Variable getPortVariable(int outPortNum, int chanNum) const;
  // One variable per channel of the output, channel 0 first.
  std::vector<Variable> getPortVariables(int outPortNum) const;
  // Every output in port order, each with its channels in order.
  std::vector<Variable> getVariables() const;

  bool operator==(const Operation& other) const { return m_uniqueIdentifier == other.m_uniqueIdentifier; }
  bool operator!=(const Operation& other) const { return !(*this == other); }
  bool operator<(const Operation& other) const { return m_uniqueIdentifier < other.m_uniqueIdentifier; }

  // Connection queries, answered by the connectivity index.
  TerminalSpecification getDriver(int inPortNum, int chanNum) const;
  OpPortPair getDriverPort(int inPortNum, int chanNum) const;
  ConnectionSpecification getInputConnection(int inPortNum, int chanNum) const;
  std::vector<TerminalSpecification> getDriverList(int inPortNum) const;
  std::vector<ConnectionSpecification> getInputConnectionList(int inPortNum) const;
  std::vector<TerminalSpecification> getDrivenList(int outPortNum) const;
  std::vector<TerminalSpecification> getDrivenList(int outPortNum, int chanNum) const;
  std::vector<ConnectionSpecification> getOutputConnectionList(int outPortNum) const;
  std::vector<ConnectionSpecification> getOutputConnectionList(int outPortNum, int chanNum) const;
  std::vector<OpPortPair> getDrivenPortList(int outPortNum) const;
  std::vector<OpPortPair> getDrivenPortList(int outPortNum, int chanNum) const;
  std::vector<OpPortPair> getDriverPortList(int inPortNum) const;

private:
  friend class InputDescription;
  Operation(const OperationConnectivity& connectivity, const OperationType& type, std::string name, int numChannels,
            int uniqueIdentifier);

  // The distinct (operation, port) pairs of the terminals, ordered by the
  // operations' unique identifiers and then by port.
  static std::vector<OpPortPair> specListToPortList(const std::vector<TerminalSpecification>& specs);

  const OperationConnectivity& m_connectivity;
  OperationType m_type;
  std::string m_name;
  int m_numChannels;
  int m_uniqueIdentifier;
};

// Orders operation pointers by unique identifier.
struct OperationPtrCompare {
  bool operator()(const Operation* a, const Operation* b) const { return *a < *b; }
};

// Orders variables by operation unique identifier, port and channel.
struct VariableCompare {
  bool operator()(const Variable& a, const Variable& b) const { return a < b; }
};

// The bit width of the variable's output: the total width of a fixed-point
// output, the float width of a floating-point one.
int getVariableBitWidth(const Variable& variable);

} // namespace folder
