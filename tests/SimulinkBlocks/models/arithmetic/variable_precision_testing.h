#pragma once
// The variable-precision DSP block's tests share: its parameters as plain
// fields, the port layout they give (by role), the formats of its ports and
// extra ports, a started block driven by role, and the rounding constant on
// GMP.

#include "arithmetic_testing.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace arithmetic_test {

inline const char* const kVariablePrecision = "VariablePrecisionDSPBlock";

// The block's parameters. Every one is in the map whether or not the model
// reads it; text flags hold their texts ("0" is off), flags are "on"/"off".
struct Vp {
  std::string family = "Ostra 3";
  std::string complex = "0";
  std::string plus36 = "0";
  std::string mults = "1";
  bool clockEna = false;
  std::string ena0 = "0", ena1 = "0", ena2 = "0";
  bool asyncClear = false;
  bool regA = false, regB = false, regJoint = false, regComplexA = false, regComplexB = false, regOutput = false;
  bool regMult1 = false, regMult3 = false, regAccum = false, regNegate = false;
  std::string selA = "ENABLE 0", selB = "ENABLE 0", selAB = "ENABLE 0", selComplexA = "ENABLE 0",
              selComplexB = "ENABLE 0", selOutput = "ENABLE 0", selControl = "ENABLE 0";
  std::string inputPipe = "0", addnsubPipe = "0", accumPipe = "0", negatePipe = "0", pipeSel = "ENABLE 0";
  std::string aExist = "0", bExist = "1", cExist = "0", selExist = "0", systolic = "0", scan = "0";
  bool scanin = false, scanout = false;
  std::string scanDelay = "0", scanDelayAy = "0", coefRom = "0", preadder = "0", preadderDir = "ADD";
  std::string square = "0", chainIn = "0", chainOut = "0", accum = "0", doubleAccum = "0", negateAvail = "0",
              roundUsed = "0";
  std::string mult1Avail = "0", mult1Dir = "ADD", mult3Avail = "0", mult3Dir = "ADD", op = "ADD";
  double constant = 0;
  double fraction = 0;
  // Entries 0 to 7 by default.
  std::array<std::vector<double>, 4> coeffs{std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7},
                                            std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7},
                                            std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7},
                                            std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}};

  // What the block makes of them.
  static bool on(const std::string& flag) { return flag != "0"; }
  bool isComplex() const { return on(complex); }
  bool is36() const { return !isComplex() && on(plus36); }
  bool isNormal() const { return !isComplex() && !is36(); }
  int n() const;
  bool isDorsa() const { return family == "Dorsa 10"; }
  bool mult1Variable() const { return on(mult1Avail) && mult1Dir == "VARIABLE"; }
  bool mult3Variable() const { return on(mult3Avail) && mult3Dir == "VARIABLE"; }
  bool negateVariable() const { return on(negateAvail) && op == "VARIABLE"; }
  bool scanoutOutput() const { return on(scan) && scanout; }
  bool hasScanoutRegister() const { return on(scan) && (on(scanDelay) || n() == 3); }
};

PlainParamMap vpParams(const Vp& v, const std::string& blockName = "model/dsp");

// The inputs in port order, by role: "chain", "a<i>", "b<i>", "c<i>",
// "sel<i>", "dir1", "dir3", "accum", "negate" (normal mode), "a", "b", "c"
// (18x18 plus 36 mode), "are", "aim", "bre", "bim" (complex mode), then
// "ena0" to "ena2", "aclr0", "aclr1".
std::vector<std::string> vpInputRoles(const Vp& v);
// The outputs in port order: "re", "im" (complex mode), or "result", then
// "scanout" and "chainout" when they exist.
std::vector<std::string> vpOutputRoles(const Vp& v);

// The extra ports' and ports' formats.
struct VpFormats {
  PortDesc a, b, c, o, p, unused, chainIn;  // extra ports 0 to 6
  PortDesc aIn, bIn, cIn, chainPort;       // data inputs (complex parts: aIn, bIn)
  PortDesc out;                            // every data output
};

// Formats of the instance: A, B and C of 24 bits with 12 fraction bits,
// the outputs of 128 bits with 64 fraction bits (every rounding constant).
VpFormats vpFormats(bool isSigned = true);

// A started block driven by role.
class VpRun {
public:
  VpRun(const Vp& v, const VpFormats& f = vpFormats());

  // One cycle; a role without a value reads 0, an enable 1. The outputs as
  // exact values, in port order.
  std::vector<mpq_class> step(const std::map<std::string, Input>& values);
  // The outputs call alone, and the update call alone.
  std::vector<mpq_class> outputsOnly(const std::map<std::string, Input>& values);
  void updateOnly(const std::map<std::string, Input>& values);

  ModelDriver& driver() { return driver_; }

private:
  std::vector<Input> inputs(const std::map<std::string, Input>& values) const;

  std::vector<std::string> roles_;
  ModelDriver driver_;
};

// The rounding constant of k ("constant_value") and f ("bwr_out_full_eval")
// on GMP: only bit k of a 64-bit two's-complement word set (k outside 0 to 63
// taken as 63), with f fraction bits when 1 <= f <= 63.
mpq_class roundingConstant(int k, int f);

} // namespace arithmetic_test
