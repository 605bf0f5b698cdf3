// What the tree does as a whole: model options, the metadata file and the
// dot dump of the tree.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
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
  // A node without a parent is its own top.
  return node;
}

// "<RTL directory>/<sanitised top name><suffix>", the directory made when
// missing; the RTL directory is "." when the control object has none.
std::string treeFile(const TBlock& node, const std::string& suffix) {
  std::string directory = node.m_control ? node.m_control->getRTLDirectory() : std::string();
  if (directory.empty()) directory = ".";
  // The error code overload does not throw. When the directory cannot be made, the failure
  // surfaces in openOrFail, as the file cannot be opened there.
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  // Named after the top, so all nodes of one tree share the same path for a given suffix.
  return directory + "/" + SanitiseName(topOf(&node)->m_name) + suffix;
}

// Mode "w" empties an existing file. The caller owns the handle and must close it.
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
  // One pass over the source text, so the ampersand that starts an inserted entity is not escaped
  // again. Other bytes pass unchanged, which keeps UTF-8 sequences whole.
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
  // The first matching cast wins. Classes without a test here are reported as TBlock, for example
  // TSignalsBlock and TFoldingBlock.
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
  // Leaves the start tag open so that callers can add attributes; each caller must close it,
  // either as an empty element or through writeModel.
  indent(f, depth);
  std::fprintf(f, "<block path=\"%s\" class=\"%s\" type=\"%d\"", xmlText(b.m_path).c_str(), className(b), b.BlockType);
  if (const auto* p = dynamic_cast<const TPrimBlock*>(&b)) {
    const mqx::sfunc::BlockKind* kind = mqx::sfunc::findBlockKind(p->GetPrimType());
    // A primitive type without a table entry gets an empty kind name, but its number is still
    // written.
    std::fprintf(f, " kind=\"%s\" kindNumber=\"%d\"", kind ? kind->name : "", static_cast<int>(p->GetPrimType()));
  }
  if (const auto* r = dynamic_cast<const TRegisterBlock*>(&b))
    std::fprintf(f, " address=\"%u\" msb=\"%d\" lsb=\"%d\"", r->GetAddress(), r->GetMsb(), r->GetLsb());
  // Only the first address is written, 0 when there are none, with the count as words. Seventeen
  // significant digits bring a double back exactly, and 4096 still prints as plain 4096.
  if (const auto* m = dynamic_cast<const TSharedMemBlock*>(&b))
    std::fprintf(f, " address=\"%.17g\" words=\"%zu\" msb=\"%d\" lsb=\"%d\"",
                 m->GetAddresses().empty() ? 0.0 : m->GetAddresses().front(), m->GetAddresses().size(), m->GetTopBit(),
                 m->GetBottomBit());
}

// The latency attribute and usage element of a made model.
void writeModel(std::FILE* f, TBlock& b, const CModel* model, int depth) {
  // Both branches end the start tag, so the caller must write a closing tag afterwards. The
  // latency has to precede that end because it is an attribute, while the usage follows it as a
  // child element.
  if (model && model->IsMade()) {
    std::fprintf(f, " latency=\"%d\">\n", model->inputToOutputLatency());
    b.WriteUsageData(f);
  } else {
    std::fputs(">\n", f);
  }
  (void)depth;
}

void writeUsage(std::FILE* f, const CModel* model) {
  // Tests the model itself, so WriteUsageData does not rely on writeModel having done so.
  if (!model || !model->IsMade()) return;
  const osrla_api::ResourceUsage u = model->GetResourceUsage();
  std::fprintf(f, "<usage luts=\"%d\" dsp=\"%d\" memoryBlocks=\"%d\" memoryBits=\"%d\"/>\n",
               u.get(osrla_api::ResourceUsage::LUTS), u.get(osrla_api::ResourceUsage::DSP_BLOCKS),
               u.get(osrla_api::ResourceUsage::MEMORY_BLOCKS), u.get(osrla_api::ResourceUsage::MEMORY_BITS));
}

} // namespace

// ------------------------------------------------------------ options

