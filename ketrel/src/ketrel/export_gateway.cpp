#include "ketrel/export_gateway.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_message.h"
#include "mex.h"

namespace {

const char kNoManagerWrite[] = "No Sim::Manager found when sending input value to simulation";
const char kNoManagerRead[] = "No Sim::Manager found when reading output value from simulation";
const char kNoManagerRun[] = "No Sim::Manager found when asked to run simulation";

// The bits of a fixed-point value (its word length wide) written into a bit
// vector brought to the same width, in 32-bit chunks from the least
// significant end. For an integer value (integer word length equal to the
// word length) the low 64 bits come from SystemC's conversion to uint64,
// which wraps modulo 2^64 and so gives the two's-complement bits of a
// negative value too, and bits 64 to 127 of a value that is not negative from
// the same conversion of the value shifted down by 64. The conversion is used
// only where the value's lowest 32-bit word is not zero: for an integer whose
// lowest word is zero (2^32, say) it answers 0 (the shifted value then keeps
// a nonzero fraction, which avoids that case). Every other bit is read one at
// a time: a bit reference is a plain index into the value, where a range
// reference would build a temporary bit vector per chunk.
template <class Fix>
void BitsOf(const Fix& value, NUML_UINTEGER& bits) {
    const int w = value.wl();
    const int chunks = (w - 1) / 32 + 1;
    // Every word is written below, so the vector is only brought to the
    // width; it keeps its storage while the width stays, and it never has
    // unknown bits or flags, as only words are ever written into it.
    bits.resize(w);
    auto put = [&bits, w](int c, uint64_t word) {
        const int width = std::min(32, w - 32 * c);
        bits.set_word(c, uint32_t(word) & (width == 32 ? ~0u : (1u << width) - 1u));
    };
    int c = 0;
    if (value.iwl() == w) {
        const uint64_t low = value.to_uint64();
        if (uint32_t(low) != 0) {
            for (; c < 2 && c < chunks; ++c) put(c, low >> (32 * c));
            if (c < chunks && w <= 128 && !value.is_neg()) {
                const sc_dt::sc_fxval shifted = value >> 64;
                const uint64_t high = shifted.to_uint64();
                for (; c < chunks; ++c) put(c, high >> (32 * (c - 2)));
            }
        }
    }
    for (; c < chunks; ++c) {
        const int lo = 32 * c;
        const int hi = std::min(lo + 31, w - 1);
        uint32_t word = 0;
        for (int k = hi; k >= lo; --k) word = (word << 1) | uint32_t(bool(value[k]));
        bits.set_word(c, word);
    }
}

// Sets the low bits of a fixed-point target from a bit vector; bits from the
// vector's width upward keep their values. A target shorter than the vector
// makes SystemC report an index out of range. An integer target exactly as
// wide as the vector is assigned the value its bits stand for (two's
// complement for sc_fix), which no quantization or overflow mode changes;
// every other target is written a range at a time.
template <class Fix>
void SetBits(Fix& target, const NUML_UINTEGER& bits) {
    constexpr bool isSigned = std::is_same_v<Fix, sc_dt::sc_fix>;
    const int w = bits.get_width();
    if (target.wl() == w && target.iwl() == w) {
        // The bits [from, from + count) as a 64-bit word, sign-extended from
        // the top bit when the value is signed and that word is its top.
        auto word = [&bits, w](int from, int count) {
            uint64_t x = bits.word(from / 32);
            if (count > 32) x |= uint64_t(bits.word(from / 32 + 1)) << 32;
            if (count < 64) x &= (uint64_t(1) << count) - 1;
            if (isSigned && from + count == w && count < 64 && (x >> (count - 1) & 1)) x |= ~uint64_t(0) << count;
            return x;
        };
        if (w <= 64) {
            const uint64_t x = word(0, w);
            if constexpr (isSigned)
                target = sc_dt::int64(x);
            else
                target = sc_dt::uint64(x);
            return;
        }
        if (w <= 128) {
            const uint64_t high = word(64, w - 64);
            sc_dt::sc_fxval value = isSigned ? sc_dt::sc_fxval(sc_dt::int64(high)) : sc_dt::sc_fxval(sc_dt::uint64(high));
            value <<= 64;
            value += sc_dt::sc_fxval(sc_dt::uint64(word(0, 64)));
            target = value;
            return;
        }
    }
    for (int c = 0; c <= (w - 1) / 32; ++c) {
        const int lo = 32 * c;
        const int hi = std::min(lo + 31, w - 1);
        target.range(hi, lo) = sc_dt::uint64(bits.word(c));
    }
}

} // namespace

