// The harness's parameter map over plain values.

#include "blockdex_testing.h"

#include <cmath>
#include <stdexcept>

namespace blockdex::testing {

namespace {

// The mutable map of a PlainParamMap: records every set in the shared log.
class RecordingMutableMap : public MutableParamMap {
public:
  // Shares the log of the map that made it, so each set shows up there at once, and the log
  // outlives that map if this object does.
  explicit RecordingMutableMap(std::shared_ptr<std::vector<std::pair<std::string, std::string>>> log)
      : log_(std::move(log)) {}
  void set(const std::string& name, const std::string& value) override { log_->emplace_back(name, value); }

private:
  std::shared_ptr<std::vector<std::pair<std::string, std::string>>> log_;
};

} // namespace

// Both logs sit behind pointers, so the const getters can append to reads_ and a mutable map can
// share sets_.
PlainParamMap::PlainParamMap(std::string blockName)
    : blockName_(std::move(blockName)), reads_(std::make_shared<std::vector<std::string>>()),
      sets_(std::make_shared<std::vector<std::pair<std::string, std::string>>>()) {}

// A copy reads and records on its own.
PlainParamMap::PlainParamMap(const PlainParamMap& other)
    : ParamMap(), blockName_(other.blockName_), numbers_(other.numbers_), texts_(other.texts_),
      dynamic_(other.dynamic_), inputs_(other.inputs_), outputs_(other.outputs_),
      reads_(std::make_shared<std::vector<std::string>>(*other.reads_)),
      sets_(std::make_shared<std::vector<std::pair<std::string, std::string>>>(*other.sets_)) {}

PlainParamMap& PlainParamMap::operator=(const PlainParamMap& other) {
  if (this != &other) {
    // All copying happens before the first swap, so an exception while copying leaves this map as
    // it was. The swap also replaces sets_: a mutable map made earlier keeps writing to the old
    // log, which this map no longer holds.
    PlainParamMap copy(other);
    std::swap(blockName_, copy.blockName_);
    std::swap(numbers_, copy.numbers_);
    std::swap(texts_, copy.texts_);
    std::swap(dynamic_, copy.dynamic_);
    std::swap(inputs_, copy.inputs_);
    std::swap(outputs_, copy.outputs_);
    std::swap(reads_, copy.reads_);
    std::swap(sets_, copy.sets_);
  }
  return *this;
}

PlainParamMap& PlainParamMap::number(const std::string& name, std::vector<double> values) {
  // A name is either a number or a text; the later call wins. An entry in dynamic_ under the same
  // name stays.
  texts_.erase(name);
  numbers_[name] = std::move(values);
  return *this;
}

PlainParamMap& PlainParamMap::text(const std::string& name, std::string value) {
  numbers_.erase(name);
  texts_[name] = std::move(value);
  return *this;
}

// Only get_bool and get_string look at these entries, and only after the texts and numbers. For a
// name known only here, get_double throws undefined_param_exception.
PlainParamMap& PlainParamMap::dynamic(const std::string& name, std::string value) {
  dynamic_[name] = std::move(value);
  return *this;
}

PlainParamMap& PlainParamMap::ports(int inputs, int outputs) {
  inputs_ = inputs;
  outputs_ = outputs;
  return *this;
}

// Records no read; the public getters do that before they call it. The reference points into
// numbers_, so it must not be kept across a change of the map.
const std::vector<double>& PlainParamMap::numberOf(const std::string& name) const {
  if (auto it = numbers_.find(name); it != numbers_.end()) return it->second;
  if (texts_.count(name)) throw std::invalid_argument("parameter '" + name + "' is a text, not a number");
  throw undefined_param_exception(name);
}

bool PlainParamMap::get_bool(const std::string& name) const {
  // Logged before the lookup, so a read that throws is recorded too.
  reads_->push_back(name);
  // The accepted word depends on the source: a text is true only as "on", a dynamic entry only as
  // "true".
  if (auto it = texts_.find(name); it != texts_.end()) return it->second == "on";
  if (auto it = numbers_.find(name); it != numbers_.end()) {
    if (it->second.empty()) throw std::invalid_argument("parameter '" + name + "' is empty");
    return it->second[0] != 0.0;
  }
  if (auto it = dynamic_.find(name); it != dynamic_.end()) return it->second == "true";
  throw undefined_param_exception(name);
}

double PlainParamMap::get_double(const std::string& name) const {
  reads_->push_back(name);
  const auto& values = numberOf(name);
  if (values.empty()) throw std::invalid_argument("parameter '" + name + "' is empty");
  return values[0];
}

std::string PlainParamMap::get_string(const std::string& name) const {
  reads_->push_back(name);
  if (auto it = texts_.find(name); it != texts_.end()) return it->second;
  // The values play no part: a number set to {5.0} reads as "1" here.
  if (numbers_.count(name)) return "1";
  if (auto it = dynamic_.find(name); it != dynamic_.end()) return it->second;
  throw undefined_param_exception(name);
}

int PlainParamMap::get_int(const std::string& name) const {
  reads_->push_back(name);
  const auto& values = numberOf(name);
  if (values.empty()) throw std::invalid_argument("parameter '" + name + "' is empty");
  // Cutting towards zero comes before the range check: -2.7 gives -2, and 2147483647.9 still fits
  // as 2147483647.
  double t = std::trunc(values[0]);
  // The negated form also rejects NaN, for which both comparisons are false; casting such a value
  // to int would be undefined.
  if (!(t >= -2147483648.0 && t <= 2147483647.0))
    throw std::invalid_argument("parameter '" + name + "' does not fit an int");
  return static_cast<int>(t);
}

std::vector<double> PlainParamMap::get_vector(const std::string& name) const {
  // Unlike get_double and get_int, an empty vector is a valid answer here.
  reads_->push_back(name);
  return numberOf(name);
}

int PlainParamMap::get_port_type(const std::string& name) const {
  reads_->push_back(name);
  // Numbers and texts with no match below both answer 0; only a name in neither map throws.
  if (numbers_.count(name)) return 0;
  auto it = texts_.find(name);
  if (it == texts_.end()) throw undefined_param_exception(name);
  if (it->second == "Signed Integer") return 4;
  if (it->second == "Unsigned Integer") return 3;
  if (it->second == "Signed Fractional") return 5;
  return 0;
}

int PlainParamMap::get_number_of_inputs() const { return inputs_; }
int PlainParamMap::get_number_of_outputs() const { return outputs_; }

// The caller owns the new object, as no pointer to it is kept here.
MutableParamMap* PlainParamMap::create_mutable() const { return new RecordingMutableMap(sets_); }

std::string PlainParamMap::get_block_name() const { return blockName_; }

} // namespace blockdex::testing
