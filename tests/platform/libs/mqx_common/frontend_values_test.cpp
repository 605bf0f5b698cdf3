// Generated models driven step by step through the callers' buffers, as the
// model-from-file block's container drives them; the bus hooks, the error
// callback and the log.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "frontend_support.h"
#include "kitgen_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/meridel.h"
#include "mqx_common/messages.h"

namespace frontend_values_test {

using frontend::Format;
using frontend::KitcoreContainer;
using frontend::SignalScope;
using frontend::unitNamed;
using frontend::linesOf;
using frontend::captured;
using frontend::UnitModel;

const std::vector<int> kWidths{1, 8, 63, 64, 70};

std::string portName(int w, bool s) { return std::string(s ? "s" : "u") + std::to_string(w); }

// A model with a port unit and a general-purpose unit on each side: every
// width signed and unsigned, each output the inverted input two stages
// later (valid and channel delayed alike), the general-purpose outputs the
// inputs one stage later.
std::unique_ptr<UnitModel> widthsModel(const CModelOptions* options) {
  auto model = std::make_unique<UnitModel>(options, "widths");
  std::vector<std::pair<std::string, Format>> data;
  for (int w : kWidths)
    for (bool s : {false, true}) data.push_back({portName(w, s), Format::fixed(w, 0, s)});
  UnitModel::Input in = model->addInput("xIn", data, true);
  UnitModel::Input gp =
      model->addInput("gIn", {{"g5", Format::fixed(5, 0, true)}, {"g70", Format::fixed(70, 0, false)}}, false);
  std::vector<std::pair<std::string, vorsk::Signal*>> outs;
  for (std::size_t i = 0; i < data.size(); ++i) {
    vorsk::Signal* inverted = model->as(inv(in.data[i], nullptr, "n_" + data[i].first), data[i].second,
                                        "t_" + data[i].first);
    outs.push_back({"q_" + data[i].first, model->delay(inverted, 2, "d_" + data[i].first)});
  }
  model->addOutput("qOut", model->delay(in.valid, 2, "v_d"), model->delay(in.channel, 2, "c_d"), outs, true);
  model->addOutput("gOut", nullptr, nullptr,
                   {{"h5", model->delay(gp.data[0], 1, "h5_d")}, {"h70", model->delay(gp.data[1], 1, "h70_d")}},
                   false);
  model->Make();
  return model;
}

// The low 64 bits of a port's value, read as signed when the port is.
std::int64_t wordOf(const CInOutBase* unit, int port) {
  const CFuncUnit::Port* p = unit->getSignalPorts()[static_cast<std::size_t>(port)];
  mpz_class v = frontend::portValue(unit->getValue(port), p);
  mpz_class low;
  mpz_fdiv_r_2exp(low.get_mpz_t(), v.get_mpz_t(), 64);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(mpz_get_ui(low.get_mpz_t())));
}

