// Type rules of the look-up table and the dual-port memory.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace {

using TableInputs = std::vector<std::pair<std::string, std::string>>;

// Rows passed to checkPrimCases hold a name, block type, parameters, port types, wires and
// expected types; a dash stands for no type.
class TableTypeRulesTest : public test_design::TypeDesignTest {};

const vorsk::StaticString* const kLut = &vorsk::A_LUT_BLOCK;
const vorsk::StaticString* const kDualMem = &vorsk::A_DUAL_MEM_BLOCK;

// The element type comes from lutType or, without it, from the contents. The shape may come from
// that type, the contents or the address, and shapes that clash leave primWireOut untyped.
TEST_F(TableTypeRulesTest, LookUpTableTypesFromItsTypeOrItsContents) {
  const std::vector<std::string> wires = {"primWireOut", "lutWireEnHit", "lutPureHit"};
  // Empty data or type leaves the parameter out, while an empty port type keeps the port and
  // leaves it untyped, as for lutPortHitEn here.
  auto lut = [&](const std::string& what, const std::string& data, const std::string& type, const std::string& address,
                 const std::string& expected) {
    std::vector<std::pair<std::string, std::string>> params;
    if (!data.empty()) params.emplace_back("lutData", data);
    if (!type.empty()) params.emplace_back("lutType", "t:" + type);
    return test_design::PrimBlockCase{what,  kLut, params, {{"lutPortAddr", address}, {"lutPortHitEn", ""}},
                                      wires, {{"wire primWireOut", expected}}};
  };
  // The largest element is 8, which needs four bits, so without a given type the entries yield
  // v4:u4.0. Two entries fit the one-bit address u1.0.
  const std::string vectors = "((vectorRollTag 1 2 3 4) (vectorRollTag 5 6 7 8))";
  // The parts run from -3 to 3, which takes three bits with the sign (range -4 to 3), hence cs3.0.
  const std::string complexes = "((complexRollTag 1 2) (complexRollTag 3 -3))";
  // The full walk merges every entry, the shape-only walk looks at the
  // first: these entries have no common type, but a shape.
  const std::string mixedShapes = "((vectorRollTag 1 2) (vectorRollTag 100 200 300))";
  // 7 needs three bits, so u3.0; 0x3p-2 is 0.75 and 0x1p-1 is 0.5, both multiples of a quarter
  // below one, so u0.2. An address v2:u4.0 turns u3.0 into v2:u3.0, but v2:u1.0 has no common
  // shape with entries of four elements. Missing or non-tuple contents give no type even when
  // lutType is set.
  checkPrimCases({
      lut("integer contents", "(0 3 7)", "", "u2.0", "u3.0"),
      lut("fraction contents", "(0x3p-2 0x1p-1)", "", "u2.0", "u0.2"),
      lut("signed contents", "(-3 3)", "", "u2.0", "s3.0"),
      lut("the given type", "(0 3 7)", "s1.15", "u2.0", "s1.15"),
      lut("the given type shaped like vector contents", vectors, "s1.15", "u1.0", "v4:s1.15"),
      lut("the given type shaped like complex contents", complexes, "s1.15", "u1.0", "cs1.15"),
      lut("the given type's own shape stays", "(0 3 7)", "v2:s1.15", "u2.0", "v2:s1.15"),
      lut("vector contents without a type", vectors, "", "u1.0", "v4:u4.0"),
      lut("complex contents without a type", complexes, "", "u1.0", "cs3.0"),
      lut("the shape of the first entry", mixedShapes, "s1.15", "u1.0", "v2:s1.15"),
      lut("entries without a common type", mixedShapes, "", "u1.0", "-"),
      lut("a vector of addresses", "(0 3 7)", "", "v2:u4.0", "v2:u3.0"),
      lut("addresses and contents that disagree", vectors, "", "v2:u1.0", "-"),
      lut("a complex address is not merged", "(0 3 7)", "", "cu2.0", "u3.0"),
      lut("no contents", "", "s1.15", "u2.0", "-"),
      lut("contents that are no tuple", "5", "s1.15", "u2.0", "-"),
  });
}

// The rule runs at every visit: its output waits for the address's type, so
// that a vector of addresses is not missed by an early visit. Without an
// address port the contents alone give the type. The hit flags need nothing.
TEST_F(TableTypeRulesTest, LookUpTableWaitsForItsAddressAndAlwaysTypesItsHitFlags) {
  const std::vector<std::string> wires = {"primWireOut", "lutWireEnHit", "lutPureHit"};
  // An empty type means a port whose type is not known yet, which holds the output back; an empty
  // port list means no port, which does not. In the last row lutPortHitEn itself receives u1.0
  // from the rule.
  checkPrimCases({
      {"an untyped address", kLut, {{"lutData", "(0 3 7)"}}, {{"lutPortAddr", ""}}, wires,
       {{"wire primWireOut", "-"}, {"wire lutWireEnHit", "u1.0"}, {"wire lutPureHit", "u1.0"}}},
      {"no address port", kLut, {{"lutData", "(0 3 7)"}}, {}, wires,
       {{"wire primWireOut", "u3.0"}, {"wire lutWireEnHit", "u1.0"}, {"wire lutPureHit", "u1.0"}}},
      {"no contents", kLut, {{"lutType", "t:s1.15"}}, {{"lutPortAddr", "u2.0"}, {"lutPortHitEn", ""}}, wires,
       {{"wire primWireOut", "-"},
        {"wire lutWireEnHit", "u1.0"},
        {"wire lutPureHit", "u1.0"},
        {"port lutPortHitEn", "u1.0"},
        {"port lutPortAddr", "u2.0"}}},
  });
}

