// The fixed-point divider core: x / y of two fixed-point numbers, both signed
// or both unsigned. Inputs x, y and the enable; one output.

#include "nomora/hw_fxp_div.h"

#include <deque>
#include <memory>
#include <mutex>

#include "vorsk/generator_types.h"

namespace {

// A divider keeps its own copy of each format it is given, and the copies of a
// divider share them, so no divider can free them: the copies live here, for
// the life of the library, and nothing is lost.
vorsk::FixedPoint* keepCopy(const vorsk::FixedPoint* format) {
  if (!format) return nullptr;
  static std::mutex mutex;
  static std::deque<std::unique_ptr<vorsk::FixedPoint>> copies;
  std::lock_guard<std::mutex> lock(mutex);
  copies.push_back(std::make_unique<vorsk::FixedPoint>(*format));
  return copies.back().get();
}

} // namespace

DMFxPDiv::DMFxPDiv(vorsk::FixedPoint* dividendFormat, vorsk::FixedPoint* divisorFormat, vorsk::FixedPoint* resultFormat)
    : m_dividendFormat(keepCopy(dividendFormat)), m_divisorFormat(keepCopy(divisorFormat)),
      m_resultFormat(keepCopy(resultFormat)) {}

DMFxPDiv::DMFxPDiv(const DMFxPDiv& other) = default;
DMFxPDiv& DMFxPDiv::operator=(const DMFxPDiv& other) = default;
DMFxPDiv::~DMFxPDiv() = default;

int DMFxPDiv::getClassId() { return m_classId.getId(); }
int DMFxPDiv::getTypeId() const { return getClassId(); }

void DMFxPDiv::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                        bool) {
  nomora::raiseCoreNotBuilt("DMFxPDiv");
}

bool DMFxPDiv::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFxPDiv", unit); }
