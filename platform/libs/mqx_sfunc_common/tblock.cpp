// The block tree: nodes, ports, subsystems with their path index, library
// model nodes, path helpers and the holder lookup.

#include "mqx_sfunc_common/tblock.h"

#include <cstring>

#include "mqx_common/netlist.h"
#include "mqx_sfunc_common/bus_blocks.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "util/zarn_assert.h"

using namespace mqx::sfunc;

namespace {

// Maps a null C string to the empty one, because building a std::string or std::string_view from
// null is undefined behaviour.
const char* orEmpty(const char* text) { return text ? text : ""; }

} // namespace

// ------------------------------------------------------------------ TPort

TPort::TPort(TBlock* owner, const char* name, bool isInput, int index)
    : m_name(orEmpty(name)), m_owner(owner), m_isInput(isInput), m_index(index) {}

// The direction is tested first, so an input port never reads its net. That matters when a tree is
// deleted: the feeding node may be gone already, and the net with it.
TPort::~TPort() {
  if (!m_isInput && m_net && m_net->source == this) delete m_net;
}

// ----------------------------------------------------------------- TBlock

TBlock::TBlock(int type, const char* name, CControl* control, TSubSystemBlock* parent, const char* path)
    : BlockType(type), m_name(orEmpty(name)), m_path(orEmpty(path)), m_control(control), m_parent(parent) {}

// Nets are not deleted here directly; each goes with the output port that is its source.
TBlock::~TBlock() {
  for (TPort* p : m_inputs) delete p;
  for (TPort* p : m_outputs) delete p;
}

// Only the pointer is stored, and the destructor does not delete the map.
void TBlock::SetMemMaps(MemoryMap* map) { m_memMaps = map; }

MemoryMap* TBlock::GetMemMaps() const { return m_memMaps; }

// By default a node contributes nothing; types with bus ranges override this.
void TBlock::AddToBusInterfaceCollections(BusInterfaceCollections&) {}

void TBlock::ApplyToAllBlocks(BlockFunction function, void* context) { function(this, context); }

void TBlock::PreBuild() {}
void TBlock::Build() {}
void TBlock::PostBuild() {}

void TBlock::WriteRecursiveScriptFiles(const std::string&) {}

TPort* TBlock::addInputPort(const char* name) {
  // The index is the port count before the push, so the third input gets index 2.
  m_inputs.push_back(new TPort(this, name, true, static_cast<int>(m_inputs.size())));
  return m_inputs.back();
}

TPort* TBlock::addOutputPort(const char* name) {
  m_outputs.push_back(new TPort(this, name, false, static_cast<int>(m_outputs.size())));
  return m_outputs.back();
}

// A null name is looked up as the empty name, matching how the constructor stores a null port
// name. With duplicate names the lowest index wins.
TPort* TBlock::getInputPort(const char* name) const {
  const char* wanted = orEmpty(name);
  for (TPort* p : m_inputs)
    if (p->m_name == wanted) return p;
  return nullptr;
}

const char* TBlock::getBaseName(const char* path) {
  if (!path) return "";
  // From the right; a doubled "//" is a slash inside a name and is skipped
  // whole.
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(std::strlen(path)) - 1; i >= 0; --i) {
    if (path[i] != '/') continue;
    if (i > 0 && path[i - 1] == '/') {
      --i;
      continue;
    }
    return path + i + 1;
  }
  return path;
}

TSignalsBlock* TBlock::FindTSignalsBlock() const {
  const TSubSystemBlock* system = dynamic_cast<const TSubSystemBlock*>(this);
  // A node that is not a subsystem has no children to search, so the search starts at its parent.
  if (!system) system = m_parent;
  for (; system; system = system->m_parent)
    if (auto* signals = dynamic_cast<TSignalsBlock*>(system->FindTBlock(BLOCK_TYPE_SIGNALS))) return signals;
  return nullptr;
}

// -------------------------------------------------------- TSubSystemBlock

TSubSystemBlock::TSubSystemBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent,
                                 bool hasEnable, int interfaceType, const char* description)
    : TBlock(BLOCK_TYPE_SUBSYSTEM, name, control, parent, path), m_hasEnable(hasEnable), m_interfaceType(interfaceType),
      m_description(orEmpty(description)) {
  // A new node indexes itself, so a top can be found by its own path. Once it has a parent,
  // lookups use the index of the parent's top, where AddBlock enters it.
  if (!m_path.empty()) m_pathIndex.emplace(m_path, this);
}

TSubSystemBlock* TSubSystemBlock::top() {
  TSubSystemBlock* s = this;
  while (s->m_parent) s = s->m_parent;
  return s;
}

const TSubSystemBlock* TSubSystemBlock::top() const { return const_cast<TSubSystemBlock*>(this)->top(); }

void TSubSystemBlock::enter(TBlock* block) {
  TSubSystemBlock* root = top();
  if (!block->m_path.empty()) root->m_pathIndex.emplace(block->m_path, block);
  // A subsystem placed here brings the nodes it indexed while it was a top.
  if (auto* subsystem = dynamic_cast<TSubSystemBlock*>(block); subsystem && subsystem != root) {
    // emplace leaves an existing path alone, so the node entered first keeps it.
    for (auto& [path, node] : subsystem->m_pathIndex) root->m_pathIndex.emplace(path, node);
    // Lookups always go through the top's index, so the entries of a node that is no longer a top
    // would serve nothing.
    subsystem->m_pathIndex.clear();
  }
}

