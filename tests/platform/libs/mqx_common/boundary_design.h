/*
 * Builds one fixed model through the caller's KitBuilder and hands back pointers to its blocks, so
 * that a test can look at each of them directly. Data runs from the input block's wires into the
 * channel-in and signal-in blocks, through a little arithmetic, then through the channel-out and
 * signal-out blocks to the output block. The arithmetic mixes the wires of different input-side
 * blocks, so both output-side blocks depend on more than one of them. Whether paths are set
 * changes nothing else in the model.
 */
#pragma once
// A kit design with the boundary blocks of a Simulink subsystem: two
// channel-in blocks (the first with a packet-begin port, the second fed by
// the two elements of an unrolled vector wire), a signal-in block, a
// channel-out block and a signal-out block. With paths, each boundary block
// carries the Simulink path it was translated from.

#include "kitgen_support.h"

namespace boundary {

using kitgen::KitBuilder;
using kitgen::sfix;
using kitgen::ufix;
using vorsk::Wire;

// Plain pointers, null until boundaryDesign fills them; nothing here deletes the blocks.
struct Design {
  vorsk::Model* model = nullptr;
  vorsk::Block* in = nullptr;
  vorsk::Block* out = nullptr;
  vorsk::Block* cin1 = nullptr;
  vorsk::Block* cin2 = nullptr;
  vorsk::Block* sin = nullptr;
  vorsk::Block* cout = nullptr;
  vorsk::Block* sout = nullptr;
};

inline Design boundaryDesign(KitBuilder& k, const std::string& name, bool withPaths) {
  Design d;
  d.model = k.model(name);
  k.set(d.model, vorsk::A_SYNTH_CLOCK_FREQ, k.num(300.0));
  d.in = k.block(d.model, "in", vorsk::A_INPUT_BLOCK);
  // Makes a wire on the input block and gives it its type through a pin block of its own,
  // connected at port 0. It uses d.in, so the input block has to exist before the first call.
  auto inputWire = [&](const vorsk::PureValueRef& wireName, const kitgen::NumTypeSpec& t, const std::string& pin) {
    Wire* w = vorsk::Wire::create(*d.in, wireName);
    vorsk::Block* p = k.block(d.model, "pin_" + pin, vorsk::A_TYPE_PIN_BLOCK);
    k.set(p, vorsk::A_TYPE_PIN_TYPE, k.type(t));
    k.connect(w, p, 0);
    return w;
  };
  Wire* v1 = inputWire(k.str("a_valid1"), ufix(1, 0), "v1");
  Wire* c1 = inputWire(k.str("b_chan1"), ufix(8, 0), "c1");
  Wire* x1 = inputWire(k.str("c_x1"), sfix(10, 0), "x1");
  Wire* y1 = inputWire(k.str("d_y1"), ufix(6, 0), "y1");
  Wire* pb = inputWire(k.str("e_packet"), ufix(1, 0), "pb");
  Wire* v2 = inputWire(k.str("f_valid2"), ufix(1, 0), "v2");
  Wire* c2 = inputWire(k.str("g_chan2"), ufix(8, 0), "c2");
  // The two elements share the name h_vec and differ only in the tuple's index, 0 and 1.
  Wire* e0 = inputWire(k.tuple({k.str("h_vec"), k.num(0L)}), sfix(8, 0), "e0");
  Wire* e1 = inputWire(k.tuple({k.str("h_vec"), k.num(1L)}), sfix(8, 0), "e1");
  Wire* s = inputWire(k.str("i_signal"), sfix(12, 0), "s");
  // Without paths the attribute is left unset, not set to an empty string.
  auto path = [&](vorsk::Block* b, const std::string& text) {
    if (withPaths) k.set(b, vorsk::A_SIMULINK_PATH, k.str(text));
  };
  // Channel in 1: ports 0 and 1 read the wires in the other order.
  d.cin1 = k.block(d.model, "ChannelIn1", vorsk::A_CHANNEL_IN_BLOCK);
  path(d.cin1, "top/sub/Channel In 1");
  k.connect(v1, d.cin1, vorsk::A_PORT_VALID);
  k.connect(c1, d.cin1, vorsk::A_PORT_CHANNEL);
  k.connect(y1, d.cin1, 0);
  k.connect(x1, d.cin1, 1);
  k.connect(pb, d.cin1, vorsk::A_PORT_PACKET_BEGIN);
  d.cin2 = k.block(d.model, "ChannelIn2", vorsk::A_CHANNEL_IN_BLOCK);
  path(d.cin2, "top/sub/Channel In 2");
  k.connect(v2, d.cin2, vorsk::A_PORT_VALID);
  k.connect(c2, d.cin2, vorsk::A_PORT_CHANNEL);
  k.connect(e0, d.cin2, 0);
  k.connect(e1, d.cin2, 1);
  d.sin = k.block(d.model, "SignalIn", vorsk::A_SIGNAL_IN_BLOCK);
  path(d.sin, "top/sub/Signal In");
  k.connect(s, d.sin, 0);
  // The names follow the swapped ports: y1 went into port 0, so wire 0 is y, and x is wire 1.
  Wire* y = k.wire(d.cin1, 0);
  Wire* x = k.wire(d.cin1, 1);
  Wire* p = k.keyWire(d.cin1, vorsk::A_WIRE_PACKET_BEGIN);
  Wire* f0 = k.wire(d.cin2, 0);
  Wire* f1 = k.wire(d.cin2, 1);
  Wire* g = k.wire(d.sin, 0);
  Wire* product = k.prim(d.model, "product", vorsk::A_MULT_BLOCK, {x, y});
  Wire* sum = k.prim(d.model, "sum", vorsk::A_ADD_BLOCK, {product, f0});
  Wire* diff = k.prim(d.model, "diff", vorsk::A_SUB_BLOCK, {f1, g});
  // Joins the first block's packet begin with the second block's valid.
  Wire* flag = k.prim(d.model, "flag", vorsk::A_AND_BLOCK, {p, k.keyWire(d.cin2, vorsk::A_WIRE_VALID)});
  d.cout = k.block(d.model, "ChannelOut", vorsk::A_CHANNEL_OUT_BLOCK);
  path(d.cout, "top/sub/Channel Out");
  k.connect(k.keyWire(d.cin1, vorsk::A_WIRE_VALID), d.cout, vorsk::A_PORT_VALID);
  k.connect(k.keyWire(d.cin1, vorsk::A_WIRE_CHANNEL), d.cout, vorsk::A_PORT_CHANNEL);
  k.connect(sum, d.cout, 0);
  k.connect(flag, d.cout, 1);
  d.sout = k.block(d.model, "SignalOut", vorsk::A_SIGNAL_OUT_BLOCK);
  path(d.sout, "top/sub/Signal Out");
  k.connect(diff, d.sout, 0);
  // The second channel-in block's channel leaves as ordinary data on port 1, beside the difference
  // on port 0.
  k.connect(k.keyWire(d.cin2, vorsk::A_WIRE_CHANNEL), d.sout, 1);
  d.out = k.block(d.model, "out", vorsk::A_OUTPUT_BLOCK);
  k.connect(k.keyWire(d.cout, vorsk::A_WIRE_VALID), d.out, std::string("p_qv"));
  k.connect(k.keyWire(d.cout, vorsk::A_WIRE_CHANNEL), d.out, std::string("q_qc"));
  // Port 1 is connected before port 0, so the output names p_ to u_ stay in alphabetical order
  // while the channel-out ports do not.
  k.connect(k.wire(d.cout, 1), d.out, std::string("r_flag"));
  k.connect(k.wire(d.cout, 0), d.out, std::string("s_sum"));
  k.connect(k.wire(d.sout, 0), d.out, std::string("t_diff"));
  k.connect(k.wire(d.sout, 1), d.out, std::string("u_chan"));
  return d;
}

} // namespace boundary
