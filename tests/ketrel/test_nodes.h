#pragma once
// Node classes written for the kernel's tests: a one-bit NAND and a one-bit
// register over narrow ports, a wide XOR, a clocked counter that always wants
// its tick, a register with an asynchronous clear, and a node that records
// its set-up. Every evaluation is appended to one log, so that tests can read
// the evaluation order.

#include <string>
#include <vector>

#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_node.h"

namespace ketrel_test {

// The order in which test nodes were evaluated.
inline std::vector<Sim::Node_Base*>& EvaluationLog() {
    static std::vector<Sim::Node_Base*> log;
    return log;
}

// Messages posted so far, as "level:text", emptying the list.
inline std::vector<std::string> TakeMessages() {
    std::vector<std::string> texts;
    for (const Sim::Message& m : Sim::MessageList::Instance().Take())
        texts.push_back(std::to_string(m.level) + ":" + m.text);
    return texts;
}

// y = NOT (a AND b), one bit.
class Nand : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource&) override {
        a = AddPort(NewInputPort("a", 1, 0));
        b = AddPort(NewInputPort("b", 1, 0));
        y = AddPort(NewOutputPort("y", 1));
    }
    bool Evaluate() override {
        ++evaluations;
        EvaluationLog().push_back(this);
        return y->SetInt(~(a->GetInt() & b->GetInt()) & 1u);
    }
    bool NeedsNoTick() override { return true; }
    std::string GetTypeName() override { return "TESTNAND"; }

    Sim::Port_In* a = nullptr;
    Sim::Port_In* b = nullptr;
    Sim::Port_Out* y = nullptr;
    int evaluations = 0;
};

// A one-bit register: Evaluate takes the next value from "d" and joins the
// tick set while it differs from "q"; the clock edge copies it to "q" and
// leaves the tick set.
class Register : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource&) override {
        d = AddPort(NewInputPort("d", 1, 0));
        q = AddPort(NewOutputPort("q", 1));
    }
    bool IsSequential() override { return true; }
    void SetManager(Sim::Manager* manager) override { mgr = manager; }
    Sim::Manager* GetManager() override { return mgr; }
    bool NeedsNoTick() override { return next == q->GetInt(); }
    bool Evaluate() override {
        ++evaluations;
        EvaluationLog().push_back(this);
        next = d->GetInt();
        if (mgr) mgr->SetTickBit(this, !NeedsNoTick());
        return false;
    }
    bool ClockEdge() override {
        ++edges;
        const bool changed = q->SetInt(next);
        if (mgr) mgr->SetTickBit(this, false);
        return changed;
    }
    std::string GetTypeName() override { return "TESTDFF "; }

    Sim::Port_In* d = nullptr;
    Sim::Port_Out* q = nullptr;
    Sim::Manager* mgr = nullptr;
    uint32_t next = 0;
    int evaluations = 0;
    int edges = 0;
};

// A register whose "clear" input acts without a clock: a path from the node
// driving "clear" passes through it.
class ClearableRegister : public Register {
public:
    void CreatePorts(const ParamSource& source) override {
        Register::CreatePorts(source);
        clear = AddPort(NewInputPort("clear", 1, 1));
    }
    bool HasAsyncInputs() override { return true; }
    bool HasAsyncPathFrom(Sim::Node_Base* from) override {
        return clear->GetSource() && clear->GetSource()->GetOwner() == from;
    }

    Sim::Port_In* clear = nullptr;
};

// y = a XOR b over multi-word ports of the width the source gives ("width").
class WideXor : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override {
        const int width = int(Sim::ReadParam(source, "width", 64).number);
        a = AddPort(NewInputPort("a", width, 0));
        b = AddPort(NewInputPort("b", width, 1));
        y = AddPort(NewOutputPort("y", width));
    }
    bool Evaluate() override {
        EvaluationLog().push_back(this);
        return y->SetValue(a->GetValue() ^ b->GetValue());
    }
    bool NeedsNoTick() override { return true; }

    Sim::Port_In* a = nullptr;
    Sim::Port_In* b = nullptr;
    Sim::Port_Out* y = nullptr;
};

// A one-bit buffer, for long chains.
class Buffer : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource&) override {
        a = AddPort(NewInputPort("a", 1, 0));
        y = AddPort(NewOutputPort("y", 1));
    }
    bool Evaluate() override { return y->SetInt(a->GetInt()); }
    bool NeedsNoTick() override { return true; }

    Sim::Port_In* a = nullptr;
    Sim::Port_Out* y = nullptr;
};

// Stays in the tick set and counts its clock edges.
class Clocked : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource&) override { out = AddPort(NewOutputPort("out", 8)); }
    bool IsSequential() override { return true; }
    bool Evaluate() override { return false; }
    bool ClockEdge() override {
        ++edges;
        return out->SetInt(uint32_t(edges));
    }

    Sim::Port_Out* out = nullptr;
    int edges = 0;
};

// Records the order of its set-up steps and the parameter it read.
class SetupRecorder : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource& source) override {
        KDB::ParamValue value(99);
        const bool found = source.Invoke("depth", &value);
        steps.push_back("CreatePorts(depth=" + value.ToString() + (found ? ", found)" : ", default)"));
        AddPort(NewInputPort("in", 4, 0));
    }
    void ResetState() override { steps.push_back("ResetState"); }
    void SetManager(Sim::Manager* manager) override {
        steps.push_back("SetManager");
        mgr = manager;
    }
    void PrepareModel() override { steps.push_back("PrepareModel"); }
    bool Evaluate() override { return false; }

    std::vector<std::string> steps;
    Sim::Manager* mgr = nullptr;
};

// A class that does not override CreatePorts.
class Forgetful : public Sim::Node_Concurrent {
public:
    bool Evaluate() override { return false; }
};

// A parameter source that answers every query with the width.
inline ParamSource WidthSource(uint32_t& width) {
    return ParamSource(+[](uint32_t* w, const char*, KDB::ParamValue* v) {
        *v = *w;
        return true;
    }, &width);
}

// A node whose CreatePorts asks its source for a width (the perimeter nodes,
// the downshifter), made with that width.
template <class T>
T* CreateWithWidth(Sim::Manager& m, const std::string& name, int width) {
    uint32_t w = uint32_t(width);
    return m.NewNode<T>(name, WidthSource(w));
}

// Connects an input port of one node to an output port of another.
inline void Connect(Sim::Node_Base* reader, const std::string& input, Sim::Node_Base* driver,
                    const std::string& output) {
    reader->GetPort(input)->SetSource(driver->GetPort(output));
}

} // namespace ketrel_test
