// The dual-port RAM and the synchronous RAM (one behaviour for both
// synchronous RAM libraries). Their contents come from initialisation files
// read by tarv_util.

#include "module.h"
#include "vexl/ihex.h"
#include "vexl/param_text.h"

namespace vexl_model {

std::vector<Value> LoadMemory(Frame& frame, const std::string& path, int width, int numwords) {
  if (path.empty() || vast_xml::IsUnused(path)) return std::vector<Value>(size_t(numwords), Value(width));
  std::vector<Value> words;
  const std::string problem = tarv::LoadWords(path, width, numwords, words);
  if (!problem.empty()) frame.note("file " + path + ": " + problem);
  return words;
}

namespace {

// A memory of words; a read at an unknown address or outside the memory is
// undefined, a write at an unknown address makes every word undefined and a
// write outside the memory is dropped.
class Memory {
public:
  void reset(std::vector<Value> words, int width) {
    words_ = std::move(words);
    width_ = width;
  }
  Value read(const Value& address) const {
    if (address.undefined) return Value::Undefined(width_);
    const size_t k = index(address);
    return k < words_.size() ? words_[k] : Value::Undefined(width_);
  }
  // Writes the bits of `data` where `enable` has a 1.
  void write(const Value& address, const Value& data, const Value& enable) {
    if (address.undefined) {
      for (Value& w : words_) w.undefined = true;
      return;
    }
    const size_t k = index(address);
    if (k >= words_.size()) return;
    Value& w = words_[k];
    for (size_t i = 0; i < w.words.size(); ++i)
      w.words[i] = (w.words[i] & ~enable.words[i]) | (data.words[i] & enable.words[i]);
    // A word written whole takes the data's state; a word written in
    // part stays undefined when it was, and becomes so when the data is.
    if (enable == Value::Ones(width_))
      w.undefined = data.undefined;
    else if (!enable.isZero())
      w.undefined = w.undefined || data.undefined;
  }

private:
  size_t index(const Value& address) const {
    for (size_t i = 1; i < address.words.size(); ++i)
      if (address.words[i]) return words_.size();
    return size_t(address.words[0]);
  }
  std::vector<Value> words_;
  int width_ = 1;
};

// Checks a memory's shape; answers the word count to use.
int MemoryShape(Params& p, int width, int widthad, const char* numwordsName, int numwords) {
  if (numwords < 1 || numwords > kMaxWords || (widthad < 31 && numwords > (1 << widthad)) ||
      long(numwords) * width > kMaxBits) {
    p.reject(numwordsName);
    return 1;
  }
  return numwords;
}

// ---------------------------------------------------------------------------

enum { kDpRdclock, kDpWrclock, kDpData, kDpRdaddress, kDpWraddress, kDpRdclken, kDpWrclken, kDpRden, kDpWren, kDpQ };
const std::vector<PortSpec> kDpPorts = {
    {"rdclock", PortKind::Clock, false},   {"wrclock", PortKind::Clock, false},   {"data", PortKind::Input, false},
    {"rdaddress", PortKind::Input, false}, {"wraddress", PortKind::Input, false}, {"rdclken", PortKind::Input, true},
    {"wrclken", PortKind::Input, true},    {"rden", PortKind::Input, true},       {"wren", PortKind::Input, true},
    {"q", PortKind::Output, false},
};

class LpmRamDp : public vexl::Module {
public:
  void configure(Frame& f) override {
    Params p(f);
    width_ = p.integerIn("lpm_width", 1, 1, kMaxWidth);
    widthad_ = p.integerIn("lpm_widthad", 1, 1, 32);
    const int numwords = MemoryShape(p, width_, widthad_, "lpm_numwords", p.integer("lpm_numwords", 1));
    p.require("lpm_indata", "REGISTERED", "REGISTERED");
    p.require("lpm_wraddress_control", "REGISTERED", "REGISTERED");
    rdRegistered_ = p.choice("lpm_rdaddress_control", "REGISTERED", {"REGISTERED", "UNREGISTERED"}) == 0;
    outRegistered_ = p.choice("lpm_outdata", "REGISTERED", {"REGISTERED", "UNREGISTERED"}) == 0;
    rdenUsed_ = p.choice("rden_used", "TRUE", {"TRUE", "FALSE"}) == 0;
    if (f.isUnsupported()) return;
    memory_.reset(LoadMemory(f, p.text("lpm_file", "UNUSED"), width_, numwords), width_);
    address_ = Value(widthad_);
    q_ = Value(width_);
  }
  void evaluate(Frame& f, bool edge) override {
    const bool reading = !rdenUsed_ || f.control(kDpRden);
    if (edge) {
      const bool rdEnable = f.control(kDpRdclken);
      const Value rdaddress = f.data(kDpRdaddress, widthad_);
      // The output register reads the memory as it was before this edge.
      if (outRegistered_ && rdEnable && reading) q_ = memory_.read(rdRegistered_ ? address_ : rdaddress);
      if (rdRegistered_ && rdEnable) address_ = rdaddress;
      if (f.control(kDpWrclken) && f.control(kDpWren))
        memory_.write(f.data(kDpWraddress, widthad_), f.data(kDpData, width_), Value::Ones(width_));
    }
    if (!outRegistered_ && reading) q_ = memory_.read(rdRegistered_ ? address_ : f.data(kDpRdaddress, widthad_));
    f.setOutput(kDpQ, q_);
  }

private:
  int width_ = 1, widthad_ = 1;
  bool rdRegistered_ = true, outRegistered_ = true, rdenUsed_ = true;
  Memory memory_;
  Value address_, q_;
};

// ---------------------------------------------------------------------------

enum {
  kSrClock0,
  kSrClock1,
  kSrDataA,
  kSrDataB,
  kSrAddressA,
  kSrAddressB,
  kSrWrenA,
  kSrRdenA,
  kSrWrenB,
  kSrRdenB,
  kSrClocken0,
  kSrClocken1,
  kSrClocken2,
  kSrClocken3,
  kSrAclr0,
  kSrAclr1,
  kSrStallA,
  kSrStallB,
  kSrByteenaA,
  kSrByteenaB,
  kSrQA,
  kSrQB,
  kSrEccstatus
};
const std::vector<PortSpec> kSrPorts = {
    {"clock0", PortKind::Clock, false},         {"clock1", PortKind::Clock, false},
    {"data_a", PortKind::Input, false},         {"data_b", PortKind::Input, false},
    {"address_a", PortKind::Input, false},      {"address_b", PortKind::Input, false},
    {"wren_a", PortKind::Input, false},         {"rden_a", PortKind::Input, false},
    {"wren_b", PortKind::Input, false},         {"rden_b", PortKind::Input, true},
    {"clocken0", PortKind::Input, true},        {"clocken1", PortKind::Input, true},
    {"clocken2", PortKind::Input, true},        {"clocken3", PortKind::Input, true},
    {"aclr0", PortKind::Input, false},          {"aclr1", PortKind::Input, false},
    {"addressstall_a", PortKind::Input, false}, {"addressstall_b", PortKind::Input, false},
    {"byteena_a", PortKind::Input, true},       {"byteena_b", PortKind::Input, true},
    {"q_a", PortKind::Output, false},           {"q_b", PortKind::Output, false},
    {"eccstatus", PortKind::Output, false},
};

enum { kSinglePort, kDualPort, kRom };

// One read port: its address register, the word read at the edge, and the
// optional output register with its clear.
struct ReadPort {
  int addressClock = 0;      // the clock whose enable loads the address
  bool inputBypass = false;  // input clock enable bypassed
  int outClock = -1;         // output register's clock, -1: none
  bool outputBypass = false; // output clock enable bypassed
  int outClear = -1;         // "aclr<k>" clearing the output register
  Value address, word, out;
};

class SyncRam : public vexl::Module {
public:
  void configure(Frame& f) override {
    Params p(f);
    mode_ = p.choice("operation_mode", "SINGLE_PORT", {"SINGLE_PORT", "DUAL_PORT", "ROM"});
    width_ = p.integerIn("width_a", 8, 1, kMaxWidth);
    const int widthadA = p.integerIn("widthad_a", 2, 1, 32);
    const int widthadB = p.integerIn("widthad_b", 4, 1, 32);
    const int numwords =
        MemoryShape(p, width_, widthadA, "numwords_a", p.integer("numwords_a", 1 << (widthadA < 31 ? widthadA : 0)));
    if (mode_ == kDualPort && p.integer("width_b", 8) != width_) p.reject("width_b");
    byteSize_ = p.integerIn("byte_size", 8, 1, kMaxWidth);
    enables_ = p.integerIn("width_byteena_a", 1, 1, kMaxWidth);
    if (enables_ > 1 && long(enables_) * byteSize_ != width_) p.reject("width_byteena_a");
    p.require("enable_ecc", "FALSE", "FALSE");
    p.require("address_aclr_a", "NONE", "NONE");
    p.require("address_aclr_b", "NONE", "NONE");
    indataClear_ = p.numbered("indata_aclr_a", "NONE", "NONE", "CLEAR", 2);
    wrcontrolClear_ = p.numbered("wrcontrol_aclr_a", "NONE", "NONE", "CLEAR", 2);
    byteenaClear_ = p.numbered("byteena_aclr_a", "NONE", "NONE", "CLEAR", 2);

    a_ = ReadPort();
    a_.inputBypass = p.choice("clock_enable_input_a", "NORMAL", {"NORMAL", "BYPASS"}) == 1;
    a_.outputBypass = p.choice("clock_enable_output_a", "NORMAL", {"NORMAL", "BYPASS"}) == 1;
    a_.outClock = p.numbered("outdata_reg_a", "UNREGISTERED", "UNREGISTERED", "CLOCK", 2);
    a_.outClear = p.numbered("outdata_aclr_a", "NONE", "NONE", "CLEAR", 2);
    a_.address = Value(widthadA);
    b_ = ReadPort();
    b_.addressClock = p.numbered("address_reg_b", "CLOCK1", "", "CLOCK", 2);
    if (b_.addressClock < 0) b_.addressClock = 1;
    b_.inputBypass = p.choice("clock_enable_input_b", "NORMAL", {"NORMAL", "BYPASS"}) == 1;
    b_.outputBypass = p.choice("clock_enable_output_b", "NORMAL", {"NORMAL", "BYPASS"}) == 1;
    b_.outClock = p.numbered("outdata_reg_b", "UNREGISTERED", "UNREGISTERED", "CLOCK", 2);
    b_.outClear = p.numbered("outdata_aclr_b", "NONE", "NONE", "CLEAR", 2);
    b_.address = Value(widthadB);
    for (ReadPort* r : {&a_, &b_}) r->word = r->out = Value(width_);
    if (f.isUnsupported()) return;
    memory_.reset(LoadMemory(f, p.text("init_file", ""), width_, numwords), width_);
  }

