/*
 * Builds circuits for the simulator's co-simulation tests, either at random from a seed or from a
 * datapath description, and writes such a description as VHDL too. The random generator keeps a
 * growing pool of signals: each new cell takes its inputs from the pool and then adds its outputs,
 * so combinational cells read only what was made before them. Sequential cells are made first and
 * connected last, which lets feedback pass through them. The datapath functions share one signal
 * numbering and the port names x0, x1, ... and y0, y1, ..., so the circuit and the VHDL describe
 * the same design.
 */
#include "random_circuit.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>

#include "ketrel/sim_primitives.h"

namespace ketrel_cosim {

namespace {

// A signal that later cells or the design outputs may read, either a design input or a cell's
// output. The width is kept beside the source because slices need it to choose their low bit.
struct PoolSignal {
    Source source;
    int width;
    bool clean;  // changes only at clock edges
};

// Controls() has the indices 0..3 and 4..7 written out, so a different count here needs a change
// there as well.
constexpr int kControls = 8;  // control inputs k0..k7, each changing in its own phase

// Makes one random circuit. Make() appends to the members and resets none of them, so a generator
// serves for a single call. Nearly every choice is a draw from g, so adding, removing or
// reordering a draw changes the circuits that existing seeds give.
class Generator {
public:
    // The two flags are independent: withSlices affects only how free inputs are connected,
    // mixedWidths the choice of widths and the extra registers and outputs that go with it.
    Generator(uint64_t seed, int cells, bool withSlices = false, bool mixedWidths = false)
        : g(seed), target(cells), scratch("widths"), slices(withSlices), mixed(mixedWidths) {}

    // The order of the steps matters: the pool needs the design inputs before anything can be
    // picked, the controls must exist before a cell asks for them, and the waiting inputs are
    // connected once the pool is complete.
    Circuit Make() {
        for (int i = 0; i < 4 + target / 40; ++i) {
            const int w = Width();
            pool.push_back({c.Input("x" + std::to_string(i), w), w, false});
        }
        // k0..k3 rarely non-zero (asynchronous presets, clears, loads), k4..k7
        // all ones or zero (latch enables, load data).
        for (int i = 0; i < kControls; ++i)
            controls.push_back(c.Input("k" + std::to_string(i), 64,
                                       i < 4 ? Stimulus::RareValue(0.15, kControls, i) : Stimulus::Ones(0.5, kControls, i)));
        // Sequential cells first, so that every later cell can read them; their
        // data inputs are connected last, from the whole pool.
        const int sequential = std::max(2, target / 7);
        // Mixed widths: first a register of each width around the word
        // limits, then the sequential cells as usual.
        if (mixed)
            for (int w : kMixedWidths) MakeRegister(false, w);
        for (int i = 0; i < sequential; ++i) MakeSequential();
        // Cells with a lower index are sequential, which MakeOutputs relies on. They may already
        // reach the target: for a target of 1, two sequential cells are made and no combinational
        // one.
        firstCombinational = int(c.cells.size());
        while (int(c.cells.size()) < target) MakeCombinational();
        // Feedback loops close here: a sequential cell may now read a signal that was computed
        // from its own output. Only inputs of sequential cells wait in this list, so no loop is
        // made of combinational cells alone.
        for (const Pending& p : pending)
            for (Sim::Port_Base* port : p.ports) ConnectFree(p.cell, port, false);
        MakeOutputs();
        return c;
    }

private:
    // The inputs of a sequential cell that wait for the complete pool. The ports belong to the
    // probe node made in scratch, not to the circuit; they supply the name and the width for the
    // connection.
    struct Pending {
        int cell;
        std::vector<Sim::Port_Base*> ports;
    };

    static constexpr int kMixedWidths[] = {1, 7, 31, 32, 33, 63, 64, 65, 100, 128, 200};

