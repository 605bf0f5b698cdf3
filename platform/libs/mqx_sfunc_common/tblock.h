#pragma once
// The block tree: one node per supported block of a design model, with named
// ports and the nets between them. Subsystem nodes hold their children in
// order; the top of a tree indexes every node by its full path.
//
// A node owns its ports, the net of each of its output ports and what it was
// given to keep; it never owns another node. A tree is deleted whole: every
// node the top's ApplyToAllBlocks visits is collected, then each is deleted
// (mqx::sfunc::deleteBlockTree); no destructor touches another node, so any
// order of deletion is safe.
//
// Paths are written as the host writes them: a "/" inside a block name is
// doubled ("top/x//y" is the block "x/y" in "top").

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CControl;
class CModel;
class CModelOptions;
class MemoryMap;
class TBlock;
class TPort;
class TSubSystemBlock;
class TSignalsBlock;
class TLinkBlock;

namespace vorsk {
class Design;
class Model;
} // namespace vorsk

namespace mqx::sfunc {
class KitTranslation;
class BusInterfaceCollections;
} // namespace mqx::sfunc

namespace mqx::sfunc {
// Block types of the nodes (TBlock::BlockType). The callers compare 0, 1, 2,
// 3, 5, 11, 12, 19, 24 and 28; the other numbers are the library's own.
enum BlockTypeNumber : int {
  BLOCK_TYPE_MODEL = 0,           // TModelBlock: library models
  BLOCK_TYPE_BLACK_BOX = 1,       // black boxes and type duplicates
  BLOCK_TYPE_SIMULINK_VECTOR = 2, // multiplexers, bus creators, complex splitters
  BLOCK_TYPE_SUBSYSTEM = 3,
  BLOCK_TYPE_PRIMITIVE = 4,
  BLOCK_TYPE_CONTROL = 5,
  BLOCK_TYPE_PORT = 6,
  BLOCK_TYPE_ENABLE_PORT = 7,
  BLOCK_TYPE_LINK = 8,
  BLOCK_TYPE_BUS_SELECTOR = 9,
  BLOCK_TYPE_REAL_IMAG_TO_COMPLEX = 10,
  BLOCK_TYPE_EXTERNAL_MEMORY_PORT = 11,
  BLOCK_TYPE_SIGNALS = 12,
  BLOCK_TYPE_DEVICE = 13,
  BLOCK_TYPE_THRESHOLD = 14,
  BLOCK_TYPE_TESTBENCH = 15,
  BLOCK_TYPE_STREAMING = 16,
  BLOCK_TYPE_KITCORE_FROM_FILE = 17,
  BLOCK_TYPE_SELECTOR = 18,
  BLOCK_TYPE_TERMINATOR = 19,
  BLOCK_TYPE_INPUT_REGISTER = 20,
  BLOCK_TYPE_OUTPUT_REGISTER = 21,
  BLOCK_TYPE_SHARED_MEMORY = 22,
  BLOCK_TYPE_BUS_STIMULUS = 23,
  BLOCK_TYPE_EXTERNAL_MEMORY = 24,
  BLOCK_TYPE_BUS_SLAVE = 25,
  BLOCK_TYPE_FOLDING = 28
};
} // namespace mqx::sfunc

// Interface types of subsystems: plain, streaming input, streaming output.
enum MERIDEL_INTERFACE_TYPE { MERIDEL_INTERFACE_NONE = 0, MERIDEL_INTERFACE_INPUT = 1, MERIDEL_INTERFACE_OUTPUT = 2 };
// Visibility of a Goto tag.
enum GotoVisibility { GOTO_LOCAL = 0, GOTO_SCOPED = 1, GOTO_GLOBAL = 2 };
// Kinds of link nodes.
enum LinkType { LINK_GOTO = 0, LINK_GOTO_TAG_VISIBILITY = 1, LINK_FROM = 2 };

// A connection: one output port and the input ports it feeds, in the order
// added. The net belongs to its source port.
struct PortNet {
  explicit PortNet(TPort* source) : source(source) {}
  TPort* source;
  std::vector<TPort*> sinks;
};

