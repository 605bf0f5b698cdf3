// The model's structure at compile: which blocks take part (commented
// blocks and what commented subsystems hold do not), the port numbers of
// subsystems' port blocks, Goto/From pairs by tag and visibility, and the
// nets that connections, port blocks, Goto/From pairs and commented-through
// blocks make, each with its one driving output.

#include "internal.h"

#include <algorithm>
#include <map>
#include <optional>

namespace simhost::detail {

namespace {

std::string quoted(const Block* b) { return "'" + b->path() + "'"; }

// A port number: a whole number from 1 to the host's port limit.
std::optional<int> portNumber(const Block& b) {
  const std::string* text = b.parameter("Port");
  if (!text || text->empty() || text->size() > 4) return std::nullopt;
  int n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kMaxPorts) return std::nullopt;
  return n;
}

std::string textParameter(const Block& b, const char* name) {
  const std::string* text = b.parameter(name);
  return text ? *text : std::string();
}

bool isBuiltin(const Block& b, const char* type) {
  return b.kind() == BlockKind::Builtin && static_cast<const StructureBlock&>(b).blockType() == type;
}

// The port blocks of one system (a subsystem or the root).
struct PortBlocks {
  std::vector<std::pair<int, const Block*>> inports, outports;
  const Block* enable = nullptr;
  const Block* trigger = nullptr;
};

class Resolver {
public:
  Resolver(const Model& model, Structure& st, std::string& error, std::string& block)
      : model_(model), st_(st), error_(error), block_(block) {}

  bool run() {
    st_ = Structure{};
    presence();
    if (!portBlocks()) return false;
    if (!connections()) return false;
    if (!commentedThrough()) return false;
    if (!gotos()) return false;
    nets();
    return drivers();
  }

private:
  bool fail(const std::string& text, const std::string& block) {
    error_ = text;
    block_ = block;
    return false;
  }

  const Block* parentBlock(const Block* b) const {
    return b->parent() == model_.name() ? nullptr : model_.find(b->parent());
  }

  // Parents come before what they hold, so one pass in model order settles
  // every block.
  void presence() {
    for (const auto& holder : model_.blocks()) {
      const Block* b = holder.get();
      Presence p = b->commented() == Commented::Off  ? Presence::Active
                   : b->commented() == Commented::On ? Presence::Out
                                                     : Presence::Through;
      if (const Block* parent = parentBlock(b); parent && st_.presence.at(parent) != Presence::Active)
        p = Presence::Out;
      st_.presence[b] = p;
    }
  }

  bool numbered(const std::string& system, std::vector<std::pair<int, const Block*>>& ports, const char* kind) {
    std::stable_sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < ports.size(); ++i) {
      if (i > 0 && ports[i].first == ports[i - 1].first)
        return fail(std::string(kind) + " blocks " + quoted(ports[i - 1].second) + " and " + quoted(ports[i].second) +
                        " of '" + system + "' both have the port number " + std::to_string(ports[i].first),
                    ports[i].second->path());
      if (ports[i].first != static_cast<int>(i) + 1) {
        std::string numbers;
        for (const auto& p : ports) numbers += (numbers.empty() ? "" : ", ") + std::to_string(p.first);
        return fail("the " + std::string(kind) + " blocks of '" + system + "' have the port numbers " + numbers +
                        ": port " + std::to_string(i + 1) + " is missing",
                    system);
      }
    }
    return true;
  }

