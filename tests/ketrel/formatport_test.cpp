// The port formatter: scaling and sign conversion of scalar gateway values.
#include "isolated_case.h"
#include "ketrel/formatport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace formatport_test {

// Selects the call a table row makes: In goes through FormatInput, Out through FormatOutput.
enum class Dir { In, Out };

// One row of the conversion table. The type strings hold one letter per port, and the width lists
// run parallel to them: bwl counts the bits left of the binary point, bwr those right of it.
struct Case {
    const char* what;
    std::string inTypes, outTypes;
    std::vector<int> inBwl, inBwr, outBwl, outBwr;
    Dir dir;
    int index;
    // For Out rows this is the raw unsigned bit pattern, so a negative number appears as its two's
    // complement: 232 in 8 bits is -24, and with 4 fraction bits -1.5.
    double value;
    double expected;
};

// Only the letter f scales. An f output takes its sign from bit bwl + bwr - 1, whereas a signed
// output uses bwl alone and ignores bwr: raw 255 with bwl 8 and bwr 3 gives -1, which an 11-bit
// width would leave at 255.
TEST(FormatPort, ConversionTable) {
    ketrel_case::Isolated([&] {
        const std::vector<Case> cases = {
            {"off passes inputs", "off", "f", {4}, {4}, {4}, {4}, Dir::In, 0, 3.75, 3.75},
            {"off passes outputs", "off", "f", {4}, {4}, {4}, {4}, Dir::Out, 0, 232, 232},
            {"f input 1.5", "f", "", {4}, {4}, {}, {}, Dir::In, 0, 1.5, 24},
            {"f input -1.5", "f", "", {4}, {4}, {}, {}, Dir::In, 0, -1.5, -24},
            {"f input 0.03 off grid", "f", "", {4}, {4}, {}, {}, Dir::In, 0, 0.03, 0.48},
            {"s input unchanged", "s", "", {8}, {4}, {}, {}, Dir::In, 0, 1.5, 1.5},
            {"u input unchanged", "u", "", {8}, {4}, {}, {}, Dir::In, 0, 7, 7},
            {"f output raw 24", "", "f", {}, {}, {4}, {4}, Dir::Out, 0, 24, 1.5},
            {"f output raw 232", "", "f", {}, {}, {4}, {4}, Dir::Out, 0, 232, -1.5},
            {"signed output raw 200", "", "s", {}, {}, {8}, {0}, Dir::Out, 0, 200, -56},
            {"signed output raw 127", "", "s", {}, {}, {8}, {0}, Dir::Out, 0, 127, 127},
            {"signed output raw 128", "", "s", {}, {}, {8}, {0}, Dir::Out, 0, 128, -128},
            {"other letter is signed", "", "x", {}, {}, {8}, {3}, Dir::Out, 0, 255, -1},
            {"u output unchanged", "", "u", {}, {}, {2}, {5}, Dir::Out, 0, 200, 200},
            {"b output unchanged", "", "b", {}, {}, {1}, {0}, Dir::Out, 0, 1, 1},
            {"second port of two", "fu", "sf", {4, 4}, {0, 2}, {8, 4}, {0, 4}, Dir::Out, 1, 232, -1.5},
            {"input index past count", "f", "f", {4}, {4}, {4}, {4}, Dir::In, 1, 1.5, 1.5},
            {"output index past count", "f", "f", {4}, {4}, {4}, {4}, Dir::Out, 5, 232, 232},
            // Width lists of the wrong lengths switch both directions off.
            {"three bwl for two inputs: input", "ff", "f", {4, 4, 4}, {4, 4}, {4}, {4}, Dir::In, 0, 1.5, 1.5},
            {"three bwl for two inputs: output", "ff", "f", {4, 4, 4}, {4, 4}, {4}, {4}, Dir::Out, 0, 232, 232},
            {"short output bwr: input", "f", "ff", {4}, {4}, {4, 4}, {4}, Dir::In, 0, 1.5, 1.5},
            {"short output bwr: output", "f", "ff", {4}, {4}, {4, 4}, {4}, Dir::Out, 0, 232, 232},
        };
        for (const Case& c : cases) {
            // Exact comparison works even for 0.03, because multiplying by 16 changes only the
            // exponent of the double. The result 0.48 also shows that inputs are not rounded to
            // the port's grid.
            formatport f(c.inTypes, c.outTypes, c.inBwl, c.inBwr, c.outBwl, c.outBwr);
            const double got = c.dir == Dir::In ? f.FormatInput(c.value, c.index) : f.FormatOutput(c.value, c.index);
            EXPECT_EQ(got, c.expected) << c.what;
        }
    });
}

