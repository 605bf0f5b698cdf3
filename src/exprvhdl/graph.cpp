// Operation graph: variables, pipelined operations and casts, balanced so
// that every operation receives its operands in the same clock cycle.
#include <algorithm>

#include "exprvhdl/exprvhdl.h"

namespace exprvhdl {

namespace {

// One element of the right side while it is being reduced. An 'N' item names a graph node, either
// a declared variable or the generated node of an operation that has already been collapsed; an
// operator item has an empty name.
struct ExprItem {
  char letter; // operator letter, or 'N' for an operand
  std::string name;
};

// Cycles of an operation on integer types. assign_types_and_casts raises the values for
// floating-point additions, subtractions and shifts once the node types are settled.
Int operation_latency(char op) {
  switch (op) {
  case '*': return 3;
  case '+':
  case '-':
  case '<':
  case '>': return 1;
  case '&':
  case '^':
  case '|': return 1;
  default: return 0;
  }
}

// Maps an operator token to the letter stored in GraphNode::operation. 0 means the token is no
// supported operator, which build_expression turns into a fatal error.
char operator_letter(const std::string& t) {
  if (t == "OP:*") return '*';
  if (t == "OP:+") return '+';
  if (t == "OP:-") return '-';
  if (t == "OP:<<") return '<';
  if (t == "OP:>>") return '>';
  if (t == "OP:a&b") return '&';
  if (t == "OP:a^b") return '^';
  if (t == "OP:a|b") return '|';
  return 0;
}

// Expects the short type names that assign_types_and_casts puts in place of the "T:Type_..."
// words; it supplies the two letters of a cast name.
char type_letter(const std::string& type) {
  if (type == "Char") return 'c';
  if (type == "Short") return 's';
  if (type == "Long") return 'l';
  if (type == "XFloat") return 'x';
  if (type == "Float") return 'f';
  return '?';
}

} // namespace

// Appends an empty node and makes it the current one. build_expression relies on this: after the
// last collapse current_node_ is the node of the whole expression. The count must cover all nodes,
// casts included, because balance_latencies uses it as its bound on passes.
GraphNode* Generator::new_graph_node() {
  GraphNode& node = graph_pool_.emplace_back();
  if (first_node_ == nullptr) {
    first_node_ = &node;
  } else {
    last_node_->next = &node;
    node.prev = last_node_;
  }
  last_node_ = &node;
  current_node_ = &node;
  ++node_count_;
  return &node;
}

// Linear search in list order, so the first node of that name wins. It never returns null: an
// unknown name ends the run.
GraphNode* Generator::find_graph_node(const std::string& name) {
  for (GraphNode* n = first_node_; n != nullptr; n = n->next) {
    if (n->name == name) return n;
  }
  throw FatalError("Error: Graph 1: " + name + " node not declared");
}

// Writes the next number over the last three characters of name_buffer_ and leaves the prefix
// alone: count 123 gives the digits 1, 2 and 3, so "synth123". Three digits are all the buffer has
// room for, hence the limit checked first.
void Generator::next_synth_name() {
  if (name_counter_ == kMaxNameCounter) {
    throw FatalError("Error: Graph 1: more than " + std::to_string(kMaxNameCounter) + " generated names\n");
  }
  ++name_counter_;
  const int units = name_counter_ % 10;
  const int tens = (name_counter_ / 10) % 10;
  const int hundreds = name_counter_ / 100;
  const std::size_t n = name_buffer_.size();
  name_buffer_[n - 3] = static_cast<char>('0' + hundreds);
  name_buffer_[n - 2] = static_cast<char>('0' + tens);
  name_buffer_[n - 1] = static_cast<char>('0' + units);
}

// Appends a consumer to the source's list. A consumer that reads the same source twice, as in a *
// a, gets two cells, and the cast insertion depends on having one cell per operand.
void Generator::add_sink(GraphNode* source, GraphNode* sink) {
  SinkCell& cell = sink_pool_.emplace_back();
  cell.node = sink;
  if (source->last_sink == nullptr) {
    source->sinks = &cell;
  } else {
    source->last_sink->next = &cell;
  }
  source->last_sink = &cell;
}

void Generator::graph_nodes_from_symbols() {
  for (const SymbolEntry* e : symbols_in_order()) {
    GraphNode* node = new_graph_node();
    node->name = e->name;
    // "Unsigned" goes into the flag and the last other word becomes the type. A declaration with
    // no other type word leaves the type empty, which assign_types_and_casts rejects.
    for (const TypeWord* w = *e->type_words; w != nullptr; w = w->next) {
      if (w->text == "T:Type_Unsigned") {
        node->unsigned_flag = 1;
      } else {
        node->type = w->text;
      }
    }
  }
}

// Turns one statement, starting at cursor_, into operation nodes and links the last of them to the
// target. The cursor is shared with the loop in build_graph; on return it stands on the
// statement's end marker or on the last token, never on null.
void Generator::build_expression() {
  auto at_end = [this]() { return cursor_ == nullptr || cursor_->next == nullptr; };
  auto advance = [&]() {
    if (!at_end()) cursor_ = cursor_->next;
  };

  // 1. The target: the first identifier of the statement.
  while (!at_end() && cursor_->text != "T:IDENTIFIER" && cursor_->text != "T:end_expr_stat") {
    advance();
  }
  if (at_end() || cursor_->text != "T:IDENTIFIER") {
    throw FatalError("Error: Graph 1: expression statement without a variable to assign\n");
  }
  // The marker "T:IDENTIFIER" is followed by a token holding the name itself, so one step is
  // needed to reach it.
  advance();
  const std::string target_name = cursor_->text;
  std::fprintf(out_, "ID %s\n", target_name.c_str());
  GraphNode* target = find_graph_node(target_name);
  advance();

  // 2. Only plain assignments are turned into hardware.
  if (cursor_->text == "B:=expression") {
    advance();
  } else {
    std::fputs("Conditional Expressions not supported now", out_);
  }
  if (cursor_->text == "T:=") {
    advance();
  } else {
    std::fputs("Only '=' Assignment operators supported", out_);
  }

  // 3. The right side as prefix items.
  std::vector<ExprItem> items;
  while (!at_end()) {
    const std::string& t = cursor_->text;
    std::fprintf(out_, "%s\n", t.c_str());
    if (t == "T:end_expr_stat") break;
    ExprItem item{0, {}};
    if (t == "T:IDENTIFIER") {
      advance();
      item = ExprItem{'N', cursor_->text};
    } else if (const char letter = operator_letter(t); letter != 0) {
      item.letter = letter;
    } else {
      throw FatalError("Error: Graph 1: " + t + " not supported in the expression for " + target_name + "\n");
    }
    // Tested before the push, so 32 items still fit. A complete prefix expression with n operands
    // has 2n - 1 items: 16 operands make 31 items, 17 would make 33.
    if (items.size() == kMaxExpressionItems) {
      throw FatalError("Error: Graph 1: expression for " + target_name + " has more than " +
                       std::to_string(kMaxExpressionItems) + " items (at most " +
                       std::to_string(kMaxExpressionItems / 2) +
                       " operands); split it into statements through intermediate variables\n");
    }
    items.push_back(item);
    advance();
  }
  for (const ExprItem& item : items) {
    std::fprintf(out_, "Type(%c) Name(%s) ", item.letter, item.name.c_str());
  }
  std::fputs("\n", out_);
  if (items.empty()) {
    throw FatalError("Error: Graph 1: no expression assigned to " + target_name + "\n");
  }

  // 4. Collapse operator-operand-operand triples into operation nodes.
  const bool copy = items.size() == 1;
  if (copy) {
    if (items.front().letter != 'N') {
      throw FatalError("Error: Graph 1: expression for " + target_name + " is not a complete expression\n");
    }
    // No node is created for a plain copy, so the current node has to be pointed at the copied
    // variable for step 5.
    current_node_ = find_graph_node(items.front().name);
  } else {
    // The scan goes round the list until one item is left: a chain that
    // leans to the left has its only collapsible triple at the end, so each
    // round collapses one operation. Every item list of operators and names
    // from the syntax tree is complete prefix, which always holds a triple;
    // a round without a collapse would mean it is not.
    std::size_t pos = 0;
    std::size_t checks_without_collapse = 0;
    while (items.size() > 1) {
      // The right operand comes before the left one in the list. For a - b * c the items are - * c
      // b a: position 1 collapses to synth001 = b * c, leaving - synth001 a, and the next round
      // makes synth002 = a - synth001.
      if (items[pos].letter != 'N' && pos + 2 < items.size() && items[pos + 1].letter == 'N' &&
          items[pos + 2].letter == 'N') {
        checks_without_collapse = 0;
        GraphNode* node = new_graph_node();
        node->operation = items[pos].letter;
        node->latency = operation_latency(node->operation);
        node->depth = node->latency;
        next_synth_name();
        node->name = name_buffer_;
        // The new name is printed before the operands are looked up, so an
        // undeclared operand's message follows it.
        std::fprintf(out_, "%s ", node->name.c_str());
        GraphNode* left = find_graph_node(items[pos + 2].name);
        GraphNode* right = find_graph_node(items[pos + 1].name);
        node->source1 = left;
        node->source2 = right;
        add_sink(left, node);
        add_sink(right, node);
        // The result takes the wider operand type, in the order Float, Long, Short, Char. An int
        // or double operand also ends up in the Char branch, but its own node later stops the run
        // in assign_types_and_casts.
        auto either = [&](const char* word) { return left->type == word || right->type == word; };
        if (either("T:Type_Float")) {
          node->type = "T:Type_Float";
        } else if (either("T:Type_Long")) {
          node->type = "T:Type_Long";
        } else if (either("T:Type_Short")) {
          node->type = "T:Type_Short";
        } else {
          node->type = "T:Type_Char";
        }
        std::fputs("collapse\n", out_);
        // The result takes the operator's place as an operand, so an enclosing operator can
        // collapse in turn.
        items[pos] = ExprItem{'N', node->name};
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
                    items.begin() + static_cast<std::ptrdiff_t>(pos) + 3);
      } else if (++checks_without_collapse > items.size()) {
        throw FatalError("Error: Graph 1: expression for " + target_name + " could not be collapsed into operations\n");
      }
      ++pos;
      if (pos >= items.size()) pos = 0;
      for (const ExprItem& item : items) {
        std::fprintf(out_, "XType(%c) Name(%s) ", item.letter, item.name.c_str());
      }
      std::fputs("\n", out_);
    }
  }