  bool portBlocks() {
    std::map<std::string, PortBlocks> systems;
    std::vector<std::string> order{model_.name()};
    for (const auto& holder : model_.blocks()) {
      const Block* b = holder.get();
      if (b->kind() == BlockKind::Subsystem) order.push_back(b->path());
      PortBlocks& pb = systems[b->parent()];
      if (b->kind() == BlockKind::Inport || b->kind() == BlockKind::Outport) {
        auto n = portNumber(*b);
        if (!n)
          return fail(std::string(b->kind() == BlockKind::Inport ? "Inport" : "Outport") + " " + quoted(b) +
                          ": the port number '" + textParameter(*b, "Port") + "' is not a whole number from 1 to " +
                          std::to_string(kMaxPorts),
                      b->path());
        (b->kind() == BlockKind::Inport ? pb.inports : pb.outports).emplace_back(*n, b);
      } else if (isBuiltin(*b, "EnablePort") || isBuiltin(*b, "TriggerPort")) {
        const Block*& slot = isBuiltin(*b, "EnablePort") ? pb.enable : pb.trigger;
        if (slot)
          return fail("blocks " + quoted(slot) + " and " + quoted(b) + " are two " +
                          static_cast<const StructureBlock*>(b)->blockType() + " blocks of '" + b->parent() + "'",
                      b->path());
        slot = b;
      }
    }
    for (const std::string& system : order) {
      PortBlocks& pb = systems[system];
      if (!numbered(system, pb.inports, "Inport") || !numbered(system, pb.outports, "Outport")) return false;
      if (system == model_.name()) continue;
      SubsystemPorts& sp = st_.subsystems[model_.find(system)];
      sp.inputs = static_cast<int>(pb.inports.size());
      sp.outputs = static_cast<int>(pb.outports.size());
      sp.enable = pb.enable != nullptr;
      sp.trigger = pb.trigger != nullptr;
    }
    return true;
  }

  // Port counts of blocks whose ports the model fixes (-1 for S-functions,
  // which declare theirs).
  int ports(const Block* b, bool output) const {
    switch (b->kind()) {
    case BlockKind::SFunction: return -1;
    case BlockKind::Subsystem: {
      const SubsystemPorts& sp = st_.subsystems.at(b);
      return output ? sp.outputs : sp.inputs;
    }
    case BlockKind::Source: return output ? 1 : 0;
    case BlockKind::Recorder: return output ? 0 : 1;
    default: {
      const auto* s = static_cast<const StructureBlock*>(b);
      return output ? s->outputs() : s->inputs();
    }
    }
  }

  bool connections() {
    for (const Connection& c : model_.connections()) {
      const Block* from = c.from.block;
      const Block* to = c.to.block;
      int count = ports(from, true);
      if (count >= 0 && c.from.index >= count)
        return fail("connection from output port " + std::to_string(c.from.index) + " of " + quoted(from) +
                        ", which has " + std::to_string(count) + " output ports",
                    from->path());
      if (c.to.index == kEnablePort || c.to.index == kTriggerPort) {
        const SubsystemPorts& sp = st_.subsystems.at(to);
        const bool enable = c.to.index == kEnablePort;
        if (!(enable ? sp.enable : sp.trigger))
          return fail("connection to the " + std::string(enable ? "enable" : "trigger") + " port of " + quoted(to) +
                          ", which holds no " + (enable ? "EnablePort" : "TriggerPort") + " block",
                      to->path());
        continue;
      }
      count = ports(to, false);
      if (count >= 0 && c.to.index >= count)
        return fail("connection to input port " + std::to_string(c.to.index) + " of " + quoted(to) + ", which has " +
                        std::to_string(count) + " input ports",
                    to->path());
    }
    return true;
  }

  // A commented-through block joins its one input to its one output.
  bool commentedThrough() {
    auto refuse = [&](const Block* b) {
      return fail("block " + quoted(b) + " is commented through, which needs a block of one input and one output",
                  b->path());
    };
    for (const auto& holder : model_.blocks()) {
      const Block* b = holder.get();
      if (st_.presence.at(b) != Presence::Through) continue;
      int in = ports(b, false), out = ports(b, true);
      if (in > 1 || out > 1) return refuse(b);
      if (b->kind() == BlockKind::Subsystem) {
        const SubsystemPorts& sp = st_.subsystems.at(b);
        if (sp.enable || sp.trigger) return refuse(b);
      }
      for (const Connection& c : model_.connections())
        if ((c.to.block == b && c.to.index != 0) || (c.from.block == b && c.from.index != 0)) return refuse(b);
    }
    return true;
  }

