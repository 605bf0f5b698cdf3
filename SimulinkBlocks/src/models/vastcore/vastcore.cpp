/*
 * Parses the block's text parameters into port names, resets, width flags and feed-through flags,
 * then steps a netlist through the gateway with them. start has to come first, because it fills
 * the counts and flags that write_inputs and read_outputs loop over. Within a step, outputs sends
 * the feed-through inputs and update sends the remaining ones, so update relies on what outputs
 * already left in the gateway. inputs_written_ records whether the netlist has inputs it has not
 * settled yet. Short parameter lists, short value vectors and a failed load end in exceptions.
 */
#include "vastcore.h"

#include "mex.h"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <typeinfo>

namespace {

// The text the host's vectors raise for an index past their end; the model
// raises it for a values vector shorter than its port count.
const char* const kSubscript = "invalid vector<T> subscript";

// The sign is tested before the cast, since a negative index would otherwise turn into a huge
// unsigned one.
OSRL_Type* value_at(const std::vector<OSRL_Type*>& values, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= values.size()) throw std::out_of_range(kSubscript);
  return values[static_cast<std::size_t>(index)];
}

// An index past the end reads as false, so a port without an entry counts as narrow in the width
// lists and as registered in the feed-through list.
bool flag_at(const std::vector<bool>& flags, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < flags.size() && flags[static_cast<std::size_t>(index)];
}

[[noreturn]] void no_fixed_point(std::int32_t port) {
  throw std::runtime_error("Internal error: port " + std::to_string(port) +
                           " is wider than 50 bits and carries no fixed-point value");
}

// One flag per pair of widths, up to the shorter list: true for 51 bits or
// more.
void append_wide_flags(std::vector<bool>& flags, const std::vector<int>& bwls, const std::vector<int>& bwrs) {
  const std::size_t n = std::min(bwls.size(), bwrs.size());
  // The sum is taken in long long so that two large widths cannot overflow int. Widths 40 and 10
  // give 50 and stay narrow; 40 and 11 give 51 and are flagged wide.
  for (std::size_t i = 0; i < n; ++i) flags.push_back(static_cast<long long>(bwls[i]) + bwrs[i] >= 51);
}

// Only too few entries are refused; surplus ones are ignored. It runs before the loop that indexes
// both lists by reset number.
void require_entries(std::size_t have, std::size_t need, const char* list) {
  if (have < need)
    throw std::invalid_argument(std::string("Parameter '") + list + "' has fewer entries than 'resetNames'");
}

} // namespace

netlist_error::netlist_error(const std::string& vofile)
    : message_("An error occurred whilst loading the Cycle Accurate IP / HDL Import / State Machine simulation "
               "netlist derived from the file " +
               vofile +
               "."
               "\nThe corresponding block may need regeneration or its required .mif files may be missing."
               "\nPlease look in the MATLAB Command Window for further information.") {}

std::vector<std::string> split_names(const std::string& value) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t end = value.find(' ', i);
    // value[i] is not a space here, so stop lies beyond i: tokens are never empty and the loop
    // advances. "a  bc" gives "a" from 0 to 1, skips two spaces, then "bc" up to the end of the
    // string.
    const std::size_t stop = end == std::string::npos ? value.size() : end;
    tokens.push_back(value.substr(i, stop - i));
    i = stop;
  }
  return tokens;
}

std::vector<int> split_ints(const std::string& value) {
  std::vector<int> numbers;
  for (const std::string& token : split_names(value)) numbers.push_back(std::atoi(token.c_str()));
  return numbers;
}

Vastcore::~Vastcore() = default;

Cycle_Accurate_Vastcore::Cycle_Accurate_Vastcore() = default;
Cycle_Accurate_Vastcore::~Cycle_Accurate_Vastcore() = default;

