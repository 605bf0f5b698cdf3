// What the tree does as a whole: model options, the build of the models the
// nodes hold, the external memories, the memory maps, the metadata file, the
// simulator file list and scripts, and the dot dump of the tree.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "mqx_common/external_memory.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/memory_map.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "mqx_common/synth.h"
#include "mqx_common/system_build.h"
#include "mqx_common/options.h"
#include "mqx_common/resources.h"
#include "mqx_sfunc_common/block_kinds.h"
#include "mqx_sfunc_common/bus_blocks.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/tblock.h"
#include "util/zarn_assert.h"

namespace {

// The top of the node's tree.
const TBlock* topOf(const TBlock* node) {
  while (node->m_parent) node = node->m_parent;
  return node;
}

// "<RTL directory>/<sanitised top name><suffix>", the directory made when
// missing; the RTL directory is "." when the control object has none.
std::string treeFile(const TBlock& node, const std::string& suffix) {
  // A node without a control object also ends up in ".". The file name comes from the top of the
  // tree, so calls on different nodes of one tree with the same suffix and directory give the same
  // path.
  std::string directory = node.m_control ? node.m_control->getRTLDirectory() : std::string();
  if (directory.empty()) directory = ".";
  std::error_code ec;
  // The error_code form does not throw; a directory that could not be made shows up when
  // openOrFail tries to create the file in it.
  std::filesystem::create_directories(directory, ec);
  return directory + "/" + SanitiseName(topOf(&node)->m_name) + suffix;
}

// Creates the file or truncates an existing one. The callers do not test the handle themselves:
// failure is reported here, with the path and the system's reason.
std::FILE* openOrFail(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    const std::string message = "cannot write " + path + ": " + std::strerror(errno);
    ZARN_FAIL(message.c_str());
  }
  return f;
}

// Text with the five XML characters escaped.
std::string xmlText(const std::string& text) {
  // One pass over the input, so the ampersand of an inserted escape is not escaped again: a<b
  // becomes a&lt;b. The dot dump uses it as well, where it keeps a quote in a path from ending the
  // quoted label.
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default: out += c;
    }
  }
  return out;
}

// The class of a node as the metadata names it.
const char* className(const TBlock& b) {
  // dynamic_cast also matches derived classes, so a specialised primitive such as a
  // TPrimForLoopBlock is reported as TPrimBlock. Kinds not tested here fall through to the base
  // name.
  if (dynamic_cast<const TSubSystemBlock*>(&b)) return "TSubSystemBlock";
  if (dynamic_cast<const TPrimBlock*>(&b)) return "TPrimBlock";
  if (dynamic_cast<const TModelBlock*>(&b)) return "TModelBlock";
  if (dynamic_cast<const TRegisterBlock*>(&b)) return "TRegisterBlock";
  if (dynamic_cast<const TSharedMemBlock*>(&b)) return "TSharedMemBlock";
  return "TBlock";
}

void indent(std::FILE* f, int depth) {
  for (int i = 0; i < depth; ++i) std::fputs("  ", f);
}

// The attributes every node's element has.
void openElement(std::FILE* f, const TBlock& b, int depth) {
  // The start tag is left open so that the caller can add attributes. The caller must end it, with
  // "/>" for a plain node or through writeModel for a node that may hold a model.
  indent(f, depth);
  std::fprintf(f, "<block path=\"%s\" class=\"%s\" type=\"%d\"", xmlText(b.m_path).c_str(), className(b), b.BlockType);
  if (const auto* p = dynamic_cast<const TPrimBlock*>(&b)) {
    // A primitive type without an entry in the kinds table gets an empty kind name; its number is
    // written all the same.
    const mqx::sfunc::BlockKind* kind = mqx::sfunc::findBlockKind(p->GetPrimType());
    std::fprintf(f, " kind=\"%s\" kindNumber=\"%d\"", kind ? kind->name : "", static_cast<int>(p->GetPrimType()));
  }
  if (const auto* r = dynamic_cast<const TRegisterBlock*>(&b))
    std::fprintf(f, " address=\"%u\" msb=\"%d\" lsb=\"%d\"", r->GetAddress(), r->GetMsb(), r->GetLsb());
  // 17 significant digits let the double address be read back exactly. A memory without addresses
  // is written as address 0 with 0 words.
  if (const auto* m = dynamic_cast<const TSharedMemBlock*>(&b))
    std::fprintf(f, " address=\"%.17g\" words=\"%zu\" msb=\"%d\" lsb=\"%d\"",
                 m->GetAddresses().empty() ? 0.0 : m->GetAddresses().front(), m->GetAddresses().size(), m->GetTopBit(),
                 m->GetBottomBit());
}