  bool gotos() {
    struct Goto {
      const Block* block;
      std::string tag, visibility, scope;
    };
    std::vector<Goto> gotos;
    std::map<std::pair<std::string, std::string>, const Block*> visibility; // (system, tag)
    for (const auto& holder : model_.blocks()) {
      const Block* b = holder.get();
      if (st_.presence.at(b) != Presence::Active) continue;
      if (b->kind() == BlockKind::GotoTagVisibility)
        visibility.emplace(std::make_pair(b->parent(), textParameter(*b, "GotoTag")), b);
    }
    for (const auto& holder : model_.blocks()) {
      const Block* b = holder.get();
      if (b->kind() != BlockKind::Goto || st_.presence.at(b) != Presence::Active) continue;
      Goto g{b, textParameter(*b, "GotoTag"), textParameter(*b, "TagVisibility"), {}};
      if (g.visibility == "scoped") {
        // The nearest system at or above the Goto's that holds a
        // GotoTagVisibility block of its tag.
        std::string system = b->parent();
        while (true) {
          if (visibility.count({system, g.tag})) {
            g.scope = system;
            break;
          }
          if (system == model_.name()) break;
          system = system.substr(0, system.rfind('/'));
        }
        if (g.scope.empty())
          return fail("scoped Goto " + quoted(b) + " with the tag '" + g.tag +
                          "' has no GotoTagVisibility block of that tag in its system or above it",
                      b->path());
      } else if (g.visibility != "local" && g.visibility != "global") {
        return fail("Goto " + quoted(b) + ": the tag visibility '" + g.visibility + "' is not local, scoped or global",
                    b->path());
      }
      gotos.push_back(std::move(g));
    }
    auto within = [](const std::string& system, const std::string& scope) {
      return system == scope || (system.size() > scope.size() && system.compare(0, scope.size(), scope) == 0 &&
                                 system[scope.size()] == '/');
    };
    for (const auto& holder : model_.blocks()) {
      const Block* f = holder.get();
      if (f->kind() != BlockKind::From || st_.presence.at(f) != Presence::Active) continue;
      const std::string tag = textParameter(*f, "GotoTag");
      const Goto* seen = nullptr;
      for (const Goto& g : gotos) {
        if (g.tag != tag) continue;
        bool visible = g.visibility == "global" || (g.visibility == "local" && g.block->parent() == f->parent()) ||
                       (g.visibility == "scoped" && within(f->parent(), g.scope));
        if (!visible) continue;
        if (seen)
          return fail("From " + quoted(f) + " sees two Goto blocks with the tag '" + tag + "': " + quoted(seen->block) +
                          " and " + quoted(g.block),
                      f->path());
        seen = &g;
      }
      if (!seen)
        return fail("From " + quoted(f) + ": no Goto block with the tag '" + tag + "' is visible from it", f->path());
      st_.gotoOf[f] = seen->block;
    }
    return true;
  }

  int node(const Block* b, int port, bool output) {
    auto [it, added] = st_.byKey.emplace(Structure::key(b, port, output), static_cast<int>(st_.nodes.size()));
    if (added) {
      st_.nodes.push_back({b, port, output});
      st_.up.push_back(it->second);
    }
    return it->second;
  }

  int root(int n) {
    while (st_.up[static_cast<size_t>(n)] != n) {
      st_.up[static_cast<size_t>(n)] = st_.up[static_cast<size_t>(st_.up[static_cast<size_t>(n)])];
      n = st_.up[static_cast<size_t>(n)];
    }
    return n;
  }

