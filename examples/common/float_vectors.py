#!/usr/bin/env python3
"""Checks a generated bench's vectors of a binary32 adder or multiplier
against the machine's own float arithmetic.

    float_vectors.py add|mul <stimulus .stm> <response .stm>

Each line of the files is "<valid> <channel> <field>...": the stimulus
fields are the two operands, the response fields the accepted results (one
for a correctly rounded operator, the two faithful neighbours otherwise).
The k-th valid response line answers the k-th valid stimulus line. The sum
or product is computed in double precision and rounded to binary32 by the
machine (exact for a product; for a sum, double precision is wide enough
that rounding twice gives the correctly rounded binary32 result), and must be
one of the accepted results. Records the cores treat specially are left out:
subnormal operands or results (flushed to zero by the cores), infinities and
NaN. Prints one line with the counts; exit status 1 on any mismatch or when
fewer than half of the records could be checked.
"""
import struct
import sys


def records(path):
    out = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 3 and fields[0] == "1":
                out.append(fields[2:])
    return out


def value(bits):
    return struct.unpack(">f", int(bits, 2).to_bytes(4, "big"))[0]


def ordinary(bits):
    """A normal number or zero: neither subnormal nor infinity nor NaN."""
    exponent = int(bits[1:9], 2)
    fraction = int(bits[9:], 2)
    return 0 < exponent < 255 or (exponent == 0 and fraction == 0)


def main():
    op, stimulus, response = sys.argv[1:4]
    inputs, outputs = records(stimulus), records(response)
    if len(inputs) != len(outputs):
        print(f"{len(inputs)} valid stimulus records but {len(outputs)} valid response records")
        return 1
    checked = mismatched = 0
    for (a, b), accepted in zip(inputs, outputs):
        if not (ordinary(a) and ordinary(b)) or any("-" in e for e in accepted):
            continue
        exact = value(a) + value(b) if op == "add" else value(a) * value(b)
        try:
            rounded = struct.pack(">f", exact)
        except OverflowError:
            continue  # past the largest binary32: an infinity
        bits = format(int.from_bytes(rounded, "big"), "032b")
        if not ordinary(bits):
            continue
        checked += 1
        if bits not in accepted:
            mismatched += 1
            if mismatched <= 5:
                print(f"{a} {op} {b}: the machine gives {bits}, the vectors accept {' '.join(accepted)}")
    print(f"{checked} of {len(inputs)} records checked against machine float, {mismatched} differ")
    return 1 if mismatched or 2 * checked < len(inputs) else 0


if __name__ == "__main__":
    sys.exit(main())
