// The single-clock and dual-clock FIFOs. Both clocks of the dual-clock FIFO
// always tick together, so both are the single-clock FIFO with the read
// side's and the write side's outputs equal.

#include "module.h"
#include "vexl/containers.h"

namespace vexl_model {

namespace {

// The port indices a FIFO reads and writes; -1 where the module has no such
// port.
struct FifoPorts {
  // Fields are filled by position from kScMap and kDcMap, so reordering them means reordering both
  // maps.
  int data, wrreq, rdreq, aclr, sclr;
  // In each pair, index 0 is the read side and index 1 the write side; the single-clock map fills
  // only index 0. evaluate tests usedw alone before it sets full and empty, and almostFull alone
  // before it sets both almost flags, so a map has to leave such ports out together.
  int q, usedw[2], full[2], empty[2], almostFull, almostEmpty;
};

// Positions in kScPorts: the two lists must keep the same order.
enum {
  kScClock,
  kScData,
  kScWrreq,
  kScRdreq,
  kScAclr,
  kScSclr,
  kScQ,
  kScUsedw,
  kScFull,
  kScEmpty,
  kScAlmostFull,
  kScAlmostEmpty
};
const std::vector<PortSpec> kScPorts = {
    {"clock", PortKind::Clock, false},        {"data", PortKind::Input, false},
    {"wrreq", PortKind::Input, false},        {"rdreq", PortKind::Input, true},
    {"aclr", PortKind::Input, false},         {"sclr", PortKind::Input, false},
    {"q", PortKind::Output, false},           {"usedw", PortKind::Output, false},
    {"full", PortKind::Output, false},        {"empty", PortKind::Output, false},
    {"almost_full", PortKind::Output, false}, {"almost_empty", PortKind::Output, false},
};
const FifoPorts kScMap = {kScData,        kScWrreq,      kScRdreq,       kScAclr,       kScSclr,       kScQ,
                          {kScUsedw, -1}, {kScFull, -1}, {kScEmpty, -1}, kScAlmostFull, kScAlmostEmpty};

// Positions in kDcPorts, bound to its order in the same way.
enum {
  kDcRdclk,
  kDcWrclk,
  kDcData,
  kDcAclr,
  kDcRdreq,
  kDcWrreq,
  kDcRdfull,
  kDcWrfull,
  kDcRdempty,
  kDcWrempty,
  kDcRdusedw,
  kDcWrusedw,
  kDcQ
};
const std::vector<PortSpec> kDcPorts = {
    {"rdclk", PortKind::Clock, false},    {"wrclk", PortKind::Clock, false},    {"data", PortKind::Input, false},
    {"aclr", PortKind::Input, false},     {"rdreq", PortKind::Input, true},     {"wrreq", PortKind::Input, false},
    {"rdfull", PortKind::Output, false},  {"wrfull", PortKind::Output, false},  {"rdempty", PortKind::Output, false},
    {"wrempty", PortKind::Output, false}, {"rdusedw", PortKind::Output, false}, {"wrusedw", PortKind::Output, false},
    {"q", PortKind::Output, false},
};
const FifoPorts kDcMap = {kDcData,
                          kDcWrreq,
                          kDcRdreq,
                          kDcAclr,
                          -1,
                          kDcQ,
                          {kDcRdusedw, kDcWrusedw},
                          {kDcRdfull, kDcWrfull},
                          {kDcRdempty, kDcWrempty},
                          -1,
                          -1};

class Fifo : public vexl::Module {
public:
  Fifo(const FifoPorts& ports, bool dual) : ports_(ports), dual_(dual) {}

