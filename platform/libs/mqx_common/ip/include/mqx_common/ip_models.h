#pragma once
// The library IP models: CIC filters (CDCIC, CICIC), mixers (CMixer,
// CMixerComplex), the channel viewer (CChanView), the scale block
// (CScaleBlock), FIR filters (CFIRBase) and the NCO (CNCO).
//
// Each is a CSynth whose behaviour is its datapath, built at the first Make
// with the layer's builders and registers of the design (see
// mqx_common/ip_frame.h for the channel protocol, the interface and the bus):
// Execute is one cycle of it, the VHDL is the writer's and the latency the
// schedule's. Constructors take exactly what the control block's builders
// hand over and record it; the CIC classes check their parameters in Init
// (false and a message for the user), the others at Make (the keyed error
// MQX_IP_PARAMETER naming the parameter and its value) before anything is
// built. The constants the builders hand over without a meaning (the
// scale's 2, the FIR's and NCO's true) are recorded and change nothing.
//
// What each kind computes, per channel c (slot s, wire w: c = s * P + w):
//   - CDCIC: after the channel's sample jR + R - 1 the output
//     y_j = sum_k h[k] x[jR + R - 1 - k], h the impulse response of
//     (1 + z^-1 + ... + z^-(RM - 1))^N, in CIC_DecimCalcOutputWidth bits;
//   - CICIC: y_n = sum_k h[k] u[n - k] over the zero-stuffed u (u[mR] = x[m]),
//     sample mR + j given S_out = S / R cycles after the last, only those
//     with n mod D = D - 1 with a final decimation D, in
//     CIC_InterpCalcOutputWidth bits;
//   - CFIRBase: "FIRS" y_n = sum_{k<T} h[k] x[n - k]; "FIRD" that sum at
//     n = jD + D - 1; "FIRI" the sum over the zero-stuffed samples; "FIRF"
//     FIRI's outputs with n mod D = D - 1; exact, in the kit's FIR type
//     (signed, addrWidth(ceil(T / I)) + B + Bc bits, Fin + Fc fraction
//     bits); the coefficient set taken with each input sample from the mode
//     input (reconfiguration), else the bank input, else set 0;
//   - CNCO: per channel an A-bit accumulator, its increment e(b, c) (low A
//     bits, sine and cosine inversion in bits A and A + 1), sine and cosine
//     of the top T phase bits as round((2^(W-1) - 1) sin(2 pi q / 2^T));
//   - CScaleBlock: x * 2^(shift + Fout - Fin) rounded (truncate, biased,
//     unbiased) and saturated (none, asymmetric, symmetric), with a flag per
//     element that did not fit;
//   - CMixer: real and quadrature lanes x_w sin_f, x_w cos_f; CMixerComplex:
//     (I + jQ)(cos + j sin); products cut to the output width (top bits);
//   - CChanView: output j holds the last sample of channel selected[j].

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "mqx_common/ip_frame.h"

// The coefficient sets of a FIR filter: one vector of stored integers per
// set.
using Vector = std::vector<std::vector<std::int64_t>>;

// Symmetry of FIR coefficient sets: none, h[k] = h[T-1-k], h[k] = -h[T-1-k].
enum SYMMETRY_TYPE_ENUM { SYMMETRY_NONE = 0, SYMMETRY_SYMMETRICAL = 1, SYMMETRY_ANTI_SYMMETRICAL = 2 };
// The builder's symmetry size (1 without symmetry, 2 with).
enum SYMMETRY_SIZE_ENUM { SYMMETRY_SIZE_1 = 1, SYMMETRY_SIZE_2 = 2 };

// ---------------------------------------------------------------- CIC

// The parameters common to both CIC kinds.
struct CicParameters {
  double inputRate = 0;
  double rate = 0;
  int stages = 0;
  int channels = 0;
  int delay = 0;
  int inputWidth = 0;
  int finalDecimation = 1;
};

class CICBase : public mqx::ip::IpModel {
public:
  using IpModel::IpModel;
  const CicParameters& parameters() const { return m_p; }
  // Wires, slots, sample period and output width (valid after Init).
  int wires() const { return m_wires; }
  int slots() const { return m_slots; }
  int cyclesPerSample() const { return m_cycles; }
  int outputWidth() const { return m_outputWidth; }
  // The kit form's bypass input (kit CIC blocks): in a valid cycle with
  // bypass 1 the channel's input is its output, its state untouched.
  void setBypassInput(bool bypass) { m_bypass = bypass; }

  std::vector<mqx::ip::PortDesc> inputs() const override;
  std::vector<mqx::ip::PortDesc> outputs() const override;
  void check() const override;

protected:
  // The checks of Init; false and the message on the first refusal.
  bool checkParameters(bool interpolating, std::string& message);
  CicParameters m_p;
  bool m_initialised = false;
  bool m_interpolating = false;
  bool m_bypass = false;
  int m_wires = 0;
  int m_slots = 0;
  int m_cycles = 0;
  int m_outputWidth = 0;
  int m_factor = 0;
  std::string m_refusal;
};

