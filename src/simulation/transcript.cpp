/*
 * Writes a model's description as text lines to a C stream and converts GMP integers to and from
 * text. Each writer call becomes one fprintf and keeps nothing for the next, so the lines appear
 * in the order of the calls. Wide integers pass through mpzToString on their way to the stream,
 * while built-in integers are formatted by fprintf directly. mpzToString works in one static
 * buffer and hands out copies of it.
 */
#include "simulation/transcript.h"

#include <cstdlib>
#include <memory>

#include "simulation/simulation_messages.h"

namespace {
constexpr const char* kSource = "src/simulation/transcript";
}

// The text on the right is what reaches the output, and it can differ from the member's name:
// putName(s_identity) writes "[Assign]". Changing a string here changes the written files.
const char* const TranscriptionStep::s_identity = "Assign";
const char* const TranscriptionStep::s_fanout = "Fanout";
const char* const TranscriptionStep::s_add = "Add";
const char* const TranscriptionStep::s_addSubCtrl = "AddSubCtrl";
const char* const TranscriptionStep::s_sub = "Sub";
const char* const TranscriptionStep::s_mult = "Mult";
const char* const TranscriptionStep::s_andReduce = "AndReduce";
const char* const TranscriptionStep::s_nAndReduce = "NAndReduce";
const char* const TranscriptionStep::s_orReduce = "OrReduce";
const char* const TranscriptionStep::s_nOrReduce = "NOrReduce";
const char* const TranscriptionStep::s_xorReduce = "XorReduce";
const char* const TranscriptionStep::s_nXorReduce = "NXorReduce";
const char* const TranscriptionStep::s_and = "And";
const char* const TranscriptionStep::s_nAnd = "NAnd";
const char* const TranscriptionStep::s_or = "Or";
const char* const TranscriptionStep::s_nOr = "NOr";
const char* const TranscriptionStep::s_xor = "Xor";
const char* const TranscriptionStep::s_nXor = "NXor";
const char* const TranscriptionStep::s_not = "Not";
const char* const TranscriptionStep::s_bitRev = "BitRev";
const char* const TranscriptionStep::s_signBit = "SignBit";
const char* const TranscriptionStep::s_nSignBit = "NSignBit";
const char* const TranscriptionStep::s_ldExp = "LdExp";
const char* const TranscriptionStep::s_mux = "Mux";
const char* const TranscriptionStep::s_selector = "Selector";
const char* const TranscriptionStep::s_bitExtract = "BitExtract";
const char* const TranscriptionStep::s_bitCombine = "BitCombine";
const char* const TranscriptionStep::s_chooseBits = "ChooseBits";
const char* const TranscriptionStep::s_compareEQ = "CompareEQ";
const char* const TranscriptionStep::s_compareNE = "CompareNE";
const char* const TranscriptionStep::s_decode = "Decode";
const char* const TranscriptionStep::s_biasedRound = "BiasedRound";
const char* const TranscriptionStep::s_unbiasedRound = "UnbiasedRound";
const char* const TranscriptionStep::s_dualMem = "DualMem";
const char* const TranscriptionStep::s_constant = "Constant";
const char* const TranscriptionStep::s_mask = "Mask";
const char* const TranscriptionStep::s_modelRead = "ModelRead";
const char* const TranscriptionStep::s_modelWrite = "ModelWrite";
const char* const TranscriptionStep::s_reduce = "Reduce";
const char* const TranscriptionStep::s_setBit = "SetBit";
const char* const TranscriptionStep::s_testBit = "TestBit";
const char* const TranscriptionStep::s_shift = "Shift";
const char* const TranscriptionStep::s_lookUpTable = "LookUpTable";
const char* const TranscriptionStep::s_fifo = "Fifo";
const char* const TranscriptionStep::s_forLoopA = "ForLoopA";
const char* const TranscriptionStep::s_forLoopB = "ForLoopB";
const char* const TranscriptionStep::s_nestedLoops = "NestedLoops";
const char* const TranscriptionStep::s_floatAddFlush = "FloatAddFlush";
const char* const TranscriptionStep::s_floatSubFlush = "FloatSubFlush";
const char* const TranscriptionStep::s_floatMultFlush = "FloatMultFlush";
const char* const TranscriptionStep::s_sequencer = "Sequencer";
const char* const TranscriptionStep::s_counter = "Counter";
const char* const TranscriptionStep::s_loadableCounter = "LoadableCounter";
const char* const TranscriptionStep::s_segment = "SEGMENT";