void Cycle_Accurate_Vastcore::start(const ParamMap& params, std::vector<OSRL_Type*>& outputs,
                                    const ModelPortSetup& setup, const std::vector<OSRL_Type*>& extra) {
  Vastcore::start(params, outputs, setup, extra);
  const std::string vofile = params.get_string("vofile");
  const std::string hex_path = params.get_string("hex_file_path");
  if (!hex_path.empty()) gateway_.ExportSetHexFileDirectory(hex_path);
  input_count_ = params.get_int("n_input_port");
  output_count_ = params.get_int("n_output_port");
  std::vector<std::string> in_names = split_names(params.get_string("inNames"));
  const std::vector<std::string> reset_names = split_names(params.get_string("resetNames"));

  // Reset input index -> active high; iterated in ascending index order.
  std::map<std::int64_t, bool> resets;
  std::int32_t hold = 0;
  if (!reset_names.empty()) {
    const std::vector<std::string> types = split_names(params.get_string("resetTypes"));
    const std::vector<int> lengths = split_ints(params.get_string("resetLengths"));
    require_entries(types.size(), reset_names.size(), "resetTypes");
    require_entries(lengths.size(), reset_names.size(), "resetLengths");
    std::map<std::string, std::int64_t> position;
    // If a name occurs twice in inNames, the later position overwrites the earlier one.
    for (std::size_t i = 0; i < in_names.size(); ++i) position[in_names[i]] = static_cast<std::int64_t>(i);
    for (std::size_t r = 0; r < reset_names.size(); ++r) {
      auto found = position.find(reset_names[r]);
      std::int64_t index;
      if (found != position.end()) {
        index = found->second;
      } else {
        // A reset that is not among the inputs gets the next free index. With inNames "a b" and
        // reset "rst", rst becomes input 2, and a later repeat of "rst" finds that same index.
        index = static_cast<std::int64_t>(in_names.size());
        in_names.push_back(reset_names[r]);
        position[reset_names[r]] = index;
      }
      // Exactly "H" means active high; other text means active low.
      resets[index] = types[r] == "H";
      // All resets are held for the longest length listed: lengths 2 and 5 give five cycles. If no
      // length is positive, the resets are still asserted and released, but without a clock cycle
      // between.
      if (lengths[r] > hold) hold = lengths[r];
    }
  }
  gateway_.ExportAddInputNames(in_names);
  gateway_.ExportAddOutputNames(split_names(params.get_string("outNames")));

  const std::string in_types = params.get_string("inTypes");
  const std::string out_types = params.get_string("outTypes");
  const std::vector<int> in_bwls = split_ints(params.get_string("inBwls"));
  const std::vector<int> in_bwrs = split_ints(params.get_string("inBwrs"));
  const std::vector<int> out_bwls = split_ints(params.get_string("outBwls"));
  const std::vector<int> out_bwrs = split_ints(params.get_string("outBwrs"));
  gateway_.Exportcreate_port_formatter(in_types, out_types, in_bwls, in_bwrs, out_bwls, out_bwrs, input_count_,
                                       output_count_);
  append_wide_flags(wide_inputs_, in_bwls, in_bwrs);
  wide_outputs_.clear();
  append_wide_flags(wide_outputs_, out_bwls, out_bwrs);

  const bool is_vastcore = params.get_bool("is_vastcore");
  // A true result means failure here.
  if (gateway_.ExportSetupModels(vofile, is_vastcore, input_count_, in_names, feedthrough_, false))
    throw netlist_error(vofile);

  const std::vector<int> delayed = split_ints(params.get_string("inDelayed"));
  // The parameter says "delayed" while the flag says "feeds through", hence the inversion: "1 0"
  // becomes false, true.
  for (int d : delayed) feedthrough_.push_back(d == 0);
  if (static_cast<long long>(delayed.size()) < input_count_) {
    mexPrintf("Warning: did not detect expected data feedthrough values - reverting to default settings\n");
    // Only the missing tail is filled; flags given explicitly stay. With three ports, "1 0" and
    // is_vastcore off, the third port becomes true, that is, feed-through.
    feedthrough_.resize(static_cast<std::size_t>(input_count_), !is_vastcore);
  }
  inputs_written_ = false;

  for (const auto& [index, high] : resets) gateway_.ExportWriteInput(static_cast<int>(index), high ? 1.0 : 0.0);
  for (std::int32_t k = 0; k < hold; ++k) {
    gateway_.ExportRun(0);
    gateway_.ExportRun(1);
  }
  for (const auto& [index, high] : resets) gateway_.ExportWriteInput(static_cast<int>(index), high ? 0.0 : 1.0);
  // Settles the netlist after the resets are released. inputs_written_ is false at this point, so
  // an outputs call without feed-through ports would read without settling first.
  gateway_.ExportRun(0);
}

