#pragma once
// The model cache that the control block hangs on the root model (the root
// SimStruct's user data): it carries the kit context of the model to every
// advanced S-function, remembers under which name the control object was
// registered, and owns every generated-core model that has no other owner
// (the control object, library IP models, generated models that belong to
// no block node), deleting them when it is destroyed. It is compiled into
// every advanced S-function module from this one source, so that its layout
// is the same in all of them.
//
// Also here: hanging the models that generation produced on the nodes of the
// block tree (PatchTBlock), and the legacy parser of host data type names.

#include <map>
#include <string>

class CControl;
class CModel;
class TSubSystemBlock;
struct dataType_t;

namespace vorsk {
class CModelDatabaseHandle;
class Context;
class Node;
} // namespace vorsk

class CModelCache {
public:
  // One model held under a name; an entry owns its model.
  struct Entry {
    Entry() = default;
    // Copying an entry that holds a model is an internal restriction.
    Entry(const Entry& def);
    Entry& operator=(const Entry&) = delete;
    // Deletes the model through its virtual destructor.
    ~Entry();
    CModel* mModel = nullptr;
  };

  // Keeps the context (not owned).
  explicit CModelCache(vorsk::Context* context);
  // Clears the control path and deletes every model held.
  ~CModelCache();
  CModelCache(const CModelCache&) = delete;
  CModelCache& operator=(const CModelCache&) = delete;

  // Takes ownership of the model under the name. The model the name held is
  // replaced and then deleted; a model with the control property makes the
  // name the control path. Registering the model a name already holds
  // changes nothing (it is not deleted); PatchTBlock refuses it.
  void registerModel(const std::string& name, CModel* model);
  // The model held under the name, or null.
  CModel* find(const std::string& name) const;
  // A copy of the control path; an empty one is an internal restriction.
  std::string getControlPath() const;
  // The control object held under the control path; null when none was
  // registered.
  CControl* getControl() const;
  vorsk::Context* getContext() const { return m_context; }
  // The number of names held (ours).
  size_t size() const { return m_models.size(); }

  // The name under which the control object was registered; empty until then.
  std::string mControlPath;

private:
  std::map<std::string, Entry> m_models;
  vorsk::Context* m_context;
};

// Hangs the generated model of a kit node (a model or a block of the
// generated design) on the block tree: on the subsystem or library model
// node that the node's Simulink path names, else in the cache under
// "_vorsk_internal_/<model name>". A model the cache already holds under
// that name, or another model of the same name, is an internal restriction.
void PatchTBlock(const vorsk::Node& node, vorsk::CModelDatabaseHandle handle, TSubSystemBlock* top,
                 CModelCache* cache);

// Reads a host data type name into a type: 0 when a rule understood it, -1
// (leaving the type's other fields alone) when none did. isBoolean and the
// precision are reset first. Rules, first match wins: "boolean"; "uint%d",
// "int%d"; "ufix%d_En%d", "sfix%d_En%d", "ufix%d_E%d", "sfix%d_E%d"
// (fraction minus the number); "ufix%d", "sfix%d"; "UINT_%d", "INT_%d";
// "SBF_%d_%d" (signed, width the sum, fraction the second); "BIT";
// "CXUINT_%d", "CXINT_%d", "CXFRAC_%d_%d" (as their real forms); "single",
// "double"; "auto" (signed, width -1); a wide fixed-point name; a float
// precision name.
int parseLegacyTypeName(const char* name, dataType_t& type);