void ExecModelFileWriter::putName(const std::string& name) { std::fprintf(m_file, "[%s]\n", name.c_str()); }

void ExecModelFileWriter::putAddressIn(int location) { std::fprintf(m_file, "in %d\n", location); }

void ExecModelFileWriter::putAddressOut(int location) { std::fprintf(m_file, "out %d\n", location); }

// Both conversions use the same scratch buffer within one statement. This works because each
// returns its own std::string, and both temporaries live until fprintf has returned. Key 3 with
// value -12 gives "3:-12".
void ExecModelFileWriter::putParam(const simulation::MPZ& key, const simulation::MPZ& value) {
  std::fprintf(m_file, "%s:%s\n", simulation::mpzToString(key, 10).c_str(),
               simulation::mpzToString(value, 10).c_str());
}

void ExecModelFileWriter::putParam(const std::string& name, const simulation::MPZ& value) {
  std::fprintf(m_file, "%s=%s\n", name.c_str(), simulation::mpzToString(value, 10).c_str());
}

// The conversion must match the parameter's exact type, since fprintf reads its arguments by the
// format; hence a separate body for each integer overload.
void ExecModelFileWriter::putParam(const std::string& name, long long value) {
  std::fprintf(m_file, "%s=%lld\n", name.c_str(), value);
}

void ExecModelFileWriter::putParam(const std::string& name, unsigned int value) {
  std::fprintf(m_file, "%s=%u\n", name.c_str(), value);
}

void ExecModelFileWriter::putParam(const std::string& name, int value) {
  std::fprintf(m_file, "%s=%d\n", name.c_str(), value);
}

namespace simulation {

namespace {
// The scratch buffer of mpzToString; grows to the largest value converted
// so far and lives until process exit.
struct ScratchBuffer {
  std::unique_ptr<char[]> data;
  // Capacity of data in characters, not the length of the last text.
  std::size_t size = 0;
};

// Built on the first call, so a conversion made while other static objects are being initialized
// still finds a constructed buffer.
ScratchBuffer& scratch() {
  static ScratchBuffer buffer;
  return buffer;
}
} // namespace

int setMPZFromString(MPZ& v, const std::string& text, int base) {
  if (base != 0 && (base < 2 || base > 62))
    return -1;
  // Parse into a separate integer so that a bad text leaves v untouched.
  MPZ parsed;
  if (mpz_set_str(parsed.value, text.c_str(), base) != 0)
    return -1;
  // Swapping hands over the parsed number without copying its limbs; the old value of v leaves
  // with parsed.
  mpz_swap(v.value, parsed.value);
  return 0;
}

std::string mpzToString(mpz_srcptr v, int base) {
  // The sign of base only selects the letter case, and mpz_sizeinbase takes positive bases only,
  // so -16 is sized as 16.
  const int magnitude = std::abs(base);
  const bool valid = (base >= 2 && base <= 62) || (base <= -2 && base >= -36);
  if (!SIM_CHECK_MSG(valid, kSource, "Base must be 2 to 62 or -2 to -36."))
    return std::string();
  // Digits of the magnitude plus sign and terminator.
  const std::size_t needed = mpz_sizeinbase(v, magnitude) + 2;
  ScratchBuffer& buffer = scratch();
  // For -255 in base 16 needed is 2 + 2 = 4, just enough for "-ff" and the terminator. A buffer
  // that is already large enough is reused.
  if (buffer.size < needed) {
    // The size is updated only after the allocation succeeds, so data and size still agree if
    // make_unique throws.
    buffer.data = std::make_unique<char[]>(needed);
    buffer.size = needed;
  }
  mpz_get_str(buffer.data.get(), base, v);
  // The length comes from the terminator because mpz_sizeinbase can be one digit too high. The
  // copy keeps the result valid when the next call overwrites the buffer.
  return std::string(buffer.data.get());
}

std::string mpzToString(const MPZ& v, int base) { return mpzToString(v.get(), base); }

} // namespace simulation