// The latency attribute and usage element of a made model.
void writeModel(std::FILE* f, TBlock& b, const CModel* model, int depth) {
  // Both branches finish the start tag that openElement left open. The latency is an attribute and
  // must come before the ">", the usage is a child element and must come after it. A model that is
  // not made yet gets neither.
  if (model && model->IsMade()) {
    std::fprintf(f, " latency=\"%d\">\n", model->inputToOutputLatency());
    b.WriteUsageData(f);
  } else {
    std::fputs(">\n", f);
  }
  (void)depth;
}

// Tests the model itself because WriteUsageData can be called without going through writeModel; a
// null or unmade model writes nothing.
void writeUsage(std::FILE* f, const CModel* model) {
  if (!model || !model->IsMade()) return;
  const osrla_api::ResourceUsage u = model->GetResourceUsage();
  std::fprintf(f, "<usage luts=\"%d\" dsp=\"%d\" memoryBlocks=\"%d\" memoryBits=\"%d\"/>\n",
               u.get(osrla_api::ResourceUsage::LUTS), u.get(osrla_api::ResourceUsage::DSP_BLOCKS),
               u.get(osrla_api::ResourceUsage::MEMORY_BLOCKS), u.get(osrla_api::ResourceUsage::MEMORY_BITS));
}

// The model a node holds: a subsystem's or a library model node's; null
// for any other node and for a node without a model.
CModel* heldModel(const TBlock& node) {
  // HasModel is asked first, so GetModel is not called on a node that has no model.
  if (const auto* s = dynamic_cast<const TSubSystemBlock*>(&node)) return s->HasModel() ? s->GetModel() : nullptr;
  if (const auto* m = dynamic_cast<const TModelBlock*>(&node)) return m->HasModel() ? m->GetModel() : nullptr;
  return nullptr;
}

// Whether the model is a core nested in the outer model's netlist (held by
// one of its model units, at any depth).
bool nestedIn(const CModel& outer, const CModel* model) {
  // Depth-first search that does not count the outer model itself. If A holds B and B holds C,
  // nestedIn(A, C) finds C by way of B.
  for (const CFuncUnit* unit : outer.GetFuncUnits())
    if (const auto* holder = dynamic_cast<const CModelUnit*>(unit)) {
      const CModel* inner = holder->GetNestedModel();
      if (inner && (inner == model || nestedIn(*inner, model))) return true;
    }
  return false;
}

// Whether the node's model is a generated core nested in the model of a
// node above it: its root makes and writes it.
bool isNestedCore(const TBlock& node, const CModel* model) {
  // Every ancestor is looked at, not just the parent, since the core may be nested in a model
  // several levels up. An ancestor that holds this same model is passed over.
  for (const TSubSystemBlock* s = node.m_parent; s; s = s->m_parent)
    if (const CModel* outer = heldModel(*s); outer && outer != model && nestedIn(*outer, model)) return true;
  return false;
}