  void evaluate(Frame& f, bool edge) override {
    if (edge) {
      // Both read ports read before the write of this edge.
      const bool enableA = a_.inputBypass || f.control(kSrClocken0);
      if (mode_ != kDualPort)
        Read(f, a_, kSrAddressA, kSrStallA, true);
      else if (enableA && !f.control(kSrStallA))
        a_.address = f.data(kSrAddressA, a_.address.width);
      if (mode_ == kDualPort) Read(f, b_, kSrAddressB, kSrStallB, f.control(kSrRdenB));
      if (mode_ != kRom && enableA && f.control(kSrWrenA) && !Cleared(f, wrcontrolClear_)) {
        const Value data = Cleared(f, indataClear_) ? Value(width_) : f.data(kSrDataA, width_);
        memory_.write(a_.address, data, ByteMask(f));
      }
    }
    for (ReadPort* r : {&a_, &b_})
      if (Cleared(f, r->outClear)) r->out = Value(width_);
    f.setOutput(kSrQA, mode_ == kDualPort ? Value(width_) : Out(a_));
    f.setOutput(kSrQB, mode_ == kDualPort ? Out(b_) : Value(width_));
    f.setOutput(kSrEccstatus, Value(2));
  }

private:
  static bool Cleared(Frame& f, int clear) { return clear >= 0 && f.control(clear == 0 ? kSrAclr0 : kSrAclr1); }
  static bool ClockEnable(Frame& f, int clock) { return f.control(clock == 0 ? kSrClocken0 : kSrClocken1); }
  static Value Out(const ReadPort& r) { return r.outClock >= 0 ? r.out : r.word; }