// A named port of a node.
class TPort {
public:
  TPort(TBlock* owner, const char* name, bool isInput, int index);
  // An output port deletes the net whose source it is; an input port only
  // refers to its net.
  ~TPort();
  TPort(const TPort&) = delete;
  TPort& operator=(const TPort&) = delete;

  std::string m_name;
  TBlock* m_owner;
  bool m_isInput;
  int m_index;
  // Wires of the port (its vector width), the bit and fraction widths of its
  // type (a float: exponent + fraction + 1 and the fraction), its kind.
  int m_vecWidth = 1, m_bitWidth = 0, m_fracWidth = 0;
  bool m_signed = false, m_boolean = false, m_float = false, m_complex = false;
  // The enable input of a subsystem.
  bool m_isEnable = false;
  // The port block or enable block inside a subsystem that stands for the port.
  TBlock* m_inner = nullptr;
  // A streaming interface's tag.
  bool m_hasTag = false;
  std::string m_tag;
  PortNet* m_net = nullptr;
};

class TBlock {
public:
  typedef void (*BlockFunction)(TBlock* block, void* context);

  // The node is not placed in its parent here: AddBlock places it.
  TBlock(int type, const char* name, CControl* control, TSubSystemBlock* parent, const char* path);

  // The virtual operations, in this order.
  virtual ~TBlock();
  virtual void SetMemMaps(MemoryMap* map);
  virtual MemoryMap* GetMemMaps() const;
  virtual void AddToBusInterfaceCollections(mqx::sfunc::BusInterfaceCollections& collections);
  // Calls the function for this node (a subsystem then walks its children).
  virtual void ApplyToAllBlocks(BlockFunction function, void* context);
  // The parent's options; the top gives its control object's.
  virtual CModelOptions* FindModelOptions();
  virtual void PreBuild();
  virtual void Build();
  virtual void PostBuild();
  virtual void WriteRecursiveScriptFiles(const std::string& directory);
  // The resources of the node's made model (nothing without one).
  virtual void WriteUsageData(std::FILE* file);
  // Writes "<RTL directory>/<sanitised top name>_metadata.xml": one element
  // per node of the tree in pre-order (WriteBlockData), also when nothing
  // was generated.
  virtual void WriteMetaData(const char* controlPath);
  // The node's element at the depth, with the elements of the nodes below.
  virtual void WriteBlockData(std::FILE* file, int depth);
  virtual void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation);

  TPort* addInputPort(const char* name);
  TPort* addOutputPort(const char* name);
  // The first input port of that name, else null.
  TPort* getInputPort(const char* name) const;
  const char* get_name() const { return m_name.c_str(); }
  // The last element of a path: a pointer into the argument just after the
  // last "/" that is not part of a doubled "//", or the whole text.
  static const char* getBaseName(const char* path);
  // The nearest Signals node: among the children of the node itself when it
  // is a subsystem, then of each enclosing subsystem outward; null for none.
  TSignalsBlock* FindTSignalsBlock() const;

  int BlockType;
  std::string m_name, m_path;
  CControl* m_control;
  TSubSystemBlock* m_parent;
  std::vector<TPort*> m_inputs, m_outputs;
  bool m_ignore = false, m_regroup = false;

protected:
  MemoryMap* m_memMaps = nullptr;
};

// A Goto registration of a subsystem: the tag, its visibility, and the link
// node of the Goto block (null for a tag-visibility declaration).
struct GotoRegistration {
  std::string tag;
  int visibility;
  TLinkBlock* link;
};