    // A number from 0 to n - 1. n must not be zero, so callers check for an empty list or range
    // first.
    uint64_t Below(uint64_t n) { return g() % n; }
    bool Chance(int percent) { return int(Below(100)) < percent; }
    // Without mixed widths, half of the draws give 1 to 8 bits, three in ten 1 to 32 and two in
    // ten 1 to 70, so small widths dominate but some pass 64 bits. With them, 70 percent come from
    // the table and the rest are even over 1 to 200.
    int Width() {
        if (mixed) return Chance(30) ? int(1 + Below(200)) : kMixedWidths[Below(std::size(kMixedWidths))];
        const uint64_t r = Below(10);
        if (r < 5) return int(1 + Below(8));
        if (r < 8) return int(1 + Below(32));
        return int(1 + Below(70));
    }
    // The reference points into the pool's storage, so it must be used before the next signal is
    // added.
    const PoolSignal& Pick() { return pool[Below(pool.size())]; }
    // Mostly recent signals, so that chains grow deep.
    const PoolSignal& PickRecent() {
        // With 100 signals in the pool, six picks in ten fall on the indices 76 to 99; the others
        // fall anywhere, including there.
        if (Chance(60) && pool.size() > 8) return pool[pool.size() - 1 - Below(std::min<size_t>(pool.size(), 24))];
        return Pick();
    }

    // A free input of `width` bits from the pool (its first `limit` signals):
    // whole, or (when slicing) by slices.
    void ConnectFree(int cell, Sim::Port_Base* port, bool recent) {
        const std::string& name = port->GetName();
        // Without slicing the test ends before Chance() draws, so the slicing code takes nothing
        // from the random sequence of the other circuits.
        if (!slices || Chance(50)) {
            c.Connect(cell, name, recent ? PickRecent().source : Pick().source);
            return;
        }
        const int w = port->GetWidth();
        std::vector<Slice> list;
        if (Chance(25)) {
            // One slice over the whole port, from a random low bit.
            const PoolSignal& s = recent ? PickRecent() : Pick();
            Slice one;
            one.source = s.source;
            one.width = w;
            // The low bit is anywhere in the source, while the slice keeps the port's full width.
            // It may therefore reach past the source's top: from bit 5 of an 8-bit signal, a
            // 16-bit port finds only three bits.
            one.sourceLow = int(Below(uint64_t(s.width)));
            one.inverted = Chance(30);
            list.push_back(one);
        } else {
            // Two to four runs side by side, the last one sometimes short of
            // the port's top bit.
            const int runs = std::min(w, int(2 + Below(3)));
            // A one-bit port has no inner position to cut at, so it is connected whole.
            if (runs < 2) {
                c.Connect(cell, name, recent ? PickRecent().source : Pick().source);
                return;
            }
            // Both ends are cuts from the start, and distinct inner ones are added until there is
            // one more cut than runs. With w = 8, three runs and the draws 5 and 2, the sorted
            // cuts 0, 2, 5, 8 give runs of 2, 3 and 3 bits. The loop can finish because runs is at
            // most w, which leaves at least runs - 1 inner positions.
            std::vector<int> cuts{0, w};
            while (int(cuts.size()) < runs + 1) {
                const int at = int(1 + Below(uint64_t(w - 1)));
                if (std::find(cuts.begin(), cuts.end(), at) == cuts.end()) cuts.push_back(at);
            }
            std::sort(cuts.begin(), cuts.end());
            for (size_t i = 0; i + 1 < cuts.size(); ++i) {
                Slice part;
                part.ownLow = cuts[i];
                part.width = cuts[i + 1] - cuts[i];
                if (i + 2 == cuts.size() && part.width > 1 && Chance(20)) --part.width;  // leave the top bit(s) at 0
                part.inverted = Chance(25);
                if (Chance(10)) {
                    part.constant = int(Below(2));
                } else {
                    const PoolSignal& s = recent ? PickRecent() : Pick();
                    part.source = s.source;
                    // A source wider than the run is read from a bit that keeps the run inside it:
                    // 20 bits for a run of 6 allow the low bits 0 to 14. A source of the same
                    // width or a narrower one is read from bit 0.
                    part.sourceLow = s.width > part.width ? int(Below(uint64_t(s.width - part.width + 1))) : 0;
                }
                list.push_back(part);
            }
        }
        c.ConnectSlices(cell, name, std::move(list));
    }

    // The node of a class made with the parameters, for its port widths.
    Sim::Node_Base* Probe(const Cell& cell) {
        // The unary plus turns the lambda, which captures nothing, into a plain function pointer;
        // the parameter map travels beside it as a pointer. A null name counts as a parameter that
        // is not there.
        auto lookup = +[](const std::map<std::string, KDB::ParamValue>* p, const char* name, KDB::ParamValue* v) {
            auto found = name ? p->find(name) : p->end();
            if (found == p->end()) return false;
            *v = found->second;
            return true;
        };
        // The running number gives each probe node a name of its own in scratch.
        return Sim::FindNodeMaker(cell.cls)(scratch, "s" + std::to_string(probes++), ParamSource(lookup, &cell.params));
    }