  // 5. Connect the target.
  GraphNode* source = current_node_;
  target->source1 = source;
  target->source2 = nullptr;
  if (copy) {
    // A copy is a register stage of one cycle. The other case adds no cycles, since the target
    // just names the result of the last operation. build_graph may later replace the letter by
    // 'O', but the latency set here stays.
    target->operation = 'D';
    target->latency = 1;
    target->depth = 1;
  } else {
    target->operation = 'N';
  }
  add_sink(source, target);
}

void Generator::assign_types_and_casts() {
  // Only the five-letter prefix changes and the counter runs on: after synth004 the first cast is
  // castx005. Operations and casts therefore share the limit on generated names.
  name_buffer_.replace(0, 5, "castx");

  for (GraphNode* n = first_node_; n != nullptr; n = n->next) {
    if (n->type == "T:Type_Long") {
      n->type = "Long";
    } else if (n->type == "T:Type_Short") {
      n->type = "Short";
    } else if (n->type == "T:Type_Char") {
      n->type = "Char";
    } else if (n->type == "T:Type_Float") {
      // Inputs and outputs keep the plain float format while inner nodes use XFloat, so casts
      // appear at the borders. This needs the 'I' and 'O' letters to be set already.
      if (n->operation == 'I' || n->operation == 'O') {
        n->type = "Float";
      } else {
        n->type = "XFloat";
        if (n->operation == '*') {
          n->latency = n->depth = 3;
        } else if (n->operation == '+' || n->operation == '-' || n->operation == '<' || n->operation == '>') {
          n->latency = n->depth = 4;
        }
      }
    }
    if (n->type.empty()) throw FatalError("Error: Graph2 : No Type for Node");
    if (n->type == "T:Type_Int" || n->type == "T:Type_Double") {
      // int and double have no width in the generated hardware.
      throw FatalError("Error: Graph2 : Unsupported Type " + std::string(n->type == "T:Type_Int" ? "int" : "double") +
                       " for Node " + n->name + "\n");
    }
  }

  // Casts are appended to the list being walked and are visited too, but they add nothing because
  // a cast has the type of its one consumer.
  for (GraphNode* p = first_node_; p != nullptr; p = p->next) {
    for (SinkCell* s = p->sinks; s != nullptr; s = s->next) {
      GraphNode* q = s->node;
      if (p->type == q->type) continue;
      std::fprintf(out_, "xxx%s %s %s %s", p->name.c_str(), p->type.c_str(), q->name.c_str(), q->type.c_str());
      GraphNode* c = new_graph_node();
      next_synth_name();
      c->name = name_buffer_;
      c->type = q->type;
      c->operation = 'X';
      c->source1 = p;
      add_sink(c, q);
      c->latency = c->depth = (q->type == "Float") ? 4 : 1;
      // For a * a the first cell redirects source1; at the second cell source1 is no longer p, so
      // source2 gets its own cast.
      if (q->source1 == p) {
        q->source1 = c;
      } else {
        q->source2 = c;
      }
      // The cell is reused for the cast, which keeps p's sink list intact while it is being
      // walked.
      s->node = c;
      c->cast_name = std::string(1, type_letter(p->type)) + "to" + type_letter(q->type);
      std::fprintf(out_, "***%s***   ", c->cast_name.c_str());
    }
  }
}

