#pragma once
// The port mapping of a model-from-file block: turns the signals of the
// generated model's interface units into the block's ports (one port per
// component number, in ascending order), holds one wide value per port
// element on each side, and moves the values between the ports and the
// model on every step, through the model's execution model when it carries
// one, else through the units' bound words.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mqx_common/netlist.h"
#include "simulation/port_values.h"

class KitcoreFromFileContainer {
public:
  struct PortType {
    std::int32_t width = 0;
    bool isSigned = false;
  };
  struct FuPortMap {
    bool isPort = false;
    CInOutBase* fu = nullptr;
    bool valid = false;
    std::int32_t channel = 0;
    Int64Vector words;
    std::int32_t validPort = -1;
    std::int32_t channelPort = -1;
    std::vector<std::int32_t> dataPorts;
    std::map<std::int32_t, std::int32_t> portWidth;
    std::map<std::int32_t, std::int32_t> portOffset;
  };

  // The first interface-unit signal of the model that belongs to no block
  // port (no component number): false when every signal has one. Such a
  // model cannot be mapped; the block refuses it before building a
  // container.
  static bool findSignalWithoutComponent(const CModel& model, std::string& unit, std::string& port);

  // Builds the maps; the model must give every interface signal a
  // component (an internal restriction otherwise). Output units are bound
  // to the container's words here.
  explicit KitcoreFromFileContainer(CModel* model);
  // Unbinds the units, closes the model's log and test-bench files; the
  // model stays alive.
  ~KitcoreFromFileContainer();
  KitcoreFromFileContainer(const KitcoreFromFileContainer&) = delete;
  KitcoreFromFileContainer& operator=(const KitcoreFromFileContainer&) = delete;

  // The input values into the model (and, with an execution model, the
  // steps of every input unit).
  void UpdateInputData();
  // The steps of every output unit (with an execution model) and the
  // model's outputs into the output values.
  void UpdateOutputData();

  std::vector<simulation::WideTypedFormat> mInputValues;
  std::vector<PortType> mInputTypes;
  std::map<std::int32_t, std::int32_t> mInputOffset;
  std::map<std::int32_t, std::int32_t> mOutputOffset;
  std::vector<simulation::WideTypedFormat> mOutputValues;
  std::vector<PortType> mOutputTypes;
  std::map<std::int32_t, std::int32_t> mInputWidth;
  std::map<std::int32_t, std::int32_t> mOutputWidth;
  std::int32_t mNumInputElements = 0;
  std::int32_t mNumOutputElements = 0;
  std::int32_t mNumInputPorts = 0;
  std::int32_t mNumOutputPorts = 0;
  CModel* mModel = nullptr;
  std::vector<FuPortMap> mInputMaps;
  std::vector<FuPortMap> mOutputMaps;
  std::map<std::int32_t, std::int32_t> mInputComponentPort;
  std::map<std::int32_t, std::int32_t> mOutputComponentPort;
};