TEST(MqxValueExchange, TheContainerDrivesAModelAsSetValueDoes) {
  SignalScope signals;
  CModelOptions options(true);
  std::unique_ptr<UnitModel> bound = widthsModel(&options);
  std::unique_ptr<UnitModel> plain = widthsModel(&options);
  // Every signal of every interface unit carries a component.
  for (CInOutBase* unit : bound->GetInterfaceUnits())
    for (const CFuncUnit::Port* port : unit->getSignalPorts())
      EXPECT_GE(unit->lookupComponent(port->getName()), 0) << unit->GetName() << "." << port->getName();
  KitcoreContainer container(bound.get());
  // Ports: valid, channel and every data port of both input units.
  EXPECT_EQ(container.mNumInputPorts, static_cast<int>(2 * kWidths.size() + 2 + 2));
  EXPECT_EQ(container.mNumOutputPorts, static_cast<int>(2 * kWidths.size() + 2 + 2));
  EXPECT_EQ(container.mNumInputElements, container.mNumInputPorts);
  bound->Reset();
  plain->Reset();
  std::mt19937_64 random(5);
  for (int cycle = 0; cycle < 24; ++cycle) {
    // The same inputs to both: through the container's values, and through
    // setValue of the words as the bound units take them.
    for (const KitcoreContainer::FuPortMap& map : container.mInputMaps) {
      CInOutBase* twin = unitNamed(*plain, map.fu->GetName());
      ASSERT_NE(twin, nullptr);
      if (map.isPort) {
        const bool valid = (random() & 3) != 0;
        const long channel = static_cast<long>(random() % 300);
        simulation::BIGNUM_SetLong(container.mInputValues.at(static_cast<std::size_t>(container.mInputOffset.at(map.validPort))),
                                   valid);
        simulation::BIGNUM_SetLong(
            container.mInputValues.at(static_cast<std::size_t>(container.mInputOffset.at(map.channelPort))), channel);
        twin->setValue(CPortIn::O_VALID, valid ? 1L : 0L);
        twin->setValue(CPortIn::O_CHAN, channel);
      }
      for (std::size_t i = 0; i < map.dataPorts.size(); ++i) {
        std::int64_t word = static_cast<std::int64_t>(random());
        if (cycle % 5 == 0) word = i % 2 ? std::numeric_limits<std::int64_t>::min() : -1;
        simulation::BIGNUM_SetLong(
            container.mInputValues.at(static_cast<std::size_t>(container.mInputOffset.at(map.dataPorts[i]))), word);
        twin->setValue(map.fu->firstDataPort() + static_cast<int>(i), static_cast<long>(word));
      }
    }
    container.UpdateInputData();
    bound->Execute();
    container.UpdateOutputData();
    plain->Execute();
    for (const KitcoreContainer::FuPortMap& map : container.mOutputMaps) {
      CInOutBase* twin = unitNamed(*plain, map.fu->GetName());
      if (map.isPort) {
        EXPECT_EQ(mpz_get_si(container.mOutputValues.at(
                      static_cast<std::size_t>(container.mOutputOffset.at(map.validPort))).m_value),
                  mpz_get_si(twin->getValue(CPortOut::I_VALID)));
        EXPECT_EQ(mpz_get_si(container.mOutputValues.at(
                      static_cast<std::size_t>(container.mOutputOffset.at(map.channelPort))).m_value),
                  mpz_get_si(twin->getValue(CPortOut::I_CHAN)));
      }
      for (std::size_t i = 0; i < map.dataPorts.size(); ++i) {
        const int port = map.fu->firstDataPort() + static_cast<int>(i);
        const auto& value =
            container.mOutputValues.at(static_cast<std::size_t>(container.mOutputOffset.at(map.dataPorts[i])));
        ASSERT_EQ(simulation::BIGNUM_GetLong(value), wordOf(twin, port))
            << "cycle " << cycle << ", " << map.fu->GetName() << "." << map.fu->getSignalPorts()[static_cast<std::size_t>(port)]->getName();
      }
    }
  }
  // Words of a 70-bit port: the low 64 bits of the value, and a word is
  // sign-extended into it.
  CInOutBase* out = unitNamed(*plain, "gOut");
  EXPECT_EQ(out->getInPort(1)->getWidth(), 70);
}

TEST(MqxValueExchange, ComponentsGroupSignalsIntoPorts) {
  SignalScope signals;
  CModelOptions options(true);
  options.setOptionValue(synthOption::forceCombinational, 1);
  UnitModel model(&options, "components");
  UnitModel::Input in = model.addInput("g", {{"a", Format::fixed(4, 0, true)},
                                             {"b", Format::fixed(4, 0, true)},
                                             {"c", Format::fixed(4, 0, true)}},
                                       false);
  in.unit->setComponent("a", 7);
  in.unit->setComponent("b", 3);
  in.unit->setComponent("c", 3);
  model.addOutput("o", nullptr, nullptr, {{"s", add(in.data[0], in.data[1], in.data[2], nullptr, "s")}}, false);
  model.Make();
  KitcoreContainer container(&model);
  EXPECT_EQ(container.mNumInputPorts, 2);
  EXPECT_EQ(container.mInputComponentPort, (std::map<std::int32_t, std::int32_t>{{3, 0}, {7, 1}}));
  EXPECT_EQ(container.mInputWidth, (std::map<std::int32_t, std::int32_t>{{0, 2}, {1, 1}}));
  EXPECT_EQ(container.mInputOffset, (std::map<std::int32_t, std::int32_t>{{0, 0}, {1, 2}}));
  ASSERT_EQ(container.mInputMaps.size(), 1u);
  EXPECT_EQ(container.mInputMaps[0].dataPorts, (std::vector<std::int32_t>{1, 0, 0}));
  // Values move through the words of the ports they belong to.
  simulation::BIGNUM_SetLong(container.mInputValues[0], 2);   // port 0, element 0: b
  simulation::BIGNUM_SetLong(container.mInputValues[1], -3);  // port 0, element 1: c
  simulation::BIGNUM_SetLong(container.mInputValues[2], 5);   // port 1: a
  container.UpdateInputData();
  model.Execute();
  container.UpdateOutputData();
  ASSERT_EQ(container.mOutputValues.size(), 1u);
  EXPECT_EQ(simulation::BIGNUM_GetLong(container.mOutputValues[0]), 4);
  // A model with no interface units gives a container without ports.
  UnitModel empty(&options, "empty");
  KitcoreContainer none(&empty);
  EXPECT_EQ(none.mNumInputPorts + none.mNumOutputPorts, 0);
  none.UpdateInputData();
  none.UpdateOutputData();
}