// The dual-port memory's wires with the ports all driven.
TableInputs dualMemInputs(const std::string& write1, const std::string& address1, const std::string& data1,
                          const std::string& write2, const std::string& address2, const std::string& data2) {
  // Arguments go port by port as write enable, address, data; an empty string leaves that port
  // untyped.
  return {{"dualMemPortWrite1En", write1}, {"dualMemPortAddr1", address1}, {"dualMemPortData1", data1},
          {"dualMemPortWrite2En", write2}, {"dualMemPortAddr2", address2}, {"dualMemPortData2", data2}};
}

TEST_F(TableTypeRulesTest, DualMemoryTypesItsReadDataFromParametersThenFromTheWrittenData) {
  const std::vector<std::string> wires = {"dualMemWireData1", "dualMemWireData2"};
  auto both = [](const std::string& first, const std::string& second) {
    return std::vector<std::pair<std::string, std::string>>{{"wire dualMemWireData1", first},
                                                            {"wire dualMemWireData2", second}};
  };
  const TableInputs untyped = dualMemInputs("", "", "", "", "", "");
  // The data types differ, u8.0 against u12.0, so u8.0 on both wires shows that port 1 is the
  // source.
  const TableInputs scalar = dualMemInputs("u1.0", "u4.0", "u8.0", "u1.0", "u4.0", "u12.0");
  // Addresses of v3 and v2 leave both wires untyped, and the cu4.0 address adds no shape. The
  // elements of the write enable v4:u3.0 are wider than one bit: its shape counts only when
  // primRelaxBools is true, and then gives v4:u8.0.
  checkPrimCases({
      // Static phase: the parameters alone, before any input is known.
      {"type 1 only", kDualMem, {{"dualMemTypeData1", "t:s4.12"}}, untyped, wires, both("s4.12", "s4.12")},
      {"both types", kDualMem, {{"dualMemTypeData1", "t:s4.12"}, {"dualMemTypeData2", "t:u3.0"}}, untyped, wires,
       both("s4.12", "u3.0")},
      {"a type parameter keeps its shape", kDualMem, {{"dualMemTypeData1", "t:v2:cs4.12"}}, untyped, wires,
       both("v2:cs4.12", "v2:cs4.12")},
      {"no parameters, no inputs", kDualMem, {}, untyped, wires, both("-", "-")},
      // Forward phase: the data written into port 1 types both read ports.
      {"no parameters", kDualMem, {}, scalar, wires, both("u8.0", "u8.0")},
      {"contents shape port 1", kDualMem, {{"dualMemData", "((vectorRollTag 1 2) (vectorRollTag 3 4))"}}, scalar,
       wires, both("v2:u8.0", "v2:u8.0")},
      {"the second address shapes both", kDualMem, {},
       dualMemInputs("u1.0", "u4.0", "u8.0", "u1.0", "v2:u4.0", "v2:u12.0"), wires, both("v2:u8.0", "v2:u8.0")},
      {"addresses that disagree", kDualMem, {}, dualMemInputs("u1.0", "v3:u4.0", "u8.0", "u1.0", "v2:u4.0", "u12.0"),
       wires, both("-", "-")},
      {"a complex first address is not merged", kDualMem, {},
       dualMemInputs("u1.0", "cu4.0", "u8.0", "u1.0", "u4.0", "u12.0"), wires, both("u8.0", "u8.0")},
      {"a wide vector write enable, strict", kDualMem, {},
       dualMemInputs("v4:u3.0", "u4.0", "u8.0", "u1.0", "u4.0", "u12.0"), wires, both("u8.0", "u8.0")},
      {"a wide vector write enable, relaxed", kDualMem, {{"primRelaxBools", "true"}},
       dualMemInputs("v4:u3.0", "u4.0", "u8.0", "u1.0", "u4.0", "u12.0"), wires, both("v4:u8.0", "v4:u8.0")},
  });
  EXPECT_EQ(listener.lines(), std::vector<std::string>{});
}

// Once the static phase has typed the read data, a forward result of another
// shape leaves the first type, with the type pass's warning.
TEST_F(TableTypeRulesTest, DualMemoryStaticTypesStayWhenTheInputsShapeThemOtherwise) {
  const std::vector<std::string> wires = {"dualMemWireData1", "dualMemWireData2"};
  // Address and data of port 1 are both v4, so the forward result is v4:u8.0 against the static
  // u8.0. Port 2 has scalar inputs and stays s16.0 although u16.0 is written.
  checkPrimCases({
      {"port 1 shaped by its address", kDualMem, {{"dualMemTypeData1", "t:u8.0"}, {"dualMemTypeData2", "t:s16.0"}},
       dualMemInputs("u1.0", "v4:u2.0", "v4:u8.0", "u1.0", "u2.0", "u16.0"), wires,
       {{"wire dualMemWireData1", "u8.0"}, {"wire dualMemWireData2", "s16.0"}}},
  });
  // newType is the forward result that was turned down, oldType the type that stays. The list is
  // compared whole, so a further warning, for instance for dualMemWireData2, fails the test.
  EXPECT_EQ(listener.lines(), std::vector<std::string>{"MODIFYING_WIRE_TYPE{block=[/top/c0],"
                                                       "newType=(typeVector 4 (typeUFixed 8 0)),"
                                                       "oldType=(typeUFixed 8 0),wire=dualMemWireData1}"});
}

} // namespace
