/*
 * Exports a kit design as a script, reads the script back and compares its structure with the
 * design. The fixture works in a scratch folder and runs the passes there; exitWithText ends a
 * child process with a verdict on its text. ScriptReader goes through the script once, records
 * statements, signals and Goto tags, and afterwards resolves any signal expression to a variable
 * and a zero-based output. checkScriptStructure maps those variables to kit blocks and then walks
 * the exported models, comparing the driver of every input with the one in the design. Both sides
 * are reduced to the same "model/block#output" text, so identifiers and port order must be derived
 * alike.
 */
#include "mbits_support.h"
#include "scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "mqx_common/messages.h"
#include "sharemill/folder_key_constants.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/portorderinghandlers.h"

namespace mbits_test {

using vorsk::Block;
using vorsk::Model;

// ---------------------------------------------------------------- children

void exitWithText(const std::function<std::string()>& body, const std::string& expected) {
  // Never returns normally: the process ends with status 0 when the text matches and 1 otherwise.
  // The body therefore reports everything through its returned string.
  std::string text;
  try {
    text = body();
  } catch (const OSRLAException& e) {
    // An expected error is part of the text, so a test can state the id and message it wants.
    // Other exception types are not caught here.
    text = "ERROR " + e.getId() + ": " + e.getMessage();
  }
  // _Exit need not write out buffered streams, so this is done by hand before it.
  std::fflush(nullptr);
  // _Exit runs no exit handlers: the child's scratch folders go first.
  ostrel_test::removeOwnScratchDirs();
  if (text == expected) std::_Exit(0);
  std::fprintf(stderr, "actual text:\n%s\n-- expected text:\n%s\n--\n", text.c_str(), expected.c_str());
  std::fflush(nullptr);
  std::_Exit(1);
}

// The newline at the end adds no empty last element, so "a\nb\n" gives two lines. Blank lines in
// between are kept, which keeps the index equal to the position in the script.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream is(text);
  for (std::string line; std::getline(is, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------- fixture

MbitsTest::MbitsTest() {
  // The old folder is remembered before the change, so the destructor can go back. Files that a
  // pass writes under a relative name then land in the scratch folder.
  m_previousDir = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  // The passes are requested by name later on, so they are registered before any test body runs.
  init_sharemill_passes(ctx);
}

// Runs before the scratch folder object is destroyed, so the process is no longer inside that
// folder by then.
MbitsTest::~MbitsTest() { std::filesystem::current_path(m_previousDir); }

// The two flags only ever add parameters to the design. A second call on the same fixture with
// false still sees what an earlier call with true has set.
std::string MbitsTest::exportScript(bool globalScope, bool performGeneration) {
  // A relative name, resolved against the scratch folder that the constructor made current;
  // fileText reads it from there.
  design.setParam(key(folder::A_MBITS_PASS_FILENAME_OUT), str("script.m"));
  if (performGeneration) set(&design, folder::A_MBITS_PASS_PERFORM_GENERATION, vorsk::A_TRUE);
  if (globalScope) set(&design, folder::A_MBITS_PASS_MBITS_GENERATION_SCOPE, folder::A_MBITS_PERFORM_GLOBALLY);
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(folder::MbitsPass::sName);
  scheduler.apply(design);
  return fileText("script.m");
}

std::string MbitsTest::fileText(const std::string& name) const { return kitgen::readFile(dir.file(name)); }

// The returned pass lives in m_typeResults. A further call replaces these results, so a pointer
// from an earlier call must not be used after it.
vorsk::GlobalTypePass* MbitsTest::inferTypes() {
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(vorsk::GlobalTypePass::sName);
  m_typeResults = scheduler.apply(design);
  return m_typeResults.getPass<vorsk::GlobalTypePass>();
}

// The model parameter set here is what referred() reads back during the structure check. The model
// must not be null, as it is dereferenced.
Block* MbitsTest::instance(Model* m, const std::string& name, Model* referred) {
  Block* b = block(m, name, vorsk::A_MODEL_BLOCK);
  b->setParam(key(vorsk::A_MODEL_NODE), *referred);
  return b;
}

// ---------------------------------------------------------------- reader

namespace {

// Splits at commas that are outside quotes and brackets: "tb, f(a, b), 'c, d'" gives the three
// parts tb, f(a, b) and 'c, d'.
std::vector<std::string> splitArgs(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (char c : text) {
    // Brackets and commas in a quoted text are plain characters and must not change the depth. The
    // quotes stay in the argument, so that a reader can still tell a text from a signal.
    if (quoted) {
      current += c;
      if (c == '\'') quoted = false;
      continue;
    }
    if (c == '\'') quoted = true;
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    // An empty argument between two commas is kept as an empty string, which holds the place of a
    // missing type: "'[0 9 1]', , 'block_cnt'" has three arguments.
    if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      continue;
    }
    // Drops spaces only at the start of an argument; those inside, as in [1 2], are kept.
    if (c == ' ' && current.empty()) continue;
    current += c;
  }
  // Text without any argument gives an empty list and not one empty string.
  if (!current.empty()) args.push_back(current);
  return args;
}

// Removes a single pair of quotes. The length test keeps a lone quote character from counting as
// both its own start and end.
std::string unquote(const std::string& text) {
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') return text.substr(1, text.size() - 2);
  return text;
}

} // namespace

ScriptReader::ScriptReader(const std::string& script) {
  // The groups are the optional left side (one variable or a bracketed list), the constructor, and
  // everything up to the closing ");". The argument text is greedy, so inner parentheses stay in
  // it.
  static const std::regex call(R"(^(?:(\[[^\]]*\]|[A-Za-z][A-Za-z0-9_]*) = )?([A-Za-z][A-Za-z0-9_]*)\((.*)\);$)");
  static const std::regex emptyInput(R"(^([A-Za-z][A-Za-z0-9_]*)Input_(\d+) = \[\];$)");
  // Only a call whose first argument is a known model counts as a statement. The test bench and
  // its empty parent are known from the start; other models join when their Block statement is
  // read.
  std::set<std::string> models{"tb", "[]"};
  const std::vector<std::string> lines = linesOf(script);
  // Statements are kept in a list whose addresses stay put.
  m_statements.reserve(lines.size());
  std::string lastInParent;
  int inIndex = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::smatch match;
    if (std::regex_match(lines[n], match, emptyInput)) {
      // Placeholders for the inputs of a top model: "fooInput_2 = [];" becomes output 2 of
      // "input:foo". The number is taken as it stands, zero-based.
      m_signals[match[1].str() + "Input_" + match[2].str()] = {"input:" + match[1].str(), std::stoi(match[2].str())};
      continue;
    }
    if (!std::regex_match(lines[n], match, call)) continue;
    std::vector<std::string> args = splitArgs(match[3].str());
    // Other calls are passed over without a problem. A model's Block statement must therefore come
    // before the statements inside it.
    if (args.empty() || !models.count(args[0])) continue;
    Statement s;
    // The zero-based index of the script line, also used in the problem texts.
    s.line = static_cast<int>(n);
    s.constructor = match[2].str();
    s.parent = args[0];
    s.args.assign(args.begin() + 1, args.end());
    const std::string lhs = match[1].str();
    // A bracketed left side lists its variables separated by spaces: "[c_1 c_2 c_3]" gives three.
    if (!lhs.empty() && lhs.front() == '[') {
      std::istringstream is(lhs.substr(1, lhs.size() - 2));
      for (std::string v; is >> v;) s.lhs.push_back(v);
    } else if (!lhs.empty()) {
      s.lhs.push_back(lhs);
    }
    if (s.constructor == "Block") {
      // Exactly the test bench has the empty parent, and every other block variable must carry the
      // name given in its quoted argument. The size tests come first so that the element accesses
      // after them are valid.
      if (s.args.size() != 1 || s.lhs.size() != 1 || (s.parent == "[]") != (s.lhs[0] == "tb") ||
          (s.parent != "[]" && unquote(s.args[0]) != s.lhs[0]))
        m_problems.push_back("line " + std::to_string(n) + ": malformed Block statement");
      if (s.parent == "[]") continue; // the test bench
      s.kind = "block";
      models.insert(s.lhs[0]);
    } else if (s.constructor == "aSFrom") {
      s.kind = "from";
    } else if (s.constructor == "aSGoto") {
      s.kind = "goto";
      // Remembers which signal is sent under a tag; resolve() uses it to look through the From on
      // the other side.
      if (s.args.size() == 2) m_gotoSignals[unquote(s.args[0])] = s.args[1];
    } else if (s.constructor == "aInPort") {
      s.kind = "in";
    } else if (s.constructor == "aOutPort") {
      s.kind = "out";
    } else {
      s.kind = "ctor";
    }
    // Signals read before they are defined.
    const auto checkRead = [&](const std::string& arg) {
      // A From may come before its Goto, since that is how loops are written, but the variable of
      // the From itself must exist before it is read.
      if (arg.rfind("from_", 0) == 0) {
        if (!m_signals.count(arg)) m_problems.push_back("line " + std::to_string(n) + ": " + arg + " before its From");
      }
    };
    // Done before this statement's own results are defined, so a statement that reads its own From
    // variable is reported too.
    for (const std::string& arg : s.args) checkRead(arg);
    m_statements.push_back(s);
    // The pointer stays valid because the list has room for one statement per script line and so
    // never moves its elements.
    const Statement* stored = &m_statements.back();
    if (s.kind == "in") {
      // Input statements that follow each other under one parent are the outputs of one input
      // block, numbered 0, 1, 2. Another parent or a different statement in between starts again
      // at 0.
      if (s.parent != lastInParent || n == 0 || m_statements.size() < 2 ||
          m_statements[m_statements.size() - 2].kind != "in")
        inIndex = 0;
      lastInParent = s.parent;
      define(s.lhs.at(0), s.lhs.at(0), inIndex++);
    } else if (s.kind == "from") {
      define(s.lhs.at(0), s.lhs.at(0), 0);
    } else if (s.kind == "ctor" && s.lhs.size() == 1) {
      // The bare variable stands for output 0. Further outputs such as "x(2)" are not stored but
      // worked out in resolve().
      define(s.lhs[0], s.lhs[0], 0);
    } else if (s.kind == "ctor" && s.lhs.size() == 3) {
      // The channel form: the first two variables are outputs 0 and 1, both filed under the first
      // variable so that they lead to one block. The third is a list and is read only by element.
      define(s.lhs[0], s.lhs[0], 0);
      define(s.lhs[1], s.lhs[0], 1);
    }
    for (const std::string& v : s.lhs) m_definers[v] = stored;
    if (s.kind == "block") m_definers[s.lhs[0]] = stored;
  }
  // Checked after the whole script is read, because a Goto may stand anywhere behind its From.
  for (const Statement& s : m_statements)
    if (s.kind == "from" && !m_gotoSignals.count(unquote(s.args.at(0))))
      m_problems.push_back("From " + s.lhs.at(0) + " without its Goto");
}

void ScriptReader::define(const std::string& expression, const std::string& variable, int index) {
  m_signals[expression] = {variable, index};
}

// Gives null for a variable that no stored statement has assigned; the test bench is among these.
const Statement* ScriptReader::definer(const std::string& variable) const {
  const auto found = m_definers.find(variable);
  return found == m_definers.end() ? nullptr : found->second;
}

bool ScriptReader::isSignal(const std::string& expression) const { return resolve(expression).has_value(); }

// Returns the defining variable and its zero-based output, or nothing for text that is no signal,
// such as a number or a quoted name.
std::optional<std::pair<std::string, int>> ScriptReader::resolve(const std::string& expression) const {
  static const std::regex subsystemOutput(R"(^([A-Za-z][A-Za-z0-9_]*)\.p_outPorts\((\d+)\)$)");
  static const std::regex element(R"(^([A-Za-z][A-Za-z0-9_]*)\((\d+)\)$)");
  // Must come before the lookup below, which also knows the From variables and would stop at the
  // From. Here "from_x" leads to the signal sent under tag "x", and so on to its real driver.
  if (expression.rfind("from_", 0) == 0) {
    const auto sent = m_gotoSignals.find(expression.substr(5));
    if (sent == m_gotoSignals.end()) return std::nullopt;
    return resolve(sent->second);
  }
  if (const auto found = m_signals.find(expression); found != m_signals.end()) return found->second;
  std::smatch match;
  // Port numbers in the script start at 1, so "s.p_outPorts(2)" is output 1 of s. Only a variable
  // made by a Block statement has such ports.
  if (std::regex_match(expression, match, subsystemOutput)) {
    const Statement* s = definer(match[1].str());
    if (s && s->kind == "block") return std::make_pair(match[1].str(), std::stoi(match[2].str()) - 1);
    return std::nullopt;
  }
  if (std::regex_match(expression, match, element)) {
    const std::string var = match[1].str();
    const Statement* s = definer(var);
    if (!s || s->kind != "ctor") return std::nullopt;
    // One variable holds all outputs, so "x(3)" is output 2.
    if (s->lhs.size() == 1) return std::make_pair(var, std::stoi(match[2].str()) - 1);
    // The list variable starts behind the two plain outputs: "ch_3(1)" is output 2 of the block
    // filed under "ch_1", hence plus one where the case above has minus one.
    if (s->lhs.size() == 3 && var == s->lhs[2]) return std::make_pair(s->lhs[0], std::stoi(match[2].str()) + 1);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- structure check

namespace {

// A missing or non-string type gives an empty text, which then matches none of the block types
// compared with.
std::string blockTypeText(const Block& b) {
  const auto type = b.getParam(vorsk::A_BLOCK_TYPE.get(b.getContext()));
  const auto* text = dynamic_cast<const vorsk::StringValue*>(type.get_ptr());
  return text ? text->getString() : std::string();
}

bool isTypeOf(const Block& b, const vorsk::StaticString& type) { return blockTypeText(b) == type.getString(); }

// Gives null when the parameter is missing or does not refer to a model.
const Model* referred(const Block& b) {
  const auto param = b.getParam(vorsk::A_MODEL_NODE.get(b.getContext()));
  const auto* node = dynamic_cast<const vorsk::NodeValue*>(param.get_ptr());
  return node ? dynamic_cast<const Model*>(node->getNode()) : nullptr;
}

// A block may bring its own port order; the others share one default handler. Every index in the
// comparison goes through this, because the script lists its signals in that order.
const vorsk::PortOrderingHandler& handlerOf(const Block& b) {
  static const vorsk::DefaultPortOrderingHandler fallback;
  if (const auto* h = b.getHandler<vorsk::PortOrderingHandler>()) return *h;
  return fallback;
}

// Wires are compared by address, as the question is whether it is the same wire and not an equal
// one. The result is -1 when the block does not own it.
int wireIndex(const Block& b, const vorsk::Wire& w) {
  const auto& h = handlerOf(b);
  for (int i = 0; i < static_cast<int>(b.getWireCount()); ++i)
    if (&h.getOutputWireByNumber(b, i) == &w) return i;
  return -1;
}

// The identity "<model id>/<block id>" of a kit block.
std::string identity(const Block& b) {
  // Uses the identifiers that appear in the script, so both sides give the same text. The model
  // part keeps blocks of the same name in two models apart.
  return folder::getMatlabIdentifier(b.getModel().getName()) + "/" + folder::getMatlabIdentifier(b.getName());
}

// The block and output that drive the wire, type pins looked through.
std::pair<std::string, int> kitDriver(const vorsk::Wire& wire) {
  // Type pins have no statement in the script, so a reader behind one or several of them must be
  // compared with the block in front of the first.
  const vorsk::Wire* w = &wire;
  while (isTypeOf(w->getBlock(), vorsk::A_TYPE_PIN_BLOCK)) {
    const Block& pin = w->getBlock();
    w = &handlerOf(pin).getInputPortByNumber(pin, 0).getWire();
  }
  return {identity(w->getBlock()), wireIndex(w->getBlock(), *w)};
}

} // namespace

std::vector<std::string> checkScriptStructure(const std::string& script, const vorsk::Design& design,
                                              const std::vector<const Model*>& exported,
                                              const std::map<std::string, std::string>& constructors) {
  // Starts with the reader's own problems and adds to them; an empty result means that script and
  // design agree. The first loop ties statements to blocks, the second walks the design, so that
  // both surplus and absent statements are noticed.
  ScriptReader reader(script);
  std::vector<std::string> problems = reader.problems();
  // Models by identifier.
  std::map<std::string, const Model*> models;
  for (const Model& m : design) models[folder::getMatlabIdentifier(m.getName())] = &m;
  // Statement variable -> kit identity.
  std::map<std::string, std::string> identities;
  std::map<std::string, int> statementsPerBlock;
  std::map<std::string, const Statement*> ctorOf;
  std::vector<const Statement*> ins, outs;
  for (const Statement& s : reader.statements()) {
    const auto model = models.find(s.parent);
    const Model* m = model == models.end() ? nullptr : model->second;
    // The variable of a Block statement is named after the model and not after the instance, so
    // the model block is found through the model it refers to. A model directly under the test
    // bench has no such block and keeps an empty identity.
    if (s.kind == "block") {
      identities[s.lhs[0]] = "";
      if (!m) continue; // an exported model under the test bench
      for (const Block& b : *m)
        if (isTypeOf(b, vorsk::A_MODEL_BLOCK) && referred(b) &&
            folder::getMatlabIdentifier(referred(b)->getName()) == s.lhs[0]) {
          identities[s.lhs[0]] = identity(b);
          ++statementsPerBlock[identity(b)];
        }
    } else if (s.kind == "ctor" || s.kind == "in" || s.kind == "out") {
      if (!m) {
        problems.push_back("line " + std::to_string(s.line) + ": unknown model " + s.parent);
        continue;
      }
      const Block* found = nullptr;
      if (s.kind == "ctor") {
        // The last argument of a constructor is "'block_" followed by the block's identifier, the
        // only link back to the design.
        const std::string id = s.args.empty() ? "" : unquote(s.args.back());
        for (const Block& b : *m)
          if ("block_" + folder::getMatlabIdentifier(b.getName()) == id) found = &b;
      } else {
        // Port statements do not name their block, so it is found by type within the parent model.
        for (const Block& b : *m)
          if (isTypeOf(b, s.kind == "in" ? vorsk::A_INPUT_BLOCK : vorsk::A_OUTPUT_BLOCK)) found = &b;
      }
      if (!found) {
        problems.push_back("line " + std::to_string(s.line) + ": no block for the statement");
        continue;
      }
      // All variables of a multi-output statement lead to the same block; which output is meant
      // comes from resolve().
      for (const std::string& v : s.lhs) identities[v] = identity(*found);
      ++statementsPerBlock[identity(*found)];
      if (s.kind == "ctor") {
        ctorOf[identity(*found)] = &s;
        const auto expected = constructors.find(blockTypeText(*found));
        if (expected == constructors.end() || expected->second != s.constructor)
          problems.push_back(identity(*found) + ": constructor " + s.constructor);
      }
      if (s.kind == "in") ins.push_back(&s);
      if (s.kind == "out") outs.push_back(&s);
    }
  }
  // A signal that cannot be resolved or matched becomes a text in angle brackets. It equals no
  // block identity, so it ends up as a readable mismatch and stops nothing.
  const auto scriptDriver = [&](const std::string& signal) -> std::pair<std::string, int> {
    const auto resolved = reader.resolve(signal);
    if (!resolved) return {"<no signal " + signal + ">", -1};
    if (resolved->first.rfind("input:", 0) == 0) return *resolved;
    const auto id = identities.find(resolved->first);
    return {id == identities.end() ? "<unknown " + resolved->first + ">" : id->second, resolved->second};
  };
  const auto text = [](const std::pair<std::string, int>& p) { return p.first + "#" + std::to_string(p.second); };

  // Every block of the exported models and of the models they instantiate.
  std::vector<std::pair<const Model*, const Block*>> todo; // model, its model block (null for a top)
  // The exported models have no holder, which later decides what their inputs are compared with.
  for (const Model* m : exported) todo.emplace_back(m, nullptr);
  while (!todo.empty()) {
    // A copy and not a reference, because pop_back destroys the element. A model is visited once
    // per instance, each time with the model block that holds it.
    const auto [m, holder] = todo.back();
    todo.pop_back();
    const std::string mid = folder::getMatlabIdentifier(m->getName());
    for (const Block& b : *m) {
      const std::string id = identity(b);
      if (isTypeOf(b, vorsk::A_TYPE_PIN_BLOCK)) {
        if (statementsPerBlock.count(id)) problems.push_back(id + ": a type pin has a statement");
        continue;
      }
      const auto& h = handlerOf(b);
      if (isTypeOf(b, vorsk::A_MODEL_BLOCK)) {
        // The lookup creates a zero for a block without statements, so an absent one is reported
        // as "0 statements".
        if (statementsPerBlock[id] != 1) problems.push_back(id + ": " + std::to_string(statementsPerBlock[id]) + " statements");
        todo.emplace_back(referred(b), &b);
        continue;
      }
      if (isTypeOf(b, vorsk::A_INPUT_BLOCK)) {
        int count = 0;
        for (const Statement* s : ins) {
          if (s->parent != mid) continue;
          const int i = count++;
          // Surplus statements are counted but not compared, since the block has no wire for them;
          // the count check behind the loop reports them.
          if (i >= static_cast<int>(b.getWireCount())) continue;
          const std::string name = unquote(s->args.at(1));
          if (name != folder::getMatlabIdentifier(h.getOutputWireByNumber(b, i).getName()))
            problems.push_back(id + ": input " + std::to_string(i) + " named " + name);
          // For an exported model, input i must read the placeholder "input:<model>" with index i.
          // Within an instance it must read whatever drives the matching port of the holder, one
          // level up.
          std::pair<std::string, int> expected = {"input:" + mid, i};
          if (holder) {
            // The holder's port is found by the name of the inner wire and not by position, so the
            // order of ports on the model block does not matter.
            const vorsk::Port* port = holder->getPort(h.getOutputWireByNumber(b, i).getName());
            expected = port ? kitDriver(port->getWire()) : std::make_pair(std::string("<no port>"), -1);
          }
          if (text(scriptDriver(s->args.at(0))) != text(expected))
            problems.push_back(id + ": input " + std::to_string(i) + " reads " + text(scriptDriver(s->args.at(0))) +
                               ", the design " + text(expected));
        }
        if (count != static_cast<int>(b.getWireCount()))
          problems.push_back(id + ": " + std::to_string(count) + " input statements");
        continue;
      }
      if (isTypeOf(b, vorsk::A_OUTPUT_BLOCK)) {
        int count = 0;
        for (const Statement* s : outs) {
          if (s->parent != mid) continue;
          const int k = count++;
          if (k >= static_cast<int>(b.getPortCount())) continue;
          // The k-th output statement belongs to the k-th port of the output block; its driver
          // lies inside the same model, so no holder is needed.
          const auto expected = kitDriver(h.getInputPortByNumber(b, k).getWire());
          if (text(scriptDriver(s->args.at(0))) != text(expected))
            problems.push_back(id + ": output " + std::to_string(k) + " reads " + text(scriptDriver(s->args.at(0))) +
                               ", the design " + text(expected));
        }
        if (count != static_cast<int>(b.getPortCount()))
          problems.push_back(id + ": " + std::to_string(count) + " output statements");
        continue;
      }
      // Without exactly one statement there is nothing definite to compare. Past this point the
      // block has a constructor statement, so the pointer fetched below is set.
      if (statementsPerBlock[id] != 1) {
        problems.push_back(id + ": " + std::to_string(statementsPerBlock[id]) + " statements");
        continue;
      }
      const Statement* s = ctorOf[id];
      std::vector<std::string> read;
      // Parameters, types and names are no signals and drop out. A From variable is kept even when
      // it leads nowhere, so that a lost loop shows up in the comparison.
      for (const std::string& arg : s->args)
        if (reader.isSignal(arg) || arg.rfind("from_", 0) == 0) read.push_back(text(scriptDriver(arg)));
      std::vector<std::string> expected;
      for (int i = 0; i < static_cast<int>(b.getPortCount()); ++i)
        expected.push_back(text(kitDriver(h.getInputPortByNumber(b, i).getWire())));
      // Compared as ordered lists, so swapped operands of a subtracter are found as well as wrong
      // drivers.
      if (read != expected) {
        std::string got, want;
        for (const auto& r : read) got += " " + r;
        for (const auto& e : expected) want += " " + e;
        problems.push_back(id + ": reads" + got + ", the design" + want);
      }
    }
  }
  return problems;
}

} // namespace mbits_test