    // Adds a cell; its outputs join the pool (unless it is a sink); the
    // inputs not handled by the caller are connected from the pool, or left
    // for the end when `later`.
    int AddCell(const std::string& cls, std::map<std::string, long long> numbers, std::map<std::string, Source> fixed,
                std::vector<std::string> unconnected, bool clean, bool later, bool sink = false,
                std::map<std::string, std::string> texts = {}) {
        // The node made from the same class and parameters tells which ports the cell has and how
        // wide they are, so the callers need not compute port widths themselves.
        const int k = c.Add(cls, numbers, texts);
        Sim::Node_Base* node = Probe(c.cells[size_t(k)]);
        Pending p{k, {}};
        for (Sim::Port_Base* port : node->inputPorts) {
            const std::string& name = port->GetName();
            // An input named in `fixed` takes the caller's source. One named in `unconnected` gets
            // no connection at all, and the remaining ones are free.
            if (fixed.count(name)) {
                c.Connect(k, name, fixed[name]);
            } else if (std::find(unconnected.begin(), unconnected.end(), name) == unconnected.end()) {
                if (later)
                    p.ports.push_back(port);
                else
                    ConnectFree(k, port, true);
            }
        }
        if (!p.ports.empty()) pending.push_back(p);
        // The outputs join the pool only after the inputs were connected, so a cell connected at
        // once cannot read itself. Outputs of a sink stay out of the pool; no cell reads them, and
        // MakeOutputs leads them straight to design outputs.
        for (const auto& [name, port] : node->portsByName) {
            if (port->IsInput()) continue;
            if (sink)
                sinks.push_back({Circuit::Of(k, name), port->GetWidth(), false});
            else
                pool.push_back({Circuit::Of(k, name), port->GetWidth(), clean});
        }
        return k;
    }

    // Distinct control inputs of the bank: rare ones (0..3) or flags (4..7).
    std::vector<Source> Controls(int rare, int flags) {
        // The result holds the rare controls first and then the flags, and callers index it by
        // that order: after Controls(2, 1), entry 2 is the flag. At most four of each kind can be
        // asked for. Since the entries are distinct, the controls of one cell change in different
        // phases.
        std::vector<int> r{0, 1, 2, 3}, f{4, 5, 6, 7};
        std::shuffle(r.begin(), r.end(), g);
        std::shuffle(f.begin(), f.end(), g);
        std::vector<Source> chosen;
        for (int i = 0; i < rare; ++i) chosen.push_back(controls[size_t(r[size_t(i)])]);
        for (int i = 0; i < flags; ++i) chosen.push_back(controls[size_t(f[size_t(i)])]);
        return chosen;
    }

    // Of ten equally likely draws, five give a register of random width, one a one-bit register,
    // two a shift register with taps, one a pipelined multiplexer and one a pipelined comparison.
    // Their free inputs wait for the end, and an output counts as clean only when the cell has no
    // asynchronous control connected.
    void MakeSequential() {
        const uint64_t kind = Below(10);
        if (kind < 5 || kind == 9) {
            MakeRegister(kind == 9, Width());
        } else if (kind == 5 || kind == 6) {
            AddCell("Node_PdcShiftTaps",
                    {{"width", mixed ? Width() : int(1 + Below(16))}, {"number_of_taps", int(1 + Below(4))},
                     {"tap_distance", int(1 + Below(4))}},
                    {}, {"aclr"}, true, true);
        } else if (kind == 7) {
            // The number of data inputs is a power of two, so each select value names an existing
            // one: s = 3 gives eight inputs and a select of three bits.
            const int s = int(1 + Below(3));
            const bool clear = Chance(40);
            std::map<std::string, Source> fixed;
            if (clear) fixed["aclr"] = Controls(1, 0)[0];
            AddCell("Node_MuxPiped",
                    {{"lpm_width", mixed ? Width() : int(1 + Below(16))}, {"lpm_size", 1 << s}, {"lpm_widths", s},
                     {"lpm_pipeline", int(1 + Below(3))}},
                    fixed, clear ? std::vector<std::string>{} : std::vector<std::string>{"aclr"}, !clear, true);
        } else {
            // An asynchronous clear can change the output between clock edges, so connecting it
            // makes the output unfit as latch data.
            const bool clear = Chance(40);
            std::map<std::string, Source> fixed;
            if (clear) fixed["aclr"] = Controls(1, 0)[0];
            AddCell("Node_LpmComparePiped", {{"lpm_width", Width()}, {"lpm_pipeline", int(1 + Below(3))}}, fixed,
                    clear ? std::vector<std::string>{} : std::vector<std::string>{"aclr"}, !clear, true, false,
                    {{"lpm_representation", Chance(50) ? "SIGNED" : "UNSIGNED"}});
        }
    }