  void unite(int a, int b) {
    a = root(a);
    b = root(b);
    if (a != b) st_.up[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
  }

  void nets() {
    for (const Connection& c : model_.connections())
      unite(node(c.from.block, c.from.index, true), node(c.to.block, c.to.index, false));
    for (const auto& holder : model_.blocks()) {
      const Block* b = holder.get();
      Presence p = st_.presence.at(b);
      if (p == Presence::Through) {
        unite(node(b, 0, false), node(b, 0, true));
        continue;
      }
      if (p != Presence::Active) continue;
      const Block* parent = parentBlock(b);
      if (b->kind() == BlockKind::Inport && parent)
        unite(node(b, 0, true), node(parent, *portNumber(*b) - 1, false));
      else if (b->kind() == BlockKind::Outport && parent)
        unite(node(b, 0, false), node(parent, *portNumber(*b) - 1, true));
      else if (b->kind() == BlockKind::From)
        unite(node(st_.gotoOf.at(b), 0, false), node(b, 0, true));
    }
    for (size_t n = 0; n < st_.up.size(); ++n) st_.up[n] = root(static_cast<int>(n));
  }

  // Each net's driver and first simulated input; an inert block may drive
  // no simulated input.
  bool drivers() {
    const size_t count = st_.nodes.size();
    st_.source.assign(count, -1);
    st_.firstInput.assign(count, -1);
    std::vector<int> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<int>(i);
    auto position = [&](int n) {
      const auto& node = st_.nodes[static_cast<size_t>(n)];
      return std::make_tuple(node.block->index(), node.output, node.port);
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return position(a) < position(b); });
    for (int n : order) {
      const auto& node = st_.nodes[static_cast<size_t>(n)];
      if (st_.presence.at(node.block) != Presence::Active) continue;
      const BlockKind kind = node.block->kind();
      const int net = st_.up[static_cast<size_t>(n)];
      if (node.output && (kind == BlockKind::SFunction || kind == BlockKind::Source || kind == BlockKind::Builtin)) {
        int& driver = st_.source[static_cast<size_t>(net)];
        if (driver >= 0)
          return fail("one signal has two drivers: " + quoted(st_.nodes[static_cast<size_t>(driver)].block) + " and " +
                          quoted(node.block),
                      node.block->path());
        driver = n;
      } else if (!node.output && (kind == BlockKind::SFunction || kind == BlockKind::Recorder) && node.port >= 0) {
        int& first = st_.firstInput[static_cast<size_t>(net)];
        if (first < 0) first = n;
      }
    }
    for (int n : order) {
      const auto& node = st_.nodes[static_cast<size_t>(n)];
      if (node.output || st_.presence.at(node.block) != Presence::Active || !simulatedKind(node.block->kind()))
        continue;
      int driver = st_.source[static_cast<size_t>(st_.up[static_cast<size_t>(n)])];
      if (driver < 0) continue;
      const auto& d = st_.nodes[static_cast<size_t>(driver)];
      if (d.block->kind() == BlockKind::Builtin)
        return fail("inert block " + quoted(d.block) + " (" + static_cast<const StructureBlock*>(d.block)->blockType() +
                        ") drives input port " + std::to_string(node.port) + " of " + quoted(node.block) +
                        ", which is simulated: the host does not simulate built-in blocks",
                    d.block->path());
    }
    return true;
  }

  const Model& model_;
  Structure& st_;
  std::string& error_;
  std::string& block_;
};

} // namespace

bool resolveStructure(const Model& model, Structure& structure, std::string& error, std::string& block) {
  return Resolver(model, structure, error, block).run();
}

SubsystemPorts livePorts(const Model& model, const Block& subsystem) {
  SubsystemPorts sp;
  for (const auto& holder : model.blocks()) {
    const Block* b = holder.get();
    if (b->parent() != subsystem.path()) continue;
    if (b->kind() == BlockKind::Inport) ++sp.inputs;
    if (b->kind() == BlockKind::Outport) ++sp.outputs;
    if (isBuiltin(*b, "EnablePort")) sp.enable = true;
    if (isBuiltin(*b, "TriggerPort")) sp.trigger = true;
  }
  return sp;
}

} // namespace simhost::detail
