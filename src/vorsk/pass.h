#pragma once
// The pass framework: passes are created by registered name, requested with
// a set of named parameters, expanded into the passes they declare as
// prerequisites, applied in dependency order and kept (when required) in
// PassResults, which tell them of every change of the design.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Design;
class Model;
class Pass;
class PassContext;
class PassDeclarations;
class PassSchedulerState;

// ---------------------------------------------------------------- parameters

// A set of named parameters, optionally with a caller's map through which
// passes hand values back. Sets compare by names and the identity of the
// bound values; the return target takes no part.
class ParamContext {
public:
  using ParamMap = std::map<std::string, PureValueRef>;

  ParamContext();
  explicit ParamContext(const ParamMap& params);
  ParamContext(const ParamContext& other);
  ParamContext& operator=(const ParamContext& other);
  virtual ~ParamContext();

  // The union of both sets, the right side winning on a shared name; the
  // right side's return target when it has one, else the left side's.
  virtual ParamContext operator&(const ParamContext& rhs) const;
  virtual bool operator<(const ParamContext& rhs) const;
  virtual bool operator==(const ParamContext& rhs) const;
  virtual bool operator!=(const ParamContext& rhs) const;

  // A copy whose return target is the given map (null clears it).
  ParamContext operator&(ParamMap* returnTarget) const;

  bool hasParam(const std::string& paramName) const;
  // The bound value; the name must be bound.
  PureValueRef getParam(const std::string& paramName) const;
  // The bound names in ascending order.
  std::vector<std::string> getParamNames() const;
  // Binds the name in the return target, when there is one.
  void returnParam(const std::string& paramName, const PureValueRef& value) const;

  const ParamMap& getParams() const { return mParams; }
  ParamMap* getReturnTarget() const { return mReturnTarget; }

protected:
  ParamMap mParams;
  ParamMap* mReturnTarget = nullptr;
};

// The parameter set of exactly one binding.
class WithParam : public ParamContext {
public:
  WithParam(const std::string& paramName, const PureValueRef& value);
  WithParam(const WithParam& other);
  WithParam& operator=(const WithParam& other);
  ~WithParam() override;
};

namespace internal {

// A pass name with the parameter set it is requested with. Requests order
// by name (bytewise), then by parameter set; they key the maps of a run.
class PassRequest {
public:
  PassRequest(const std::string& passName, const ParamContext& passParams);
  PassRequest(const PassRequest& other);
  PassRequest& operator=(const PassRequest& other);
  ~PassRequest();

  bool operator<(const PassRequest& rhs) const;
  bool operator==(const PassRequest& rhs) const;
  bool operator!=(const PassRequest& rhs) const;

  // True when the registered pass of the name declares every bound name.
  bool paramsOnRequestValid() const;

  std::string name;
  ParamContext params;
};

// One declared parameter of a pass class: its name and its default (empty
// where it has none). Instances are static objects of the pass's module.
class DefaultParamDeclBase {
public:
  virtual std::string getName() const = 0;
  virtual PureValueRef getDefaultValue() const = 0;

protected:
  DefaultParamDeclBase() = default;
  ~DefaultParamDeclBase() = default;
};

// The declared parameters of one pass class, in declaration order, looked up
// by name through an index built on the first query.
class DefaultParamSettings {
public:
  DefaultParamSettings();
  DefaultParamSettings(const DefaultParamSettings&) = delete;
  DefaultParamSettings& operator=(const DefaultParamSettings&) = delete;
  ~DefaultParamSettings();

  // Appends a declaration; all are appended at load time, before the first
  // query builds the index.
  void addDeclaration(const DefaultParamDeclBase* declaration);
  const std::vector<const DefaultParamDeclBase*>& getDeclarations() const { return declarations; }

  bool hasParam(const std::string& param) const;
  // The declared default of a declared name (empty where there is none).
  PureValueRef getParam(const std::string& param) const;

private:
  void buildIndex() const;

  mutable std::map<std::string, const DefaultParamDeclBase*> index;
  std::vector<const DefaultParamDeclBase*> declarations;
};

using PassCreateFunction = Pass* (*)();

// Enters a pass class into the process-wide registries of create functions
// and parameter settings; a second registration of a name replaces both.
void registerPass(const std::string& name, PassCreateFunction create, DefaultParamSettings* settings);

// The process-wide registries, empty until passes are registered; never
// emptied.
std::map<std::string, PassCreateFunction>& passFactoryRegistry();
std::map<std::string, DefaultParamSettings*>& defaultParamsRegistry();

class PassInternalInterface {
public:
  PassInternalInterface& operator=(const PassInternalInterface&) { return *this; }

