// The memory map: every clash found, and a header the C compiler accepts
// with every macro holding its entry's value.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "frontend_support.h"
#include "kitgen_support.h"
#include "mqx_common/memory_map.h"
#include "ostrel_test_paths.h"

namespace frontend_map_test {

using frontend::linesOf;

// Every row fills a fresh map, validates it and compares the whole list of messages, so an extra,
// missing or reordered message fails the row as much as a wrong one.
TEST(MqxMemoryMap, ClashTables) {
  struct Row {
    const char* what;
    std::function<void(MemoryMap&)> fill;
    std::vector<std::string> errors;
  };
  const std::vector<Row> rows = {
      {"overlapping bits of one address",
       [](MemoryMap& m) {
         // The shared bits run from the higher lsb to the lower msb: 7..0 and 10..4 meet in 7..4.
         m.addRegister("gain", 4, 7, 0, 3, "gain", "top/dut/gain", 0);
         m.addRegister("offset", 4, 10, 4, 3, "offset", "top/dut/offset", 0);
       },
       {"Address clash: 'gain' (top/dut/gain) and 'offset' (top/dut/offset) both use bits 7..4 of address 0x0004"}},
      {"disjoint bits of one address",
       [](MemoryMap& m) {
         m.addRegister("gain", 4, 7, 0, 3, "", "top/dut/gain", 0);
         m.addRegister("offset", 4, 15, 8, 3, "", "top/dut/offset", 0);
       },
       {}},
      {"a field inside a range",
       [](MemoryMap& m) {
         // 16 words from 0x10 end at 0x1f. "mode" sits on the last address of the range and must
         // clash, "after" on the first address behind it and must not.
         m.addRange("coefficients", 0x10, 16, 18, 3, "", "top/fir");
         m.addRegister("mode", 0x1f, 0, 0, 2, "", "top/mode", 0);
         m.addRegister("after", 0x20, 0, 0, 2, "", "top/after", 0);
       },
       {"Address clash: register 'mode' (top/mode) lies inside range 'coefficients' (top/fir) at address 0x001f"}},
      {"overlapping ranges",
       [](MemoryMap& m) {
         // "a" covers 0x100..0x107 and "b" 0x108..0x10f, so they touch without overlapping. "c"
         // covers 0x104..0x105 and meets "a" alone; the message gives the first shared address.
         m.addRange("a", 0x100, 8, 16, 3, "", "top/a");
         m.addRange("b", 0x108, 8, 16, 3, "", "top/b");
         m.addRange("c", 0x104, 2, 16, 1, "", "top/c");
       },
       {"Address clash: ranges 'a' (top/a) and 'c' (top/c) overlap at address 0x0104"}},
      {"an address beyond the address width",
       [](MemoryMap& m) {
         // 0x10000 is the first address that 16 bits cannot hold. The range ends at 0xfff0 + 32 -
         // 1 = 0x1000f, so it also contains "far": an entry that is out of range still takes part
         // in the clash check.
         m.addRegister("far", 0x10000, 0, 0, 3, "", "top/far", 0);
         m.addRange("long", 0xfff0, 32, 8, 3, "", "top/long");
       },
       {"Address out of range: 'far' (top/far) uses address 0x10000, beyond the 16-bit address space",
        "Address clash: register 'far' (top/far) lies inside range 'long' (top/long) at address 0x10000",
        "Address out of range: range 'long' (top/long) at 0xfff0 ends at 0x1000f, beyond the 16-bit address space"}},
      {"a bit beyond the data width",
       [](MemoryMap& m) {
         // Bits count from 0, so 31 is the last one of a 32-bit word. "upside" has its msb below
         // its lsb, and "words" is checked by its word width, as a range has no bit positions.
         m.addRegister("wide", 2, 32, 0, 3, "", "top/wide", 0);
         m.addRegister("upside", 3, 1, 4, 3, "", "top/upside", 0);
         m.addRange("words", 0x40, 4, 40, 3, "", "top/words");
       },
       {"Bit range: 'wide' (top/wide) at address 0x0002 uses bit 32, beyond the 32-bit data width",
        "Bit range: 'upside' (top/upside) at address 0x0003 has bits 1..4",
        "Bit range: range 'words' (top/words) at address 0x0040 has words of 40 bits; the data width is 32 bits"}},
      {"every clash, in entry order",
       [](MemoryMap& m) {
         // "mem" covers addresses 0..15 and thus both fields at 8. Messages are sorted by the
         // earlier entry of the pair, then by the later one: r0 with mem, r0 with r1, mem with r1,
         // r2 with r3.
         m.addRegister("r0", 8, 3, 0, 3, "", "o0", 0);
         m.addRange("mem", 0, 16, 8, 3, "", "o1");
         m.addRegister("r1", 8, 1, 1, 3, "", "o2", 0);
         m.addRegister("r2", 100, 31, 0, 3, "", "o3", 0);
         m.addRegister("r3", 100, 0, 0, 3, "", "o4", 0);
       },
       {"Address clash: register 'r0' (o0) lies inside range 'mem' (o1) at address 0x0008",
        "Address clash: 'r0' (o0) and 'r1' (o2) both use bits 1..1 of address 0x0008",
        "Address clash: register 'r1' (o2) lies inside range 'mem' (o1) at address 0x0008",
        "Address clash: 'r2' (o3) and 'r3' (o4) both use bits 0..0 of address 0x0064"}},
  };
  for (const Row& row : rows) {
    // The 16 address bits also set the four hex digits of the addresses in the messages; the 32
    // data bits set the limit for the bit checks.
    MemoryMap map(16, 32, false);
    row.fill(map);
    // The error text is filled by Validate(), so it has to be empty before that call even when the
    // entries already clash.
    EXPECT_EQ(map.GetValidationError(), "") << "not validated yet: " << row.what;
    EXPECT_EQ(map.Validate(), row.errors.empty()) << row.what;
    // linesOf gives no lines for an empty text, so a row without errors compares equal to its
    // empty list.
    EXPECT_EQ(linesOf(map.GetValidationError()), row.errors) << row.what;
  }
}

// 20000 fields make about 200 million pairs. No time is measured here, so a check that compares
// them pair by pair would show up as a slow test, not as a failed one.
TEST(MqxMemoryMap, ManyFieldsAreCheckedWithoutComparingEveryPair) {
  MemoryMap map(32, 32, false);
  for (unsigned i = 0; i < 20000; ++i) map.addRegister("r" + std::to_string(i), i * 2, 15, 0, 3, "", "o", 0);
  // 2 * 12345 is 24690, or 0x6072, the address of r12345, whose bits 15..0 include bit 3. With 32
  // address bits the message shows eight hex digits.
  map.addRegister("clash", 2 * 12345, 3, 3, 1, "", "late", 0);
  // The registers end at address 39998, so this range is clear of them and must add no message.
  map.addRange("block", 1000001, 10, 8, 3, "", "mem");
  EXPECT_FALSE(map.Validate());
  EXPECT_EQ(linesOf(map.GetValidationError()),
            (std::vector<std::string>{"Address clash: 'r12345' (o) and 'clash' (late) both use bits 3..3 of address 0x00006072"}));
}

// The entries are chosen to strain the header's naming, comments and number formats. The header is
// then compiled into a generated C program that compares the macros with the entries they came
// from.
TEST(MqxMemoryMap, TheHeaderCompilesAndHoldsEveryValue) {
  kitgen::TempDir dir;
  MemoryMap map(36, 64, true);
  map.setName("dut map");
  // The text holds a comment terminator, which would end the header's comment early if it were
  // copied as it is.
  map.addRegister("gain", 0x10, 15, 0, 3, "the gain */ of the filter", "top/dut/gain", 1.5);
  // Both names become GAIN in upper case, so the later entry gets a suffix. Bits 31..16 leave the
  // 15..0 of the first entry free, so sharing the address is no clash.
  map.addRegister("Gain", 0x10, 31, 16, 1, "clashes after sanitising", "top/dut/Gain2", 0);
  map.addRegister("3rd stage", 0x8, 63, 60, 2, "starts with a digit", "top/dut/3rd", 0);
  map.addRange("coefficients", 0x100, 64, 18, 3, "FIR taps", "top/fir");
  // The last word is at 0x7FFFFFFFF, which fits in 36 address bits but not in 32, so the macros
  // need a 64-bit constant.
  map.addRange("far", 0x800000000ULL - 16, 16, 8, 4, "constant", "top/far");
  // GAIN_2 has already gone to the entry "Gain", so this one has to move on to GAIN_2_2.
  map.addRegister("gain_2", 0x11, 0, 0, 2, "takes the name the clash would get", "top/other", 0);
  ASSERT_TRUE(map.Validate()) << map.GetValidationError();
  const std::vector<std::string> ids = map.identifiers();
  // Identifiers come in the order the entries were added, not in address order; the loop below
  // relies on this to pair ids[i] with entries[i].
  EXPECT_EQ(ids, (std::vector<std::string>{"GAIN", "GAIN_2", "_3RD_STAGE", "COEFFICIENTS", "FAR", "GAIN_2_2"}));
  const std::string header = dir.file("map.h");
  std::FILE* file = std::fopen(header.c_str(), "w");
  ASSERT_NE(file, nullptr);
  map.WriteH(file);
  // Closing flushes the header to disk, which has to happen before the compiler reads it.
  std::fclose(file);
  // A program that checks every macro against its entry.
  std::ofstream program(dir.file("check.c"));
  program << "#include \"map.h\"\n#include <stdio.h>\nstatic int errors = 0;\n"
             "static void check(const char* name, unsigned long long got, unsigned long long want) {\n"
             "  if (got != want) { printf(\"%s is %llx, expected %llx\\n\", name, got, want); ++errors; }\n}\n"
             "int main(void) {\n";
  // The macro goes into the program twice: in quotes as a label for the failure message, and bare
  // so that the preprocessor expands it. The cast gives printf the type its format expects.
  auto check = [&](const std::string& macro, unsigned long long value) {
    program << "  check(\"" << macro << "\", (unsigned long long)(" << macro << "), " << value << "ULL);\n";
  };
  check("DUT_MAP_ADDRESS_WIDTH", 36);
  check("DUT_MAP_DATA_WIDTH", 64);
  check("DUT_MAP_BIG_ENDIAN", 1);
  const std::vector<MemoryMap::Entry>& entries = map.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MemoryMap::Entry& e = entries[i];
    check(ids[i] + "_ADDR", e.address);
    if (e.range) {
      check(ids[i] + "_BASE", e.address);
      check(ids[i] + "_SIZE", e.words);
      check(ids[i] + "_WIDTH", static_cast<unsigned long long>(e.width));
    } else {
      check(ids[i] + "_MSB", static_cast<unsigned long long>(e.msb));
      check(ids[i] + "_LSB", static_cast<unsigned long long>(e.lsb));
      unsigned long long mask = 0;
      // Setting bit by bit avoids a shift by 64, which C++ leaves undefined, for a field as wide
      // as the word. Bits 31..16 give 0xFFFF0000, so the mask is in place and not shifted down to
      // bit 0.
      for (int b = e.lsb; b <= e.msb; ++b) mask |= 1ULL << b;
      check(ids[i] + "_MASK", mask);
    }
  }
  // The include guard is built from the map's name just like the width macros; a guard of another
  // name counts as an error when the program runs.
  program << "#ifndef DUT_MAP_H\n  ++errors;\n#endif\n";
  program << "  return errors == 0 ? 0 : 1;\n}\n";
  program.close();
  // With -Werror and -pedantic a mere warning about the header fails the test. The compiler's
  // messages go to a file so that a failure can print them next to the header.
  const std::string compile = "'" + ostrel_test::cCompiler() + "' -std=c99 -Wall -Werror -pedantic -o '" +
                              dir.file("check") + "' '" + dir.file("check.c") + "' > '" + dir.file("cc.out") +
                              "' 2>&1";
  ASSERT_EQ(std::system(compile.c_str()), 0) << kitgen::readFile(dir.file("cc.out")) << kitgen::readFile(header);
  EXPECT_EQ(std::system(("'" + dir.file("check") + "' > '" + dir.file("run.out") + "' 2>&1").c_str()), 0)
      << kitgen::readFile(dir.file("run.out"));
  // Entries appear in address order, each after its comment; "*/" in a
  // text cannot end the comment.
  const std::string text = kitgen::readFile(header);
  // "3rd stage" was added after "gain" but has the lower address, 0x8 against 0x10. In the same
  // way "gain_2", added last, comes before the coefficients at 0x100.
  EXPECT_LT(text.find("_3RD_STAGE_ADDR"), text.find("GAIN_ADDR"));
  EXPECT_LT(text.find("GAIN_2_2_ADDR"), text.find("COEFFICIENTS_ADDR"));
  EXPECT_EQ(text.find("the gain */"), std::string::npos);
  EXPECT_NE(text.find("0x7FFFFFFF0ULL"), std::string::npos) << "values above 32 bits are ULL";
}

} // namespace frontend_map_test
