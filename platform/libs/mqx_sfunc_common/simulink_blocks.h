#pragma once
// Nodes of the host's own blocks and of the blocks the kit does not model:
// black boxes and type duplicates, Kitcore-from-file and streaming sink and
// source blocks, multiplexers, bus and complex blocks, selectors and
// terminators, the port blocks of subsystems with their enable port, and
// the Goto, From and tag-visibility links.

#include <string>

#include "mqx_sfunc_common/tblock.h"

// A block the kit does not model: translated as an unsupported block.
class TBlackBox : public TBlock {
public:
  // Keeps its own copy of the type name (null stays null).
  TBlackBox(const char* name, CControl* control, TSubSystemBlock* parent, const char* path, const char* typeName);
  ~TBlackBox() override;
  TBlackBox(const TBlackBox&) = delete;
  TBlackBox& operator=(const TBlackBox&) = delete;

  // A heap copy of the type name, and the node's second member (null).
  char* m_typeName;
  void* m_userData = nullptr;
};

// A type duplicate: ties the types of its ports; no block of its own.
class TTypeDup : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TTypeDup(const char* name, CControl* control, TSubSystemBlock* parent, const char* path);
};

// A Kitcore block driven by a description file (translated as unsupported:
// its own S-function runs it).
class TKitcoreFromFileBlock : public TBlock {
public:
  TKitcoreFromFileBlock(const char* name, CControl* control, const char* libraryRef, const char* typeName,
                        const char* path, TSubSystemBlock* parent, const char* descriptionFile);
  const std::string& GetLibraryRef() const { return m_libraryRef; }
  const std::string& GetTypeName() const { return m_typeName; }
  // Null when the block has no description file.
  const char* GetDescriptionFile() const { return m_hasDescriptionFile ? m_descriptionFile.c_str() : nullptr; }

private:
  std::string m_libraryRef, m_typeName, m_descriptionFile;
  bool m_hasDescriptionFile;
};

// Streaming sink and source blocks.
class TMDSTBlock : public TBlock {
public:
  bool isSink() const { return m_sink; }
  // The kit's streaming sink or source block, its interface named after the
  // node: a sink's inputs in order are valid, data, channel, start and end
  // of packet, its output ready; a source's input is ready, its outputs the
  // five others. The data and channel widths come from their ports.
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;

protected:
  TMDSTBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path, bool sink);

private:
  bool m_sink;
};

class TMDSTSinkBlock : public TMDSTBlock {
public:
  TMDSTSinkBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path);
};

class TMDSTSourceBlock : public TMDSTBlock {
public:
  TMDSTSourceBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path);
};

// Multiplexer, demultiplexer and bus creator of the host (block type 2).
class TSimulinkMuxBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TSimulinkMuxBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path);
};

class TSimulinkDemuxBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TSimulinkDemuxBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path);
};

class TSimulinkBusCreatorBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TSimulinkBusCreatorBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path);
};

// Complex to real and imaginary parts (block type 2), made from the built-in
// block or from a masked block.
class TSimulinkComplexToRealImagBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TSimulinkComplexToRealImagBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path);
  TSimulinkComplexToRealImagBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent);
};

// Real and imaginary parts to complex (block type 10), bus selector (9) and
// selector (18).
class TSimulinkRealImagToComplexBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TSimulinkRealImagToComplexBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent);
};

class TSimulinkBusSelectorBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TSimulinkBusSelectorBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent);
};

class TSelectorBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TSelectorBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent);
};

// A terminator (block type 19).
class TTerminatorBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TTerminatorBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path);
};

// The Inport or Outport block of a subsystem: its port number (from 1) and
// direction, and for an Inport the output port that feeds the subsystem
// from outside.
class TPortBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TPortBlock(const char* name, CControl* control, const char* typeName, int portNumber, bool isInport, const char* path,
             TSubSystemBlock* parent);

  int GetPortNumber() const { return m_portNumber; }
  bool IsInport() const { return m_isInport; }
  const std::string& GetTypeName() const { return m_typeName; }
  TPort* m_outerSource = nullptr;

protected:
  TPortBlock(int type, const char* name, CControl* control, const char* typeName, int portNumber, bool isInport,
             const char* path, TSubSystemBlock* parent);

private:
  std::string m_typeName;
  int m_portNumber;
  bool m_isInport;
};

// The enable port of a subsystem (block type 7).
class TEnablePort : public TPortBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TEnablePort(const char* name, CControl* control, const char* typeName, int portNumber, const char* path,
              TSubSystemBlock* parent);
};

// A Goto, From or tag-visibility block: its link type (LinkType), its
// visibility (GotoVisibility) and its tag.
class TLinkBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TLinkBlock(const char* name, CControl* control, int linkType, int visibility, const char* tag, const char* path,
             TSubSystemBlock* parent);
  int GetLinkType() const { return m_linkType; }
  int GetVisibility() const { return m_visibility; }
  const std::string& GetTag() const { return m_tag; }

private:
  int m_linkType;
  int m_visibility;
  std::string m_tag;
};