    // A register (a one-bit one, or one of `width` bits), with some of its
    // asynchronous inputs; its enable unconnected (all ones) three times in ten.
    void MakeRegister(bool bit, int width) {
        {
            std::map<std::string, Source> fixed;
            std::vector<std::string> unconnected{"sclr", "sload"};
            // Entries 0 to 2 are rare controls for preset, clear and aload in the order of
            // `names`; entry 3 is a flag that serves as the data of an asynchronous load.
            const std::vector<Source> k = Controls(3, 1);
            bool async = false;
            const char* names[3] = {"preset", "clear", "aload"};
            // Each of the three is connected with a chance of 35 percent, so about 27 percent of
            // the registers (0.65 cubed) have none and give a clean output.
            for (int i = 0; i < 3; ++i) {
                if (Chance(35)) {
                    fixed[names[i]] = k[size_t(i)];
                    async = true;
                } else {
                    unconnected.push_back(names[i]);
                }
            }
            // The load data matters only together with aload, so the two are connected or left out
            // together.
            if (fixed.count("aload"))
                fixed["adata"] = k[3];
            else
                unconnected.push_back("adata");
            // An enable that is not listed here becomes a free input and is connected from the
            // pool at the end with the data.
            if (Chance(30)) unconnected.push_back("ena");
            AddCell(bit ? "Node_DFFE_Bit" : "Node_DFFE", bit ? std::map<std::string, long long>{}
                                                            : std::map<std::string, long long>{{"width", width}},
                    fixed, unconnected, !async, true);
        }
    }

