#pragma once
// Helpers of the node-model tests: a parameter source over a map written in
// the test (recording the names it is asked for), and a harness that makes
// one node of a class, feeds every input from a design input of its own and
// reads the node's ports.

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_primitives.h"
#include "numl_test_support.h"

namespace node_test {

// Parameter values by name; Source() answers from them and records every
// name asked, in order.
class ParamMap {
public:
    ParamMap() = default;
    ParamMap(std::initializer_list<std::pair<const char*, long long>> numbers) {
        for (const auto& [name, number] : numbers) values[name] = KDB::ParamValue(uint32_t(number));
    }
    ParamMap& Text(const std::string& name, const std::string& text) {
        values[name] = KDB::ParamValue(text.c_str());
        return *this;
    }
    ParamMap& Number(const std::string& name, long long number) {
        values[name] = KDB::ParamValue(uint32_t(number));
        return *this;
    }
    ParamSource Source() { return ParamSource(&Lookup, this); }

    std::map<std::string, KDB::ParamValue> values;
    std::vector<std::string> asked;

private:
    static bool Lookup(ParamMap* self, const char* name, KDB::ParamValue* value) {
        self->asked.push_back(name ? name : "(null)");
        if (!name) return false;
        auto found = self->values.find(name);
        if (found == self->values.end()) return false;
        *value = found->second;
        return true;
    }
};

// A parameter source answering every query with one width (perimeter nodes).
inline ParamSource WidthOnly(uint32_t& width) {
    return ParamSource(+[](uint32_t* w, const char*, KDB::ParamValue* v) {
        *v = *w;
        return true;
    }, &width);
}

// Messages posted so far as "level:text", emptying the list.
inline std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const Sim::Message& m : Sim::MessageList::Instance().Take())
        texts.push_back(std::to_string(m.level) + ":" + m.text);
    return texts;
}

// The value as a string of '0', '1', 'X' (unknown) and 'Z' (a value with the
// high-impedance flag), most significant bit first.
inline std::string Bits(const NUML_UINTEGER& v) {
    std::string s(size_t(v.get_width()), '0');
    for (int i = 0; i < v.get_width(); ++i) {
        char c = v.bit(i) ? '1' : '0';
        if (v.is_unknown(i)) c = 'X';
        else if (v.is_high_impedance()) c = 'Z';
        s[size_t(v.get_width() - 1 - i)] = c;
    }
    return s;
}

// A value from a string of '0' and '1', most significant bit first.
inline NUML_UINTEGER FromBits(const std::string& bits) {
    NUML_UINTEGER v(0u, int(bits.size()));
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[bits.size() - 1 - i] == '1') v.set_bit(int(i), 1);
    return v;
}

// x read as a two's-complement number of `width` bits.
inline mpz_class SignedIn(const mpz_class& x, int width) {
    mpz_class u = numl_test::Mod2(x, width);
    if (mpz_tstbit(u.get_mpz_t(), mp_bitcnt_t(width - 1))) u -= numl_test::Pow2(width);
    return u;
}

// Widths for sweeps: half single-word, half up to 100 bits.
inline int SweepWidth(std::mt19937_64& g) { return g() % 2 ? int(1 + g() % 32) : int(1 + g() % 100); }

// A random value of the width.
inline mpz_class RandomBits(std::mt19937_64& g, int width) {
    mpz_class r = 0;
    for (int i = 0; i < width; i += 32) r = (r << 32) + mpz_class(std::to_string(g() & 0xFFFFFFFFu));
    return numl_test::Mod2(r, width);
}

// One node of class T with a design input for each of its input ports
// ("in:" + port name), except those named in `unconnected`.
template <class T>
class Harness {
public:
    explicit Harness(ParamMap params, const std::vector<std::string>& unconnected = {}) : manager("harness") {
        node = manager.NewNode<T>("cell", params.Source());
        asked = params.asked;
        for (Sim::Port_Base* port : std::vector<Sim::Port_Base*>(node->inputPorts.begin(), node->inputPorts.end())) {
            const std::string& name = port->GetName();
            bool skip = false;
            for (const std::string& u : unconnected) skip |= u == name;
            if (skip) continue;
            uint32_t width = uint32_t(port->GetWidth());
            auto* in = manager.NewNode<Sim::Node_Perimeter_In>("in:" + name, WidthOnly(width));
            port->SetSource(in->GetPort("(perimeter io)"));
            inputs[name] = in;
        }
    }

    Harness& Set(const std::string& port, const NUML_UINTEGER& value) {
        if (Sim::Node_Perimeter_In* in = Input(port)) in->SetValue(value);
        return *this;
    }
    // x modulo 2^width of the input.
    Harness& Set(const std::string& port, const mpz_class& x) {
        return Set(port, numl_test::Make(x, node->GetPort(port)->GetWidth()));
    }
    Harness& Set(const std::string& port, long long x) { return Set(port, mpz_class(std::to_string(x))); }
    Harness& SetBits(const std::string& port, const std::string& bits) { return Set(port, FromBits(bits)); }

    void Settle() { manager.Run(0); }
    void Clock(int cycles = 1) { manager.Run(cycles); }
    // The written inputs settled, then one clock cycle.
    void Step() {
        Settle();
        Clock();
    }

    // The value an output (or input) port of the node holds now.
    NUML_UINTEGER Out(const std::string& port) { return node->GetPort(port)->GetValue(); }
    std::string OutBits(const std::string& port) { return Bits(Out(port)); }
    mpz_class OutU(const std::string& port) { return numl_test::Unsigned(Out(port)); }
    mpz_class OutS(const std::string& port) { return numl_test::Signed(Out(port)); }
    uint32_t OutInt(const std::string& port) { return node->GetPort(port)->GetInt(); }
    std::string TraceText() {
        std::unique_ptr<std::string> text = node->Trace();
        return text ? *text : std::string("(null)");
    }

    Sim::Node_Perimeter_In* Input(const std::string& port) {
        auto found = inputs.find(port);
        if (found == inputs.end()) {
            ADD_FAILURE() << "no design input for port " << port;
            return nullptr;
        }
        return found->second;
    }

    Sim::Manager manager;
    T* node = nullptr;
    std::vector<std::string> asked;
    std::map<std::string, Sim::Node_Perimeter_In*> inputs;
};

// A fixture that starts and ends with an empty message list.
class NodeTest : public ::testing::Test {
protected:
    void SetUp() override { Sim::MessageList::Instance().Clear(); }
    void TearDown() override { Sim::MessageList::Instance().Clear(); }
};

} // namespace node_test