  static const DefaultParamSettings& getDefaultParamSettings(const Pass& pass);
  // The settings registered under the name, which must be registered.
  static const DefaultParamSettings& getDefaultParamSettings(const std::string& passName);
};

class PassResultsImpl;

} // namespace internal

// The prerequisites a pass names in its declare.
class PassDeclarations {
public:
  PassDeclarations();
  PassDeclarations(const PassDeclarations& other);
  PassDeclarations& operator=(const PassDeclarations& other);
  ~PassDeclarations();

  // Appends the request; its parameters must be declared by the pass.
  void requirePass(const std::string& passName, const ParamContext& params = ParamContext());
  const std::vector<internal::PassRequest>& getRequiredPasses() const { return requests; }

private:
  std::vector<internal::PassRequest> requests;
};

// ---------------------------------------------------------------- passes

class Pass {
public:
  Pass();
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  virtual const internal::DefaultParamSettings& __get_class_default_param_settings() const = 0;
  // The registered name of the pass class.
  virtual std::string getName() const = 0;
  virtual void apply(PassContext& context);
  // The block, model or design changed: drop what is kept about it.
  virtual void invalidate(Block& block);
  virtual void invalidate(Model& model);
  virtual void invalidate(Design& design);
  // Names the passes that must run before this one.
  virtual void declare(PassDeclarations& declarations);
  virtual ~Pass();
};

class ModelPassContext;

// A pass applied model by model.
class ModelPass : public Pass {
public:
  ModelPass();
  ~ModelPass() override;

  // before, then apply for every applicable model of the design in the
  // design's order, then after.
  void apply(PassContext& context) override;
  virtual void apply(ModelPassContext& context);
  virtual void before(PassContext& context);
  virtual void after(PassContext& context);
  virtual bool isApplicable(const Model& model);
};

// ---------------------------------------------------------------- scheduler state

// An item of state that passes share with the caller of a run.
class PassSchedulerStateItem {
public:
  PassSchedulerStateItem();
  PassSchedulerStateItem(const PassSchedulerStateItem& other);
  PassSchedulerStateItem& operator=(const PassSchedulerStateItem& other);
  virtual std::string getName() = 0;
  virtual ~PassSchedulerStateItem() = 0;
};

// Items by key (identity of the key value). Items are not owned.
class PassSchedulerState {
public:
  PassSchedulerState();
  PassSchedulerState(const PassSchedulerState& other);
  PassSchedulerState& operator=(const PassSchedulerState& other);
  ~PassSchedulerState();

  // Binds the key, replacing (not deleting) an earlier item.
  void setItemOfState(PureValueRef key, PassSchedulerStateItem* item);
  // The item of the key, or null.
  PassSchedulerStateItem* getItemOfState(PureValueRef key) const;

private:
  std::map<PureValueRef, PassSchedulerStateItem*> mItems;
};

// ---------------------------------------------------------------- contexts

// What a pass sees while it is applied: the design, the other passes of the
// run, the parameter set of each pass and the state. Lives for one apply.
class PassContext {
public:
  using PassMap = std::map<internal::PassRequest, Pass*>;
  using PassParamMap = std::map<const Pass*, ParamContext>;

  PassContext(Design& design, PassMap& passes, PassParamMap& passParams, PassSchedulerState* state);

  Design& getDesign() const { return mDesign; }
  PassSchedulerState* state() const { return mState; }
  // Null without a state or for a key never set.
  PassSchedulerStateItem* lookupStateItem(PureValueRef key) const;

  // The instance of exactly that request; it must be in the run.
  Pass* getPass(const std::string& passName, const ParamContext& params) const;
  // The instance of the name with an empty set, else the only instance of
  // the name; there must be exactly one.
  Pass* getPass(const std::string& passName) const;
  template <class P> P* getPass() const { return dynamic_cast<P*>(getPass(P::sName)); }
  template <class P> P* getPass(const ParamContext& params) const {
    return dynamic_cast<P*>(getPass(P::sName, params));
  }

  // Whether the pass's class declares the parameter.
  bool hasParam(const Pass* pass, const std::string& paramName) const;
  // The value the pass was requested with, else the declared default.
  PureValueRef getParam(const Pass* pass, const std::string& paramName) const;
  // Hands a value back through the return target of the pass's request.
  void returnParam(const Pass* pass, const std::string& paramName, const PureValueRef& value) const;

protected:
  friend class ModelPassContext;
  Design& mDesign;
  PassMap& mPassMap;
  PassParamMap& mPassParams;
  PassSchedulerState* mState;
};