    // Picks a class with equal chance and gives it the parameters it reads, whose names differ
    // between classes. Usually adds one cell, but a latch that finds no clean signal adds none;
    // Make() counts cells rather than calls, so it simply draws again.
    void MakeCombinational() {
        static const char* const kinds[] = {
            "Node_MuxSimple", "Node_MuxSmall",  "Node_Mux2to1",    "Node_BusMux2",    "Node_Mux",        "Node_Mux_Sm",
            "Node_Selector",  "Node_Selector_Sm", "Node_Decoder",  "Node_MuxConc",    "Node_CombOr",     "Node_CombAnd",
            "Node_CombXor",   "Node_CombOr_Sm", "Node_CombAnd_Sm", "Node_CombXor_Sm", "Node_UnsnAdd",    "Node_SignAdd",
            "Node_UnsnAdd_Sm", "Node_UnsnAddSub", "Node_SignAddSub", "Node_UnsnMul",   "Node_SignMul",    "Node_UnsnDiv",
            "Node_SignDiv",   "Node_UnsnMod",   "Node_SignMod",    "Node_Abs",        "Node_SHL",        "Node_SHR",
            "Node_ROL",       "Node_ROR",       "Node_UnsnCmpLE",  "Node_SignCmpLE",  "Node_LpmCompare", "Node_Latch",
            "Node_BufTri",    "Node_BufDrn"};
        const std::string cls = kinds[Below(std::size(kinds))];
        const int a = Width(), b = Width(), o = Width();
        auto small = [&](int w) { return std::min(w, 31); };
        // The widest products: 100 x 100 bits.
        const int factor = mixed ? 100 : 40;
        if (cls == "Node_MuxSimple") {
            AddCell(cls, {{"width", std::min(a, 40)}}, {}, {}, false, false);
        } else if (cls == "Node_MuxSmall") {
            AddCell(cls, {{"width", small(a)}}, {}, {}, false, false);
        } else if (cls == "Node_Mux2to1") {
            AddCell(cls, {{"width", a}}, {}, {}, false, false);
        } else if (cls == "Node_BusMux2") {
            AddCell(cls, {{"width_a", a}, {"width_b", b}, {"width_o", o}}, {}, {}, false, false);
        } else if (cls == "Node_Mux" || cls == "Node_Mux_Sm") {
            AddCell(cls, {{"width_data", cls == "Node_Mux" ? a : std::min(a, 32)}, {"width_select", int(1 + Below(8))}}, {}, {},
                    false, false);
        } else if (cls == "Node_Selector" || cls == "Node_Selector_Sm") {
            AddCell(cls, {{"width_sel", b}, {"width_data", cls == "Node_Selector" ? a : std::min(a, 32)}}, {}, {}, false, false);
        } else if (cls == "Node_Decoder") {
            AddCell(cls, {{"width_i", int(1 + Below(6))}, {"width_o", o}}, {}, {}, false, false);
        } else if (cls == "Node_MuxConc") {
            const int s = int(1 + Below(3));
            AddCell(cls, {{"lpm_width", int(1 + Below(16))}, {"lpm_size", 1 << s}, {"lpm_widths", s}}, {}, {"aclr", "clken"},
                    false, false);
        } else if (cls == "Node_CombOr" || cls == "Node_CombAnd" || cls == "Node_CombXor") {
            AddCell(cls, {{"width", a}}, {}, {}, false, false);
        } else if (cls == "Node_CombOr_Sm" || cls == "Node_CombXor_Sm") {
            AddCell(cls, {{"width", std::min(a, 32)}}, {}, {}, false, false);
        } else if (cls == "Node_CombAnd_Sm") {
            // This class takes its width as width_datain, unlike its OR and XOR counterparts.
            AddCell(cls, {{"width_datain", std::min(a, 32)}}, {}, {}, false, false);
        } else if (cls == "Node_UnsnAdd_Sm") {
            AddCell(cls, {{"width_a", small(a)}, {"width_b", small(b)}, {"width_o", small(o)}}, {}, {}, false, false);
        } else if (cls.find("Div") != std::string::npos || cls.find("Mod") != std::string::npos) {
            // The divisor: a design input of its own, never zero or all ones.
            const int wd = std::max(2, b);
            // At least two bits are needed, because a one-bit value is either zero or all ones;
            // with two bits, 01 and 10 remain. All ones would be -1 for the signed classes. The
            // input does not join the pool, so no other cell reads it.
            const Source divisor = c.Input("d" + std::to_string(divisors++), wd, Stimulus::NonZero());
            AddCell(cls, {{"width_a", a}, {"width_b", wd}, {"width_o", o}}, {{"datab", divisor}}, {}, false, false);
        } else if (cls == "Node_UnsnMul" || cls == "Node_SignMul") {
            // Factors are cut to 40 bits, or 100 with mixed widths. Mixed circuits keep the whole
            // product, up to 200 bits, while the others draw the output width separately, so it
            // may be narrower or wider than the product.
            const int wa = std::min(a, factor), wb = std::min(b, factor);
            AddCell(cls, {{"width_a", wa}, {"width_b", wb}, {"width_o", mixed ? wa + wb : o}}, {}, {}, false, false);
        } else if (cls == "Node_Abs") {
            AddCell(cls, {{"lpm_width", a}}, {}, {}, false, false);
        } else if (cls == "Node_SHL" || cls == "Node_SHR") {
            // An amount of eight bits reaches 255, beyond the widest input (70 bits, or 200 with
            // mixed widths), so shifts by more than the whole width occur too.
            AddCell(cls, {{"width_in", a}, {"width_amount", int(1 + Below(8))}, {"width_out", o}, {"fill", int(Below(3))}}, {}, {},
                    false, false);
        } else if (cls == "Node_ROL" || cls == "Node_ROR") {
            AddCell(cls, {{"width_in", a}, {"width_amount", int(1 + Below(10))}, {"width_out", o}}, {}, {}, false, false);
        } else if (cls == "Node_UnsnCmpLE" || cls == "Node_SignCmpLE") {
            AddCell(cls, {{"width_a", a}, {"width_b", b}}, {}, {}, false, false);
        } else if (cls == "Node_LpmCompare") {
            AddCell(cls, {{"lpm_width", a}}, {{"aclr", Controls(1, 0)[0]}}, {}, false, false, false,
                    {{"lpm_representation", Chance(50) ? "SIGNED" : "UNSIGNED"}});
        } else if (cls == "Node_Latch") {
            // Data from a register that changes only at clock edges; the
            // controls from the bank, each in its own phase.
            std::vector<const PoolSignal*> clean;
            for (const PoolSignal& s : pool)
                if (s.clean) clean.push_back(&s);
            // This happens when every sequential cell so far has an asynchronous control
            // connected.
            if (clean.empty()) return;
            const std::vector<Source> k = Controls(2, 1);
            // The source is copied into the argument before AddCell grows the pool, which could
            // move the signals these pointers refer to. The latch's own output is not clean, since
            // it can follow its controls between clock edges.
            AddCell(cls, {}, {{"datain", clean[Below(clean.size())]->source}, {"aclr", k[0]}, {"apre", k[1]}, {"latch_enable", k[2]}},
                    {}, false, false);
        } else if (cls == "Node_BufTri" || cls == "Node_BufDrn") {
            AddCell(cls, {{"width", a}}, {}, {}, false, false, true);
        } else {
            // The adders and adder-subtractors that have no branch above come here; a class newly
            // added to the list does too, unless it gets a branch of its own.
            AddCell(cls, {{"width_a", a}, {"width_b", b}, {"width_o", o}}, {}, {}, false, false);
        }
    }