class TSubSystemBlock : public TBlock {
public:
  TSubSystemBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent, bool hasEnable,
                  int interfaceType, const char* description);
  // Frees the node's own model options.
  ~TSubSystemBlock() override;

  // Places a node last (first) among the children: sets its parent and
  // enters it and the nodes below it in the top's path index.
  void AddBlock(TBlock* block);
  void AddBlockToFront(TBlock* block);
  const std::vector<TBlock*>& GetBlocks() const { return m_blocks; }
  // Direct children only, the first match in child order, else null.
  TBlock* FindTBlock(const char* name) const;
  TBlock* FindTBlock(int blockType) const;
  // The subsystem node of exactly that path at or below this node, else null.
  TSubSystemBlock* getSubSystemFromPath(const char* path) const;
  // Any node of exactly that path at or below this node, else null.
  TBlock* getBlockFromPath(const char* path) const;
  // The same for a path given as a view (ours).
  TBlock* findByPath(std::string_view path) const;

  // Keeps (tag, visibility, link) records in call order; link may be null.
  void RegisterGoto(const char* tag, int visibility, TLinkBlock* link);
  const std::vector<GotoRegistration>& GetGotoRegistrations() const { return m_gotos; }

  // Synthesis settings: style 0 none, 1 scheduled, 2 not scheduled; the
  // latency constraint (a relation "<", "<=", "=", ">=", ">" and a limit);
  // bit-accurate simulation.
  void setSynthesisStyle(int style) { m_synthesisStyle = style; }
  int getSynthesisStyle() const { return m_synthesisStyle; }
  void setLatencyIsUserConstrained(bool on) { m_latencyConstrained = on; }
  bool isLatencyUserConstrained() const { return m_latencyConstrained; }
  void setConstraintLimit(int limit) { m_constraintLimit = limit; }
  int getConstraintLimit() const { return m_constraintLimit; }
  void setConstraintRelation(const char* relation) { m_constraintRelation = relation ? relation : ""; }
  const std::string& getConstraintRelation() const { return m_constraintRelation; }
  void setBitAccurate(bool on) { m_bitAccurate = on; }
  bool isBitAccurate() const { return m_bitAccurate; }

  // The model of the subsystem (not owned): recorded, marked as held, and
  // given the node's synthesis style and its bit-accurate setting as the
  // model's wide-simulation flag.
  void SetModel(CModel* model);
  CModel* GetModel() const { return m_model; }
  bool HasModel() const { return m_hasModel; }
  // The kit model translated from this node; null until the tree is
  // translated (and for an ignored subsystem).
  vorsk::Model* GetKitModel() const { return m_kitModel; }

  // Translates this node (the top) and everything below it into the design,
  // with the design's context current: one model per subsystem node. Answers
  // this node's model.
  vorsk::Model* AddModelToHierarchy(vorsk::Design& design);
  // A child subsystem: its model, and a model block in the parent's model;
  // an ignored one becomes an unsupported block without a model.
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;

  // The node itself, then each child's walk in child order.
  void ApplyToAllBlocks(BlockFunction function, void* context) override;
  // The contributions of the nodes below, in child order; an ignored
  // subsystem's only when the collections include ignored subsystems.
  void AddToBusInterfaceCollections(mqx::sfunc::BusInterfaceCollections& collections) override;
  // The memory map of the bus interface of that name: the tree's
  // contributions are collected on the first call (whether or not anything
  // was built), later calls answer the same map. Null when no node
  // contributed to that interface. The maps are made with the control
  // object's bus address width, data width and byte order and are owned by
  // this node.
  MemoryMap* GetMemMapCollections(const char* name);
  // Collects as GetMemMapCollections does (with ignored subsystems when the
  // flag is set) and hands each contributing node its map (SetMemMaps).
  void BuildMemoryInterface(bool includeIgnored);
  // Writes the simulator file list of this node's model (the sources of its
  // system in compile order) into the file, or, without one, into
  // "<RTL directory>/<sanitised top name>_msim.txt".
  void WriteModelSimFileList(const char* controlPath, std::FILE* file = nullptr);
  // For this node and each subsystem below that holds a generated model
  // (one with an interface, not a core nested in its root): the script
  // "<directory>/<model file name>_sim.sh" that analyses the model's
  // sources in the file list's order and, when the model has a test bench,
  // runs it.
  void WriteRecursiveScriptFiles(const std::string& directory) override;
  // The node's own options, made on the first call: a copy of the parent's
  // (the top's: of its control object's) with the node's Device block's
  // device and the clock of the Signals block above; the top's also with the
  // control object's bus widths and byte order, its switch of simulation
  // results written to file (vsimResultsToFile), its test-bench flag
  // (automaticTestBench) and its RTL directory as the output directory.
  // They live as long as the node.
  CModelOptions* FindModelOptions() override;
  void WriteUsageData(std::FILE* file) override;
  void WriteBlockData(std::FILE* file, int depth) override;
  // Writes "<RTL directory>/<sanitised top name>_blocks.dot": one node per
  // tree node, one edge per net sink.
  void DumpBlockDot(const char* controlPath);
  // The children's in child order, then the node's own: PreBuild gives the
  // held model its output directory (its options'); Build makes it unless
  // it is made, attaches its execution model when the control object is
  // cycle-accurate and the model has an interface, and adds it to the
  // system of the nearest model above (a core nested in its root's netlist
  // is left to its root); PostBuild only walks.
  void PreBuild() override;
  void Build() override;
  void PostBuild() override;

  bool m_hasEnable;
  bool m_enabled = false;
  int m_interfaceType;
  std::string m_description;