// Raises each depth to its source's depth plus its own latency until a pass changes nothing.
// Targets stand before their operations in the list, so several passes are normal. For d = a * b +
// c, all long, the product ends at 3, and the sum and d at 4.
void Generator::balance_latencies() {
  max_latency_ = 0;
  unbalanced_ = false;
  Int passes = 0;
  while (true) {
    ++passes;
    Int changes = 0;
    for (GraphNode* n = first_node_; n != nullptr; n = n->next) {
      for (GraphNode* s : {n->source1, n->source2}) {
        if (s != nullptr && n->depth < s->depth + n->latency) {
          n->depth = s->depth + n->latency;
          ++changes;
        }
      }
      max_latency_ = std::max(max_latency_, n->depth);
    }
    std::fprintf(out_, "Balance Iterations %d balances %d\n", static_cast<int>(passes), static_cast<int>(changes));
    if (changes == 0) break;
    // Without a loop every depth is final after as many passes as there are
    // nodes; depths still rising after that come from a variable that
    // depends on itself.
    if (passes > node_count_) {
      unbalanced_ = true;
      break;
    }
  }
}

// Nodes with one source are skipped because their depth already follows directly from it. A source
// keeps the longest wait among its two-operand consumers: in a * b + c the sum has depth 4 and
// latency 1, so c at depth 0 needs a delay of 3.
void Generator::compute_delays() {
  for (GraphNode* n = first_node_; n != nullptr; n = n->next) {
    if (n->source1 != nullptr && n->source2 != nullptr) {
      for (GraphNode* s : {n->source1, n->source2}) {
        const Int slack = n->depth - n->latency - s->depth;
        if (slack != 0 && s->delay < slack) s->delay = slack;
      }
    }
    // An output has no register of its own: its value is its source's,
    // which is ready latency cycles before the output's depth. A copied
    // output (latency 1) thus needs one stage more than its depth shows.
    if (n->operation == 'O') {
      // With a maximum latency of 4, a copied input has depth 1 and latency 1, so it is ready at 0
      // and gets a delay of 4.
      const Int ready = n->depth - n->latency;
      if (ready < max_latency_) n->delay = max_latency_ - ready;
    }
  }
}