// The two ends of the index range differ: an index past the last port returns the value unchanged,
// as the table checks, but a negative one throws.
TEST(FormatPort, NegativeIndexRaisesOutOfRange) {
    ketrel_case::Isolated([&] {
        formatport f("f", "f", {4}, {4}, {4}, {4});
        EXPECT_THROW(f.FormatInput(1.0, -1), std::out_of_range);
        EXPECT_THROW(f.FormatOutput(1.0, -1), std::out_of_range);
    });
}

// Every power of two up to 2^63 is exact (checked against the machine's own
// ldexp): a signed 64-bit intermediate would overflow at 63.
TEST(FormatPort, PowersOfTwoExactUpTo63) {
    ketrel_case::Isolated([&] {
        for (int n = 0; n <= 63; ++n) {
            // Two integer bits on the output keep raw 1 positive even at n = 0, where a one-bit
            // width would make it the sign bit and read -1.
            formatport f("f", "f", {0}, {n}, {2}, {n});
            EXPECT_EQ(f.FormatInput(1.0, 0), std::ldexp(1.0, n)) << n;
            EXPECT_EQ(f.FormatInput(-3.0, 0), std::ldexp(-3.0, n)) << n;
            // Raw 1 with n fraction bits reads as 2^-n (the output width
            // 2 + n stays within 63 bits up to n = 61).
            if (n <= 61) {
                EXPECT_EQ(f.FormatOutput(1.0, 0), std::ldexp(1.0, -n)) << n;
            }
        }
        formatport s("", "s", {}, {}, {63}, {0});
        // In 63 bits the sign is bit 62, so the pattern 2^62 stands for 2^62 - 2^63 = -2^62.
        EXPECT_EQ(s.ToSigned(63, int64_t(1) << 62), -std::ldexp(1.0, 62));
        // The literal needs 62 significant bits and a double holds 53, so the expected value is
        // itself rounded to 2^62.
        EXPECT_EQ(s.ToSigned(63, (int64_t(1) << 62) - 1), 4611686018427387903.0);
        EXPECT_EQ(s.ToSigned(63, (int64_t(1) << 62) + 1), -4611686018427387903.0);
    });
}

// Widths outside the contract give some value; the point is that no
// undefined behaviour (shift or conversion overflow) happens on the way.
TEST(FormatPort, WidthsOutsideContractStayDefined) {
    ketrel_case::Isolated([&] {
        for (int w : {-1, 64, 70}) {
            // Output 0 adds its two widths, giving -2, 128 and 140 bits, while output 1 tries w
            // alone as a signed width.
            formatport f("f", "fs", {w}, {w}, {w, w}, {w, 0});
            EXPECT_TRUE(std::isfinite(f.FormatInput(1.0, 0))) << w;
            // 1e30 lies far beyond the 64-bit integer range of about 9.2e18, so converting it
            // directly to an integer would be undefined.
            EXPECT_TRUE(std::isfinite(f.FormatOutput(1e30, 0))) << w;
            EXPECT_TRUE(std::isfinite(f.FormatOutput(-1e30, 1))) << w;
            EXPECT_TRUE(std::isfinite(f.ToSigned(w, INT64_MIN))) << w;
        }
    });
}

} // namespace formatport_test