// The model whose system the node's model joins: that of the nearest node
// above that holds a model of the system (the top's model last).
CModel* systemParent(const TBlock& node) {
  // Ancestors whose model is a nested core are skipped. If the top holds M1, a subsystem below it
  // holds M2 nested in M1, and a node in that subsystem holds a separate M3, then M3 joins M1 and
  // not M2. The top gets null.
  for (const TSubSystemBlock* s = node.m_parent; s; s = s->m_parent)
    if (CModel* m = heldModel(*s); m && !isNestedCore(*s, m)) return m;
  return nullptr;
}

// Whether a model has an interface of its own (a generated subsystem, an IP
// model), as an empty synthesis model of a subsystem without hardware has
// not.
bool hasInterface(const CModel& model) { return !model.GetInputUnits().empty() || !model.GetOutputUnits().empty(); }

// A nested core is left alone, as it belongs to the model that contains it. Without options the
// model keeps the output directory it has.
void preBuildHeld(TBlock& node, CModel* model) {
  if (!model || isNestedCore(node, model)) return;
  if (const CModelOptions* options = node.FindModelOptions()) model->SetOutputDirectory(options->getOutputDirectory());
}

// Subsystems build their children first, so this runs for inner nodes before outer ones.
void buildHeld(TBlock& node, CModel* model) {
  if (!model || isNestedCore(node, model)) return;
  // Repeated builds are harmless to a made model: Make is not run again, and the execution model
  // below is attached just when there is none yet.
  if (!model->IsMade()) model->Make();
  if (node.m_control && node.m_control->m_cycleAccurate && hasInterface(*model) && !model->GetExecutionModel())
    model->AttachExecutionModel();
  // Because children are built first, an enclosing model that is first made in this pass has
  // received its sub-models by the time its own Make runs.
  if (CModel* parent = systemParent(node)) parent->AddSubModel(model);
}

} // namespace

// ------------------------------------------------------------ options

CModelOptions* TBlock::FindModelOptions() {
  // The request climbs until a subsystem answers with its own copy. A node without a parent uses
  // the control object's options, or null when it has no control object.
  if (m_parent) return m_parent->FindModelOptions();
  return m_control ? m_control->m_modelOptions : nullptr;
}

// Destroying unique_ptr members requires their types to be complete, as they are here.
TSubSystemBlock::~TSubSystemBlock() = default;

// Makes this subsystem's own copy on the first call and returns the same one afterwards. The climb
// through the parents makes their copies first, so settings are inherited from the top downwards.
// A later change to the control object's options does not reach copies that exist already. The
// subsystem owns the returned object.
CModelOptions* TSubSystemBlock::FindModelOptions() {
  if (m_options) return m_options.get();
  const CModelOptions* from =
      m_parent ? m_parent->FindModelOptions() : (m_control ? m_control->m_modelOptions : nullptr);
  m_options = from ? std::make_unique<CModelOptions>(*from) : std::make_unique<CModelOptions>(false);
  // A device or signals block that is found overrides the inherited value; otherwise the value
  // copied from above stands.
  if (const auto* device = dynamic_cast<const TDeviceBlock*>(FindTBlock(mqx::sfunc::BLOCK_TYPE_DEVICE)))
    m_options->setDevice(device->GetDevice());
  if (const TSignalsBlock* signals = FindTSignalsBlock()) m_options->clockFrequencyMHz = *signals->m_sysClk;
  // Lower subsystems receive these settings through the copy of their parent's options, so they
  // are applied once, at the top. An empty RTL directory leaves the copied output directory in
  // place.
  if (!m_parent && m_control) {
    // The top's copy takes the control object's settings.
    m_options->busAddressWidth = m_control->m_busAddressWidth;
    m_options->busDataWidth = m_control->m_busDataWidth;
    m_options->busBigEndian = m_control->m_bigEndian;
    m_options->vsimResultsToFile = m_control->m_simResultsToFile;
    m_options->automaticTestBench = m_control->m_createTestbenches;
    if (!m_control->getRTLDirectory().empty()) m_options->setOutputDirectory(m_control->getRTLDirectory());
  }
  return m_options.get();
}

// ------------------------------------------------------------ build