// The order matters: variables must exist before statements look them up, roles before types, and
// casts before balancing because they add latency.
void Generator::build_graph() {
  graph_nodes_from_symbols();
  for (cursor_ = token_head_; cursor_ != nullptr && cursor_->next != nullptr; cursor_ = cursor_->next) {
    if (cursor_->text == "T:start_expr_stat") build_expression();
  }
  for (GraphNode* n = first_node_; n != nullptr; n = n->next) {
    // A variable that is never assigned counts as an input, even if nothing reads it. Operation
    // nodes have both sources and a sink, so their letters survive.
    if (n->source1 == nullptr && n->source2 == nullptr) {
      n->operation = 'I';
    } else if (n->sinks == nullptr) {
      n->operation = 'O';
    }
  }
  assign_types_and_casts();
  balance_latencies();
  // In a loop the depths are not final, so no delays are derived from them.
  if (!unbalanced_) compute_delays();
}

void Generator::dump_graph() {
  std::fputs("Start of Graph Linked List\n", out_);
  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    std::fprintf(out_, "GRAPH NODE: %s %s\n", n->name.c_str(), n->type.c_str());
    auto name_of = [](const GraphNode* s) { return s != nullptr ? s->name.c_str() : ""; };
    switch (n->operation) {
    case 'O':
      std::fprintf(out_, "Output Node\n");
      std::fprintf(out_, "Source %s\n", name_of(n->source1));
      break;
    case 'I': std::fputs("Input Node\n", out_); break;
    case 'N':
    case 'X': std::fprintf(out_, "Internal Node : Source1 %s\n", name_of(n->source1)); break;
    case 'D': std::fprintf(out_, "Shift Register : Source1 %s\n", name_of(n->source1)); break;
    default: std::fprintf(out_, "Source1 %s Source2 %s\n", name_of(n->source1), name_of(n->source2)); break;
    }
    // An output was given its letter for having no sinks, so there is nothing to list.
    if (n->operation != 'O') {
      Int index = 0;
      for (const SinkCell* s = n->sinks; s != nullptr; s = s->next) {
        std::fprintf(out_, "Sink %d: %s ", static_cast<int>(index++), s->node->name.c_str());
      }
      std::fputs("\n", out_);
    }
    std::fprintf(out_, "Latency %d Depth %d Operation %c\n", static_cast<int>(n->latency), static_cast<int>(n->depth),
                 n->operation);
  }
  std::fputs("End of Graph Linked List\n", out_);
}

} // namespace exprvhdl