// ---------------------------------------------------------------- context

KetrelContext::KetrelContext() = default;

KetrelContext::~KetrelContext() {
    Sim::MessageList::Instance().Clear();
    manager_.reset();
    netlist_.reset();
}

void KetrelContext::SetNamesFromPath(const std::string& netlistPath) {
    std::string name = netlistPath;
    const size_t v = name.rfind('v');
    if (v != std::string::npos && v != 0) name.erase(v - 1);
    // Either separator counts: this platform writes '/', netlists imported
    // from elsewhere may carry '\'.
    const size_t slash = name.rfind('/');
    const size_t backslash = name.rfind('\\');
    size_t sep = std::string::npos;
    if (slash != std::string::npos) sep = slash;
    if (backslash != std::string::npos && (sep == std::string::npos || backslash > sep)) sep = backslash;
    if (sep != std::string::npos && sep != 0) {
        netlistDirectory_ = name.substr(0, sep);
        topLevelName_ = name.substr(sep + 1);
    } else {
        topLevelName_ = name;
    }
}

void KetrelContext::AddInputNames(const std::vector<std::string>& names) {
    inputNames_.insert(inputNames_.end(), names.begin(), names.end());
}

void KetrelContext::AddOutputNames(const std::vector<std::string>& names) {
    outputNames_.insert(outputNames_.end(), names.begin(), names.end());
}

bool KetrelContext::PrintMessages(int lowestLevel) {
    return Sim::PrintMessages(topLevelName_, lowestLevel, errorFlag_);
}

namespace {

size_t InternalErrorCount() {
    size_t count = 0;
    for (const Sim::Message& m : Sim::MessageList::Instance().Entries()) count += m.level == Sim::kInternal;
    return count;
}

} // namespace

bool KetrelContext::LoadAndBuild(const std::string& netlistPath, bool isIpCore,
                                 const std::vector<std::string>& inputNames, Sim::FeedThroughMap& feedthrough,
                                 bool computeFeedthrough) {
    const std::string dllPath = GetDllPath();
    errorFlag_ = false;
    // An internal error prints no text of its own and sets no flag when it
    // is printed, but a simulator whose load or build posted one is not the
    // design: it sets the flag here.
    const size_t internalBefore = InternalErrorCount();
    SetNamesFromPath(netlistPath);
    const std::string databasePath = netlistPath + ".simdb";
    netlist_ = std::make_unique<KDB::Netlist>();
    // The load always reports a database that is outdated or damaged, so that
    // the failure reaches the caller with its message and sets the error
    // flag. The only line it may leave out is the second one for a missing
    // file, which repeats the missing-file message; with the analysis on it
    // does, as the analysis has always asked for a quiet load.
    std::error_code missingCheck;
    const bool missing = !std::filesystem::exists(databasePath, missingCheck);
    netlist_->Load(databasePath, isIpCore, computeFeedthrough && missing);
    netlist_->SetParam("dll_path", dllPath);
    netlist_->SetParam("top_level_name", topLevelName_);
    perimeterInputs_.clear();
    perimeterOutputs_.clear();
    manager_.reset();
    manager_ = std::make_unique<Sim::Manager>(topLevelName_);
    manager_->memoryFileDirectory = hexFileDirectory_;
    manager_->designDirectory = netlistDirectory_;
    const bool buildFailed = Sim::BuildFromDatabase(*netlist_, *manager_);
    manager_->SetInputOrder(inputNames);
    netlist_.reset();
    if (InternalErrorCount() > internalBefore) errorFlag_ = true;
    PrintMessages(0);
    const bool failed = errorFlag_ || buildFailed;
    // A simulator built from a database that did not load or build is not the
    // design: its inputs are not analysed and the map stays empty.
    if (computeFeedthrough && !failed) manager_->GetFeedthrough(feedthrough);
    return failed;
}

