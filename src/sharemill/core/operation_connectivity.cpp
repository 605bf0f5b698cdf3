#include "sharemill/core/operation_connectivity.h"

#include <algorithm>
#include <limits>
#include <map>

#include "util/zarn_assert.h"

namespace folder {

namespace {

// (operation, port) keys ordered by the operation's unique identifier.
struct OpPortLess {
  bool operator()(const OpPortPair& a, const OpPortPair& b) const {
    if (a.first != b.first) return *a.first < *b.first;
    return a.second < b.second;
  }
};

TerminalSpecification whole(const Operation& op, int port) { return TerminalSpecification(OpPortPair(&op, port)); }

TerminalSpecification oneChannel(const Operation& op, int port, int channel) {
  return TerminalSpecification(OpPortPair(&op, port), channel);
}

} // namespace

class OperationConnectivityImpl {
public:
  using SpecList = std::vector<TerminalSpecification>;

  std::map<TerminalSpecification, SpecList> drivingToDriven;
  std::map<TerminalSpecification, TerminalSpecification> drivenToDriving;
  std::map<OpPortPair, SpecList, OpPortLess> outputSpecLists;
  std::map<OpPortPair, SpecList, OpPortLess> inputSpecLists;
  const SpecList emptySpecList{};

  const SpecList& listOf(const std::map<OpPortPair, SpecList, OpPortLess>& lists, const OpPortPair& key) const {
    auto it = lists.find(key);
    return it == lists.end() ? emptySpecList : it->second;
  }

  const SpecList& drivenOf(const TerminalSpecification& spec) const {
    auto it = drivingToDriven.find(spec);
    return it == drivingToDriven.end() ? emptySpecList : it->second;
  }

  void connectSpecs(const TerminalSpecification& outSpecification, const TerminalSpecification& inSpecification) {
    ZARN_ASSERT(outSpecification.getNumChannels() == inSpecification.getNumChannels(), nullptr);
    const bool wasDriving = !drivenOf(outSpecification).empty();
    drivingToDriven[outSpecification].push_back(inSpecification);
    drivenToDriving.emplace(inSpecification, outSpecification);
    inputSpecLists[inSpecification.getOpPortPair()].push_back(inSpecification);
    if (!wasDriving) outputSpecLists[outSpecification.getOpPortPair()].push_back(outSpecification);
  }

  void lookupForward(const TerminalSpecification& query, SpecList& result,
                     std::vector<ConnectionSpecification>* connections) const {
    const OpPortPair queryPort = query.getOpPortPair();
    for (const TerminalSpecification& p : listOf(outputSpecLists, queryPort)) {
      if (!p.overlaps(query)) continue;
      const TerminalSpecification::ChannelRange v = p.getOverlap(query.getChannelRange());
      const int offsetOfOverlapBegin = v.baseChannel - p.getBaseChannelNum();
      for (const TerminalSpecification& inSpec : drivenOf(p)) {
        const int inSpecBeginChan = inSpec.getBaseChannelNum() + offsetOfOverlapBegin;
        ZARN_ASSERT(inSpecBeginChan >= 0, nullptr);
        ZARN_ASSERT(offsetOfOverlapBegin < inSpec.getNumChannels(), nullptr);
        const TerminalSpecification driven(inSpec.getOpPortPair(), inSpecBeginChan, v.numChannels);
        result.push_back(driven);
        if (connections)
          connections->push_back(
              ConnectionSpecification(TerminalSpecification(queryPort, v.baseChannel, v.numChannels), driven));
      }
    }
  }