void TSubSystemBlock::PreBuild() {
  // The size is read again on each turn and no iterator is held, so the loop stays valid if a call
  // appends to the list.
  for (size_t i = 0; i < m_blocks.size(); ++i) m_blocks[i]->PreBuild();
  preBuildHeld(*this, heldModel(*this));
}

// Children before the own model: buildHeld relies on this order to register sub-models, and
// TDDRMemBlock::Build uses it to reach the top's model before this pass makes it.
void TSubSystemBlock::Build() {
  for (size_t i = 0; i < m_blocks.size(); ++i) m_blocks[i]->Build();
  buildHeld(*this, heldModel(*this));
}

void TSubSystemBlock::PostBuild() {
  for (size_t i = 0; i < m_blocks.size(); ++i) m_blocks[i]->PostBuild();
}

void TModelBlock::PreBuild() { preBuildHeld(*this, heldModel(*this)); }

void TModelBlock::Build() { buildHeld(*this, heldModel(*this)); }

void TModelBlock::PostBuild() {}

// The memory is registered with the model of the tree's top, wherever the block sits. Without such
// a model there is nothing to register with. The path serves as the key, so building again adds no
// second interface.
void TDDRMemBlock::Build() {
  TBlock* top = this;
  while (top->m_parent) top = top->m_parent;
  CModel* model = heldModel(*top);
  if (!model) return;
  // Registered once per top model.
  for (const mqx::ExternalMemoryInterface& known : model->GetExternalMemoryInterfaces())
    if (known.name == m_path) return;
  mqx::ExternalMemoryInterface memory;
  memory.name = m_path;
  memory.identifier = std::to_string(m_identifier);
  memory.busWordBytes = m_busWordBytes;
  memory.memoryWordBytes = m_memoryWordBytes;
  memory.rows = m_rows;
  memory.columns = m_columns;
  memory.banks = m_banks;
  // Its read and write ports, in tree order.
  struct Walk {
    const TDDRMemBlock* memory;
    std::vector<mqx::ExternalMemoryInterface::Port>* ports;
  } walk{this, &memory.ports};
  top->ApplyToAllBlocks(
      [](TBlock* b, void* context) {
        auto* w = static_cast<Walk*>(context);
        const auto* port = dynamic_cast<const TDDRMemPortBlock*>(b);
        // Ports are matched to this memory by pointer, so the ports of another memory in the same
        // tree are left out.
        if (!port || port->getExternalMemory() != w->memory) return;
        // The cast tells write ports from the others; a port that is not a write port is recorded
        // without byte enables.
        const auto* write = dynamic_cast<const TDDRMemWriteBlock*>(port);
        w->ports->push_back(
            {port->m_name, write != nullptr, port->GetMaxBurstCount(), write && write->HasByteEnables()});
      },
      &walk);
  // Added after the walk, when the port list is complete.
  model->AddExternalMemoryInterface(memory);
}

// ------------------------------------------------------------ memory maps

namespace mqx::sfunc {

BusInterfaceCollections::BusInterfaceCollections(int addressWidth, int dataWidth, bool bigEndian, bool includeIgnored)
    : m_addressWidth(addressWidth), m_dataWidth(dataWidth), m_bigEndian(bigEndian), m_includeIgnored(includeIgnored) {}

BusInterfaceCollections::~BusInterfaceCollections() = default;

// Gives the node the map of its interface, making the map on first use, and compares the entry
// count before and after to see whether the node added anything. The callback must therefore add
// entries and not replace them.
void BusInterfaceCollections::contribute(TBlock& node, const std::string& interfaceName,
                                         const std::function<void(MemoryMap&)>& add) {
  auto [it, fresh] = m_maps.try_emplace(interfaceName);
  if (fresh) it->second = std::make_unique<MemoryMap>(m_addressWidth, m_dataWidth, m_bigEndian);
  MemoryMap& map = *it->second;
  const size_t before = map.entries().size();
  add(map);
  // A node that added nothing is not recorded, and a map made just for it is removed again, so
  // find returns null for an interface without entries. The recorded map pointers stay valid as
  // the collection grows, because each map is held by its own unique_ptr.
  if (map.entries().size() > before)
    m_contributors.emplace_back(&node, &map);
  else if (fresh)
    m_maps.erase(it);
}

MemoryMap* BusInterfaceCollections::find(const std::string& interfaceName) const {
  auto it = m_maps.find(interfaceName);
  return it == m_maps.end() ? nullptr : it->second.get();
}

// Nodes without a control object share the interface with the empty name, the one
// GetMemMapCollections looks up for a null name.
std::string busInterfaceOf(const TBlock& node) { return node.m_control ? node.m_control->m_busInterfaceName : ""; }

} // namespace mqx::sfunc