CModelOptions* TBlock::FindModelOptions() {
  // Climbs until a subsystem answers with its own options; a root that is no subsystem falls back
  // to the control object's, or null without one.
  if (m_parent) return m_parent->FindModelOptions();
  return m_control ? m_control->m_modelOptions : nullptr;
}

// Defined where options.h makes CModelOptions complete, which the owning pointer m_options needs
// to delete it.
TSubSystemBlock::~TSubSystemBlock() = default;

// Builds the subsystem's options on the first call and keeps them, so later changes to the
// parent's options, the device or the clock do not reach them. The subsystem owns the result,
// which is never null.
CModelOptions* TSubSystemBlock::FindModelOptions() {
  if (m_options) return m_options.get();
  // The recursion builds the parent's options first, so its device and clock are inherited through
  // the copy unless this subsystem finds its own below.
  const CModelOptions* from = m_parent ? m_parent->FindModelOptions() : (m_control ? m_control->m_modelOptions : nullptr);
  m_options = from ? std::make_unique<CModelOptions>(*from) : std::make_unique<CModelOptions>(false);
  if (const auto* device = dynamic_cast<const TDeviceBlock*>(FindTBlock(mqx::sfunc::BLOCK_TYPE_DEVICE)))
    m_options->setDevice(device->GetDevice());
  if (const TSignalsBlock* signals = FindTSignalsBlock()) m_options->clockFrequencyMHz = *signals->m_sysClk;
  // Only the root reads this from the control object; nested subsystems receive it with the copy
  // of their parent's options.
  if (!m_parent && m_control) m_options->vsimResultsToFile = m_control->m_simResultsToFile;
  return m_options.get();
}

// ------------------------------------------------------------ metadata

void TBlock::WriteUsageData(std::FILE*) {}

void TSubSystemBlock::WriteUsageData(std::FILE* file) { writeUsage(file, m_model); }

void TModelBlock::WriteUsageData(std::FILE* file) { writeUsage(file, m_model); }

void TBlock::WriteBlockData(std::FILE* file, int depth) {
  openElement(file, *this, depth);
  std::fputs("/>\n", file);
}

// Writes children between the start and closing tags, one level deeper, so the XML nesting mirrors
// the tree.
void TSubSystemBlock::WriteBlockData(std::FILE* file, int depth) {
  openElement(file, *this, depth);
  writeModel(file, *this, m_model, depth);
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

// Can be called on any node: it climbs to the top and writes the whole tree, not just the part
// below the caller.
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
  // The callback is a plain function with a context pointer, so the lambda captures nothing and
  // gets the vector through that pointer.
  ApplyToAllBlocks([](TBlock* b, void* c) { static_cast<std::vector<TBlock*>*>(c)->push_back(b); }, &nodes);
  std::map<const TBlock*, size_t> ids;
  // Ids are complete before any edge is written, because a net may lead to a node later in the
  // list. Numbered names also keep path characters out of the dot identifiers.
  for (size_t i = 0; i < nodes.size(); ++i) ids[nodes[i]] = i;
  std::FILE* f = openOrFail(treeFile(*this, "_blocks.dot"));
  // The escaping also replaces double quotes, which would otherwise end the dot string; Graphviz
  // turns the entities back into characters.
  std::fprintf(f, "digraph \"%s\" {\n", xmlText(controlPath ? controlPath : "").c_str());
  for (size_t i = 0; i < nodes.size(); ++i)
    std::fprintf(f, "  n%zu [label=\"%s\"];\n", i, xmlText(nodes[i]->m_path).c_str());
  for (size_t i = 0; i < nodes.size(); ++i)
    for (const TPort* out : nodes[i]->m_outputs) {
      // Skips unconnected ports and ports that do not drive their net, so each net is drawn from
      // its source only.
      if (!out->m_net || out->m_net->source != out) continue;
      for (const TPort* sink : out->m_net->sinks) {
        // Sinks owned by blocks outside this subsystem have no id and get no edge. If node 0
        // drives nodes 2 and 5, the lines are n0 to n2 and n0 to n5.
        auto it = ids.find(sink->m_owner);
        if (it != ids.end()) std::fprintf(f, "  n%zu -> n%zu;\n", i, it->second);
      }
    }
  std::fputs("}\n", f);
  std::fclose(f);
}
