// The model cache, PatchTBlock and the legacy type name parser.

#include "model_cache.h"

#include <cstdio>
#include <cstring>

#include "mqx_common/modelgen_database.h"
#include "mqx_common/netlist.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/tblock.h"
#include "mqx_sfunc_common/type_readers.h"
#include "sim_util/sim_util.h"
#include "sim_util/sim_util_internal.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/node.h"

// An entry deletes its model, so copying a filled one would give the model two owners and delete
// it twice. Only an empty entry may be copied, and the copy is empty too.
CModelCache::Entry::Entry(const Entry& def) : mModel(nullptr) {
  SIM_RESTRICT(!def.mModel, "!def.mModel", nullptr);
}

CModelCache::Entry::~Entry() { delete mModel; }

CModelCache::CModelCache(vorsk::Context* context) : m_context(context) {}

CModelCache::~CModelCache() {
  // With the path emptied first, getControl returns null while the models are being deleted.
  mControlPath.clear();
  m_models.clear();
}

void CModelCache::registerModel(const std::string& name, CModel* model) {
  // For a new name operator[] creates an empty entry, so former is null and the delete below does
  // nothing.
  Entry& entry = m_models[name];
  CModel* former = entry.mModel;
  // The new model is in place before the former one is deleted, so a lookup made during that
  // deletion finds the new one.
  entry.mModel = model;
  if (model && model->getPropertyValue(CControl::isControl) != 0) mControlPath = name;
  // The model the name already held stays alive when it comes again.
  if (former != model) delete former;
}

CModel* CModelCache::find(const std::string& name) const {
  // Unlike operator[], this lookup adds no entry. Null can mean an unknown name or a name
  // registered with a null model.
  auto it = m_models.find(name);
  return it == m_models.end() ? nullptr : it->second.mModel;
}

std::string CModelCache::getControlPath() const {
  SIM_RESTRICT(!mControlPath.empty(), "!mControlPath.empty()", nullptr);
  return mControlPath;
}

CControl* CModelCache::getControl() const {
  if (mControlPath.empty()) return nullptr;
  // The cast also gives null if the control path's entry now holds a model that is not a CControl.
  return dynamic_cast<CControl*>(find(mControlPath));
}

// ---------------------------------------------------------------------------

void PatchTBlock(const vorsk::Node& node, vorsk::CModelDatabaseHandle handle, TSubSystemBlock* top,
                 CModelCache* cache) {
  TBlock* tblock = nullptr;
  const auto path =
      vorsk::dynamic_ref_cast<vorsk::ValueRefBase<const vorsk::StringValue>>(node.getParam(vorsk::PureValueRef(vorsk::A_SIMULINK_PATH)));
  // Without a valid path or a top, tblock stays null; both casts below then fail and the model
  // goes to the cache.
  if (path.valid() && top) tblock = top->getBlockFromPath(path->getString().c_str());

  CModel* cm = handle.getCModel(&node);
  if (!cm) return;

  if (auto* subsystem = dynamic_cast<TSubSystemBlock*>(tblock)) {
    subsystem->SetModel(cm);
    return;
  }
  if (auto* modelBlock = dynamic_cast<TModelBlock*>(tblock)) {
    modelBlock->SetModel(cm);
    return;
  }
  // A model named fir is kept under "_vorsk_internal_/fir"; the prefix sets these names apart from
  // the block path under which the control object is registered.
  const std::string name = "_vorsk_internal_/" + cm->GetName();
  CModel* cm2 = cache->find(name);
  // Both checks must come before registerModel, which would replace the entry and delete the model
  // it held while others may still point to it. Once they pass, the name is free and nothing is
  // deleted.
  SIM_RESTRICT(cm2 != cm, "cm2 != cm",
               "PatchTBlock: adding CModel that is already in CModelCache; it might get deleted too early here");
  SIM_RESTRICT(cm2 == nullptr, "cm2 == NULL",
               "PatchTBlock: CModel with the same name as another CModel will be overwritten in CModelCache; the "
               "former may get deleted too early here");
  cache->registerModel(name, cm);
}