class ModelPassContext : public PassContext {
public:
  // The design is the model's design.
  ModelPassContext(Model& model, PassMap& passes, PassParamMap& passParams, PassSchedulerState* state);
  ModelPassContext(Model& model, PassContext& context);

  Model& getModel() const { return mModel; }

private:
  Model& mModel;
};

// ---------------------------------------------------------------- results

// A shared handle on the results of one run: the required passes, kept alive
// and invalidated by design changes while a handle exists. The design must
// outlive every handle.
class PassResults {
public:
  PassResults();
  PassResults(const PassResults& other);
  PassResults& operator=(const PassResults& other);
  ~PassResults();

  bool valid() const { return mImpl != nullptr; }
  // The kept instance of exactly that request.
  Pass* getPass(const std::string& passName, const ParamContext& params) const;
  // The kept instance of the name with an empty set, else the only one of
  // the name.
  Pass* getPass(const std::string& passName) const;
  template <class P> P* getPass() const { return dynamic_cast<P*>(getPass(P::sName)); }
  template <class P> P* getPass(const ParamContext& params) const {
    return dynamic_cast<P*>(getPass(P::sName, params));
  }

private:
  friend class PassScheduler;
  explicit PassResults(internal::PassResultsImpl* impl);
  void run(const std::vector<internal::PassRequest>& added, const std::set<internal::PassRequest>& required);
  void release();

  internal::PassResultsImpl* mImpl;
};

// Collects requests and runs them over a design.
class PassScheduler {
public:
  PassScheduler();
  explicit PassScheduler(PassSchedulerState* state);
  PassScheduler(const PassScheduler& other);
  PassScheduler& operator=(const PassScheduler& other);
  ~PassScheduler();

  // Appends the request (also when an equal one is there).
  void addPass(const std::string& passName, const ParamContext& params = ParamContext());
  // Appends the request unless an equal one is there, and keeps its
  // instance with the results.
  void requirePass(const std::string& passName, const ParamContext& params = ParamContext());
  // Runs the requests over the design in the design's context.
  PassResults apply(Design& design) const;

private:
  std::vector<internal::PassRequest> added;
  std::set<internal::PassRequest> required;
  PassSchedulerState* state;
};

} // namespace vorsk

// ---------------------------------------------------------------- class conventions

// In a pass class: the static name, create function and parameter settings.
#define VORSK_PASS_MEMBERS(ClassName)                                                          \
public:                                                                                        \
  static const std::string sName;                                                              \
  static ::vorsk::Pass* create();                                                              \
  static ::vorsk::internal::DefaultParamSettings& __get_param_settings();                      \
  const ::vorsk::internal::DefaultParamSettings& __get_class_default_param_settings() const   \
      override;                                                                                \
  std::string getName() const override

// In the pass's source file, at namespace scope of the class.
#define VORSK_PASS_DEFINITIONS(ClassName)                                                      \
  const std::string ClassName::sName = #ClassName;                                             \
  ::vorsk::Pass* ClassName::create() { return new ClassName(); }                               \
  ::vorsk::internal::DefaultParamSettings& ClassName::__get_param_settings() {                 \
    static ::vorsk::internal::DefaultParamSettings settings;                                   \
    return settings;                                                                           \
  }                                                                                            \
  const ::vorsk::internal::DefaultParamSettings& ClassName::__get_class_default_param_settings() \
      const {                                                                                  \
    return __get_param_settings();                                                             \
  }                                                                                            \
  std::string ClassName::getName() const { return sName; }

// In a pass class: one declared parameter.
#define VORSK_PASS_PARAM(Param)                                                                \
  struct __param_##Param##_decl : ::vorsk::internal::DefaultParamDeclBase {                    \
    std::string getName() const override;                                                      \
    ::vorsk::PureValueRef getDefaultValue() const override;                                    \
  };                                                                                           \
  static const __param_##Param##_decl __the_param_##Param##_decl

// In the pass's source file: the parameter's declaration object, its default
// (an expression of a PureValueRef, evaluated in the current context when
// asked) and the load-time entry into the class's settings.
#define VORSK_PASS_PARAM_DEFINITION(ClassName, Param, DefaultExpr)                            \
  const ClassName::__param_##Param##_decl ClassName::__the_param_##Param##_decl;               \
  std::string ClassName::__param_##Param##_decl::getName() const { return #Param; }            \
  ::vorsk::PureValueRef ClassName::__param_##Param##_decl::getDefaultValue() const {           \
    return DefaultExpr;                                                                        \
  }                                                                                            \
  [[maybe_unused]] static const bool ClassName##_##Param##_declared =                          \
      (ClassName::__get_param_settings().addDeclaration(&ClassName::__the_param_##Param##_decl), \
       true)