class CICIC : public CICBase {
public:
  CICIC(const CModelOptions* options, const std::string& name);
  bool Init(double inputRate, double rate, int stages, int channels, int delay, int inputWidth, int finalDecimation,
            std::string& message);
  std::string getModelType() const override { return "CICIC"; }

protected:
  std::vector<mqx::ip::Signal*> build(mqx::ip::Rtl& r, const std::vector<mqx::ip::Signal*>& in,
                                      const mqx::ip::BusSignals* bus, mqx::ip::BusAnswer* answer) override;
};

class CDCIC : public CICBase {
public:
  CDCIC(const CModelOptions* options, const std::string& name);
  bool Init(double inputRate, double rate, int stages, int channels, int delay, int inputWidth, std::string& message);
  std::string getModelType() const override { return "CDCIC"; }

protected:
  std::vector<mqx::ip::Signal*> build(mqx::ip::Rtl& r, const std::vector<mqx::ip::Signal*>& in,
                                      const mqx::ip::BusSignals* bus, mqx::ip::BusAnswer* answer) override;
};

// ---------------------------------------------------------------- mixers

class CMixer : public mqx::ip::IpModel {
public:
  CMixer(const CModelOptions* options, const std::string& name, int dataWires, int sinWires, int dataWidth,
         int sinWidth, int outputWidth);
  std::string getModelType() const override { return "CMixer"; }
  std::vector<mqx::ip::PortDesc> inputs() const override;
  std::vector<mqx::ip::PortDesc> outputs() const override;
  void check() const override;
  int lanes() const { return m_dataWires * m_sinWires; }

protected:
  std::vector<mqx::ip::Signal*> build(mqx::ip::Rtl& r, const std::vector<mqx::ip::Signal*>& in,
                                      const mqx::ip::BusSignals* bus, mqx::ip::BusAnswer* answer) override;
  int m_dataWires, m_sinWires, m_dataWidth, m_sinWidth, m_outputWidth;
};

class CMixerComplex : public mqx::ip::IpModel {
public:
  CMixerComplex(const CModelOptions* options, const std::string& name, int dataWires, int sinWires, int dataWidth,
                int sinWidth, int outputWidth);
  std::string getModelType() const override { return "CMixerComplex"; }
  std::vector<mqx::ip::PortDesc> inputs() const override;
  std::vector<mqx::ip::PortDesc> outputs() const override;
  void check() const override;
  int lanes() const { return std::max(m_dataWires, m_sinWires); }

protected:
  std::vector<mqx::ip::Signal*> build(mqx::ip::Rtl& r, const std::vector<mqx::ip::Signal*>& in,
                                      const mqx::ip::BusSignals* bus, mqx::ip::BusAnswer* answer) override;
  int m_dataWires, m_sinWires, m_dataWidth, m_sinWidth, m_outputWidth;
};

// ---------------------------------------------------------------- channel viewer

class CChanView : public mqx::ip::IpModel {
public:
  CChanView(const CModelOptions* options, const std::string& name, int inputWidth, bool inputSigned, int inputWires,
            int channels, int count, const double* selected, bool outputsValid);
  std::string getModelType() const override { return "CChanView"; }
  std::vector<mqx::ip::PortDesc> inputs() const override;
  std::vector<mqx::ip::PortDesc> outputs() const override;
  void check() const override;

protected:
  std::vector<mqx::ip::Signal*> build(mqx::ip::Rtl& r, const std::vector<mqx::ip::Signal*>& in,
                                      const mqx::ip::BusSignals* bus, mqx::ip::BusAnswer* answer) override;
  int m_inputWidth;
  bool m_inputSigned;
  int m_inputWires;
  int m_channels;
  std::vector<double> m_selected;
  bool m_outputsValid;
};

// ---------------------------------------------------------------- scale

class CScaleBlock : public mqx::ip::IpModel {
public:
  enum RNDMODE { RND_TRUNCATE = 0, RND_BIASED = 1, RND_UNBIASED = 2 };
  enum SATMODE { SAT_NONE = 0, SAT_ASYMMETRIC = 1, SAT_SYMMETRIC = 2 };

  CScaleBlock(const CModelOptions* options, const std::string& name, int wires, int flag, int inputWidth,
              int outputWidth, int inputFraction, int outputFraction, RNDMODE rounding, SATMODE saturation,
              int shiftCount, const double* shifts);
  std::string getModelType() const override { return "CScaleBlock"; }
  std::vector<mqx::ip::PortDesc> inputs() const override;
  std::vector<mqx::ip::PortDesc> outputs() const override;
  void check() const override;

  // The fields the scale block's S-function reads and writes around each
  // Execute: the element count N, the widths, the count of selectable
  // shifts, valid and channel, N input words, the select word, N output
  // words and N flag words.
  int numElements;
  int inputWidth;
  int outputWidth;
  int numSelect;
  bool validIn = false;
  std::int32_t channelIn = 0;
  bool validOut = false;
  std::int32_t channelOut = 0;
  Int64Vector inputWords;
  Int64Vector selectWord;
  Int64Vector outputWords;
  Int64Vector flagWords;

