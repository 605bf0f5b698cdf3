// The value class: its edge cases as one table, the exceptions' texts and
// types, the whole-value flags, the hexadecimal text and its cache.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "isolated_case.h"
#include "numl_test_support.h"

using namespace numl_test;

namespace {

// Starts from value bits of 0 and then marks the whole value. With this start the rows expect an X
// for every digit, as in the single X of a 4-bit result, and the set_bit test finds bits still
// unknown until each one has been written.
NUML_UINTEGER Undefined(int width) {
    NUML_UINTEGER v(0u, width);
    v.set_undefined();
    return v;
}

// Leaves exactly one bit of a fresh value unknown and sets no whole-value flag, which is why the
// rows built on it expect flags of 0 even where the text shows an X. The caller must keep
// unknownBit within 0 to width - 1, as nothing here checks it.
NUML_UINTEGER WithUnknownBit(unsigned value, int width, int unknownBit) {
    NUML_UINTEGER v(value, width);
    // Unknown bits are stored as 32-bit masks, so the index splits into a word and a position: bit
    // 9 gives word 0 and mask 0x200, bit 40 would give word 1 and mask 0x100. The call writes the
    // mask of the whole word, so a second call for the same word would have to combine both bits.
    v.set_unknown_word(unknownBit / 32, 1u << (unknownBit % 32));
    return v;
}

// One case of the table. Signed cases convert their result to NUML_UINTEGER inside the lambda, so
// a single loop can check both classes by bit pattern; a signed -2 in 5 bits therefore appears as
// 1E.
struct EdgeRow {
    const char* name;
    // A callable instead of a finished value, so the operation runs inside the loop, where the
    // trace already names the row.
    std::function<NUML_UINTEGER()> make;
    int width;
    // The number of digits follows the width, rounded up to whole groups of four bits: 10 bits
    // give 3 digits and 33 bits give 9. One unknown bit turns its whole digit into X, so 0x2A5
    // with bit 9 unknown reads XA5; under high impedance that digit stays X while the others
    // become Z.
    const char* hex;  // value, unknown bits and flags in one text
    // The exact flag set, compared for equality, so a flag too many fails the row just as a
    // missing one does.
    uint32_t flags;
};

TEST(NumlEdgeCases, Table) {
    ketrel_case::Isolated([&] {
        // Some widths look surprising but follow from the carry. Signed 4 + -1 in 4 bits adds 0100
        // and 1111 to 1 0011, so the result has 5 bits although 3 would fit in 4. Signed -8 - 1 is
        // -9, which needs 5 bits: 10111, or 17. Assigning signed 0x7F to 4 bits keeps the low bits
        // F and then drops the sign bit, leaving 7, whereas -65536 cut to 16 bits simply leaves
        // 0000.
        const EdgeRow rows[] = {
            {"width 0 becomes 1", [] { return NUML_UINTEGER(3u, 0); }, 1, "1", 0},
            {"negative width becomes 1", [] { return NUML_UINTEGER(3u, -5); }, 1, "1", 0},
            {"resize to 0 gives 1 bit", [] { NUML_UINTEGER v(0xABu, 8); v.resize(0); return v; }, 1, "1", 0},
            {"resize to a negative width gives 1 bit", [] { NUML_UINTEGER v(0xAAu, 8); v.resize(-3); return v; }, 1, "0", 0},
            {"0xFFFFFFFF at 4 bits", [] { return NUML_UINTEGER(0xFFFFFFFFu, 4); }, 4, "F", 0},
            {"signed -1 at 40 bits", [] { return NUML_UINTEGER(NUML_SINTEGER(-1, 40)); }, 40, "FFFFFFFFFF", 0},
            {"signed 5 at 40 bits", [] { return NUML_UINTEGER(NUML_SINTEGER(5, 40)); }, 40, "0000000005", 0},
            {"40 bits into 16 keeps the low bits",
             [] { NUML_UINTEGER src(0x12345678u, 40); src.set_word(1, 0x9A); NUML_UINTEGER d(0u, 16); d = src; return d; },
             16, "5678", 0},
            {"40 bits into 16 keeps the flags",
             [] { NUML_UINTEGER src(0x12345678u, 40); src.set_weak_high(); NUML_UINTEGER d(0u, 16); d = src; return d; },
             16, "HHHH", NUML_UINTEGER::FLAG_WEAK_HIGH},
            {"8 bits into 40 clears the upper words",
             [] { NUML_UINTEGER d(0xFFFFFFFFu, 40); d.set_word(1, 0xFF); d = NUML_UINTEGER(0x5Au, 8); return d; },
             40, "000000005A", 0},
            {"signed 0xFF (8 bits) into 16 bits", [] { NUML_SINTEGER d(0, 16); d = NUML_SINTEGER(-1, 8); return NUML_UINTEGER(d); }, 16, "FFFF", 0},
            {"signed 0x7F (8 bits) into 4 bits stays positive", [] { NUML_SINTEGER d(0, 4); d = NUML_SINTEGER(0x7F, 8); return NUML_UINTEGER(d); }, 4, "7", 0},
            {"signed -65536 (40 bits) into 16 bits", [] { NUML_SINTEGER d(0, 16); d = NUML_SINTEGER(-65536, 40); return NUML_UINTEGER(d); }, 16, "0000", 0},
            {"0xFF + 0x01 (8 bits)", [] { return NUML_UINTEGER(0xFFu, 8) + NUML_UINTEGER(1u, 8); }, 9, "100", 0},
            {"0xFFFFFFFF + 1 (32 bits)", [] { return NUML_UINTEGER(0xFFFFFFFFu, 32) + NUML_UINTEGER(1u, 32); }, 33, "100000000", 0},
            {"0x7F + 1 (8 bits)", [] { return NUML_UINTEGER(0x7Fu, 8) + NUML_UINTEGER(1u, 8); }, 8, "80", 0},
            {"signed 5 + 4 (4 bits)", [] { return NUML_UINTEGER(NUML_SINTEGER(5, 4) + NUML_SINTEGER(4, 4)); }, 5, "09", 0},
            {"signed -1 + -1 (4 bits)", [] { return NUML_UINTEGER(NUML_SINTEGER(-1, 4) + NUML_SINTEGER(-1, 4)); }, 5, "1E", 0},
            {"signed 3 + 4 (4 bits)", [] { return NUML_UINTEGER(NUML_SINTEGER(3, 4) + NUML_SINTEGER(4, 4)); }, 4, "7", 0},
            {"signed 4 + -1 (4 bits)", [] { return NUML_UINTEGER(NUML_SINTEGER(4, 4) + NUML_SINTEGER(-1, 4)); }, 5, "03", 0},
            {"signed -8 - 1 (4 bits)", [] { return NUML_UINTEGER(NUML_SINTEGER(-8, 4) - NUML_SINTEGER(1, 4)); }, 5, "17", 0},
            {"signed 7 - -1 (4 bits)", [] { return NUML_UINTEGER(NUML_SINTEGER(7, 4) - NUML_SINTEGER(-1, 4)); }, 5, "08", 0},
            {"signed 3 - 1 (4 bits)", [] { return NUML_UINTEGER(NUML_SINTEGER(3, 4) - NUML_SINTEGER(1, 4)); }, 4, "2", 0},
            {"96 bits += 1 carries into word 2",
             [] { NUML_UINTEGER v(0xFFFFFFFFu, 96); v.set_word(1, 0xFFFFFFFFu); v.set_word(2, 7); v += NUML_UINTEGER(1u, 1); return v; },
             96, "000000080000000000000000", 0},
            {"++ on all ones wraps to zero", [] { NUML_UINTEGER v = Make(Pow2(40) - 1, 40); ++v; return v; }, 40, "0000000000", 0},
            {"40 bits - 8 bits borrows across words",
             [] { return Make(Pow2(32), 40) - NUML_UINTEGER(1u, 8); }, 40, "00FFFFFFFF", 0},
            {"40 x 40 bits is an exact 80-bit product",
             [] { return Make(Pow2(40) - 1, 40) * Make(Pow2(40) - 1, 40); }, 80, "FFFFFFFFFE0000000001", 0},
            {"an undefined operand makes the product undefined",
             [] { return Undefined(40) * NUML_UINTEGER(3u, 40); }, 80, "XXXXXXXXXXXXXXXXXXXX", NUML_UINTEGER::FLAG_UNDEFINED},
            {"unsigned 7 / 0", [] { return NUML_UINTEGER(7u, 8) / NUML_UINTEGER(0u, 4); }, 8, "XX", NUML_UINTEGER::FLAG_UNDEFINED},
            {"unsigned 7 % 0", [] { return NUML_UINTEGER(7u, 8) % NUML_UINTEGER(0u, 4); }, 4, "X", NUML_UINTEGER::FLAG_UNDEFINED},
            {"signed -8 / -1 (4 bits)", [] { return NUML_UINTEGER(NUML_SINTEGER(-8, 4) / NUML_SINTEGER(-1, 4)); }, 4, "X", NUML_UINTEGER::FLAG_UNDEFINED},
            {"signed -7 / 2", [] { return NUML_UINTEGER(NUML_SINTEGER(-7, 8) / NUML_SINTEGER(2, 8)); }, 8, "FD", 0},
            {"signed -7 % 2", [] { return NUML_UINTEGER(NUML_SINTEGER(-7, 8) % NUML_SINTEGER(2, 8)); }, 8, "FF", 0},
            {"signed 7 % -2", [] { return NUML_UINTEGER(NUML_SINTEGER(7, 8) % NUML_SINTEGER(-2, 8)); }, 8, "01", 0},
            {"signed 100 % -3 at a 4-bit divisor", [] { return NUML_UINTEGER(NUML_SINTEGER(100, 8) % NUML_SINTEGER(-3, 4)); }, 4, "1", 0},
            {"signed -8 % -1 (4 bits)", [] { return NUML_UINTEGER(NUML_SINTEGER(-8, 4) % NUML_SINTEGER(-1, 4)); }, 4, "X", NUML_UINTEGER::FLAG_UNDEFINED},
            {"arithmetic 0x80 >> 3", [] { NUML_SINTEGER v(-128, 8); v >>= 3; return NUML_UINTEGER(v); }, 8, "F0", 0},
            {"arithmetic 0x80 >> 8", [] { NUML_SINTEGER v(-128, 8); v >>= 8; return NUML_UINTEGER(v); }, 8, "FF", 0},
            {"arithmetic 0x80 >> 20", [] { NUML_SINTEGER v(-128, 8); v >>= 20; return NUML_UINTEGER(v); }, 8, "FF", 0},
            {"arithmetic 0x40 >> 3", [] { NUML_SINTEGER v(0x40, 8); v >>= 3; return NUML_UINTEGER(v); }, 8, "08", 0},
            {"arithmetic 0x80000000 >> 4", [] { NUML_SINTEGER v(int(0x80000000u), 32); v >>= 4; return NUML_UINTEGER(v); }, 32, "F8000000", 0},
            {"arithmetic 64-bit negative >> 4",
             [] { NUML_SINTEGER v = MakeS(Pow2(63) + mpz_class("0x123456789"), 64); v >>= 4; return NUML_UINTEGER(v); }, 64, "F800000012345678", 0},
            {"logical >> 32 of 32 bits", [] { NUML_UINTEGER v(0xFFFFFFFFu, 32); v >>= 32; return v; }, 32, "00000000", 0},
            {"logical >> 40 of 20 bits", [] { NUML_UINTEGER v(0xFFFFFu, 20); v >>= 40; return v; }, 20, "00000", 0},
            {"8 bits >> 8 is a 1-bit zero", [] { return NUML_UINTEGER(0xFFu, 8) >> 8; }, 1, "0", 0},
            {"8 bits << 30 is 38 bits in two words", [] { return NUML_UINTEGER(0xA5u, 8) << 30; }, 38, "2940000000", 0},
            {"AND of an unknown bit and a known 1", [] { return WithUnknownBit(0, 1, 0) & NUML_UINTEGER(1u, 1); }, 1, "X", 0},
            {"AND of an unknown bit and a known 0", [] { return WithUnknownBit(1, 1, 0) & NUML_UINTEGER(0u, 1); }, 1, "0", 0},
            {"AND of two unknown bits is unknown", [] { return WithUnknownBit(1, 1, 0) & WithUnknownBit(1, 1, 0); }, 1, "X", 0},
            {"OR of an unknown bit and a known 1", [] { return WithUnknownBit(0, 1, 0) | NUML_UINTEGER(1u, 1); }, 1, "1", 0},
            {"OR of an unknown bit and a known 0", [] { return WithUnknownBit(0, 1, 0) | NUML_UINTEGER(0u, 1); }, 1, "X", 0},
            {"OR of two unknown bits", [] { return WithUnknownBit(0, 1, 0) | WithUnknownBit(0, 1, 0); }, 1, "X", 0},
            {"hex of 0x2A5 (10 bits)", [] { return NUML_UINTEGER(0x2A5u, 10); }, 10, "2A5", 0},
            {"hex with bit 9 unknown", [] { return WithUnknownBit(0x2A5, 10, 9); }, 10, "XA5", 0},
            {"hex of a 4-bit high impedance", [] { NUML_UINTEGER v(5u, 4); v.set_high_impedance(); return v; }, 4, "Z", NUML_UINTEGER::FLAG_HIGH_IMPEDANCE},
            {"hex of 8 bits, Z with bit 0 unknown", [] { NUML_UINTEGER v = WithUnknownBit(0, 8, 0); v.set_high_impedance(); return v; }, 8, "ZX", NUML_UINTEGER::FLAG_HIGH_IMPEDANCE},
            {"hex of weak low", [] { NUML_UINTEGER v(5u, 8); v.set_weak_low(); return v; }, 8, "LL", NUML_UINTEGER::FLAG_WEAK_LOW},
            {"hex of weak high", [] { NUML_UINTEGER v(5u, 8); v.set_weak_high(); return v; }, 8, "HH", NUML_UINTEGER::FLAG_WEAK_HIGH},
            {"Z wins over L and H", [] { NUML_UINTEGER v(5u, 4); v.set_weak_high(); v.set_weak_low(); v.set_high_impedance(); return v; }, 4, "Z",
             NUML_UINTEGER::FLAG_HIGH_IMPEDANCE | NUML_UINTEGER::FLAG_WEAK_LOW | NUML_UINTEGER::FLAG_WEAK_HIGH},
            {"64-bit undefined port value, lower word unknown",
             [] { NUML_UINTEGER v(0u, 64); v = Undefined(32); return v; }, 64, "00000000XXXXXXXX", NUML_UINTEGER::FLAG_UNDEFINED},
        };
        for (const EdgeRow& row : rows) {
            SCOPED_TRACE(row.name);
            // Held as const, so the accessors below, including the one that returns the text, must
            // remain callable on a const value.
            const NUML_UINTEGER v = row.make();
            EXPECT_EQ(v.get_width(), row.width);
            // Compares characters, not addresses, because the accessor returns a plain C string.
            EXPECT_STREQ(v.to_hex_string(), row.hex);
            EXPECT_EQ(v.get_flags(), row.flags);
            // Runs last, so it also covers the state the value is in after its text has been
            // produced.
            EXPECT_TRUE(Invariants(v));
        }
    });
}

// Works on single bits in both classes: first the sign bit of a signed value, then the gradual
// clearing of unknown bits across two storage words.
TEST(NumlEdgeCases, BitAccessAndSetBit) {
    ketrel_case::Isolated([&] {
        NUML_SINTEGER v(-1, 8);
        EXPECT_EQ(v.bit(7), 1);  // the sign bit
        EXPECT_TRUE(v.is_negative());
        // The sign is the top bit of the width, here bit 7, so clearing it turns 0xFF (-1) into
        // 0x7F (127) without touching the other bits.
        v.set_bit(7, 0);
        EXPECT_FALSE(v.is_negative());
        EXPECT_EQ(v.low_word(), 0x7Fu);

        // set_bit clears the undefined flag only with the last unknown bit.
        NUML_UINTEGER u = Undefined(40);
        // Writes every bit except the last, setting the odd ones. After i = 31 the first word is
        // fully known while bits 32 to 39 are not, so the undefined flag has to depend on all
        // words and not just on the one being written.
        for (int i = 0; i < 39; ++i) u.set_bit(i, i & 1);
        EXPECT_TRUE(u.is_undefined());
        EXPECT_TRUE(u.is_unknown(39));
        u.set_bit(39, 1);
        EXPECT_FALSE(u.is_undefined());
        EXPECT_FALSE(u.has_unknown());
        // Odd bits set and even bits clear give the digit A for each group of four, ten times over
        // 40 bits. This shows that set_bit stored the values as well as clearing the unknown
        // marks.
        EXPECT_EQ(Unsigned(u), mpz_class("0xAAAAAAAAAA"));
        // Bit 40 would share a 32-bit word with bit 39, but the width ends before it. The query
        // answers false here, unlike bit() and set_bit(), which throw for a position outside the
        // width.
        EXPECT_FALSE(u.is_unknown(40));  // outside the width
    });
}

// Each throwing operation, the type it throws and the exact text.
TEST(NumlEdgeCases, ExceptionsAndTheirTexts) {
    ketrel_case::Isolated([&] {
        // Turns the outcome of an operation into a string, so that one EXPECT_EQ checks both type
        // and text. A different exception type or no exception at all yields a marker that matches
        // no expected message, and the test goes on to its next check instead of being left early.
        auto charText = [](const std::function<void()>& op) -> std::string {
            try {
                op();
            } catch (const char* text) {
                return text;
            } catch (...) {
                return "<other type>";
            }
            return "<no exception>";
        };
        // The same for operations that throw a std::string. Two helpers are needed because a
        // handler for std::string does not catch a thrown character pointer: handlers apply no
        // user-defined conversions.
        auto stringText = [](const std::function<void()>& op) -> std::string {
            try {
                op();
            } catch (const std::string& text) {
                return text;
            } catch (...) {
                return "<other type>";
            }
            return "<no exception>";
        };
        // Eight bits make 0 to 7 the legal positions, so 8 and -1 below are the nearest illegal
        // ones on either side.
        NUML_UINTEGER v(5u, 8);
        // The messages are compared character by character, spacing included, so any rewording of
        // one must be made here too.
        EXPECT_EQ(charText([&] { (void)v.bit(8); }), "NUML_UINTEGER::bit() called with illegal bit_position");
        EXPECT_EQ(charText([&] { (void)v.bit(-1); }), "NUML_UINTEGER::bit() called with illegal bit_position");
        EXPECT_EQ(charText([&] { v.set_bit(8, 1); }), "NUML_UINTEGER::set_bit() called with illegal bit_position");
        // 33 bits is the smallest width that is refused. The limit concerns the width and not the
        // number, since 7 itself would fit easily.
        EXPECT_EQ(stringText([&] { (void)(NUML_UINTEGER(7u, 33) / NUML_UINTEGER(1u, 8)); }),
                  "NUML_UINTEGER operator / only supports division between 32 bit NUML_UINTEGERs");
        // Here the divisor is the wide operand, so the limit holds for either side and not only
        // for the dividend.
        EXPECT_EQ(stringText([&] { (void)(NUML_UINTEGER(7u, 8) % NUML_UINTEGER(1u, 33)); }),
                  "NUML_UINTEGER operator % only supports division between 32 bit NUML_UINTEGERs");
        // The signed operators throw a character pointer where the unsigned ones throw a
        // std::string, so code that guards both kinds of division needs both handlers.
        EXPECT_EQ(charText([&] { (void)(NUML_SINTEGER(7, 33) / NUML_SINTEGER(1, 8)); }),
                  "NUML_SINTEGER operator// only supports division between 32 bit NUML_UINTEGERs");
        EXPECT_EQ(charText([&] { (void)(NUML_SINTEGER(7, 8) % NUML_SINTEGER(1, 40)); }),
                  "NUML_SINTEGER operator% only supports division between 32 bit NUML_SINTEGERs");
        // A zero divisor is not an error even with a wide dividend.
        EXPECT_TRUE((NUML_SINTEGER(7, 40) / NUML_SINTEGER(0, 8)).is_undefined());
        // Zero divisors of the unsigned forms: undefined, of the dividend's and
        // the divisor's width, but an operand above 32 bits throws first.
        EXPECT_EQ(stringText([&] { (void)(NUML_UINTEGER(7u, 33) / NUML_UINTEGER(0u, 8)); }),
                  "NUML_UINTEGER operator / only supports division between 32 bit NUML_UINTEGERs");
    });
}

// Whole-value flags: which operations carry, combine, drop and compare them.
TEST(NumlFlags, CarriedComparedAndCombined) {
    ketrel_case::Isolated([&] {
        // The three operands share the value bits 5 and the width 8, so any difference between
        // them in the checks below comes from the flags alone.
        NUML_UINTEGER z(5u, 8);
        z.set_high_impedance();
        NUML_UINTEGER l(5u, 8);
        l.set_weak_low();
        const NUML_UINTEGER plain(5u, 8);

        // Equality compares the flags; the number comparison is false with any.
        EXPECT_FALSE(z == plain);
        EXPECT_TRUE(z != plain);
        EXPECT_FALSE(z == 5u);
        EXPECT_TRUE(plain == 5u);
        // Ordering looks at the value bits only.
        EXPECT_FALSE(z < plain);
        EXPECT_FALSE(z > plain);
        // Both orderings hold although z == plain is false. So <= is not the same as "less or
        // equal by ==", and two values that neither precede each other nor compare equal do exist.
        EXPECT_TRUE(z >= plain && z <= plain);

        // New-value AND and OR have no flags; the in-place forms gain the other's.
        EXPECT_EQ((z & l).get_flags(), 0u);
        EXPECT_EQ((z | l).get_flags(), 0u);
        // Works on a copy, because z is needed unchanged by the checks further down.
        NUML_UINTEGER a(z);
        a &= l;
        // The in-place form unites both flag sets: high impedance from the target and weak low
        // from the operand.
        EXPECT_EQ(a.get_flags(), NUML_UINTEGER::FLAG_HIGH_IMPEDANCE | NUML_UINTEGER::FLAG_WEAK_LOW);
        NUML_UINTEGER o(plain);
        o |= z;
        EXPECT_EQ(o.get_flags(), NUML_UINTEGER::FLAG_HIGH_IMPEDANCE);

        // Exclusive-or starts from the wider operand (the second at equal widths).
        EXPECT_EQ((z ^ l).get_flags(), NUML_UINTEGER::FLAG_WEAK_LOW);
        // Swapping the operands swaps the result's flags, so at equal widths this operator is not
        // commutative where flags are concerned.
        EXPECT_EQ((l ^ z).get_flags(), NUML_UINTEGER::FLAG_HIGH_IMPEDANCE);
        NUML_UINTEGER wideZ(0u, 40);
        wideZ.set_high_impedance();
        // The wider value is now the first operand and its flags win, which shows that width
        // decides before position does.
        EXPECT_EQ((wideZ ^ l).get_flags(), NUML_UINTEGER::FLAG_HIGH_IMPEDANCE);
        // ... and an undefined operand makes it undefined, whatever its side.
        const NUML_UINTEGER x = plain ^ Undefined(4);
        EXPECT_TRUE(x.is_undefined());
        // The undefined operand has only 4 bits, yet both digits of the 8-bit result are X: the
        // operator marks the whole result. Assignment differs, as the table's 64-bit row shows,
        // where only the lower word becomes unknown.
        EXPECT_STREQ(x.to_hex_string(), "XX");

        // NOT and the shifts keep the flags; assignment copies them; assigning a
        // number clears them.
        EXPECT_EQ((~z).get_flags(), NUML_UINTEGER::FLAG_HIGH_IMPEDANCE);
        EXPECT_EQ((z << 3).get_flags(), NUML_UINTEGER::FLAG_HIGH_IMPEDANCE);
        EXPECT_EQ((z >> 3).get_flags(), NUML_UINTEGER::FLAG_HIGH_IMPEDANCE);
        NUML_UINTEGER target(0u, 16);
        target = l;
        // The flag arrives although the target is 16 bits wide and the source 8, so copying flags
        // does not depend on matching widths.
        EXPECT_EQ(target.get_flags(), NUML_UINTEGER::FLAG_WEAK_LOW);
        target = 3u;
        EXPECT_EQ(target.get_flags(), 0u);

        // The sum carries the wider operand's flags; the product has none unless
        // an operand is undefined.
        EXPECT_EQ((plain + z).get_flags(), NUML_UINTEGER::FLAG_HIGH_IMPEDANCE);
        // Two different flags on the operands, and neither reaches the product.
        EXPECT_EQ((z * l).get_flags(), 0u);
        // Setting high impedance or weak low leaves the stored number in place, so the product is
        // still 5 * 5.
        EXPECT_EQ((z * l).low_word(), 25u);

        // Unknown bits count for equality but not for the ordering.
        const NUML_UINTEGER fuzzy = WithUnknownBit(5, 8, 7);
        // Only the unknown mark on bit 7 separates the two; their value bits are both 5, which is
        // why neither ordering check below holds.
        EXPECT_FALSE(fuzzy == plain);
        EXPECT_FALSE(fuzzy < plain);
        EXPECT_FALSE(fuzzy > plain);
        // Signed: -1 (4 bits) < 1 (8 bits).
        EXPECT_TRUE(NUML_SINTEGER(-1, 4) < NUML_SINTEGER(1, 8));
        // The 4-bit -1 is stored as 1111. Read as an unsigned number it would be 15 and greater
        // than 1, so the comparison has to take the sign from each operand's own width.
        EXPECT_FALSE(NUML_SINTEGER(-1, 4) > NUML_SINTEGER(1, 8));
    });
}

// After each mutation the cached text is rebuilt.
TEST(NumlHexText, RebuiltAfterEveryChange) {
    ketrel_case::Isolated([&] {
        // One way of changing a value, with the text expected before and after it.
        struct Mutation {
            const char* name;
            // Receives the value by reference, so the change happens to the very object whose text
            // has already been read.
            std::function<void(NUML_UINTEGER&)> apply;
            const char* before;
            const char* after;
        };
        // The results are cut to 8 bits unless the row resizes: A5 shifted left by 4 is A50 and
        // leaves 50, and negation gives 0x100 - 0xA5 = 0x5B. Shifting right by 4 gives 0A through
        // the unsigned class but FA through the signed one, which fills with the sign bit. The
        // resize rows go through the unsigned reference and so zero-extend to 0A5, although the
        // object is signed and its top bit is set.
        const Mutation rows[] = {
            {"assignment", [](NUML_UINTEGER& v) { v = NUML_UINTEGER(0x3Cu, 8); }, "A5", "3C"},
            {"assignment of a number", [](NUML_UINTEGER& v) { v = 0x11u; }, "A5", "11"},
            {"set_bit", [](NUML_UINTEGER& v) { v.set_bit(0, 0); }, "A5", "A4"},
            {"set_word", [](NUML_UINTEGER& v) { v.set_word(0, 0x77); }, "A5", "77"},
            {"set_unknown_word", [](NUML_UINTEGER& v) { v.set_unknown_word(0, 0xF0); }, "A5", "X5"},
            {"+=", [](NUML_UINTEGER& v) { v += NUML_UINTEGER(1u, 8); }, "A5", "A6"},
            {"++", [](NUML_UINTEGER& v) { ++v; }, "A5", "A6"},
            {"<<=", [](NUML_UINTEGER& v) { v <<= 4; }, "A5", "50"},
            {">>=", [](NUML_UINTEGER& v) { v >>= 4; }, "A5", "0A"},
            {"&=", [](NUML_UINTEGER& v) { v &= NUML_UINTEGER(0x0Fu, 8); }, "A5", "05"},
            {"|=", [](NUML_UINTEGER& v) { v |= NUML_UINTEGER(0x0Fu, 8); }, "A5", "AF"},
            {"^=", [](NUML_UINTEGER& v) { v ^= NUML_UINTEGER(0xFFu, 8); }, "A5", "5A"},
            {"signed >>=", [](NUML_UINTEGER& v) { static_cast<NUML_SINTEGER&>(v) >>= 4; }, "A5", "FA"},
            {"negate", [](NUML_UINTEGER& v) { static_cast<NUML_SINTEGER&>(v).negate(); }, "A5", "5B"},
            {"set_undefined", [](NUML_UINTEGER& v) { v.set_undefined(); }, "A5", "XX"},
            {"set_high_impedance", [](NUML_UINTEGER& v) { v.set_high_impedance(); }, "A5", "ZZ"},
            {"set_weak_low", [](NUML_UINTEGER& v) { v.set_weak_low(); }, "A5", "LL"},
            {"set_weak_high", [](NUML_UINTEGER& v) { v.set_weak_high(); }, "A5", "HH"},
            {"resize", [](NUML_UINTEGER& v) { v.resize(12); }, "A5", "0A5"},
            {"resize across the word line", [](NUML_UINTEGER& v) { v.resize(36); }, "A5", "0000000A5"},
            {"move assignment", [](NUML_UINTEGER& v) { v = NUML_UINTEGER(0x42u, 8); }, "A5", "42"},
        };
        for (const Mutation& row : rows) {
            SCOPED_TRACE(row.name);
            // The object must really be a NUML_SINTEGER, because two rows cast the reference back
            // to that class; with a plain NUML_UINTEGER those casts would be undefined behaviour.
            // It is created anew for each row, so no change carries over to the next.
            NUML_SINTEGER value(0xA5, 8);
            NUML_UINTEGER& v = value;
            // Reading the text before the change is essential: it fills the cache, and without a
            // filled cache the final check could pass even if the operation failed to discard the
            // old text.
            EXPECT_STREQ(v.to_hex_string(), row.before);
            const char* first = v.to_hex_string();
            // EXPECT_EQ on two character pointers compares addresses, so this demands the same
            // buffer and not merely equal text. The pointer is not used after the change below,
            // when the text may have been rebuilt.
            EXPECT_EQ(first, v.to_hex_string());  // kept while nothing changes
            row.apply(v);
            EXPECT_STREQ(v.to_hex_string(), row.after);
        }
    });
}

} // namespace