    void MakeOutputs() {
        int n = 0;
        for (const PoolSignal& s : sinks) c.Output("y" + std::to_string(n++), s.width, s.source, true);
        // The newest cells' outputs (the ends of the deepest chains) and a
        // random choice of the others, up to 64 in all.
        std::vector<size_t> cellsOut;
        // Design inputs have a negative cell index and are passed over. The indices stay in order
        // of creation, so the newest signals are at the end.
        for (size_t i = 0; i < pool.size(); ++i)
            if (pool[i].source.cell >= 0) cellsOut.push_back(i);
        // With 100 cell outputs, the entries 68 to 99 are chosen and 0 to 67 form the rest. With
        // 32 or fewer, all are chosen and the rest is empty.
        std::vector<size_t> chosen(cellsOut.end() - std::min<ptrdiff_t>(ptrdiff_t(cellsOut.size()), 32), cellsOut.end());
        std::vector<size_t> rest(cellsOut.begin(), cellsOut.end() - ptrdiff_t(chosen.size()));
        std::shuffle(rest.begin(), rest.end(), g);
        for (size_t i = 0; i < rest.size() && chosen.size() < 64 - sinks.size(); ++i) chosen.push_back(rest[i]);
        for (size_t i : chosen) c.Output("y" + std::to_string(n++), pool[i].width, pool[i].source);
        // Mixed widths: every output of the sequential cells (made first) as
        // well, so that each register's every bit is seen.
        if (mixed)
            for (size_t i : cellsOut)
                if (pool[i].source.cell < firstCombinational &&
                    std::find(chosen.begin(), chosen.end(), i) == chosen.end())
                    c.Output("y" + std::to_string(n++), pool[i].width, pool[i].source);
    }

