// Nodes of the host's own blocks and of blocks the kit does not model.

#include "mqx_sfunc_common/simulink_blocks.h"

#include <cstdlib>
#include <cstring>

using namespace mqx::sfunc;

namespace {
const char* orEmpty(const char* text) { return text ? text : ""; }
} // namespace

TBlackBox::TBlackBox(const char* name, CControl* control, TSubSystemBlock* parent, const char* path,
                     const char* typeName)
    : TBlock(BLOCK_TYPE_BLACK_BOX, name, control, parent, path), m_typeName(typeName ? strdup(typeName) : nullptr) {}

TBlackBox::~TBlackBox() { std::free(m_typeName); }

TTypeDup::TTypeDup(const char* name, CControl* control, TSubSystemBlock* parent, const char* path)
    : TBlock(BLOCK_TYPE_BLACK_BOX, name, control, parent, path) {}

TKitcoreFromFileBlock::TKitcoreFromFileBlock(const char* name, CControl* control, const char* libraryRef,
                                             const char* typeName, const char* path, TSubSystemBlock* parent,
                                             const char* descriptionFile)
    : TBlock(BLOCK_TYPE_KITCORE_FROM_FILE, name, control, parent, path), m_libraryRef(orEmpty(libraryRef)),
      m_typeName(orEmpty(typeName)), m_descriptionFile(orEmpty(descriptionFile)),
      m_hasDescriptionFile(descriptionFile != nullptr) {}

TMDSTBlock::TMDSTBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path, bool sink)
    : TBlock(BLOCK_TYPE_STREAMING, name, control, parent, path), m_sink(sink) {}

TMDSTSinkBlock::TMDSTSinkBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path)
    : TMDSTBlock(name, control, parent, path, true) {}

TMDSTSourceBlock::TMDSTSourceBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path)
    : TMDSTBlock(name, control, parent, path, false) {}

TSimulinkMuxBlock::TSimulinkMuxBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path)
    : TBlock(BLOCK_TYPE_SIMULINK_VECTOR, name, control, parent, path) {}

TSimulinkDemuxBlock::TSimulinkDemuxBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path)
    : TBlock(BLOCK_TYPE_SIMULINK_VECTOR, name, control, parent, path) {}

TSimulinkBusCreatorBlock::TSimulinkBusCreatorBlock(const char* name, CControl* control, TSubSystemBlock* parent,
                                                   const char* path)
    : TBlock(BLOCK_TYPE_SIMULINK_VECTOR, name, control, parent, path) {}

TSimulinkComplexToRealImagBlock::TSimulinkComplexToRealImagBlock(const char* name, CControl* control,
                                                                 TSubSystemBlock* parent, const char* path)
    : TBlock(BLOCK_TYPE_SIMULINK_VECTOR, name, control, parent, path) {}

TSimulinkComplexToRealImagBlock::TSimulinkComplexToRealImagBlock(const char* name, CControl* control, const char* path,
                                                                 TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_SIMULINK_VECTOR, name, control, parent, path) {}

TSimulinkRealImagToComplexBlock::TSimulinkRealImagToComplexBlock(const char* name, CControl* control, const char* path,
                                                                 TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_REAL_IMAG_TO_COMPLEX, name, control, parent, path) {}

TSimulinkBusSelectorBlock::TSimulinkBusSelectorBlock(const char* name, CControl* control, const char* path,
                                                     TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_BUS_SELECTOR, name, control, parent, path) {}

TSelectorBlock::TSelectorBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_SELECTOR, name, control, parent, path) {}

TTerminatorBlock::TTerminatorBlock(const char* name, CControl* control, TSubSystemBlock* parent, const char* path)
    : TBlock(BLOCK_TYPE_TERMINATOR, name, control, parent, path) {}

TPortBlock::TPortBlock(const char* name, CControl* control, const char* typeName, int portNumber, bool isInport,
                       const char* path, TSubSystemBlock* parent)
    : TPortBlock(BLOCK_TYPE_PORT, name, control, typeName, portNumber, isInport, path, parent) {}

TPortBlock::TPortBlock(int type, const char* name, CControl* control, const char* typeName, int portNumber,
                       bool isInport, const char* path, TSubSystemBlock* parent)
    : TBlock(type, name, control, parent, path), m_typeName(orEmpty(typeName)), m_portNumber(portNumber),
      m_isInport(isInport) {}

TEnablePort::TEnablePort(const char* name, CControl* control, const char* typeName, int portNumber, const char* path,
                         TSubSystemBlock* parent)
    : TPortBlock(BLOCK_TYPE_ENABLE_PORT, name, control, typeName, portNumber, true, path, parent) {}

TLinkBlock::TLinkBlock(const char* name, CControl* control, int linkType, int visibility, const char* tag,
                       const char* path, TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_LINK, name, control, parent, path), m_linkType(linkType), m_visibility(visibility),
      m_tag(orEmpty(tag)) {}