void KetrelContext::BindPerimeter() {
    perimeterInputs_.clear();
    perimeterOutputs_.clear();
    if (!manager_) return;
    for (size_t i = 0; i < inputNames_.size(); ++i) {
        auto* node = dynamic_cast<Sim::Node_Perimeter_In*>(manager_->FindNode(inputNames_[i]));
        if (node)
            perimeterInputs_.push_back(node);
        else
            Sim::PostMessage(Sim::kFatal,
                             "Unable to locate design input #" + std::to_string(i) + " named " + inputNames_[i]);
    }
    for (const std::string& name : outputNames_) {
        auto* node = dynamic_cast<Sim::Node_Perimeter_Out*>(manager_->FindNode(name));
        if (node)
            perimeterOutputs_.push_back(node);
        else
            Sim::PostMessage(Sim::kFatal, "Unable to locate design output named " + name);
    }
}

namespace {
bool InputIndexBad(int index, size_t count) {
    if (index >= 0 && size_t(index) < count) return false;
    Sim::PostMessage(Sim::kFatal, "Passed an input index (" + std::to_string(index) + ") that was out of bounds");
    return true;
}
bool OutputIndexBad(int index, size_t count) {
    if (index >= 0 && size_t(index) < count) return false;
    Sim::PostMessage(Sim::kFatal, "Passed an output index (" + std::to_string(index) + ") that was out of bounds");
    return true;
}
} // namespace

bool KetrelContext::WriteInput(int index, int64_t value) {
    if (!manager_) {
        Sim::PostMessage(Sim::kInternal, kNoManagerWrite);
        return true;
    }
    if (InputIndexBad(index, perimeterInputs_.size())) return true;
    perimeterInputs_[size_t(index)]->SetValue64(uint64_t(value));
    return false;
}

bool KetrelContext::WriteWideInput(int index, NUML_UINTEGER value) {
    if (!manager_) {
        Sim::PostMessage(Sim::kInternal, kNoManagerWrite);
        return true;
    }
    if (InputIndexBad(index, perimeterInputs_.size())) return true;
    perimeterInputs_[size_t(index)]->SetValue(std::move(value));
    return false;
}

double KetrelContext::ReadOutput(int index) {
    if (!manager_) {
        Sim::PostMessage(Sim::kInternal, kNoManagerRead);
        return 0.0;
    }
    if (OutputIndexBad(index, perimeterOutputs_.size())) return 0.0;
    return double(perimeterOutputs_[size_t(index)]->GetValue64());
}

bool KetrelContext::CopyWideInput(int index, const NUML_UINTEGER& value) {
    if (!manager_) {
        Sim::PostMessage(Sim::kInternal, kNoManagerWrite);
        return true;
    }
    if (InputIndexBad(index, perimeterInputs_.size())) return true;
    perimeterInputs_[size_t(index)]->CopyValue(value);
    return false;
}

const NUML_UINTEGER& KetrelContext::WideOutput(int index) {
    static const NUML_UINTEGER kNoValue(0u, 32);
    if (!manager_) {
        Sim::PostMessage(Sim::kInternal, kNoManagerRead);
        return kNoValue;
    }
    if (OutputIndexBad(index, perimeterOutputs_.size())) return kNoValue;
    return perimeterOutputs_[size_t(index)]->ReadValueInPlace();
}

bool KetrelContext::Run(int cycles) {
    if (!manager_) {
        Sim::PostMessage(Sim::kInternal, kNoManagerRun);
        return true;
    }
    manager_->Run(cycles);
    return false;
}

// ---------------------------------------------------------------- gateway

ExportKetrelC_Gateway::ExportKetrelC_Gateway() : context_(std::make_unique<KetrelContext>()) {}

