#pragma once
// Nodes of the primitive blocks: the primitive node with the values the
// primitive set-up gives it, the kind classes that keep a kind's own
// settings, the For Loop node, and the creator that makes the node of a kind.

#include <string>
#include <vector>

#include "mqx_sfunc_common/block_kinds.h"
#include "mqx_sfunc_common/tblock.h"

class MatrixParam;

class TPrimBlock : public TBlock {
public:
  TPrimBlock(const char* name, CControl* control, const char* path, PRIM_TYPE type, const char* functionName,
             TSubSystemBlock* parent);
  // Frees the value array (unless it is the matrix parameter's own data) and
  // the matrix parameter.
  ~TPrimBlock() override;

  PRIM_TYPE GetPrimType() const { return m_primType; }
  const char* GetFunctionName() const { return m_functionName.c_str(); }

  // Written by the primitive set-up: the values and their count (an array a
  // reader returned, taken over by the node, or the matrix parameter's real
  // data), the matrix parameter (owned) and its column count.
  int m_numValues = 0;
  double* m_values = nullptr;
  MatrixParam* m_matrixParam = nullptr;
  int m_numColumns = 0;

  // The float precision dictionary of the S-function: resolves a precision
  // name to its exponent and fraction widths. Installed by the control block;
  // null (the default) resolves nothing.
  using FloatPrecisionLookup = bool (*)(const char* name, int& exponentWidth, int& fractionWidth);
  static void setFloatPrecisionLookupFunction(FloatPrecisionLookup lookup);
  // Asks the installed lookup; false without one.
  static bool lookupFloatPrecision(const char* name, int& exponentWidth, int& fractionWidth);

  // The kit block of the kind's recipe.
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;

protected:
  PRIM_TYPE m_primType;
  std::string m_functionName;
};

// Count leading bits: mode 0 zeroes, 1 ones, 2 digits.
class TPrimCLZBlock : public TPrimBlock {
public:
  using TPrimBlock::TPrimBlock;
  void SetMode(int mode) { m_mode = mode; }
  int GetMode() const { return m_mode; }

private:
  int m_mode = 0;
};

// Channel demultiplexer: its channel selection.
class TPrimDemuxBlock : public TPrimBlock {
public:
  using TPrimBlock::TPrimBlock;
  // Keeps a copy of the shifts.
  void SetChannelSelectInfo(int channels, int count, const double* shifts);
  int GetChannels() const { return m_channels; }
  const std::vector<double>& GetShifts() const { return m_shifts; }

private:
  int m_channels = 0;
  std::vector<double> m_shifts;
};

// Channel in and out: whether the packet-begin signal is present.
class TPrimChannelBlock : public TPrimBlock {
public:
  using TPrimBlock::TPrimBlock;
  void SetHasPacketBegin(bool present) { m_hasPacketBegin = present; }
  bool HasPacketBegin() const { return m_hasPacketBegin; }

private:
  bool m_hasPacketBegin = false;
};

// Primitive nodes made from a subsystem's library block.
class TPrimArrayBlock : public TPrimBlock {
public:
  const std::string& GetLibraryRef() const { return m_libraryRef; }

protected:
  // The kind is left to the derived class.
  TPrimArrayBlock(const char* name, CControl* control, const char* path, const char* libraryRef,
                  TSubSystemBlock* parent);

private:
  std::string m_libraryRef;
};

// The For Loop subsystem block (kind 59).
class TPrimForLoopBlock : public TPrimArrayBlock {
public:
  TPrimForLoopBlock(const char* name, CControl* control, const char* path, const char* libraryRef,
                    TSubSystemBlock* parent);
  // 0 "<", 1 "<=", 2 ">", 3 ">=".
  void setLoopTest(int test) { m_loopTest = test; }
  int getLoopTest() const { return m_loopTest; }

private:
  int m_loopTest = 0;
};

class TPrimCreator {
public:
  // A new node of the kind table's class for the kind of the function name,
  // not placed in its parent; null for a name that is not a kind.
  static TPrimBlock* CreateTPrimBlock(const char* baseName, CControl* control, const char* path,
                                      const char* functionName, TSubSystemBlock* parent);
};
