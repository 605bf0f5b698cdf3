// Primitive nodes and the primitive creator.

#include "mqx_sfunc_common/prim_blocks.h"

#include <cstring>

#include "mqx_sfunc_common/params.h"

using namespace mqx::sfunc;

namespace {
TPrimBlock::FloatPrecisionLookup g_floatPrecisionLookup = nullptr;
}

TPrimBlock::TPrimBlock(const char* name, CControl* control, const char* path, PRIM_TYPE type, const char* functionName,
                       TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_PRIMITIVE, name, control, parent, path), m_primType(type),
      m_functionName(functionName ? functionName : "") {}

TPrimBlock::~TPrimBlock() {
  const bool valuesAreMatrixData = m_matrixParam && m_values == m_matrixParam->getRealData();
  if (!valuesAreMatrixData) delete[] m_values;
  delete m_matrixParam;
}

void TPrimBlock::setFloatPrecisionLookupFunction(FloatPrecisionLookup lookup) { g_floatPrecisionLookup = lookup; }

bool TPrimBlock::lookupFloatPrecision(const char* name, int& exponentWidth, int& fractionWidth) {
  return g_floatPrecisionLookup && name && g_floatPrecisionLookup(name, exponentWidth, fractionWidth);
}

void TPrimDemuxBlock::SetChannelSelectInfo(int channels, int count, const double* shifts) {
  m_channels = channels;
  if (shifts && count > 0)
    m_shifts.assign(shifts, shifts + count);
  else
    m_shifts.clear();
}

TPrimArrayBlock::TPrimArrayBlock(const char* name, CControl* control, const char* path, const char* libraryRef,
                                 TSubSystemBlock* parent)
    : TPrimBlock(name, control, path, P_UNKNOWN, "", parent), m_libraryRef(libraryRef ? libraryRef : "") {}

TPrimForLoopBlock::TPrimForLoopBlock(const char* name, CControl* control, const char* path, const char* libraryRef,
                                     TSubSystemBlock* parent)
    : TPrimArrayBlock(name, control, path, libraryRef, parent) {
  m_primType = P_FORLOOPBLOCK;
  m_functionName = findBlockKind(P_FORLOOPBLOCK)->name;
}

TPrimBlock* TPrimCreator::CreateTPrimBlock(const char* baseName, CControl* control, const char* path,
                                           const char* functionName, TSubSystemBlock* parent) {
  const PRIM_TYPE type = LookupBlockType(functionName);
  const BlockKind* kind = findBlockKind(type);
  if (!kind) return nullptr;
  const std::string_view nodeClass(kind->nodeClass);
  if (nodeClass == "TPrimChannelBlock")
    return new TPrimChannelBlock(baseName, control, path, type, functionName, parent);
  if (nodeClass == "TPrimCLZBlock") return new TPrimCLZBlock(baseName, control, path, type, functionName, parent);
  if (nodeClass == "TPrimDemuxBlock") return new TPrimDemuxBlock(baseName, control, path, type, functionName, parent);
  if (nodeClass == "TPrimForLoopBlock") return new TPrimForLoopBlock(baseName, control, path, functionName, parent);
  return new TPrimBlock(baseName, control, path, type, functionName, parent);
}