TEST(MqxValueExchange, UnboundUnitsKeepTheirValuesAndResetClearsBoundOutputs) {
  SignalScope signals;
  CModelOptions options(true);
  std::unique_ptr<UnitModel> model = frontend::streamModel(&options, "stream", 2);
  model->Make();
  CInOutBase* in = unitNamed(*model, "xIn");
  auto* out = static_cast<CPortBase*>(unitNamed(*model, "qOut"));
  in->setValue(CPortIn::O_VALID, 1L);
  in->setValue(CPortIn::O_CHAN, 9L);
  in->setValue(2, -5L);
  in->setValue(3, 7L);
  Int64Vector words(1, 99);
  bool valid = false;
  std::int32_t channel = -1;
  out->SetValuePtr(words, &valid, &channel);
  model->Reset();
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(model->GetCycleCount(), 0);
  for (int c = 0; c < 3; ++c) model->Execute();
  EXPECT_EQ(model->GetCycleCount(), 3);
  EXPECT_EQ(words[0], -5 * 7 - 5);
  EXPECT_TRUE(valid);
  EXPECT_EQ(channel, 9);
  // Unbound, the unit's published values stay readable and the words keep
  // their last values.
  out->SetValuePtr(static_cast<std::int64_t*>(nullptr), nullptr, nullptr);
  in->setValue(2, 1L);
  for (int c = 0; c < 3; ++c) model->Execute();
  EXPECT_EQ(words[0], -5 * 7 - 5);
  EXPECT_EQ(mpz_get_si(out->getValue(2)), 1 * 7 + 1);
}

TEST(MqxValueExchange, BusHooksErrorCallbackAndLog) {
  SignalScope signals;
  kitgen::TempDir dir;
  CModelOptions options(true);
  options.setOutputDirectory(dir.path());
  options.setCreateFlatFileStructure(true);
  std::unique_ptr<UnitModel> model = frontend::streamModel(&options, "stream", 1);
  // A model without a bus ignores the bus and answers zeros.
  MeridelMMPortValues bus;
  bus.address = 3;
  bus.write = 1;
  bus.read = 1;
  bus.writeData = 77;
  model->setMeridelInputValues(bus);
  const MeridelMMPortValues& answer = model->readMeridelValues();
  EXPECT_EQ(answer.readData, 0);
  EXPECT_EQ(answer.readDataValid, 0);
  EXPECT_EQ(answer.address, 0);
  // A failing cycle: raised without a callback, reported to one with it.
  EXPECT_THROW(model->Execute(), OSRLAException) << "an unmade model";
  struct Seen {
    CModel* model = nullptr;
    int code = 0;
    std::string text;
    int calls = 0;
  } seen;
  model->setErrorCallback(
      [](CModel* m, int code, const char* text, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->model = m;
        s->code = code;
        s->text = text;
        ++s->calls;
      },
      &seen);
  EXPECT_NO_THROW(model->Execute());
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.model, model.get());
  EXPECT_EQ(seen.code, 1);
  EXPECT_NE(seen.text.find("'stream' is not made"), std::string::npos) << seen.text;
  model->setErrorCallback(nullptr, nullptr);
  model->Make();
  // Without an open log Trace writes nothing.
  model->Trace(true);
  EXPECT_FALSE(std::filesystem::exists(dir.file("stream.log")));
  model->OpenLog();
  model->OpenLog();
  EXPECT_TRUE(model->IsLogOpen());
  model->Reset();
  CInOutBase* in = unitNamed(*model, "xIn");
  for (int c = 0; c < 3; ++c) {
    in->setValue(CPortIn::O_VALID, 1L);
    in->setValue(CPortIn::O_CHAN, static_cast<long>(c));
    in->setValue(2, static_cast<long>(-c - 1));
    in->setValue(3, 2L);
    model->Execute();
    model->Trace(c == 0);
  }
  model->CloseLog();
  model->Trace(false);
  const std::string log = kitgen::readFile(dir.file("stream.log"));
  std::istringstream lines(log);
  std::string header, first, second, third, rest;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, third);
  EXPECT_FALSE(std::getline(lines, rest)) << "nothing after CloseLog:\n" << log;
  EXPECT_EQ(header, "# cycle | xIn: O_VALID O_CHAN x y | qOut: I_VALID I_CHAN q | gp: r");
  // Cycle 1: the inputs as applied, the outputs of the registers (reset).
  EXPECT_EQ(first, "1 | xIn: 1 0 -1 2 | qOut: 0 0 0 | gp: 0");
  EXPECT_EQ(second, "2 | xIn: 1 1 -2 2 | qOut: 1 0 -3 | gp: 1");
  EXPECT_EQ(third, "3 | xIn: 1 2 -3 2 | qOut: 1 1 -6 | gp: 0");
  bool logged = false;
  for (const CFileDesc& d : model->GetGeneratedFiles()) logged = logged || (d.fileType == FILE_TYPE_LOG);
  EXPECT_TRUE(logged);
}

} // namespace frontend_values_test