// ---------------------------------------------------------------------------

namespace {

// sscanf of a pattern with one or two numbers: how many it read.
int scan(const char* name, const char* pattern, int& a, int& b) {
  // A pattern with one number leaves b untouched. An empty name makes sscanf return EOF, which
  // equals neither 1 nor 2 and so counts as no match.
  return std::sscanf(name, pattern, &a, &b);
}

} // namespace

int parseLegacyTypeName(const char* name, dataType_t& t) {
  t.isBoolean = false;
  t.floatPrecision = nullptr;
  bool isSigned = true;
  // Signed with width -1 and fraction 0 is what "auto" ends up with, since no pattern changes
  // these values for it.
  int width = -1;
  int frac = 0;
  int a = 0;
  int b = 0;

  // A pattern matches when sscanf reads every number it names (the text may
  // continue after the match); the numbers then replace the working values.
  auto one = [&](const char* pattern, bool sign) {
    // A failed pattern may still have changed a and b, as "ufix%d_En%d" reads 16 from "ufix16";
    // width and frac are written only after a full match.
    if (scan(name, pattern, a, b) != 1) return false;
    isSigned = sign;
    width = a;
    return true;
  };
  auto two = [&](const char* pattern, bool sign, bool negate) {
    if (scan(name, pattern, a, b) != 2) return false;
    isSigned = sign;
    width = a;
    // "sfix16_En15" gives fraction 15, while "sfix16_E3" gives -3, a last bit worth 8.
    frac = negate ? -b : b;
    return true;
  };
  auto sum = [&](const char* pattern) {
    if (scan(name, pattern, a, b) != 2) return false;
    isSigned = true;
    // "SBF_4_12" gives width 16 and fraction 12.
    width = a + b;
    frac = b;
    return true;
  };

  if (std::strcmp(name, "boolean") == 0) {
    t.isBoolean = true;
    t.inherited = false;
    t.width = 1;
    t.mode6 = false;
    t.floatPrecision = nullptr;
    return 0;
  }
  // The order matters because sscanf ignores trailing text: "ufix%d" tried first would accept
  // "ufix16_En8" and lose its fraction. The || chain stops at the first match.
  bool matched = one("uint%d", false) || one("int%d", true) || two("ufix%d_En%d", false, false) ||
                 two("sfix%d_En%d", true, false) || two("ufix%d_E%d", false, true) || two("sfix%d_E%d", true, true) ||
                 one("ufix%d", false) || one("sfix%d", true) || one("UINT_%d", false) || one("INT_%d", true) ||
                 sum("SBF_%d_%d");
  if (!matched && std::strcmp(name, "BIT") == 0) {
    isSigned = false;
    width = 1;
    matched = true;
  }
  if (!matched) matched = one("CXUINT_%d", false) || one("CXINT_%d", true) || sum("CXFRAC_%d_%d");
  if (!matched) {
    if (std::strcmp(name, "single") == 0) {
      // The float cases return at once, because the common ending below would reset floatPrecision
      // to null.
      t.SetSingle();
      return 0;
    }
    if (std::strcmp(name, "double") == 0) {
      t.SetDouble();
      return 0;
    }
    if (std::strcmp(name, "auto") == 0) {
      matched = true;
    } else if (getWideTypeInfo(name, isSigned, width, frac)) {
      matched = true;
    } else if (const simulation::VarFloatType* precision = PFloatPrecisionDict::lookupName(name)) {
      t.SetFloat(precision);
      return 0;
    } else {
      // By now only isBoolean and floatPrecision have been written to t; the working values are
      // dropped.
      return -1;
    }
  }
  t.inherited = false;
  t.isBoolean = false;
  t.floatPrecision = nullptr;
  t.width = width;
  t.isSigned = isSigned;
  t.frac = frac;
  return 0;
}