  void lookupBackward(const TerminalSpecification& query, SpecList& result,
                      std::vector<ConnectionSpecification>* connections) const {
    const OpPortPair queryPort = query.getOpPortPair();
    for (const TerminalSpecification& p : listOf(inputSpecLists, queryPort)) {
      if (!p.overlaps(query)) continue;
      const TerminalSpecification::ChannelRange v = p.getOverlap(query.getChannelRange());
      const int offsetOfOverlapBegin = v.baseChannel - p.getBaseChannelNum();
      const TerminalSpecification& drivingSpec = drivenToDriving.at(p);
      const int drivingChanBegin = drivingSpec.getBaseChannelNum() + offsetOfOverlapBegin;
      ZARN_ASSERT(drivingChanBegin >= 0, nullptr);
      ZARN_ASSERT(offsetOfOverlapBegin < drivingSpec.getNumChannels(), nullptr);
      const TerminalSpecification driver(drivingSpec.getOpPortPair(), drivingChanBegin, v.numChannels);
      result.push_back(driver);
      if (connections)
        connections->push_back(
            ConnectionSpecification(driver, TerminalSpecification(queryPort, v.baseChannel, v.numChannels)));
    }
  }

  void disconnect(const Operation& op) {
    for (int k = 0; k < op.numInputs(); ++k) {
      const OpPortPair key(&op, k);
      auto listIt = inputSpecLists.find(key);
      if (listIt == inputSpecLists.end()) continue;
      for (const TerminalSpecification& q : listIt->second) {
        auto drivenIt = drivenToDriving.find(q);
        ZARN_ASSERT(drivenIt != drivenToDriving.end(), "an input terminal of the index has a driver");
        const TerminalSpecification d = drivenIt->second;
        drivenToDriving.erase(drivenIt);
        SpecList& drivingDriven = drivingToDriven[d];
        auto inputSpecPos = std::find(drivingDriven.begin(), drivingDriven.end(), q);
        ZARN_ASSERT(inputSpecPos != drivingDriven.end(), nullptr);
        drivingDriven.erase(inputSpecPos);
        if (drivingDriven.empty()) {
          SpecList& outputSpecList = outputSpecLists[d.getOpPortPair()];
          auto drivingSpecPos = std::find(outputSpecList.begin(), outputSpecList.end(), d);
          ZARN_ASSERT(drivingSpecPos != outputSpecList.end(), nullptr);
          outputSpecList.erase(drivingSpecPos);
          if (outputSpecList.empty()) outputSpecLists.erase(d.getOpPortPair());
        }
      }
      inputSpecLists.erase(listIt);
    }
    for (int k = 0; k < op.numOutputs(); ++k) {
      const OpPortPair key(&op, k);
      auto listIt = outputSpecLists.find(key);
      if (listIt == outputSpecLists.end()) continue;
      for (const TerminalSpecification& s : listIt->second) {
        for (const TerminalSpecification& q : drivenOf(s)) {
          drivenToDriving.erase(q);
          auto inputListIt = inputSpecLists.find(q.getOpPortPair());
          ZARN_ASSERT(inputListIt != inputSpecLists.end(), "a driven terminal is registered at its port");
          SpecList& inputSpecList = inputListIt->second;
          auto drivenSpecPos = std::find(inputSpecList.begin(), inputSpecList.end(), q);
          ZARN_ASSERT(drivenSpecPos != inputSpecList.end(), nullptr);
          inputSpecList.erase(drivenSpecPos);
          if (inputSpecList.empty()) inputSpecLists.erase(inputListIt);
        }
        drivingToDriven.erase(s);
      }
      outputSpecLists.erase(listIt);
    }
    // Terminals of the operation that no longer drive anything may still be
    // keys with empty lists; they name a deleted operation once it is gone,
    // so they leave with it.
    // Keys order by operation first, so they form one run that starts at
    // the smallest terminal of the operation.
    const TerminalSpecification first(OpPortPair(&op, std::numeric_limits<int>::min()), 0, 0);
    auto it = drivingToDriven.lower_bound(first);
    while (it != drivingToDriven.end() && it->first.getOpPortPair().first == &op) it = drivingToDriven.erase(it);
  }
};

OperationConnectivity::OperationConnectivity() : m_impl(std::make_unique<OperationConnectivityImpl>()) {}

OperationConnectivity::~OperationConnectivity() = default;

void OperationConnectivity::setConnection(const Operation& a, int aOutPort, const Operation& b, int bInPort) {
  m_impl->connectSpecs(whole(a, aOutPort), whole(b, bInPort));
}

void OperationConnectivity::setConnection(const Operation& a, int aOutPort, const Operation& b, int bInPort,
                                          int bChannel) {
  m_impl->connectSpecs(whole(a, aOutPort), oneChannel(b, bInPort, bChannel));
}

void OperationConnectivity::setConnection(const Operation& a, int aOutPort, int aChannel, const Operation& b,
                                          int bInPort) {
  m_impl->connectSpecs(oneChannel(a, aOutPort, aChannel), whole(b, bInPort));
}

void OperationConnectivity::setConnection(const Operation& a, int aOutPort, int aChannel, const Operation& b,
                                          int bInPort, int bChannel) {
  m_impl->connectSpecs(oneChannel(a, aOutPort, aChannel), oneChannel(b, bInPort, bChannel));
}

std::vector<TerminalSpecification> OperationConnectivity::lookupFromOutput(const Operation& op, int outPort,
                                                                           int channel) const {
  std::vector<TerminalSpecification> result;
  m_impl->lookupForward(oneChannel(op, outPort, channel), result, nullptr);
  return result;
}

std::vector<TerminalSpecification> OperationConnectivity::lookupFromOutput(const Operation& op, int outPort) const {
  std::vector<TerminalSpecification> result;
  m_impl->lookupForward(whole(op, outPort), result, nullptr);
  return result;
}

std::vector<ConnectionSpecification> OperationConnectivity::getConnectionsFromOutput(const Operation& op,
                                                                                     int outPort,
                                                                                     int channel) const {
  std::vector<TerminalSpecification> specs;
  std::vector<ConnectionSpecification> connections;
  m_impl->lookupForward(oneChannel(op, outPort, channel), specs, &connections);
  return connections;
}

std::vector<ConnectionSpecification> OperationConnectivity::getConnectionsFromOutput(const Operation& op,
                                                                                     int outPort) const {
  std::vector<TerminalSpecification> specs;
  std::vector<ConnectionSpecification> connections;
  m_impl->lookupForward(whole(op, outPort), specs, &connections);
  return connections;
}

TerminalSpecification OperationConnectivity::lookupFromInput(const Operation& op, int inPort, int channel) const {
  std::vector<TerminalSpecification> connectedSpecs;
  m_impl->lookupBackward(oneChannel(op, inPort, channel), connectedSpecs, nullptr);
  ZARN_ASSERT(connectedSpecs.size() == 1, nullptr);
  return connectedSpecs.front();
}

std::vector<TerminalSpecification> OperationConnectivity::lookupFromInput(const Operation& op, int inPort) const {
  std::vector<TerminalSpecification> result;
  m_impl->lookupBackward(whole(op, inPort), result, nullptr);
  return result;
}

ConnectionSpecification OperationConnectivity::getConnectionFromInput(const Operation& op, int inPort,
                                                                      int channel) const {
  std::vector<TerminalSpecification> specs;
  std::vector<ConnectionSpecification> connectionList;
  m_impl->lookupBackward(oneChannel(op, inPort, channel), specs, &connectionList);
  ZARN_ASSERT(connectionList.size() == 1, nullptr);
  return connectionList.front();
}

std::vector<ConnectionSpecification> OperationConnectivity::getConnectionsFromInput(const Operation& op,
                                                                                    int inPort) const {
  std::vector<TerminalSpecification> specs;
  std::vector<ConnectionSpecification> connections;
  m_impl->lookupBackward(whole(op, inPort), specs, &connections);
  return connections;
}

void OperationConnectivity::disconnect(const Operation& op) { m_impl->disconnect(op); }

} // namespace folder
