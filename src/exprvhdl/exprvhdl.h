// exprvhdl: turns the assignment statements of a small C file into a
// latency-balanced VHDL datapath ("vgen.vhd").
//
// One Generator holds the whole state of one run: scanner, syntax tree,
// token list, symbol table, operation graph and VHDL writer. Nodes of every
// structure live in deques owned by the Generator, so pointers between them
// stay valid for the whole run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace exprvhdl {

// Values the generator prints and folds are 32-bit integers with 32-bit
// wrap-around.
using Int = std::int32_t;

// Ends a run: the text is written to standard output (or standard error when
// to_stderr is set) and the program exits with status 1.
class FatalError : public std::runtime_error {
public:
  explicit FatalError(const std::string& text, bool to_stderr = false)
      : std::runtime_error(text), to_stderr_(to_stderr) {}
  bool to_stderr() const { return to_stderr_; }

private:
  bool to_stderr_;
};

struct TreeNode {
  TreeNode* left = nullptr;
  TreeNode* right = nullptr;
  std::string label;
  std::string text;
};

struct Token {
  Token* next = nullptr;
  Token* prev = nullptr;
  std::string text;
};

struct TypeWord {
  TypeWord* next = nullptr;
  std::string text;
};

struct SymbolEntry {
  SymbolEntry* next = nullptr;
  SymbolEntry* prev = nullptr;
  SymbolEntry* next_scope = nullptr;
  std::string name;
  // Points to the head of a type word list; the entries of one declaration
  // share the same head.
  TypeWord** type_words = nullptr;
  std::string qualifier;
  Int scope = 0;
  bool declared = false;
  Int initial_value = 0;
};

struct GraphNode;

struct SinkCell {
  SinkCell* next = nullptr;
  GraphNode* node = nullptr;
};

struct GraphNode {
  GraphNode* next = nullptr;
  GraphNode* prev = nullptr;
  SinkCell* sinks = nullptr;
  SinkCell* last_sink = nullptr; // end of sinks, for appending
  GraphNode* source1 = nullptr;
  GraphNode* source2 = nullptr;
  std::string name;
  std::string type;
  int unsigned_flag = 0;
  char operation = 0;
  std::string cast_name;
  Int latency = 0;
  Int depth = 0;
  Int delay = 0;
};

class Generator {
public:
  // Limits of the fixed-capacity lists.
  static constexpr std::size_t kMaxTokenLength = 510;
  static constexpr std::size_t kMaxInitializerItems = 32;
  static constexpr std::size_t kMaxExpressionItems = 32;
  static constexpr int kMaxNameCounter = 999;
  static constexpr int kParserStackDepth = 200;

  Generator(std::FILE* out, std::FILE* err);

  // ---- source and scanner -------------------------------------------------
  // Sets the source text: a UTF-8 byte-order mark at its start is skipped,
  // CR LF and a CR on its own are line ends, and a byte of value 0 ends the
  // text.
  void set_source(std::string_view bytes);
  // Returns the kind of the next token (0 at end of input) and leaves its text
  // in token_text().
  int next_token();
  const std::string& token_text() const { return token_text_; }
  // Kind of a keyword, or the IDENTIFIER kind for any other word.
  static int keyword_code(std::string_view word);
  void report_syntax_error(const char* message);
  // The parse stack is full: reported as a syntax error of its own kind.
  void report_stack_overflow();

  // ---- parser -------------------------------------------------------------
  // Parses the whole source, running the rule actions; 0 when accepted, 1
  // when the parser gave up.
  int parse_source();
  Int line() const { return line_; }
  void set_line(Int line) { line_ = line; }
  int parse_errors() const { return parse_errors_; }
  void count_parse_error() { ++parse_errors_; }
  // Whether the first syntax error met a token (rather than the end of the
  // input, as in a file with nothing to parse).
  bool first_error_at_token() const { return first_error_at_token_; }
  // What the first syntax error most likely is, from the tokens around it:
  // a character C does not use, a line that ends without ';' before it, a
  // statement outside a function, or nesting deeper than the parse stack
  // holds; empty when none fits.
  const std::string& first_error_hint() const { return first_error_hint_; }

  // ---- syntax tree and token list -----------------------------------------
  void print_trace(std::string_view text);
  TreeNode* new_tree_node(TreeNode* left, TreeNode* right, std::string_view label, std::string_view text = {});
  TreeNode* root() const { return root_; }
  void set_root(TreeNode* node) { root_ = node; }
  void dump_tree(const TreeNode* node);
  void flatten_tree();
  Token* token_head() const { return token_head_; }
  // Texts of the token list in order, the closing empty token left out.
  std::vector<std::string> token_texts() const;

