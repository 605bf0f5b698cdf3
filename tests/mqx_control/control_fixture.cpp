/*
 * Builds what the control block's tests run on: a parameter file, feature settings and a wired
 * model. A change through DesignParameters writes the file afresh from both maps, names it to
 * SimParameters and resets that instance. Because those calls are static, the destructor of one
 * object also clears the file name another has set, so two should not live at once. DutModel wires
 * top/dut completely in its constructor, before a Simulation is built from it.
 */
#include "control_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "matrix.h"
#include "simstruc.h"
#include "mqx_sfunc_common/sim_parameters.h"
#include "parameters/param_keys.h"
#include "parameters/parameter_manager.h"
#include "tree_fixture.h"

namespace mctl_test {

std::vector<std::string> controlParameters(const std::string& switch6, const std::string& switch24, int count) {
  std::vector<std::string> p(static_cast<size_t>(count), "0");
  // A text is placed only where its index exists: a count of 5 gives five "0" entries, a count of
  // 6 ends with the quoted switch6. The single quotes make the entry a MATLAB character literal.
  if (count > 5) p[5] = "'" + switch6 + "'";
  if (count > 23) p[23] = "'" + switch24 + "'";
  return p;
}

simhost::SFunctionBlock& addRealControl(simhost::Model& m, const std::string& path, std::vector<std::string> parameters) {
  return m.addSFunction(path, "mqx_control", std::move(parameters))
      .maskType(product("Control Block"))
      .referenceBlock("advanced_lib/Control Block")
      .functionName("mqx_control")
      .priority(1000);
}

// m_file is built from m_dir, so m_dir must stay declared before it in the class.
DesignParameters::DesignParameters() : m_file((m_dir.path() / "design.xml").string()) {
  m_values[param::HW_DEST_DIR] = rtl().string();
  m_values[param::GENERATE_HARDWARE] = "true";
  m_values[param::CREATE_ATBS] = "true";
  write();
}

// The body runs before the members are destroyed, so SimParameters has dropped the file name by
// the time m_dir goes.
DesignParameters::~DesignParameters() {
  SimParameters::setParameterFile("");
  SimParameters::resetInstance();
}

void DesignParameters::set(const std::string& name, const std::string& value) {
  m_values[name] = value;
  write();
}

void DesignParameters::set(const std::string& group, const std::string& name, const std::string& value) {
  m_groupValues[{group, name}] = value;
  write();
}

void DesignParameters::write() {
  parameters::ReadWriteParameterManager manager(parameters::getParameterDefaultFilePath(),
                                                parameters::getParameterXSDFilePath());
  // The manager starts from the default file on each call, so both maps are applied in full; a
  // value left out here would fall back to its default.
  for (const auto& [name, value] : m_values) manager.updateParam(name, value);
  for (const auto& [key, value] : m_groupValues) manager.updateParam(key.first, param::DEFAULT_ID, key.second, value);
  manager.writeToFile(m_file);
  // The file must be complete before it is named and the instance reset.
  SimParameters::setParameterFile(m_file);
  SimParameters::resetInstance();
}

mxArray* logicalFeature(const std::string& value) { return mxCreateLogicalScalar(value == "true"); }
mxArray* textFeature(const std::string& value) { return mxCreateString(value.c_str()); }

void setFeatures(matlab::Host& host, const std::vector<Feature>& features) {
  // The pointers refer to the strings in features, which outlive the call that creates the
  // structure. Field i therefore belongs to features[i].
  std::vector<const char*> names;
  for (const Feature& f : features) names.push_back(f.name.c_str());
  mxArray* s = mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data());
  for (size_t i = 0; i < features.size(); ++i) mxSetFieldByNumber(s, 0, static_cast<int>(i), features[i].make(features[i].value));
  host.setVariable("base", "OSRLA_Features", s);
  // The structure owns its field arrays once they are set, so this frees them too.
  mxDestroyArray(s);
}