protected:
  friend class mqx::sfunc::KitTranslation;
  vorsk::Model* m_kitModel = nullptr;

private:
  struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using Index = std::unordered_map<std::string, TBlock*, PathHash, std::equal_to<>>;

  TSubSystemBlock* top();
  const TSubSystemBlock* top() const;
  // Enters a node and, for a subsystem, everything it indexed, in the top's
  // index (the first node of a path is kept).
  void enter(TBlock* block);
  void place(TBlock* block, bool front);
  bool isAtOrBelowThis(const TBlock* block) const;

  std::vector<TBlock*> m_blocks;
  // First child of each name (for FindTBlock by name).
  std::unordered_map<std::string, TBlock*, PathHash, std::equal_to<>> m_byName;
  // Every node at or below, by full path: used only while this node is a top.
  Index m_pathIndex;
  std::vector<GotoRegistration> m_gotos;
  std::unique_ptr<CModelOptions> m_options;
  // The collections made so far; the last is current (earlier ones stay, so
  // that maps handed out stay valid while the tree lives).
  std::vector<std::unique_ptr<mqx::sfunc::BusInterfaceCollections>> m_collections;
  mqx::sfunc::BusInterfaceCollections& collect(bool includeIgnored);
  int m_synthesisStyle = 0;
  bool m_latencyConstrained = false;
  int m_constraintLimit = 0;
  std::string m_constraintRelation;
  bool m_bitAccurate = false;
  CModel* m_model = nullptr;
  bool m_hasModel = false;
};

// A library model node.
class TModelBlock : public TBlock {
public:
  // Keeps copies of both texts; a null type name stays absent.
  TModelBlock(const char* name, CControl* control, const char* libraryRef, const char* typeName, const char* path,
              TSubSystemBlock* parent);

  const std::string& GetLibraryRef() const { return m_libraryRef; }
  // The type name, null when absent.
  const char* GetTypeName() const { return m_hasTypeName ? m_typeName.c_str() : nullptr; }
  // The type name when there is one, else the library reference after its
  // first "/" (the whole reference when it has none).
  std::string GetLibraryModelName() const;

  void SetModel(CModel* model);
  CModel* GetModel() const { return m_model; }
  bool HasModel() const { return m_hasModel; }

  // PreBuild gives the held model its output directory, Build makes it
  // (once) and adds it to the system of the nearest model above.
  void PreBuild() override;
  void Build() override;
  void PostBuild() override;
  void WriteUsageData(std::FILE* file) override;
  void WriteBlockData(std::FILE* file, int depth) override;
  // The held model's bus ranges (CModel::AddToMemoryMap).
  void AddToBusInterfaceCollections(mqx::sfunc::BusInterfaceCollections& collections) override;
  // A library IP model is the kit's IP block of its model name with the kit
  // parameters read from its dialog; any other library model an unsupported
  // block.
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;

private:
  std::string m_libraryRef;
  std::string m_typeName;
  bool m_hasTypeName;
  CModel* m_model = nullptr;
  bool m_hasModel = false;
};

// The holder lookup: the subsystem node of the path's parent path (holder
// true) or of the path itself (false); null without a control object, without
// a top block, or when no such subsystem node exists.
TSubSystemBlock* FindBlock(const char* path, CControl* control, bool holder);

namespace mqx::sfunc {

// The text before the separator that getBaseName finds ("" without one).
std::string parentPath(const char* path);

// Collects every node of the tree with ApplyToAllBlocks and deletes each.
void deleteBlockTree(TSubSystemBlock* top);

} // namespace mqx::sfunc