void Cycle_Accurate_Vastcore::write_inputs(const std::vector<OSRL_Type*>& inputs, bool phase) {
  for (std::int32_t i = 0; i < input_count_; ++i) {
    if (flag_at(feedthrough_, i) != phase) continue;
    OSRL_Type* value = value_at(inputs, i);
    inputs_written_ = true;
    // Signedness selects which fixed-point class is expected. A wide port whose value is of
    // another class throws instead of losing bits through a double.
    if (flag_at(wide_inputs_, i)) {
      if (value->isSigned()) {
        auto* fixed = dynamic_cast<OSRL_Signed*>(value);
        if (!fixed) no_fixed_point(i);
        gateway_.ExportWriteWideInput(i, fixed->value);
      } else {
        auto* fixed = dynamic_cast<OSRL_Unsigned*>(value);
        if (!fixed) no_fixed_point(i);
        gateway_.ExportWriteUnsignedWideInput(i, fixed->value);
      }
    } else {
      gateway_.ExportWriteInput(i, value->toDouble());
    }
  }
}

void Cycle_Accurate_Vastcore::read_outputs(const std::vector<OSRL_Type*>& outputs) {
  for (std::int32_t j = 0; j < output_count_; ++j) {
    OSRL_Type* value = value_at(outputs, j);
    if (flag_at(wide_outputs_, j)) {
      if (value->isSigned()) {
        auto* fixed = dynamic_cast<OSRL_Signed*>(value);
        if (!fixed) no_fixed_point(j);
        // The gateway fills the port's own fixed-point value in place.
        gateway_.ExportReadWideOutput(fixed->value, j);
      } else {
        auto* fixed = dynamic_cast<OSRL_Unsigned*>(value);
        if (!fixed) no_fixed_point(j);
        gateway_.ExportReadUnsignedWideOutput(fixed->value, j);
      }
    } else {
      *value = gateway_.ExportReadOutput(j);
    }
  }
}

const std::vector<OSRL_Type*>& Cycle_Accurate_Vastcore::outputs(const std::vector<OSRL_Type*>& inputs,
                                                                const std::vector<OSRL_Type*>& outputs) {
  write_inputs(inputs, true);
  // With no feed-through port nothing was written, so the settling run is skipped and the state
  // left by the last run is read.
  if (inputs_written_) {
    gateway_.ExportRun(0);
    inputs_written_ = false;
  }
  read_outputs(outputs);
  return outputs;
}

void Cycle_Accurate_Vastcore::update(const std::vector<OSRL_Type*>& inputs) {
  Vastcore::update(inputs);
  write_inputs(inputs, false);
  // Lets the registered inputs just written settle before the clocked run takes them in.
  gateway_.ExportRun(0);
  gateway_.ExportRun(1);
  inputs_written_ = false;
}

// Both factories ignore their arguments and make the same unconfigured model; the parameters
// arrive in start, where is_vastcore tells the two kinds apart.
Model* VastcoreFactory::create(ParamMap&, Blockdex*) { return new Cycle_Accurate_Vastcore(); }
Model* KetrelCFactory::create(ParamMap&, Blockdex*) { return new Cycle_Accurate_Vastcore(); }
