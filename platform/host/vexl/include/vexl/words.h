#pragma once
// numl_int: arithmetic on plain arrays of 32-bit words, word 0 least
// significant. Sums, differences, products, comparisons and the extension of
// a number of any width; the arithmetic modules compute through these.
// No function allocates; arrays may alias only where a comment says so.

#include <cstdint>

namespace numl_int {

// r = a + b + carry over n words (r may alias a or b); returns the carry out.
uint32_t Add(uint32_t* r, const uint32_t* a, const uint32_t* b, int n, uint32_t carry);
// r = a - b - borrow over n words (r may alias a or b); returns the borrow out.
uint32_t Sub(uint32_t* r, const uint32_t* a, const uint32_t* b, int n, uint32_t borrow);
// r = the low n words of a * b, where a and b have n words each; r must not
// alias a or b.
void MulLow(uint32_t* r, const uint32_t* a, const uint32_t* b, int n);
// -1, 0 or 1 as a is below, equal to or above b (n words each, unsigned).
int Compare(const uint32_t* a, const uint32_t* b, int n);
bool IsZero(const uint32_t* a, int n);
// r (n words) = the number of `width` bits in a (WordsFor(width) words),
// sign-extended when isSigned, else zero-extended; cut when n words are
// fewer than the number's. r may alias a.
void Extend(uint32_t* r, int n, const uint32_t* a, int width, bool isSigned);
// Clears the bits at and above `width` of r (n words).
void Mask(uint32_t* r, int n, int width);
// In place within n words: shifted up (bits leaving word n - 1 are lost) or
// down (zeros enter at the top).
void ShiftLeft(uint32_t* r, int n, int bits);
void ShiftRight(uint32_t* r, int n, int bits);
// r + 1 and r - 1 in place over n words; return the carry or borrow out.
uint32_t Increment(uint32_t* r, int n);
uint32_t Decrement(uint32_t* r, int n);

// The adder-subtractor of `width` bits: r = a + b + cin, or a - b - cin
// (cin a borrow) when subtract, a and b being numbers of `width` bits in
// WordsFor(width) words; r gets the low `width` bits. carryOut: the carry out
// of the top bit (adding) or the absence of a borrow (subtracting).
// signedOverflow: the exact result of the operands read as two's complement
// lies outside the signed range of `width` bits.
void AddSub(uint32_t* r, const uint32_t* a, const uint32_t* b, int width, bool subtract, bool cin, bool* carryOut,
            bool* signedOverflow);

} // namespace numl_int
