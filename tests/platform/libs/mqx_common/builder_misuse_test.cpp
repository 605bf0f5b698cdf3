// Builders refuse what they cannot build with an internal restriction that
// names them, and never wire nets of two models together.

#include <gtest/gtest.h>

#include <functional>

#include "mqx_test_support.h"
#include "vorsk/context.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/wire.h"

namespace {

using namespace mqx_test;

// Fixture for tests whose body has to end the process. Each refusal runs in a child process of its
// own, so the models a row builds and the exit it provokes leave the parent run untouched.
class MqxBuilderMisuse : public ::testing::Test {
protected:
  // The threadsafe style starts the test binary again for each death test instead of carrying on
  // in a bare fork, which matters once threads exist. It is set in SetUp because googletest
  // restores the flags after each test.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// One refused call. The message is a regular expression fragment, not plain text: the rows escape
// parentheses, and an unescaped dot, as in "4..1", matches any character.
struct MisuseRow {
  const char* what;
  // Deferred, so that the builder runs only when EXPECT_EXIT invokes it in the child. Called while
  // the table is being filled, the first row would end the whole test.
  std::function<void()> call;
  const char* message;
};

TEST_F(MqxBuilderMisuse, RestrictionsNameTheBuilder) {
  const std::vector<MisuseRow> rows{
      {"two models",
       [] {
         // Both inputs have the same format and are valid in their own model, so ownership is the
         // one thing left to refuse.
         TestModel a("a"), b("b");
         add(a.input("x", Format::fixed(4, 0, false)), b.input("y", Format::fixed(4, 0, false)), nullptr, "s");
       },
       "add: the operands lie on different models"},
      {"enable of another model",
       [] {
         TestModel a("a"), b("b");
         // Both operands belong to a and only the enable comes from b: the model check has to
         // cover the enable too, although the message speaks of operands.
         mult(a.input("x", Format::fixed(4, 0, false)), a.input("y", Format::fixed(4, 0, false)),
              b.input("en", Format::fixed(1, 0, false)));
       },
       "mult: the operands lie on different models"},
      {"no model",
       [] {
         vorsk::Unsigned u4(4);
         // Neither a model nor a wire, but a type and a name, which the message quotes.
         vorsk::Signal loose(nullptr, nullptr, &u4, "loose", "loose");
         inv(&loose);
       },
       "inv: signal 'loose' lies on no generation model"},
      {"dead model",
       [] {
         vorsk::Signal* orphan = nullptr;
         {
           TestModel a("a");
           // The heap copy outlives the block that destroys a. Unlike the row above, this signal
           // once had a model, and it still has to get the same refusal.
           orphan = new vorsk::Signal(*a.input("x", Format::fixed(4, 0, false)));
         }
         lzc(orphan);
       },
       "lzc: signal 'x' lies on no generation model"},
      {"kit signal without a wire",
       [] {
         vorsk::ContextMgr scope;
         vorsk::Design design;
         vorsk::Model* kit = vorsk::Model::create(design, "k");
         vorsk::Unsigned u4(4);
         // The model is real here, so the refusal has to come from the null wire.
         vorsk::Signal s(kit, nullptr, &u4, "k", "k");
         sub(&s, &s);
       },
       "sub: signal 'k' is not on a wire of its design-kit model"},
      {"a generation signal and a kit signal",
       [] {
         vorsk::ContextMgr scope;
         vorsk::Design design;
         vorsk::Model* kit = vorsk::Model::create(design, "k");
         vorsk::Unsigned u4(4);
         // This signal has both a model and a wire, so it is the mix with an input of a TestModel
         // that is refused.
         vorsk::Signal s(kit, vorsk::Wire::create(*vorsk::Block::create(*kit, "b"), "w"), &u4, "k", "k");
         TestModel a;
         And(a.input("x", Format::fixed(4, 0, false)), &s, nullptr, "a");
       },
       "And: the operands lie on a generation model and a design-kit model"},
      {"signals of two kit models",
       [] {
         vorsk::ContextMgr scope;
         vorsk::Design design;
         vorsk::Unsigned u4(4);
         vorsk::Model* k1 = vorsk::Model::create(design, "k1");
         vorsk::Model* k2 = vorsk::Model::create(design, "k2");
         vorsk::Signal s1(k1, vorsk::Wire::create(*vorsk::Block::create(*k1, "b"), "w"), &u4, "s1", "s1");
         vorsk::Signal s2(k2, vorsk::Wire::create(*vorsk::Block::create(*k2, "b"), "w"), &u4, "s2", "s2");
         // s1 is passed twice, which leaves s2 as the one signal from k2.
         mux(&s1, &s2, &s1);
       },
       "mux: the operands lie on different models"},
      {"kit enable of another kit model",
       [] {
         vorsk::ContextMgr scope;
         vorsk::Design design;
         vorsk::Unsigned u4(4), u1(1);
         vorsk::Model* k1 = vorsk::Model::create(design, "k1");
         vorsk::Model* k2 = vorsk::Model::create(design, "k2");
         vorsk::Signal s1(k1, vorsk::Wire::create(*vorsk::Block::create(*k1, "b"), "w"), &u4, "s1", "s1");
         // en has a wire and is 1 bit wide, so its model is what sets it apart from a usable
         // enable for s1.
         vorsk::Signal en(k2, vorsk::Wire::create(*vorsk::Block::create(*k2, "b"), "w"), &u1, "en", "en");
         inv(&s1, &en);
       },
       "inv: the operands lie on different models"},
      {"value builder on a float",
       [] {
         TestModel a;
         vorsk::Signal* x = a.input("x", Format::ieee(8, 23));
         mult(x, x);
       },
       "mult: operand 'x' is not fixed point"},
      {"field of a fixed-point signal",
       [] {
         TestModel a;
         exponent(a.input("x", Format::fixed(8, 0, false)));
       },
       "exponent: the operand is not floating point"},
      {"bit above the width",
       [] {
         TestModel a;
         // A signal of 4 bits has bits 3..0, so 4 is the first index out of range.
         range(a.input("x", Format::fixed(4, 0, false)), 4, 1);
       },
       "range: bits 4..1 of a signal of 4 bits"},
      {"negative low bit",
       [] {
         TestModel a;
         range(a.input("x", Format::fixed(4, 0, false)), 2, -1);
       },
       "range: bits 2..-1"},
      {"reversed bounds",
       [] {
         TestModel a;
         // Bounds are given high, then low, so 0..2 would have the width 0 - 2 + 1 = -1. A high
         // bound exactly one below the low one is legal and gives width 0, as the slice tests rely
         // on.
         range(a.input("x", Format::fixed(4, 0, false)), 0, 2);
       },
       "range: bits 0..2"},
      {"type of the wrong width",
       [] {
         TestModel a;
         vorsk::Unsigned u2(2);
         // Bits 3..1 need 3 - 1 + 1 = 3 bits and the type offers 2.
         range(a.input("x", Format::fixed(4, 0, false)), 3, 1, &u2);
       },
       "range: the type \\(2,0,u\\) is not 3 bits wide"},
      {"empty concatenation", [] { conc(std::vector<vorsk::Signal*>{}); }, "conc: no operands were given"},
      {"empty sum", [] { add(std::vector<vorsk::Signal*>{}); }, "add: the operand list is empty"},
      {"too many logic operands",
       [] {
         TestModel a;
         vorsk::Signal* x = a.input("x", Format::fixed(4, 0, false));
         // Nine operands, one above the limit. They are all the same valid signal, so nothing but
         // the count can be at fault.
         And(std::vector<vorsk::Signal*>(9, x));
       },
       "And: takes 2 to 8 operands"},
      {"reinterpret to another width",
       [] {
         TestModel a;
         vorsk::Unsigned u5(5);
         reinterpret(a.input("x", Format::fixed(4, 0, false)), &u5);
       },
       "reinterpret: the new format \\(5,0,u\\) is not as wide"},
      {"empty table",
       [] {
         TestModel a;
         vorsk::Unsigned u5(5);
         table(a.input("x", Format::fixed(2, 0, false)), std::vector<std::int64_t>{}, &u5);
       },
       "table: the table has no entries"},
      {"truncMult keeping nothing",
       [] {
         TestModel a;
         vorsk::Signal* x = a.input("x", Format::fixed(2, 0, false));
         // Zero is the first refused count; a count of 1 is built and checked in
         // TruncatedAndConstantProducts.
         truncMult(x, x, 0);
       },
       "truncMult: keeps at least one bit"},
  };
  for (const MisuseRow& row : rows) {
    SCOPED_TRACE(row.what);
    // A row passes only if the child exits with code 100 and its stderr matches the pattern; a
    // builder that simply returns fails it. EXPECT instead of ASSERT lets the remaining rows run.
    EXPECT_EXIT(row.call(), ::testing::ExitedWithCode(100), std::string("Internal Error: .*") + row.message);
  }
}

// A net of another model is never attached to a port.
TEST_F(MqxBuilderMisuse, PortsRefuseNetsOfAnotherModel) {
  auto crossModel = [] {
    TestModel a("a");
    TestModel b("b");
    auto* select = new CBitSelect(a.model.get(), "s", 0, 0);
    // The first net lies on the unit's own model and the second does not, so one foreign net among
    // the two must be enough for a refusal.
    select->Connect(new CNet(a.model.get()), new CNet(b.model.get()));
  };
  EXPECT_EXIT(crossModel(), ::testing::ExitedWithCode(100), "Internal Error: .*does not belong to the model of unit 's'");
  auto twoDrivers = [] {
    TestModel a("a");
    auto* net = new CNet(a.model.get());
    auto* first = new CBitSelect(a.model.get(), "first", 0, 0);
    auto* second = new CBitSelect(a.model.get(), "second", 0, 0);
    first->Connect(net, nullptr);
    // The call before made the first unit the driver of net, as the first argument is the net a
    // unit drives. Both units and the net share one model, so only the second driver can be
    // refused.
    second->Connect(net, nullptr);
  };
  EXPECT_EXIT(twoDrivers(), ::testing::ExitedWithCode(100), "Internal Error: .*already has a driver");
}

} // namespace
