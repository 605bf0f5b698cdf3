#pragma once
// The connectivity index of one input description: which output channels of
// which operations drive which input channels. Every operation of the
// description forwards its connection queries here. A query terminal is a
// whole port or one channel; every answer names exactly the channels that
// correspond to the overlapping part of the query, however wide the stored
// connection is.
//
// Each input channel may have at most one driver; the index does not check
// this, the callers keep it.

#include <memory>
#include <vector>

#include "sharemill/core/operation.h"

namespace folder {

class OperationConnectivityImpl;

class OperationConnectivity {
public:
  OperationConnectivity();
  OperationConnectivity(const OperationConnectivity&) = delete;
  OperationConnectivity& operator=(const OperationConnectivity&) = delete;
  ~OperationConnectivity();

  // Whole output port of a to whole input port of b.
  void setConnection(const Operation& a, int aOutPort, const Operation& b, int bInPort);
  // Whole output port of a to one channel of b's input.
  void setConnection(const Operation& a, int aOutPort, const Operation& b, int bInPort, int bChannel);
  // One channel of a's output to the whole input port of b.
  void setConnection(const Operation& a, int aOutPort, int aChannel, const Operation& b, int bInPort);
  // One channel to one channel.
  void setConnection(const Operation& a, int aOutPort, int aChannel, const Operation& b, int bInPort,
                     int bChannel);

  std::vector<TerminalSpecification> lookupFromOutput(const Operation& op, int outPort, int channel) const;
  std::vector<TerminalSpecification> lookupFromOutput(const Operation& op, int outPort) const;
  std::vector<ConnectionSpecification> getConnectionsFromOutput(const Operation& op, int outPort,
                                                                int channel) const;
  std::vector<ConnectionSpecification> getConnectionsFromOutput(const Operation& op, int outPort) const;
  // The one output channel that drives the input channel; anything but
  // exactly one driver is an internal restriction.
  TerminalSpecification lookupFromInput(const Operation& op, int inPort, int channel) const;
  std::vector<TerminalSpecification> lookupFromInput(const Operation& op, int inPort) const;
  ConnectionSpecification getConnectionFromInput(const Operation& op, int inPort, int channel) const;
  std::vector<ConnectionSpecification> getConnectionsFromInput(const Operation& op, int inPort) const;

  // Removes every connection into and out of every port of the operation.
  void disconnect(const Operation& op);

private:
  std::unique_ptr<OperationConnectivityImpl> m_impl;
};

} // namespace folder