  // The select input's width: max(1, bits of count - 1).
  int selectWidth() const;
  void Reset() override;

protected:
  void PrepareMake() override;
  void BeforeCycle() override;
  void AfterCycle() override;
  std::vector<mqx::ip::Signal*> build(mqx::ip::Rtl& r, const std::vector<mqx::ip::Signal*>& in,
                                      const mqx::ip::BusSignals* bus, mqx::ip::BusAnswer* answer) override;
  int m_flag;
  int m_inputFraction;
  int m_outputFraction;
  RNDMODE m_rounding;
  SATMODE m_saturation;
  std::vector<double> m_shifts;
};

// ---------------------------------------------------------------- FIR

class CFIRBase : public mqx::ip::IpModel {
public:
  CFIRBase(const CModelOptions* options, const std::string& name, const std::string& kind, int channels,
           double inputRate, int coefficientCount, int interpolation, int decimation, SYMMETRY_SIZE_ENUM size,
           SYMMETRY_TYPE_ENUM type, int bands, int sets, int inputWidth, int inputFraction, int coefficientWidth,
           int coefficientFraction, int address, bool readBack, bool writeable, bool flag, bool exposeBus,
           const std::string& busName, const Vector& coefficients, bool reconfigurable,
           const std::vector<std::vector<int>>& reconfiguration);
  std::string getModelType() const override { return "CFIRBase"; }
  std::vector<mqx::ip::PortDesc> inputs() const override;
  std::vector<mqx::ip::PortDesc> outputs() const override;
  void check() const override;

  const std::string& kind() const { return m_kind; }
  int wires() const;
  int slots() const;
  // The output format: signed, addrWidth(ceil(T / I)) + B + Bc bits,
  // Fin + Fc fraction bits.
  mqx::Format outputFormat() const;
  // Bits of the bank or mode input (0 when the filter has none).
  int selectWidth() const;
  bool hasSelect() const { return selectWidth() > 0; }

protected:
  std::vector<mqx::ip::Signal*> build(mqx::ip::Rtl& r, const std::vector<mqx::ip::Signal*>& in,
                                      const mqx::ip::BusSignals* bus, mqx::ip::BusAnswer* answer) override;
  BusRange busRange() const override;
  std::string m_kind;
  int m_channels;
  double m_inputRate;
  int m_taps;
  int m_interpolation;
  int m_decimation;
  SYMMETRY_SIZE_ENUM m_size;
  SYMMETRY_TYPE_ENUM m_type;
  int m_bands;
  int m_sets;
  int m_inputWidth;
  int m_inputFraction;
  int m_coefficientWidth;
  int m_coefficientFraction;
  int m_address;
  bool m_readBack;
  bool m_writeable;
  bool m_flag;
  bool m_exposeBus;
  std::string m_busName;
  Vector m_coefficients;
  bool m_reconfigurable;
  std::vector<std::vector<int>> m_reconfiguration;
};

// ---------------------------------------------------------------- NCO

class CNCO : public mqx::ip::IpModel {
public:
  CNCO(const CModelOptions* options, const std::string& name, int channels, int rows, int outputWires,
       int accumulatorWidth, int tableSize, int outputWidth, bool readBack, bool writeable, bool flag,
       const double* increments, bool exposeBus, bool constant, int baseAddress, const std::string& busName);
  std::string getModelType() const override { return "CNCO"; }
  std::vector<mqx::ip::PortDesc> inputs() const override;
  std::vector<mqx::ip::PortDesc> outputs() const override;
  void check() const override;

  // The fields the NCO's S-function reads and writes around each Execute.
  int numBanks;
  int valuesPerCycle;
  bool exposeBus;
  bool readBack;
  bool writeable;
  std::int32_t channelIn = 0;
  bool validIn = false;
  Int64Vector phaseIn;
  Int64Vector syncIn;
  std::int64_t bankIn = 0;
  Int64Vector sinOut;
  Int64Vector cosOut;
  bool validOut = false;
  std::uint8_t channelOut = 0;
  std::int64_t bankOut = 0;

  int channels() const { return m_channels; }
  int accumulatorWidth() const { return m_accumulatorWidth; }
  int tableSize() const { return m_tableSize; }
  int outputWidth() const { return m_outputWidth; }
  void Reset() override;

protected:
  void PrepareMake() override;
  void BeforeCycle() override;
  void AfterCycle() override;
  std::vector<mqx::ip::Signal*> build(mqx::ip::Rtl& r, const std::vector<mqx::ip::Signal*>& in,
                                      const mqx::ip::BusSignals* bus, mqx::ip::BusAnswer* answer) override;
  BusRange busRange() const override;
  int m_channels;
  int m_accumulatorWidth;
  int m_tableSize;
  int m_outputWidth;
  bool m_flag;
  std::vector<double> m_increments;
  bool m_constant;
  int m_baseAddress;
  std::string m_busName;
};
