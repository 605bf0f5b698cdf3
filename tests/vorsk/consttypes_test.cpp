// Type rules of the constant, cast and rounding blocks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace {

class ConstCastRoundTypesTest : public test_design::TypeDesignTest {
protected:
  std::vector<std::string> runAndList(const vorsk::Model& m) {
    test_design::TypeRun run = runTypePasses();
    return typeLines(*run.types, m);
  }
};

TEST_F(ConstCastRoundTypesTest, ConstantTypesFollowTheValueOrTheGivenType) {
  struct ConstCase {
    const char* value;     // text form, "" for none
    const char* given;     // short type of "constType", "" for none
    const char* expected;
  };
  const std::vector<ConstCase> cases = {
      {"5", "", "u3.0"},
      {"-3", "", "s3.0"},
      {"-1", "", "s2.0"},
      {"0", "", "u1.0"},
      {"0x3p-2", "", "u0.2"},
      // Negative widths of the narrowest exact form are clamped at 0.
      {"6", "", "u3.0"},
      {"8", "", "u4.0"},
      {"0x1p-2", "", "u0.2"},
      {"-0x1p-1", "", "s1.1"},
      {"(vectorRollTag 1 2 3)", "", "v3:u2.0"},
      {"(vectorRollTag 0x1p-1 -4)", "", "v2:s4.1"},
      {"(complexRollTag 1 -2)", "", "cs3.0"},
      {"(vectorRollTag 1 2 3 4)", "s16.8", "v4:s16.8"},
      {"(complexRollTag 1 2)", "s4.0", "cs4.0"},
      {"abc", "s16.8", "s16.8"},
      {"", "u5.1", "u5.1"},
      {"abc", "", "-"},
      {"", "", "-"},
  };
  vorsk::Model* top = model("top");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    vorsk::Block* c = block(top, "c" + std::to_string(i), &vorsk::A_CONST_BLOCK);
    if (*cases[i].value) c->setParam(str("constValue"), pv(cases[i].value));
    if (*cases[i].given) c->setParam(str("constType"), type(cases[i].given));
    wire(c, "primWireOut");
  }
  const std::vector<std::string> types = runAndList(*top);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(test_design::typeOf(types, "wire c" + std::to_string(i) + ".primWireOut"), cases[i].expected)
        << cases[i].value << " " << cases[i].given;
}

TEST_F(ConstCastRoundTypesTest, CastIsTypedFromItsParameterOrPassesItsInputThrough) {
  vorsk::Model* top = model("top");
  struct CastCase {
    const char* name;
    const char* input;   // "" for a driver without a type
    const char* output;  // short type of "castOutputType"; "" for none, "bad" for a value that is no type
  };
  const std::vector<CastCase> cases = {
      {"given", "v4:cs8.0", "s12.4"},
      {"givenBeforeInput", "", "s12.4"},
      {"passed", "v4:s12.4", ""},
      {"passedAggregate", "a(u2.0,u1.0)", ""},
      {"notAType", "u8.0", "bad"},
  };
  for (const CastCase& c : cases) {
    vorsk::Block* cast = block(top, c.name, &vorsk::A_CAST_BLOCK);
    connect(sourceWire(top, std::string(c.name) + "_in", c.input), cast, 0);
    if (std::string(c.output) == "bad")
      cast->setParam(str("castOutputType"), str("s12.4"));
    else if (*c.output)
      cast->setParam(str("castOutputType"), type(c.output));
    wire(cast, "primWireOut");
    wire(cast, "castWireClip");
  }
  const std::vector<std::string> types = runAndList(*top);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"wire given.primWireOut", "s12.4"},
      {"wire given.castWireClip", "u1.0"},
      {"wire givenBeforeInput.primWireOut", "s12.4"},
      {"wire givenBeforeInput.castWireClip", "u1.0"},
      {"wire passed.primWireOut", "v4:s12.4"},
      {"wire passed.castWireClip", "v4:u1.0"},
      {"wire passedAggregate.primWireOut", "a(u2.0,u1.0)"},
      {"wire passedAggregate.castWireClip", "u1.0"},
      {"wire notAType.primWireOut", "-"},
      {"wire notAType.castWireClip", "-"},
  };
  for (const auto& [what, type] : expected) EXPECT_EQ(test_design::typeOf(types, what), type) << what;
}

TEST_F(ConstCastRoundTypesTest, RoundingDropsFractionBitsWithACarryBitExceptForTruncation) {
  struct RoundCase {
    const vorsk::StaticString* blockType;
    const char* input;
    const char* roundBits;  // text form, "" for none
    const char* expected;
  };
  const vorsk::StaticString* truncate = &vorsk::A_TRUNCATE_BLOCK;
  const vorsk::StaticString* toZero = &vorsk::A_TRUNCATE_TO_ZERO_BLOCK;
  const vorsk::StaticString* biased = &vorsk::A_BIASED_ROUND_BLOCK;
  const vorsk::StaticString* unbiased = &vorsk::A_UNBIASED_ROUND_BLOCK;
  const std::vector<RoundCase> cases = {
      {truncate, "s16.15", "8", "s16.7"},
      {toZero, "s16.15", "8", "s17.7"},
      {biased, "s16.15", "8", "s17.7"},
      {unbiased, "s16.15", "8", "s17.7"},
      {unbiased, "v3:cu8.4", "2", "v3:cu9.2"},
      // No bits dropped: no carry.
      {truncate, "s16.15", "0", "s16.15"},
      {toZero, "s16.15", "0", "s16.15"},
      {biased, "s16.15", "0", "s16.15"},
      {unbiased, "s16.15", "0", "s16.15"},
      // Negative round bits append fraction bits.
      {truncate, "s16.15", "-2", "s16.17"},
      {biased, "s16.15", "-2", "s16.17"},
      {biased, "f23.8", "8", "-"},
      // Without a number of round bits there is no output type.
      {biased, "s16.15", "", "-"},
      {truncate, "s16.15", "eight", "-"},
      // Round bits at the ends of the 32-bit range give no type, never an
      // overflowed one.
      {truncate, "s16.15", "2147483647", "-"},
      {biased, "s16.15", "-2147483648", "-"},
      {biased, "s16.15", "1000000000000", "-"},
      // Every bit dropped leaves no bit to hold a value.
      {truncate, "s4.4", "8", "-"},
  };
  vorsk::Model* top = model("top");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "r" + std::to_string(i);
    vorsk::Block* round = block(top, name, cases[i].blockType);
    connect(sourceWire(top, name + "_in", cases[i].input), round, 0);
    if (*cases[i].roundBits) round->setParam(str("roundBits"), pv(cases[i].roundBits));
    wire(round, "primWireOut");
  }
  const std::vector<std::string> types = runAndList(*top);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(test_design::typeOf(types, "wire r" + std::to_string(i) + ".primWireOut"), cases[i].expected)
        << cases[i].blockType->getString() << " " << cases[i].input << " " << cases[i].roundBits;
}

} // namespace
