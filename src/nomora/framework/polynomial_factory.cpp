// The unit factory of the polynomial block.

#include "nomora/framework/polynomial_factory.h"

#include <vector>

#include "nomora/fused/hw_fp_fused_horner.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"

CFusedHornerFactory::~CFusedHornerFactory() {
  for (mpfr_ptr number : m_coefficientStore)
    if (number) {
      mpfr_clear(number);
      delete number;
    }
  m_coefficientStore.clear();
}

void CFusedHornerFactory::initParam(const vorsk::Block& block, bool) {
  const auto banks =
      vorsk::dynamic_ref_cast<vorsk::ValueRefBase<const vorsk::NumberValue>>(block.getParam(vorsk::A_POLYNOMIAL_BANKS));
  m_banks = banks.valid() ? banks->toInt() : 1;
}

int CFusedHornerFactory::numInputs() { return m_banks > 1 ? 2 : 1; }

void CFusedHornerFactory::setupParam(FuncUnitInfo& info, const vorsk::Block& block) {
  using TupleRef = vorsk::ValueRefBase<const vorsk::TupleValue>;
  const auto data = vorsk::dynamic_ref_cast<TupleRef>(block.getParam(vorsk::A_POLYNOMIAL_DATA));
  if (!data.valid()) return;
  for (std::size_t i = 0; i < data->size(); ++i) {
    const auto row = vorsk::dynamic_ref_cast<TupleRef>(data->at(i));
    std::vector<mpfr_ptr> numbers;
    const std::size_t count = row.valid() ? row->size() : 0;
    for (std::size_t j = 0; j < count; ++j) {
      const auto value = vorsk::dynamic_ref_cast<vorsk::ValueRefBase<const vorsk::NumberValue>>(row->at(j));
      // The store takes the number before it is made, so that nothing is
      // lost whichever allocation fails.
      m_coefficientStore.push_back(nullptr);
      mpfr_ptr number = new __mpfr_struct;
      mpfr_init2(number, 53);
      m_coefficientStore.back() = number;
      if (value.valid())
        mpfr_set_d(number, value->toDouble(), MPFR_RNDN);
      else
        mpfr_set_zero(number, 1);
      numbers.push_back(number);
    }
    info.coefficients.push_back(std::move(numbers));
  }
}

CMathFunc* CFusedHornerFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  return wrapCore(model, name,
                  new DMFloatFusedHorner(info.coefficients, info.wE, info.wF, false, 32, 0, false, false, -8));
}
