// A block model of the standard blockset's arithmetic library, driven cycle
// by cycle: the MultiplyAccumulate block on signed 8-bit inputs with a
// 24-bit accumulator, checked against the same sums in machine integers.
//
//   example_block_model
//
// The blockset's own driver of block models is outside this system; the
// model-driving harness of the block libraries' tests
// (tests/support/blockdex/blockdex_testing.h) makes a model the way that
// driver does: it loads the library's module from the build's lib/blocks/,
// creates the model from its factory over port descriptions and a parameter
// map, starts it, and then per cycle computes the outputs and updates the
// state with the same inputs.
//
// The block: inputs a and b (sfix 8, integers), the load input, output the
// accumulator (sfix 24). Each cycle the output is the accumulator, and then
// the accumulator takes acc + a * b, or a * b alone when load is set. So
// the output of cycle t is the sum of the products of the cycles before t,
// counted from the last load.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "blockdex_testing.h"
#include "example.h"

using namespace blockdex::testing;

int main() {
  const std::string name = "block_model";
  try {
    // The block's dialog settings: no add/subtract, enable or clear inputs,
    // accumulate upwards, no pipeline registers.
    PlainParamMap params;
    params.text("use_addsub", "off")
        .text("use_ena", "off")
        .text("use_aclr", "off")
        .text("direction", "Add")
        .text("pipeline_register", "None");
    // Ports: a, b (8 bits, 8 of them integer bits: whole numbers from -128
    // to 127) and the one-bit load; the output and the extra port that
    // gives the product's format.
    ModelDriver driver("PendricArithmetic", "MultiplyAccumulate", params, {sfix(8, 8), sfix(8, 8), control()},
                       {sfix(24, 24)}, {sfix(16, 16)});

    struct Cycle {
      int a, b;
      bool load;
    };
    const Cycle cycles[] = {{2, 3, false},     {4, 5, false},   {-128, 127, false}, {127, 127, false},
                            {-7, 9, true},     {100, -100, false}, {-128, -128, false}, {0, 0, false},
                            {1, 1, false},     {0, 0, false}};
    std::int64_t acc = 0;  // the machine's accumulator
    int checked = 0;
    for (const Cycle& c : cycles) {
      const double out = driver.stepDoubles({double(c.a), double(c.b), Input(c.load ? 1.0 : 0.0)})[0];
      std::printf("a=%4d b=%4d load=%d -> accumulator %8.0f (machine %lld)\n", c.a, c.b, c.load ? 1 : 0, out,
                  static_cast<long long>(acc));
      if (out != double(acc)) return example::fail(name, "the block's output differs from the machine's sum");
      ++checked;
      acc = (c.load ? 0 : acc) + std::int64_t{c.a} * c.b;  // well inside 24 bits here
    }
    if (!driver.console().empty()) return example::fail(name, "the model printed: " + driver.console());
    return example::pass(name, "MultiplyAccumulate: " + std::to_string(checked) +
                                   " cycles of output equal the machine's running sum of products, with a load");
  } catch (const std::exception& e) {
    return example::fail(name, e.what());
  }
}