void TSubSystemBlock::place(TBlock* block, bool front) {
  ZARN_ASSERT(block != nullptr, "a null node cannot be placed");
  // This replaces the parent given to the constructor. Path lookups rely on it, since
  // isAtOrBelowThis climbs these links.
  block->m_parent = this;
  if (front) {
    m_blocks.insert(m_blocks.begin(), block);
    // The new node is now the first child, so it takes over its name from any earlier holder. When
    // appending, emplace leaves the earlier child in place, which keeps the name lookup in step
    // with child order.
    m_byName[block->m_name] = block;
  } else {
    m_blocks.push_back(block);
    m_byName.emplace(block->m_name, block);
  }
  enter(block);
}

void TSubSystemBlock::AddBlock(TBlock* block) { place(block, false); }

void TSubSystemBlock::AddBlockToFront(TBlock* block) { place(block, true); }

TBlock* TSubSystemBlock::FindTBlock(const char* name) const {
  auto it = m_byName.find(std::string_view(orEmpty(name)));
  return it == m_byName.end() ? nullptr : it->second;
}

TBlock* TSubSystemBlock::FindTBlock(int blockType) const {
  for (TBlock* b : m_blocks)
    if (b->BlockType == blockType) return b;
  return nullptr;
}

bool TSubSystemBlock::isAtOrBelowThis(const TBlock* block) const {
  if (!m_parent) return true; // a top holds only what is below it
  for (const TBlock* b = block; b; b = b->m_parent)
    if (b == this) return true;
  return false;
}

TBlock* TSubSystemBlock::getBlockFromPath(const char* path) const {
  return path ? findByPath(std::string_view(path)) : nullptr;
}

TBlock* TSubSystemBlock::findByPath(std::string_view path) const {
  const Index& index = top()->m_pathIndex;
  auto it = index.find(path);
  // The index covers the whole tree, so a hit may lie outside this node. Asked of "top/a", the
  // path "top/b" is found, but climbing from it never meets "top/a" and the answer is null.
  if (it == index.end() || !isAtOrBelowThis(it->second)) return nullptr;
  return it->second;
}

TSubSystemBlock* TSubSystemBlock::getSubSystemFromPath(const char* path) const {
  // The cast answers null both for a path that is not found and for a node that is not a
  // subsystem.
  return dynamic_cast<TSubSystemBlock*>(getBlockFromPath(path));
}

void TSubSystemBlock::RegisterGoto(const char* tag, int visibility, TLinkBlock* link) {
  m_gotos.push_back(GotoRegistration{orEmpty(tag), visibility, link});
}

// The style and the bit-accurate flag are handed over at this moment, while their setters only
// store them, so set both before calling this. Null drops the held model and clears the flag.
void TSubSystemBlock::SetModel(CModel* model) {
  m_model = model;
  m_hasModel = model != nullptr;
  if (!model) return;
  model->setSynthesisStyle(m_synthesisStyle);
  model->setWideSimulation(m_bitAccurate);
}

void TSubSystemBlock::ApplyToAllBlocks(BlockFunction function, void* context) {
  function(this, context);
  // By index: a function may add nodes while the walk goes on.
  for (size_t i = 0; i < m_blocks.size(); ++i) m_blocks[i]->ApplyToAllBlocks(function, context);
}

// ------------------------------------------------------------ TModelBlock

TModelBlock::TModelBlock(const char* name, CControl* control, const char* libraryRef, const char* typeName,
                         const char* path, TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_MODEL, name, control, parent, path), m_libraryRef(orEmpty(libraryRef)),
      m_typeName(orEmpty(typeName)), m_hasTypeName(typeName != nullptr) {}

std::string TModelBlock::GetLibraryModelName() const {
  // A type name that is present but empty still counts and is returned as it is.
  if (m_hasTypeName) return m_typeName;
  const size_t slash = m_libraryRef.find('/');
  // Only the first slash separates: "lib/a/b" gives "a/b".
  return slash == std::string::npos ? m_libraryRef : m_libraryRef.substr(slash + 1);
}

void TModelBlock::SetModel(CModel* model) {
  m_model = model;
  m_hasModel = model != nullptr;
}

// ------------------------------------------------------------------ lookups

TSubSystemBlock* FindBlock(const char* path, CControl* control, bool holder) {
  if (!path || !control || !control->m_topBlock) return nullptr;
  std::string_view wanted(path);
  if (holder) {
    const char* base = TBlock::getBaseName(path);
    // Without a separator the length below would be -1, a huge value once cast to size_t.
    if (base == path) return nullptr; // no parent path
    // The length leaves out the separator: for "top/x//y" the base starts at 4, so 3 characters
    // remain, "top".
    wanted = std::string_view(path, static_cast<size_t>(base - path - 1));
  }
  return dynamic_cast<TSubSystemBlock*>(control->m_topBlock->findByPath(wanted));
}

namespace mqx::sfunc {

std::string parentPath(const char* path) {
  if (!path) return std::string();
  const char* base = TBlock::getBaseName(path);
  if (base == path) return std::string();
  return std::string(path, static_cast<size_t>(base - path - 1));
}

void deleteBlockTree(TSubSystemBlock* top) {
  if (!top) return;
  std::vector<TBlock*> nodes;
  // Nodes are collected before the first delete because the walk reads each subsystem's child list
  // after calling the function on it; deleting during the walk would read freed memory. The lambda
  // captures nothing, so it converts to a plain function pointer, and the vector travels through
  // the context argument.
  top->ApplyToAllBlocks(
      [](TBlock* block, void* context) { static_cast<std::vector<TBlock*>*>(context)->push_back(block); }, &nodes);
  for (TBlock* b : nodes) delete b;
}

} // namespace mqx::sfunc
