// The unit factory of the polynomial block.

#include "nomora/framework/polynomial_factory.h"

#include <string>
#include <vector>

#include "nomora/fused/hw_fp_fused_horner.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"

// Leaves null entries alone: one remains when the allocation in setupParam fails after its slot
// was added. Every other entry was initialised before it entered the store, as mpfr_clear
// requires.
CFusedHornerFactory::~CFusedHornerFactory() {
  for (mpfr_ptr number : m_coefficientStore)
    if (number) {
      mpfr_clear(number);
      delete number;
    }
  m_coefficientStore.clear();
}

void CFusedHornerFactory::initParam(const vorsk::Block& block, bool) {
  m_banks = nomora::readIntParam("CFusedHornerFactory", block, vorsk::A_POLYNOMIAL_BANKS).value_or(1);
}

// Depends on the bank count that initParam kept, so initParam has to run first for the block; a
// count of 1 or less gives one input.
int CFusedHornerFactory::numInputs() { return m_banks > 1 ? 2 : 1; }

void CFusedHornerFactory::setupParam(FuncUnitInfo& info, const vorsk::Block& block) {
  using TupleRef = vorsk::ValueRefBase<const vorsk::TupleValue>;
  using NumberRef = vorsk::ValueRefBase<const vorsk::NumberValue>;
  const std::string key = vorsk::A_POLYNOMIAL_DATA.getString();
  // Does not return, so the code after each check may dereference the reference just tested.
  const auto refuse = [&](const std::string& parameter, const vorsk::Value* value, const char* expected) {
    nomora::refuseBlockParameter("CFusedHornerFactory", block, parameter, value, expected);
  };
  const vorsk::ValueRefBase<const vorsk::Value> given = block.getParam(vorsk::A_POLYNOMIAL_DATA);
  if (!given.valid()) return;
  const auto data = vorsk::dynamic_ref_cast<TupleRef>(given);
  if (!data.valid()) refuse(key, given.get_ptr(), "a tuple of coefficient rows");
  // Every row and coefficient is checked before any number is made, so a
  // refused block adds nothing to the record or the store.
  for (std::size_t i = 0; i < data->size(); ++i) {
    const std::string rowKey = key + "[" + std::to_string(i) + "]";
    const auto row = vorsk::dynamic_ref_cast<TupleRef>(data->at(i));
    if (!row.valid()) refuse(rowKey, data->at(i).get_ptr(), "a tuple of coefficients");
    for (std::size_t j = 0; j < row->size(); ++j) {
      const auto value = vorsk::dynamic_ref_cast<NumberRef>(row->at(j));
      // The validity test comes first because isSpecial needs an actual number behind the
      // reference.
      if (!value.valid() || value->isSpecial())
        refuse(rowKey + "[" + std::to_string(j) + "]", row->at(j).get_ptr(), "a finite number");
    }
  }
  // The casts are repeated without tests because the first pass has already refused every row or
  // coefficient they could fail on.
  for (std::size_t i = 0; i < data->size(); ++i) {
    const auto row = vorsk::dynamic_ref_cast<TupleRef>(data->at(i));
    std::vector<mpfr_ptr> numbers;
    for (std::size_t j = 0; j < row->size(); ++j) {
      const auto value = vorsk::dynamic_ref_cast<NumberRef>(row->at(j));
      // The store takes the number before it is made, so that nothing is
      // lost whichever allocation fails.
      m_coefficientStore.push_back(nullptr);
      mpfr_ptr number = new __mpfr_struct;
      mpfr_init2(number, 53);
      // Stored only after mpfr_init2, so the destructor never clears an uninitialised number.
      m_coefficientStore.back() = number;
      mpfr_set_d(number, value->toDouble(), MPFR_RNDN);
      numbers.push_back(number);
    }
    // The record receives bare pointers while the store keeps ownership. An empty row passes the
    // checks and becomes an empty vector.
    info.coefficients.push_back(std::move(numbers));
  }
}

CMathFunc* CFusedHornerFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  return wrapCore(model, name,
                  new DMFloatFusedHorner(info.coefficients, info.wE, info.wF, false, 32, 0, false, false, -8));
}
