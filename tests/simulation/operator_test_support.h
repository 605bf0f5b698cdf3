#pragma once
// Shared pieces of the operator tests: a fixture with fresh temporary
// stacks, operand sets filled from integer lists, a transcript sink that
// records its lines, and a message interface that records keyed messages.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/operator_info.h"
#include "simulation/simulation_messages.h"
#include "simulation/temp_stacks.h"
#include "simulation/transcript.h"

namespace simulation::testing {

// Every test starts with a fresh temporary-variable context and ends
// without one; the subnormal switch is restored.
class OperatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    deallocateTempVarStacks();
    allocateTempVarStacks();
    m_savedFlush = IEEE_Single::subnormalsToZero;
  }
  void TearDown() override {
    IEEE_Single::subnormalsToZero = m_savedFlush;
    deallocateTempVarStacks();
  }

  // An operand set of `controls` control and `data` data operands of the
  // legacy fixed type, at positions 0, 1, ... in that order.
  static POperands<FixedRef> fixedOperands(std::size_t controls, std::size_t data) {
    POperands<FixedRef> ops;
    unsigned p = 0;
    for (std::size_t i = 0; i < controls; ++i)
      ops.addControl(p++, &WideFixedType::legacy);
    for (std::size_t i = 0; i < data; ++i)
      ops.addData(p++, &WideFixedType::legacy);
    return ops;
  }
  static void setControls(POperands<FixedRef>& ops, const std::vector<std::int64_t>& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
      mpz_set_si(ops.m_ctrlRefs.at(i)->getRef(), values[i]);
  }
  static void setData(POperands<FixedRef>& ops, const std::vector<std::int64_t>& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
      mpz_set_si(ops.m_dataRefs.at(i)->getRef(), values[i]);
  }
  static std::int64_t ctrl(const POperands<FixedRef>& ops, std::size_t i) {
    return mpz_get_si(ops.m_ctrlRefs.at(i)->getRef());
  }
  static std::int64_t data(const POperands<FixedRef>& ops, std::size_t i) {
    return mpz_get_si(ops.m_dataRefs.at(i)->getRef());
  }
  static std::vector<std::int64_t> controls(const POperands<FixedRef>& ops) {
    std::vector<std::int64_t> v;
    for (std::size_t i = 0; i < ops.m_ctrlRefs.size(); ++i)
      v.push_back(ctrl(ops, i));
    return v;
  }
  static std::int64_t valueOf(const MPZ& v) { return mpz_get_si(v.get()); }

private:
  bool m_savedFlush = true;
};

// Sets the block path and sample time that operator warnings report and
// restores the previous ones.
class BlockPathGuard {
public:
  BlockPathGuard(const std::string& path, int time)
      : m_path(OperatorInfo::m_blockPath), m_time(OperatorInfo::m_sampleTime) {
    OperatorInfo::m_blockPath = path;
    OperatorInfo::m_sampleTime = time;
  }
  ~BlockPathGuard() {
    OperatorInfo::m_blockPath = m_path;
    OperatorInfo::m_sampleTime = m_time;
  }
  BlockPathGuard(const BlockPathGuard&) = delete;
  BlockPathGuard& operator=(const BlockPathGuard&) = delete;

private:
  std::string m_path;
  int m_time;
};

// Records every transcript call as one text line.
class RecordingTranscript final : public TranscriptionStep {
public:
  void putName(const std::string& name) override { lines.push_back("[" + name + "]"); }
  void putAddressIn(int l) override { lines.push_back("in " + std::to_string(l)); }
  void putAddressOut(int l) override { lines.push_back("out " + std::to_string(l)); }
  void putParam(const MPZ& key, const MPZ& value) override {
    lines.push_back(mpzToString(key, 10) + ":" + mpzToString(value, 10));
  }
  void putParam(const std::string& name, const MPZ& value) override {
    lines.push_back(name + "=" + mpzToString(value, 10));
  }
  void putParam(const std::string& name, long long value) override {
    lines.push_back(name + "=" + std::to_string(value));
  }
  void putParam(const std::string& name, unsigned int value) override {
    lines.push_back(name + "=" + std::to_string(value));
  }
  void putParam(const std::string& name, int value) override {
    lines.push_back(name + "=" + std::to_string(value));
  }

  std::vector<std::string> lines;
};

// Records keyed messages; installs itself for its lifetime.
class RecordingMessages final : public util::MessageInterface {
public:
  struct Message {
    std::string kind;
    std::string id;
    Parameters parameters;
  };

  RecordingMessages() : m_previous(simulation::getMessageInterface()) { simulation::setMessageInterface(this); }
  ~RecordingMessages() { simulation::setMessageInterface(m_previous); }
  RecordingMessages(const RecordingMessages&) = delete;
  RecordingMessages& operator=(const RecordingMessages&) = delete;

  using util::MessageInterface::error;
  using util::MessageInterface::info;
  using util::MessageInterface::warning;
  void error(const std::string& id, const Parameters& p) override { messages.push_back({"error", id, p}); }
  void warning(const std::string& id, const Parameters& p) override { messages.push_back({"warning", id, p}); }
  void info(const std::string& id, const Parameters& p) override { messages.push_back({"info", id, p}); }

  std::vector<Message> messages;

private:
  util::MessageInterface* m_previous;
};

} // namespace simulation::testing
