#pragma once
// What the external RAM S-function keeps in its pointer work vector:
// slot 0 the block model, in a record that knows its form (so that no
// callback has to guess the form of a model whose block has no port to ask);
// slot 1 the burst queues of the read interfaces; slot 2 those of the write
// interfaces.

#include "sOffchipRAM/burst_queue.h"
#include "sOffchipRAM/offchip_ram_model.h"

#include <memory>
#include <vector>

struct OffchipRamModel {
  std::unique_ptr<sOffchipRAM<double, double>> narrow; // data widths up to 32
  std::unique_ptr<sOffchipRAM<char*, char>> wide;      // data widths 64 and 128
};

using BurstQueues = std::vector<BurstQueue>;

enum OffchipRamWorkSlot { kOffchipModelSlot = 0, kOffchipReadBurstSlot = 1, kOffchipWriteBurstSlot = 2 };
