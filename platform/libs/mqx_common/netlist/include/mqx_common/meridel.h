#pragma once
// The values of a model's memory-mapped bus port for one cycle, as the
// blocks that drive a model exchange them with it
// (CModel::setMeridelInputValues, CModel::readMeridelValues).

#include <cstdint>

struct MeridelMMPortValues {
  // Inputs of the cycle: a write of writeData to address when write is not
  // 0, a read of address when read is not 0.
  std::int64_t writeData = 0;
  std::int32_t address = 0;
  std::uint8_t write = 0;
  std::uint8_t read = 0;
  // Outputs of the cycle: read data with its valid flag.
  std::int64_t readData = 0;
  std::uint8_t readDataValid = 0;
};