  void configure(Frame& f) override {
    Params p(f);
    width_ = p.integerIn("lpm_width", 1, 1, kMaxWidth);
    widthu_ = p.integerIn("lpm_widthu", 1, 1, kMaxWidth);
    const int numwords = p.integerIn("lpm_numwords", 2, 1, kMaxWords);
    // Multiplied as long because the two range limits alone allow 2^20 * 2^14 = 2^34 bits, more
    // than an int holds.
    if (long(numwords) * width_ > kMaxBits) p.reject("lpm_numwords");
    showahead_ = p.choice("lpm_showahead", "OFF", {"OFF", "ON"}) == 1;
    p.require("underflow_checking", "ON", "ON");
    p.require("overflow_checking", "ON", "ON");
    p.require("add_ram_output_register", "OFF", "OFF");
    if (dual_) {
      // With 4 words and lpm_widthu 2, the count of a full queue, 4, needs a third bit; this
      // option supplies it.
      if (p.choice("add_usedw_msb_bit", "OFF", {"OFF", "ON"}) == 1) ++widthu_;
    } else {
      // Read for the single-clock module only. The dual-clock one keeps the initial false and 0,
      // so its full queue takes no write.
      rwcycle_ = p.choice("allow_rwcycle_when_full", "OFF", {"OFF", "ON"}) == 1;
      almostFull_ = p.integerIn("almost_full_value", 0, 0, 0x7FFFFFFF);
      almostEmpty_ = p.integerIn("almost_empty_value", 0, 0, 0x7FFFFFFF);
    }
    queue_.reset(size_t(numwords));
    lastRead_ = Value(width_);
  }

  void evaluate(Frame& f, bool edge) override {
    if (edge) {
      // A synchronous clear wins over read and write requests at the same edge; both are dropped.
      if (ports_.sclr >= 0 && f.control(ports_.sclr)) {
        empty();
      } else {
        // Both decisions use the state before the edge. On an empty queue, a read together with a
        // write only writes, and the new word can be popped at the next edge at the earliest.
        const bool read = f.control(ports_.rdreq) && !queue_.empty();
        const bool write = f.control(ports_.wrreq) && (!queue_.full() || (rwcycle_ && read));
        // Popping first frees the place that a write into a full queue needs.
        if (read) queue_.pop(lastRead_);
        if (write) queue_.push(f.data(ports_.data, width_));
      }
    }
    // Tested on every evaluation and after the edge, so an asynchronous clear also discards a word
    // the edge has just stored.
    if (f.control(ports_.aclr)) empty();

    const size_t count = queue_.size();
    // With show-ahead, q is the oldest queued word before it is requested. Otherwise, or when the
    // queue is empty, q is the word popped last, which a read of an empty queue leaves unchanged.
    f.setOutput(ports_.q, (showahead_ && count) ? queue_.head() : lastRead_);
    for (int side = 0; side < 2; ++side) {
      if (ports_.usedw[side] < 0) continue;
      f.setOutput(ports_.usedw[side], Value(widthu_, count));
      f.setOutput(ports_.full[side], Value(1, queue_.full()));
      f.setOutput(ports_.empty[side], Value(1, count == 0));
    }
    if (ports_.almostFull >= 0) {
      // A threshold of 0 switches the flag off; without that test, count >= 0 would hold it high.
      // almost_empty needs no such test, since no count is below 0.
      f.setOutput(ports_.almostFull, Value(1, almostFull_ > 0 && count >= size_t(almostFull_)));
      f.setOutput(ports_.almostEmpty, Value(1, count < size_t(almostEmpty_)));
    }
  }

private:
  void empty() {
    queue_.clear();
    lastRead_ = Value(width_);
  }

  FifoPorts ports_;
  bool dual_;
  int width_ = 1, widthu_ = 1;
  bool showahead_ = false, rwcycle_ = false;
  int almostFull_ = 0, almostEmpty_ = 0;
  vast_stl::BoundedQueue queue_;
  // Survives between evaluations, so q holds its word while nothing is read.
  Value lastRead_;
};

} // namespace

std::unique_ptr<Frame> MakeScFifo() { return std::make_unique<Frame>(kScPorts, std::make_unique<Fifo>(kScMap, false)); }
std::unique_ptr<Frame> MakeDcFifo() { return std::make_unique<Frame>(kDcPorts, std::make_unique<Fifo>(kDcMap, true)); }

} // namespace vexl_model