  // ---- symbol table -------------------------------------------------------
  void build_symbol_table();
  void dump_symbol_table();
  SymbolEntry* first_symbol() const { return first_symbol_; }
  // Declared entries in table order.
  std::vector<SymbolEntry*> symbols_in_order() const;

  // ---- operation graph ----------------------------------------------------
  void build_graph();
  void dump_graph();
  GraphNode* first_node() const { return first_node_; }
  GraphNode* find_graph_node(const std::string& name);
  Int max_latency() const { return max_latency_; }
  bool unbalanced() const { return unbalanced_; }

  // ---- VHDL writer --------------------------------------------------------
  // Ends the run naming the first C name that cannot be written into the
  // design as it is: one VHDL does not take (a reserved word, an underscore
  // at either end or doubled), or one that gives a VHDL name, case ignored,
  // that another variable or the design itself already uses.
  void check_vhdl_names();
  // Whether a word, in lower case, is a reserved word of VHDL-2008; and all
  // of them, in alphabetical order.
  static bool is_vhdl_reserved_word(std::string_view word);
  static std::vector<std::string_view> vhdl_reserved_words();
  // Writes the design to path (normally "vgen.vhd") and computes the size
  // estimate.
  void write_vhdl(const std::string& path);
  Int size_estimate() const { return size_estimate_; }
  static Int width_of(const GraphNode* node);
  static Int signal_width_of(const GraphNode* node);
  static bool is_instantiated(const GraphNode* node);

private:
  // scanner
  void scan_comment();
  std::size_t match_length(std::size_t pos, int& kind) const;
  bool at_line_start(std::size_t pos) const;
  void note_first_error(const std::string& hint);
  void print_syntax_error(const char* message);

  // tree
  void flatten_node(const TreeNode* node);

  // symbol table
  SymbolEntry* new_symbol();
  void open_scope();
  void process_declaration();
  void add_type_word(const std::string& text);
  Int eval_initializer(const std::string& name);

  // graph
  GraphNode* new_graph_node();
  void graph_nodes_from_symbols();
  void build_expression();
  void assign_types_and_casts();
  void balance_latencies();
  void compute_delays();
  void next_synth_name();
  void add_sink(GraphNode* source, GraphNode* sink);

  // writer
  void write_entity();
  void write_declarations();
  void write_components();
  void write_process();
  void write_instances();
  void vhd(const char* format, ...) __attribute__((format(printf, 2, 3)));
  std::string read_name(const GraphNode* source) const;
  static Int slack(const GraphNode* consumer, const GraphNode* source);

  std::FILE* out_;
  std::FILE* err_;

  std::string source_;
  std::size_t pos_ = 0;
  std::string token_text_;
  Int line_ = 1;
  int parse_errors_ = 0;
  bool first_error_at_token_ = false;
  std::string first_error_hint_;
  // The token before the current one and the lines both begin on; the
  // depth of braces before the current token.
  std::string previous_text_;
  Int previous_line_ = 0, token_line_ = 0;
  int brace_depth_ = 0, depth_before_token_ = 0;

  std::deque<TreeNode> tree_pool_;
  TreeNode* root_ = nullptr;
  std::deque<Token> token_pool_;
  Token* token_head_ = nullptr;
  Token* current_token_ = nullptr;
  Token* cursor_ = nullptr;

  std::deque<SymbolEntry> symbol_pool_;
  std::deque<TypeWord> type_word_pool_;
  std::deque<TypeWord*> type_list_heads_;
  SymbolEntry* first_symbol_ = nullptr;
  SymbolEntry* current_symbol_ = nullptr;
  Int block_count_ = 0;

  std::deque<GraphNode> graph_pool_;
  std::deque<SinkCell> sink_pool_;
  GraphNode* first_node_ = nullptr;
  GraphNode* last_node_ = nullptr;
  GraphNode* current_node_ = nullptr;
  Int node_count_ = 0;
  std::string name_buffer_ = "synth000";
  int name_counter_ = 0;
  Int max_latency_ = 0;
  bool unbalanced_ = false;

  std::FILE* vhd_ = nullptr;
  std::string vhd_path_;
  Int size_estimate_ = 0;
  Int instance_counter_ = 0;
  std::vector<std::string> declared_components_;
};

// Runs the whole program on its command line: returns the exit status.
int run(int argc, char** argv, std::FILE* out, std::FILE* err);

} // namespace exprvhdl