  // The edge of one read port: the output register takes the word read at
  // the previous edge, the address register loads unless stalled, and the
  // word at the (new) address is read; the caller writes after the reads,
  // so a read during a write gives the old word.
  void Read(Frame& f, ReadPort& r, int addressPort, int stallPort, bool reading) {
    if (r.outClock >= 0 && (r.outputBypass || ClockEnable(f, r.outClock))) r.out = r.word;
    const bool enable = r.inputBypass || ClockEnable(f, &r == &a_ ? 0 : r.addressClock);
    if (!enable) return;
    if (!f.control(stallPort)) r.address = f.data(addressPort, r.address.width);
    if (reading) r.word = memory_.read(r.address);
  }

  // The bits a write on port A changes.
  Value ByteMask(Frame& f) const {
    if (enables_ == 1)
      return (Cleared(f, byteenaClear_) || !f.control(kSrByteenaA)) ? Value(width_) : Value::Ones(width_);
    const Value bits = Cleared(f, byteenaClear_) ? Value(enables_) : f.controlBits(kSrByteenaA, enables_);
    Value mask(width_);
    for (int j = 0; j < enables_; ++j)
      if (bits.bit(j))
        for (int i = 0; i < byteSize_; ++i) mask.setBit(j * byteSize_ + i, true);
    return mask;
  }

  int mode_ = kSinglePort;
  int width_ = 8, byteSize_ = 8, enables_ = 1;
  int indataClear_ = -1, wrcontrolClear_ = -1, byteenaClear_ = -1;
  ReadPort a_, b_;
  Memory memory_;
};

} // namespace

std::unique_ptr<Frame> MakeLpmRamDp() { return std::make_unique<Frame>(kDpPorts, std::make_unique<LpmRamDp>()); }
std::unique_ptr<Frame> MakeSyncRam() { return std::make_unique<Frame>(kSrPorts, std::make_unique<SyncRam>()); }

} // namespace vexl_model