using mqx::sfunc::BusInterfaceCollections;

void TSubSystemBlock::AddToBusInterfaceCollections(BusInterfaceCollections& collections) {
  for (TBlock* child : m_blocks) {
    // An ignored subsystem is skipped with everything below it, unless ignored ones were asked
    // for. Other ignored nodes still contribute.
    if (child->m_ignore && !collections.includesIgnored() && dynamic_cast<TSubSystemBlock*>(child)) continue;
    child->AddToBusInterfaceCollections(collections);
  }
}

// Reuses the latest collection if it was made with the same setting, otherwise gathers a new one.
// Calls with false, false, true leave two collections. Older ones are kept because nodes may still
// hold maps that BuildMemoryInterface gave them. A reused collection does not show changes made to
// the nodes since it was gathered.
BusInterfaceCollections& TSubSystemBlock::collect(bool includeIgnored) {
  if (m_collections.empty() || m_collections.back()->includesIgnored() != includeIgnored) {
    const CModelOptions defaults;
    auto collections = std::make_unique<BusInterfaceCollections>(
        m_control ? m_control->m_busAddressWidth : defaults.busAddressWidth,
        m_control ? m_control->m_busDataWidth : defaults.busDataWidth,
        m_control ? m_control->m_bigEndian : defaults.busBigEndian, includeIgnored);
    AddToBusInterfaceCollections(*collections);
    m_collections.push_back(std::move(collections));
  }
  return *m_collections.back();
}

MemoryMap* TSubSystemBlock::GetMemMapCollections(const char* name) {
  // Takes the latest collection whatever its setting for ignored subsystems; if none exists yet,
  // one without them is gathered.
  BusInterfaceCollections& collections = m_collections.empty() ? collect(false) : *m_collections.back();
  return collections.find(name ? name : "");
}

// Hands each contributor the map it shares with the other nodes of its interface. The maps remain
// owned by this subsystem's collections.
void TSubSystemBlock::BuildMemoryInterface(bool includeIgnored) {
  for (const auto& [node, map] : collect(includeIgnored).contributors()) node->SetMemMaps(map);
}

void TRegisterBlock::AddToBusInterfaceCollections(BusInterfaceCollections& collections) {
  collections.contribute(*this, mqx::sfunc::busInterfaceOf(*this), [&](MemoryMap& map) {
    map.addRegister(m_registerName, m_address, m_msb, m_lsb, GetRWMode(m_rwMode.c_str()), m_description, m_path,
                    m_initialValue);
  });
}

void TSharedMemBlock::AddToBusInterfaceCollections(BusInterfaceCollections& collections) {
  collections.contribute(*this, mqx::sfunc::busInterfaceOf(*this), [&](MemoryMap& map) {
    // Addresses are whole numbers of the bus; a negative one counts as 0.
    const double first = m_addresses.empty() ? 0.0 : m_addresses.front();
    // The range is the first address and the number of addresses: 64, 65, 66 give start 64 and
    // length 3. Bits 15 to 0 give a width of 16. The test comes before the cast because converting
    // a negative double to an unsigned type is undefined.
    map.addRange(m_name, first > 0 ? static_cast<unsigned long long>(first) : 0ULL, m_addresses.size(),
                 m_topBit - m_bottomBit + 1, GetRWMode(m_rwMode.c_str()), m_description, m_path);
  });
}

