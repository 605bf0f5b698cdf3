#pragma once
// The LDPC code configurations of DVB-S2 that DVBS2Prep serves, in the order
// in which a rate is matched, with their parity-bit address tables where the
// build has them. Generated from configurations.tsv and the table files by
// dvbs2_tables.cmake.

#include <cstddef>

struct Dvbs2Configuration {
  int frameLength;       // N
  int rateNumerator;     // the code rate as a fraction
  int rateDenominator;
  int informationLength; // K; the parity length is N - K = 360 q
  int q;
  int rowCount;          // K / 360 when the address table is in the build, else 0
  const unsigned char* rowLengths; // the number of addresses of each row
  const int* addresses;            // the rows' addresses one after another
};

extern const Dvbs2Configuration ostrel_dvbs2_configurations[];
extern const std::size_t ostrel_dvbs2_configuration_count;
