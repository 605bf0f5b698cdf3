/*
 * Grows a netlist from a pool of signals: each step draws its operands from the newest ones,
 * applies the operation that node % 9 selects and puts the result back, cut down if it is too
 * wide. A chain of float adders, wired net by net instead of through the builders, then stands
 * beside this fixed-point part and shares no signal with it. Random choices come from one
 * generator with a fixed seed. The model is returned without Make having been called, which is
 * left to the caller.
 */
#pragma once
// The seeded netlist of 10,000 builder nodes of the generation layer's
// benchmarks: sums, differences, products, truncated products, resizes,
// multiplexers, shifts, small and memory-sized tables (operands wider than
// 64 bits cut to 48), with a chain of 100 single-precision adder units to
// expand, 8 fixed-point and 2 float inputs and 21 outputs.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "mqx_common/units.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace mqx_bench {

using mqx::Format;

constexpr int kLargeNodes = 10000;
constexpr int kLargeAdders = 100;

// A seeded netlist of kLargeNodes builder nodes and kLargeAdders adder units.
inline std::unique_ptr<CModel> buildLargeNetlist(CModelOptions& options) {
  std::mt19937 random(43);
  auto model = std::make_unique<CModel>(&options, "large");
  std::vector<vorsk::Signal*> signals;
  for (int i = 0; i < 8; ++i) {
    // Widths run from 8 to 47 bits, and the second argument from 0 to w - 1.
    const int w = 8 + static_cast<int>(random() % 40);
    std::unique_ptr<vorsk::Type> type(Format::fixed(w, static_cast<int>(random() % w), random() % 2 == 0).newType());
    signals.push_back(model->AddInputPort("x" + std::to_string(i), type.get()));
  }
  vorsk::Unsigned u12(12);
  // The sizes match the addresses used below: 4 bits reach 16 entries and 8 bits reach 256.
  // Entries stay below 4096, so they fit the 12 bits of u12.
  std::vector<std::int64_t> small(16), large(256);
  for (auto& e : small) e = static_cast<std::int64_t>(random() % 4096);
  for (auto& e : large) e = static_cast<std::int64_t>(random() % 4096);
  auto pick = [&] {
    const int n = static_cast<int>(signals.size());
    return signals[static_cast<std::size_t>(n - 1 - static_cast<int>(random() % std::min(n, 16)))];
  };
  // Keeps every signal of the pool at 64 bits or fewer, so products can't keep doubling in width.
  // The cut drops low bits and keeps the integer part: 70 bits with 30 of fraction become 48 with
  // 30 - 22 = 8, and both have 40 integer bits.
  auto limit = [&](vorsk::Signal* s) {
    const Format f = Format::of(s->getType());
    if (f.w <= 64) return s;
    std::unique_ptr<vorsk::Type> type(Format::fixed(48, f.f - (f.w - 48), f.s).newType());
    return rangeS(s, type.get());
  };
  for (int node = 0; node < kLargeNodes; ++node) {
    vorsk::Signal* a = pick();
    vorsk::Signal* b = pick();
    vorsk::Signal* out = nullptr;
    switch (node % 9) {
    case 0: out = add(a, b, nullptr, "s"); break;
    case 1: out = sub(a, b); break;
    case 2: out = mult(a, b); break;
    case 3: out = truncMult(a, b, 24); break;
    case 4: {
      std::unique_ptr<vorsk::Type> type(Format::fixed(8 + static_cast<int>(random() % 40), 4, true).newType());
      out = rangeS(a, type.get());
      break;
    }
    // The second operand is first brought to the format of a, so both data inputs of the
    // multiplexer agree.
    case 5: {
      std::unique_ptr<vorsk::Type> type(Format::of(a->getType()).newType());
      out = mux(a, rangeS(b, type.get()), of(pick(), 0));
      ++node;
      break;
    }
    case 6: out = rightShiftNoSticky(a, range(b, 3, 0), 4); break;
    case 7: out = ::table(range(a, 3, 0), small, &u12); break;
    default: out = ::table(range(a, 7, 0), large, &u12); break;
    }
    signals.push_back(limit(out));
  }
  // Adder units to expand, on float inputs.
  std::unique_ptr<vorsk::Type> single(Format::ieee(8, 23).newType());
  vorsk::Signal* fa = model->AddInputPort("fa", single.get());
  vorsk::Signal* fb = model->AddInputPort("fb", single.get());
  // The units connect to nets, not signals, so the chain is carried as a net and only its end is
  // wrapped in a Signal for the output port.
  CNet* previous = static_cast<CNet*>(fa->getConnection());
  for (int k = 0; k < kLargeAdders; ++k) {
    auto* adder = new CFloatAdd(model.get(), "adder" + std::to_string(k), 8, 23, 2, false, 1, 0, false, false);
    adder->getInPort(CFloatAdd::I_X)->Connect(previous);
    adder->getInPort(CFloatAdd::I_Y)->Connect(static_cast<CNet*>(fb->getConnection()));
    auto* out = new CNet(model.get());
    adder->getOutPort(CFloatAdd::O_R)->Connect(out);
    // Runs once the ports are connected and before the next adder takes this one's output net.
    adder->PropagateClocksAndWidths(nullptr);
    previous = out;
  }
  model->AddOutputPort("fy", new vorsk::Signal(model.get(), previous, model->newType(Format::ieee(8, 23)), "fy", "large"));
  // Port names carry the signal's index in the pool, so they change with the number of nodes.
  for (std::size_t i = signals.size() - 20; i < signals.size(); ++i)
    model->AddOutputPort("y" + std::to_string(i), signals[i]);
  return model;
}

} // namespace mqx_bench