void TBusSlaveBlock::AddToBusInterfaceCollections(BusInterfaceCollections& collections) {
  const int width = m_control ? m_control->m_busDataWidth : CModelOptions().busDataWidth;
  collections.contribute(*this, mqx::sfunc::busInterfaceOf(*this), [&](MemoryMap& map) {
    // The slave's range is as wide as the data bus. A negative address or length counts as 0.
    map.addRange(m_memoryName, m_address > 0 ? static_cast<unsigned long long>(m_address) : 0ULL,
                 m_length > 0 ? static_cast<unsigned long long>(m_length) : 0ULL, width, GetRWMode(m_rwMode.c_str()),
                 m_description, m_path);
  });
}

void TModelBlock::AddToBusInterfaceCollections(BusInterfaceCollections& collections) {
  // The model adds its own entries; if it adds none, contribute does not record the node and
  // SetMemMaps is not called on it.
  if (CModel* model = heldModel(*this))
    collections.contribute(*this, mqx::sfunc::busInterfaceOf(*this),
                           [&](MemoryMap& map) { model->AddToMemoryMap(map); });
}

// ------------------------------------------------------------ file lists

void TSubSystemBlock::WriteModelSimFileList(const char*, std::FILE* file) {
  CModel* model = heldModel(*this);
  // A file passed in is written to and left open for its owner. Otherwise a file named after the
  // top of the tree is created, which stays empty when there is no model.
  if (file) {
    if (model) mqx::writeSimulatorFileList(*model, file);
    return;
  }
  std::FILE* own = openOrFail(treeFile(*this, "_msim.txt"));
  if (model) mqx::writeSimulatorFileList(*model, own);
  std::fclose(own);
}

