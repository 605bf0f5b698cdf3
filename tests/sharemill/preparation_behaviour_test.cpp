// The folding preparation keeps the behaviour of a design: the design before
// SharemillPreparation::doPreProcessing and the design after it and the
// decomposition of the wide units, both generated and simulated on the same
// seeded inputs, give the same outputs in every cycle.

#include <functional>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/sharemill_preparation.h"
#include "sharemill/wide_units.h"

namespace preparation_behaviour {

using namespace prep_test;
using vorsk::Model;
using vorsk::Wire;

class PreparationBehaviour : public kitgen::KitTest {
protected:
  // Prepares the design, decomposes its units and compares the simulations
  // of the marked model "m" before and after.
  void expectSameBehaviour() {
    const Trace before = simulate(design, "m");
    folder::SharemillPreparation::doPreProcessing(design);
    vorsk::PassScheduler decompose;
    decompose.addPass(folder::DecomposeWideUnitsPass::sName, vorsk::ParamContext());
    decompose.apply(design);
    EXPECT_EQ(simulate(design, "m"), before);
  }
};

TEST_F(PreparationBehaviour, MixedArithmeticWithAFractionalConstant) {
  Model* m = markedModel(*this, "m");
  ChannelFrame frame = openFrame(*this, m, {sfix(8, 3), ufix(6, 2), sfix(5, 0)});
  Wire* a = prim(m, "a", vorsk::A_ADD_BLOCK, {frame.data[0], frame.data[1]});
  Wire* s = prim(m, "s", vorsk::A_SUB_BLOCK, {frame.data[0], frame.data[2]});
  Wire* p = prim(m, "p", vorsk::A_MULT_BLOCK, {frame.data[1], frame.data[2]});
  Wire* g = constant(m, "g", num(0.375), sfix(4, 3));
  Wire* c = prim(m, "c", vorsk::A_MULT_BLOCK, {g, frame.data[0]});
  closeFrame(*this, m, frame, {a, s, p, c});
  expectSameBehaviour();
}

} // namespace preparation_behaviour