DutModel::DutModel(std::vector<std::string> controlParams, bool rootStage) {
  using simhost::fixdt;
  addRealControl(m, "top/Control", std::move(controlParams));
  addSignals(m, "top/Signals");
  m.addSubsystem("top/dut");
  addDevice(m, "top/dut/Device");
  prim("synth", "SynthInfo", 0, 0).param("style", "1");
  const std::vector<std::pair<std::string, simhost::DataType>> inputs = {
      {"v", simhost::booleanType()}, {"c", fixdt(false, 8, 0)}, {"d", fixdt(true, 16, 8)}};
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Port indices count from 0 while Inport numbers count from 1, hence port + 1 for the block.
    const int port = static_cast<int>(i);
    auto& src = m.addSource("top/" + inputs[i].first, inputs[i].second, {0.0, 1.0, 1.0});
    m.addInport("top/dut/" + inputs[i].first, port + 1);
    m.connect(src.out(0), m.find("top/dut")->in(port));
  }
  auto& cin = prim("cin", "ChannelIn", 3, 3, "boolean;ufix8;sfix16_En8");
  for (int i = 0; i < 3; ++i) m.connect(m.find("top/dut/" + inputs[static_cast<size_t>(i)].first)->out(0), cin.in(i));
  auto& k = prim("k", "Constant", 0, 1, "sfix8_En4");
  // 2.5 is exact in sfix8_En4, as 2.5 * 16 = 40.
  k.param("value", "2.5");
  auto& add = prim("add", "Add", 2, 1, "sfix18_En8");
  m.connect(cin.out(2), add.in(0));
  m.connect(k.out(0), add.in(1));
  auto& cout = prim("cout", "ChannelOut", 3, 3, "boolean;ufix8;sfix18_En8");
  m.connect(cin.out(0), cout.in(0));
  m.connect(cin.out(1), cout.in(1));
  // Exactly one branch drives cout's input 2. For a sum of 2.5 the root is about 1.5811, which
  // truncation to 8 fraction bits makes 404/256 = 1.578125.
  if (rootStage) {
    auto& toSingle = prim("tos", "Convert", 1, 1, "single");
    auto& root = prim("root", "Sqrt", 1, 1, "single");
    auto& back = prim("back", "Convert", 1, 1, "sfix18_En8");
    back.param("rndmethod", "Truncate").param("satmethod", "Wrap");
    m.connect(add.out(0), toSingle.in(0));
    m.connect(toSingle.out(0), root.in(0));
    m.connect(root.out(0), back.in(0));
    m.connect(back.out(0), cout.in(2));
  } else {
    m.connect(add.out(0), cout.in(2));
  }
  const char* outs[] = {"qv", "qc", "q"};
  for (int i = 0; i < 3; ++i) {
    auto& o = m.addOutport(std::string("top/dut/") + outs[i], i + 1);
    m.connect(cout.out(i), o.in(0));
    m.connect(m.find("top/dut")->out(i), m.addRecorder(std::string("top/r_") + outs[i]).in(0));
  }
}

simhost::SFunctionBlock& DutModel::prim(const std::string& name, const std::string& kind, int inputs, int outputs,
                                        const std::string& types) {
  return addPrimitive(m, "top/dut/" + name, kind, inputs, outputs, types);
}

void releaseUnstarted(simhost::Simulation& sim, const std::string& controlPath) {
  // Keeps the simulation's host current while the callback runs outside the simulation's own
  // calls.
  matlab::CurrentHost current(sim.host());
  SimStruct* S = sim.block(controlPath).simstruct();
  sim.block(controlPath).callbacks()->terminate(S);
}

std::vector<std::string> filesBelow(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing folder gives an empty list; the error_code form keeps the check from throwing.
  if (!std::filesystem::exists(folder, ec)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), folder).string());
  // Directory iteration has no defined order, so tests can compare lists only after this sort.
  std::sort(out.begin(), out.end());
  return out;
}

std::string readFile(const std::filesystem::path& path) {
  // Binary mode keeps line ends as stored. A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace mctl_test
