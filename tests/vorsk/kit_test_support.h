#pragma once
// Shared helpers of the kit's core tests: a fixture with a current context
// and a minimal impure value kind standing in for node references.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "vorsk/context.h"
#include "vorsk/context_impl.h"
#include "vorsk/corevalues.h"
#include "vorsk/value.h"

namespace vorsk_test {

// Owns a context and keeps it current for the test's duration.
class KitTest : public ::testing::Test {
protected:
  vorsk::ContextMgr mScope;
  vorsk::Context* ctx = mScope.context();

  vorsk::ValueRefBase<vorsk::Value> parse(const std::string& text) { return vorsk::Value::parse(text, ctx); }
  std::string text(const vorsk::ValueRefBase<vorsk::Value>& value) {
    return value.valid() ? value->toString() : std::string("<empty>");
  }
  std::string roundTrip(const std::string& input) { return text(parse(input)); }
};

// An interned value that is not pure, ordered by an id, printed as [id].
class ImpureTestValue : public vorsk::Value {
public:
  static vorsk::ValueRefBase<vorsk::Value> get(int id, vorsk::Context* ctx) {
    ImpureTestValue probe(ctx, id);
    return ctx->internValue(&probe);
  }
  const vorsk::ValueMetaData& getMetaData() const override { return sMeta; }
  bool deepBefore(const vorsk::Value* rhs) const override { return before(rhs); }
  void print(std::ostream& os) const override { os << '[' << mId << ']'; }
  bool before(const vorsk::Value* rhs) const override {
    return mId < static_cast<const ImpureTestValue*>(rhs)->mId;
  }
  vorsk::Value* createOnHeap() override { return new ImpureTestValue(mContext, mId); }

private:
  ImpureTestValue(vorsk::Context* ctx, int id) : Value(ctx), mId(id) {}
  int mId;
  static inline const char* const sPrefixes[] = {"["};
  static inline const vorsk::ValueMetaData sMeta = {sPrefixes, 1};
};

} // namespace vorsk_test
