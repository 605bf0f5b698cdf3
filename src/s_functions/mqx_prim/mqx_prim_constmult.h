#pragma once
// The constant multiplier's operators: element e of a vector is multiplied
// by constant e mod n of the block's list of n constants (n > 0).

#include <vector>

#include "simulation/operator_info.h"
#include "simulation/float_arith_ops.h"

namespace simulation {

// Integer parameter 0 is n, parameter 1 the selector: 0 the real data of
// the constants, a positive value their imaginary data, a negative value n
// zeros (the imaginary parts of real constants).
template <class R>
class PConstMult : public PBaseOp<R> {
public:
  explicit PConstMult(const OperatorInfo& info) {
    const int n = info.m_intParams.at(0);
    const int sel = info.m_intParams.size() > 1 ? info.m_intParams[1] : 0;
    for (int i = 0; i < n; ++i) m_c.push_back(sel < 0 ? 0.0 : info.getDoubleParam(static_cast<unsigned>(i), sel > 0));
  }
  void setElement(unsigned e) { m_k = e % m_c.size(); }
  // Single: the operand widened to double, multiplied by the double
  // constant and rounded once; double: one product; variable precision: the
  // value times the constant rounded to the output's precision.
  void apply1Op(R& out, R& in) const { out.setScaleDouble(in, m_c[m_k]); }

  std::vector<double> m_c;
  size_t m_k = 0;
};

// Complex products: parameter 1 = 2 reads complex pairs, anything else
// real constants (imaginary parts 0). y_re = x_re c_re - x_im c_im, y_im =
// x_im c_re + x_re c_im, each product rounded to the kind (single through
// double, as above).
template <class R>
class PConstMultReIm : public PBaseOp<R> {
public:
  explicit PConstMultReIm(const OperatorInfo& info)
      : m_p1(info.getVarTypeOut(0)), m_p2(info.getVarTypeOut(0)), m_p3(info.getVarTypeOut(0)),
        m_p4(info.getVarTypeOut(0)) {
    const int n = info.m_intParams.at(0);
    const bool pairs = info.m_intParams.size() > 1 && info.m_intParams[1] == 2;
    for (int i = 0; i < n; ++i) {
      m_re.push_back(info.getDoubleParam(static_cast<unsigned>(i), false));
      m_im.push_back(pairs ? info.getDoubleParam(static_cast<unsigned>(i), true) : 0.0);
    }
  }
  void setElement(unsigned e) { m_k = e % m_re.size(); }
  void apply(R& outRe, R& outIm, R& inRe, R& inIm) {
    m_p1.setScaleDouble(inRe, m_re[m_k]);
    m_p2.setScaleDouble(inRe, m_im[m_k]);
    m_p3.setScaleDouble(inIm, m_re[m_k]);
    m_p4.setScaleDouble(inIm, m_im[m_k]);
    outRe.setSub(m_p1, m_p4);
    outIm.setAdd(m_p3, m_p2);
  }

  R m_p1, m_p2, m_p3, m_p4;
  std::vector<double> m_re, m_im;
  size_t m_k = 0;
};

} // namespace simulation