void TSubSystemBlock::WriteRecursiveScriptFiles(const std::string& directory) {
  for (TBlock* child : m_blocks) child->WriteRecursiveScriptFiles(directory);
  CModel* model = heldModel(*this);
  // No script for a nested core, which its root writes, nor for a model without ports of its own.
  if (!model || !hasInterface(*model) || isNestedCore(*this, model)) return;
  std::error_code ec;
  std::filesystem::create_directories(directory.empty() ? "." : directory, ec);
  const std::string path = (directory.empty() ? std::string(".") : directory) + "/" + model->GetFileName() + "_sim.sh";
  std::FILE* f = openOrFail(path);
  auto quoted = [](const std::string& text) {
    std::string out = "'";
    // Inside single quotes the shell takes everything literally except the quote itself, which is
    // closed, escaped and reopened: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  // The script changes to its own directory before using the paths, so a path relative to the
  // generator's working directory would no longer resolve there.
  auto absolute = [](const std::string& p) { return std::filesystem::absolute(p).lexically_normal().string(); };
  std::fprintf(f, "#!/bin/sh\n# Analyses the sources of %s in compile order and runs its test bench.\nset -e\n",
               model->GetName().c_str());
  std::fputs("cd \"$(dirname \"$0\")\"\n", f);
  const std::vector<CFileDesc> sources = model->GetSystemSourceFiles();
  if (!sources.empty()) {
    std::fputs("ghdl -a --std=08", f);
    // The order must be kept: VHDL needs a unit analysed before the units that use it.
    for (const CFileDesc& source : sources) std::fprintf(f, " %s", quoted(absolute(source.path)).c_str());
    std::fputs("\n", f);
  }
  const std::string bench = absolute(model->GetFileInModelDir(model->GetFileName() + "_tb.vhd"));
  const std::string entity = model->GetFileName() + "_tb";
  // The bench is looked for when the script runs, so it may be written after the script. With set
  // -e, a failing analysis or elaboration stops the script before the simulation.
  std::fprintf(f, "if [ -f %s ]; then\n  ghdl -a --std=08 %s\n  ghdl -e --std=08 %s\n  ghdl -r --std=08 %s\nfi\n",
               quoted(bench).c_str(), quoted(bench).c_str(), entity.c_str(), entity.c_str());
  std::fclose(f);
  // Adds the execute bits to the permissions the file has. A failure is ignored, and the script
  // can still be run by passing it to sh.
  std::filesystem::permissions(path, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec,
                               std::filesystem::perm_options::add, ec);
}

// ------------------------------------------------------------ metadata

void TBlock::WriteUsageData(std::FILE*) {}

void TSubSystemBlock::WriteUsageData(std::FILE* file) { writeUsage(file, m_model); }

void TModelBlock::WriteUsageData(std::FILE* file) { writeUsage(file, m_model); }

void TBlock::WriteBlockData(std::FILE* file, int depth) {
  openElement(file, *this, depth);
  std::fputs("/>\n", file);
}

void TSubSystemBlock::WriteBlockData(std::FILE* file, int depth) {
  openElement(file, *this, depth);
  writeModel(file, *this, m_model, depth);
  // Children are nested inside this element, one level deeper, so the XML mirrors the tree.
  for (TBlock* child : m_blocks) child->WriteBlockData(file, depth + 1);
  indent(file, depth);
  std::fputs("</block>\n", file);
}

void TModelBlock::WriteBlockData(std::FILE* file, int depth) {
  openElement(file, *this, depth);
  writeModel(file, *this, m_model, depth);
  indent(file, depth);
  std::fputs("</block>\n", file);
}

// Writes the whole tree whichever node it is called on, since it climbs to the top first. A null
// control path becomes an empty attribute.
void TBlock::WriteMetaData(const char* controlPath) {
  TBlock* top = this;
  while (top->m_parent) top = top->m_parent;
  std::FILE* f = openOrFail(treeFile(*top, "_metadata.xml"));
  std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata control=\"%s\">\n",
               xmlText(controlPath ? controlPath : "").c_str());
  top->WriteBlockData(f, 1);
  std::fputs("</metadata>\n", f);
  std::fclose(f);
}

// ------------------------------------------------------------ dot dump

void TSubSystemBlock::DumpBlockDot(const char* controlPath) {
  std::vector<TBlock*> nodes;
  ApplyToAllBlocks([](TBlock* b, void* c) { static_cast<std::vector<TBlock*>*>(c)->push_back(b); }, &nodes);
  std::map<const TBlock*, size_t> ids;
  // The numbers are assigned before anything is written because an edge may lead to a node that
  // comes later in the list.
  for (size_t i = 0; i < nodes.size(); ++i) ids[nodes[i]] = i;
  std::FILE* f = openOrFail(treeFile(*this, "_blocks.dot"));
  std::fprintf(f, "digraph \"%s\" {\n", xmlText(controlPath ? controlPath : "").c_str());
  for (size_t i = 0; i < nodes.size(); ++i)
    std::fprintf(f, "  n%zu [label=\"%s\"];\n", i, xmlText(nodes[i]->m_path).c_str());
  for (size_t i = 0; i < nodes.size(); ++i)
    for (const TPort* out : nodes[i]->m_outputs) {
      // Edges are drawn from the port that is the net's source, so another output port on the same
      // net does not draw them again.
      if (!out->m_net || out->m_net->source != out) continue;
      for (const TPort* sink : out->m_net->sinks) {
        // One edge per sink port: a source on n2 with sinks on n5 and n7 gives two edges. Sinks
        // owned by a block outside the visited nodes are left out, as they have no number.
        auto it = ids.find(sink->m_owner);
        if (it != ids.end()) std::fprintf(f, "  n%zu -> n%zu;\n", i, it->second);
      }
    }
  std::fputs("}\n", f);
  std::fclose(f);
}