ExportKetrelC_Gateway::~ExportKetrelC_Gateway() {
    context_.reset();
    formatter_.reset();
}

void ExportKetrelC_Gateway::ExportSetHexFileDirectory(const std::string& directory) {
    context_->SetHexFileDirectory(directory);
}

void ExportKetrelC_Gateway::ExportAddInputNames(const std::vector<std::string>& names) {
    context_->AddInputNames(names);
}

void ExportKetrelC_Gateway::ExportAddOutputNames(const std::vector<std::string>& names) {
    context_->AddOutputNames(names);
}

void ExportKetrelC_Gateway::Exportcreate_port_formatter(const std::string& inputTypes, const std::string& outputTypes,
                                                        const std::vector<int>& inputBwl,
                                                        const std::vector<int>& inputBwr,
                                                        const std::vector<int>& outputBwl,
                                                        const std::vector<int>& outputBwr, int, int) {
    inputTypes_ = inputTypes;
    outputTypes_ = outputTypes;
    inputBwl_ = inputBwl;
    inputBwr_ = inputBwr;
    outputBwl_ = outputBwl;
    outputBwr_ = outputBwr;
    formatter_ =
        std::make_unique<formatport>(inputTypes_, outputTypes_, inputBwl_, inputBwr_, outputBwl_, outputBwr_);
}

void ExportKetrelC_Gateway::Exportdelete_port_formatter() { formatter_.reset(); }

bool ExportKetrelC_Gateway::ExportSetupModels(const std::string& netlistPath, bool isIpCore, int numInputs,
                                              const std::vector<std::string>& inputNames,
                                              std::vector<bool>& feedthrough, bool computeFeedthrough) {
    Sim::FeedThroughMap map;
    const bool failed = context_->LoadAndBuild(netlistPath, isIpCore, inputNames, map, computeFeedthrough);
    context_->BindPerimeter();
    // The schedule is made with the simulator, so that the first step costs
    // what every later one costs.
    if (!failed) context_->Run(-1);
    // Flags are written only below both the caller's count and the vector's
    // size; entries beyond them break the caller's contract and are reported.
    const size_t limit = std::min(size_t(std::max(numInputs, 0)), feedthrough.size());
    size_t i = 0;
    for (const auto& [key, flag] : map) {
        if (i >= limit) {
            Sim::PostMessage(Sim::kInternal, "More feed-through entries than design inputs");
            break;
        }
        feedthrough[i++] = flag;
    }
    context_->PrintMessages(0);
    return failed;
}

bool ExportKetrelC_Gateway::ExportWriteInput(int index, double value) {
    const double y = formatter_ ? formatter_->FormatInput(value, index) : value;
    return context_->WriteInput(index, formatport::Truncate64(y));
}

bool ExportKetrelC_Gateway::ExportWriteWideInput(int index, const sc_dt::sc_fix& value) {
    BitsOf(value, wideBits_);
    return context_->CopyWideInput(index, wideBits_);
}

bool ExportKetrelC_Gateway::ExportWriteUnsignedWideInput(int index, const sc_dt::sc_ufix& value) {
    BitsOf(value, wideBits_);
    return context_->CopyWideInput(index, wideBits_);
}

bool ExportKetrelC_Gateway::ExportRun(int cycles) {
    const bool failed = context_->Run(cycles);
    context_->PrintMessages(0);
    return failed;
}

double ExportKetrelC_Gateway::ExportReadOutput(int index) {
    const double raw = context_->ReadOutput(index);
    return formatter_ ? formatter_->FormatOutput(raw, index) : raw;
}

void ExportKetrelC_Gateway::ExportReadWideOutput(sc_dt::sc_fix& target, int index) {
    SetBits(target, context_->WideOutput(index));
}

void ExportKetrelC_Gateway::ExportReadUnsignedWideOutput(sc_dt::sc_ufix& target, int index) {
    SetBits(target, context_->WideOutput(index));
}

std::string ExportKetrelC_Gateway::ExportGetTopLevelName() { return context_->GetTopLevelName(); }

void ExportKetrelC_Gateway::HelloWorld() { mexPrintf("hello world!\n"); }