    std::mt19937_64 g;
    int target;
    // Holds the probe nodes. It must live until the waiting inputs are connected, since these are
    // kept as pointers to the nodes' ports.
    Sim::Manager scratch;
    bool slices;
    bool mixed;
    int firstCombinational = 0;
    int probes = 0;
    int divisors = 0;
    Circuit c;
    // Grows only at the end, so a higher index means a newer signal; PickRecent and MakeOutputs
    // depend on that.
    std::vector<PoolSignal> pool;
    std::vector<PoolSignal> sinks;
    std::vector<Source> controls;
    std::vector<Pending> pending;
};

} // namespace

Circuit RandomCircuit(uint64_t seed, int cells) { return Generator(seed, cells).Make(); }

Circuit RandomSlicedCircuit(uint64_t seed, int cells) { return Generator(seed, cells, true).Make(); }

Circuit RandomMixedWidthCircuit(uint64_t seed, int cells) { return Generator(seed, cells, false, true).Make(); }

// Gives for each cell of the description its index in the circuit. Zero keeps the description's
// order, and another value shuffles it repeatably, so a caller that passes the same value as to
// DatapathCircuit can find each cell again.
std::vector<int> Place(const ketrel_datapath::Datapath& d, uint64_t shuffle) {
    std::vector<int> place(d.cells.size());
    std::iota(place.begin(), place.end(), 0);
    if (shuffle) {
        std::mt19937_64 g(shuffle);
        std::shuffle(place.begin(), place.end(), g);
    }
    return place;
}

// Works in passes: all cells are added, then their outputs are numbered, and only then are inputs
// connected. A register may read a cell that comes later, and after shuffling any cell may, so
// every source must be known first.
Circuit DatapathCircuit(const ketrel_datapath::Datapath& d, uint64_t shuffle) {
    using ketrel_datapath::Kind;
    Circuit c;
    std::vector<Source> signal;
    for (int i = 0; i < d.inputs; ++i) signal.push_back(c.Input("x" + std::to_string(i), 16));
    const std::vector<int> place = Place(d, shuffle);
    std::vector<size_t> byPlace(d.cells.size());
    // The inverse of place: for place = {2, 0, 1}, byPlace is {1, 2, 0}. Adding cells in this
    // order gives description cell k the index place[k] that the connections below use.
    for (size_t k = 0; k < d.cells.size(); ++k) byPlace[size_t(place[k])] = k;
    static const char* const kClass[] = {"Node_UnsnAdd_Sm", "Node_UnsnMul", "Node_BusMux2", "Node_CombXor_Sm", "Node_DFFE"};
    for (size_t k : byPlace) {
        const ketrel_datapath::Cell& cell = d.cells[k];
        switch (cell.kind) {
        case Kind::Add: c.Add(kClass[0], {{"width_a", 16}, {"width_b", 16}, {"width_o", 16}}); break;
        case Kind::Mul: c.Add(kClass[1], {{"width_a", 16}, {"width_b", 16}, {"width_o", 32}}); break;
        case Kind::Mux: c.Add(kClass[2], {{"width_a", 16}, {"width_b", 16}, {"width_o", 16}}); break;
        case Kind::Parity: c.Add(kClass[3], {{"width", 16}}); break;
        case Kind::Reg: c.Add(kClass[4], {{"width", 16}}); break;
        }
    }
    // Runs in the description's order, not the placed one, because operands refer to signals by
    // the description's numbers: the inputs first, then each cell's outputs, an adder's sum before
    // its carry.
    for (size_t k = 0; k < d.cells.size(); ++k) {
        signal.push_back(Circuit::Of(place[k], "dataout"));
        if (d.cells[k].kind == Kind::Add) signal.push_back(Circuit::Of(place[k], "cout"));
    }
    // Indexed by the cell's kind, so the rows must stay in the order of the enumerators; a null
    // marks an operand the kind lacks.
    static const char* const kPorts[][3] = {
        {"dataa", "datab", "cin"}, {"dataa", "datab", nullptr}, {"dataa", "datab", "select"}, {"datain", nullptr, nullptr},
        {"datain", nullptr, nullptr}};
    for (size_t k = 0; k < d.cells.size(); ++k) {
        const ketrel_datapath::Cell& cell = d.cells[k];
        for (int i = 0; i < 3; ++i) {
            const char* port = kPorts[int(cell.kind)][i];
            if (!port) continue;
            if (!cell.low[i]) {
                c.Connect(place[k], port, signal[size_t(cell.in[i])]);
                continue;
            }
            Slice slice;
            slice.source = signal[size_t(cell.in[i])];
            slice.sourceLow = cell.low[i];
            // The third operand is a carry in or a select and takes one bit. The others ask for
            // all 16, even where the signal ends sooner above the low bit.
            slice.width = i == 2 ? 1 : 16;
            c.ConnectSlices(place[k], port, {slice});
        }
    }
    for (size_t o = 0; o < d.outputs.size(); ++o)
        c.Output("y" + std::to_string(o), d.width[size_t(d.outputs[o])], signal[size_t(d.outputs[o])]);
    return c;
}

// Writes the datapath as one entity with a combinational process and a clocked one. Signals become
// variables of the first process, which take their values at once, so each statement sees the
// results above it; this needs combinational cells to come after the cells they read.
std::string DatapathVhdl(const ketrel_datapath::Datapath& d) {
    using ketrel_datapath::Kind;
    std::ostringstream v;
    auto type = [](int width) { return "unsigned(" + std::to_string(width - 1) + " downto 0)"; };
    auto name = [](int s) { return "s" + std::to_string(s); };
    // The operand of a port of `width` bits from signal s at bit `low`: its
    // bits from there, cut or zero-extended to the width.
    auto operand = [&](int s, int low, int width) {
        // For a 16-bit signal s5 read from bit 12 at a port of 16 bits, four bits are left, which
        // gives resize(s5(15 downto 12), 16). The low bit must lie within the signal, or the range
        // would be empty.
        const int have = std::min(width, d.width[size_t(s)] - low);
        return "resize(" + name(s) + "(" + std::to_string(low + have - 1) + " downto " + std::to_string(low) + "), " +
               std::to_string(width) + ")";
    };
    v << "library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\n\nentity top is\n  port (clk : in std_logic";
    // Each port writes the semicolon that ends the one before it, because VHDL allows none after
    // the last port.
    for (int i = 0; i < d.inputs; ++i) v << ";\n    x" << i << " : in std_logic_vector(15 downto 0)";
    for (size_t o = 0; o < d.outputs.size(); ++o)
        v << ";\n    y" << o << " : out std_logic_vector(" << d.width[size_t(d.outputs[o])] - 1 << " downto 0)";
    v << ");\nend entity;\n\narchitecture datapath of top is\n";
    for (const ketrel_datapath::Cell& c : d.cells)
        if (c.kind == Kind::Reg)
            v << "  signal r" << c.out << " : unsigned(15 downto 0) := (others => '0');\n  signal n" << c.out
              << " : unsigned(15 downto 0);\n";
    // The sensitivity list `all` needs VHDL-2008. It covers the inputs and the register states, so
    // the process runs again when either changes.
    v << "begin\n  logic : process (all)\n";
    for (int s = 0; s < d.Signals(); ++s) v << "    variable s" << s << " : " << type(d.width[size_t(s)]) << ";\n";
    v << "    variable t : unsigned(16 downto 0);\n  begin\n";
    for (int i = 0; i < d.inputs; ++i) v << "    s" << i << " := unsigned(x" << i << ");\n";
    for (const ketrel_datapath::Cell& c : d.cells) {
        const std::string out = "s" + std::to_string(c.out);
        switch (c.kind) {
        case Kind::Add:
            // Extending the first operand to 17 bits makes the whole sum 17 bits wide, so the
            // carry is kept: FFFF + 0001 without a carry in gives 10000 in hexadecimal, a sum of
            // zero and a carry of one. The carry goes to the signal numbered just after the sum.
            v << "    t := resize(" << operand(c.in[0], c.low[0], 16) << ", 17) + " << operand(c.in[1], c.low[1], 16) << " + "
              << operand(c.in[2], c.low[2], 1) << ";\n    " << out << " := t(15 downto 0);\n    s" << c.out + 1
              << " := t(16 downto 16);\n";
            break;
        case Kind::Mul:
            // The product of two 16-bit operands has 32 bits in numeric_std, the width the signal
            // has in the circuit as well.
            v << "    " << out << " := " << operand(c.in[0], c.low[0], 16) << " * " << operand(c.in[1], c.low[1], 16)
              << ";\n";
            break;
        case Kind::Mux:
            // The select is read as a single element, since it is compared with the character '1'.
            // A one takes the second operand.
            v << "    if " << name(c.in[2]) << "(" << c.low[2] << ") = '1' then " << out << " := "
              << operand(c.in[1], c.low[1], 16) << "; else " << out << " := " << operand(c.in[0], c.low[0], 16)
              << "; end if;\n";
            break;
        // The xor in front of a single operand combines all its bits and needs VHDL-2008; it
        // yields one element, hence the index on the one-bit variable.
        case Kind::Parity: v << "    " << out << "(0) := xor " << operand(c.in[0], c.low[0], 16) << ";\n"; break;
        case Kind::Reg: v << "    " << out << " := r" << c.out << ";\n"; break;
        }
    }
    // The next values are taken after all variables are set, because a register may read a cell
    // that comes later in the description.
    for (const ketrel_datapath::Cell& c : d.cells)
        if (c.kind == Kind::Reg) v << "    n" << c.out << " <= " << operand(c.in[0], c.low[0], 16) << ";\n";
    for (size_t o = 0; o < d.outputs.size(); ++o)
        v << "    y" << o << " <= std_logic_vector(" << name(d.outputs[o]) << ");\n";
    v << "  end process;\n\n  registers : process (clk)\n  begin\n    if rising_edge(clk) then\n";
    // All registers copy at the same edge the values settled before it, so one that feeds another
    // passes on its old state.
    for (const ketrel_datapath::Cell& c : d.cells)
        if (c.kind == Kind::Reg) v << "      r" << c.out << " <= n" << c.out << ";\n";
    v << "    end if;\n  end process;\nend architecture;\n";
    return v.str();
}

} // namespace ketrel_cosim
