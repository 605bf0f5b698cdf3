// Symbol table: the declared variables with their type words, qualifier,
// block number and folded constant initialiser.
#include <cstdint>

#include "exprvhdl/exprvhdl.h"

namespace exprvhdl {

namespace {

bool is_type_word(const std::string& t) {
  return t == "T:Type_Long" || t == "T:Type_Short" || t == "T:Type_Char" || t == "T:Type_Float" ||
         t == "T:Type_Double" || t == "T:Type_Int" || t == "T:Type_Unsigned";
}

// Decimal value of the leading digits, with 32-bit wrap-around.
Int leading_decimal(const std::string& text) {
  // Unsigned arithmetic keeps overflow defined: 4294967297 comes out as 1. A suffix ends the loop,
  // so 12u gives 12, and text without a leading digit gives 0.
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
  }
  return static_cast<Int>(value);
}

struct InitItem {
  char op; // '*', '+', '-', or 0 for a value
  Int value;
};

} // namespace

// Makes the new entry current but does not link it; the callers set next, prev or next_scope.
// Entries and list heads are kept by address, so the pools must not move their elements as they
// grow.
SymbolEntry* Generator::new_symbol() {
  SymbolEntry& entry = symbol_pool_.emplace_back();
  entry.type_words = &type_list_heads_.emplace_back(nullptr);
  entry.scope = block_count_;
  if (first_symbol_ == nullptr) first_symbol_ = &entry;
  current_symbol_ = &entry;
  return &entry;
}

// Points the whole prev chain of the block so far at the new entry, so a walk can go on from
// whichever entry it stops at. The new entry has no prev, which keeps chains of different blocks
// apart.
void Generator::open_scope() {
  SymbolEntry* remembered = current_symbol_;
  SymbolEntry* fresh = new_symbol();
  for (SymbolEntry* e = remembered; e != nullptr; e = e->prev) e->next_scope = fresh;
}

void Generator::add_type_word(const std::string& text) {
  TypeWord& cell = type_word_pool_.emplace_back();
  cell.text = text;
  TypeWord** slot = current_symbol_->type_words;
  while (*slot != nullptr) slot = &(*slot)->next;
  *slot = &cell;
}

// Expects cursor_ inside the initialiser and leaves it on T:end_expr or on the last cell of the
// list. Throws FatalError when no single value results.
Int Generator::eval_initializer(const std::string& name) {
  std::vector<InitItem> items;
  while (cursor_ != nullptr && cursor_->next != nullptr && cursor_->text != "T:end_expr") {
    const std::string& t = cursor_->text;
    InitItem item{0, 0};
    bool is_item = true;
    if (t == "OP:*") {
      item.op = '*';
    } else if (t == "OP:+") {
      item.op = '+';
    } else if (t == "OP:-") {
      item.op = '-';
    } else if (t == "T:INTEGER_CONSTANT" && cursor_->next->next != nullptr) {
      cursor_ = cursor_->next;
      item.value = leading_decimal(cursor_->text);
    } else {
      is_item = false; // other tokens, unary operators among them, are passed over
    }
    if (is_item) {
      // Joining n constants takes n - 1 operators, hence the message's limit of half as many
      // constants.
      if (items.size() == kMaxInitializerItems) {
        throw FatalError("Error: Symbol table: initializer of " + name + " has more than " +
                         std::to_string(kMaxInitializerItems) + " items (at most " +
                         std::to_string(kMaxInitializerItems / 2) + " constants); fold part of it by hand\n");
      }
      items.push_back(item);
    }
    cursor_ = cursor_->next;
  }

  const std::string unfoldable = "Error: Symbol table: initializer of " + name + " cannot be folded to a constant\n";
  if (items.empty()) throw FatalError(unfoldable);

  // The items are in prefix order: an operator, its right operand, its left
  // operand. Fold the first operator followed by two values, scanning
  // cyclically, until one value is left.
  std::size_t pos = 0;
  std::size_t checks_without_fold = 0;
  while (items.size() > 1) {
    // For 2+3*4 the items are + * 4 3 2. The + is not yet followed by two values, so * folds
    // first, giving + 12 2, and the next round gives 14.
    if (pos + 2 < items.size() && items[pos].op != 0 && items[pos + 1].op == 0 && items[pos + 2].op == 0) {
      const auto right = static_cast<std::uint32_t>(items[pos + 1].value);
      const auto left = static_cast<std::uint32_t>(items[pos + 2].value);
      std::uint32_t r = 0;
      switch (items[pos].op) {
      case '*': r = left * right; break;
      case '+': r = left + right; break;
      default: r = left - right; break;
      }
      items[pos] = InitItem{0, static_cast<Int>(r)};
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
                  items.begin() + static_cast<std::ptrdiff_t>(pos) + 3);
      // The list has just become shorter and a new triple may have formed, so the count for a full
      // round starts again.
      checks_without_fold = 0;
    } else if (++checks_without_fold > items.size()) {
      // A whole round without a fold: an operand is missing or an operator
      // is not one of + - *.
      throw FatalError(unfoldable);
    }
    ++pos;
    if (pos >= items.size()) pos = 0;
  }
  // A lone operator never enters the loop above and is caught here.
  if (items.front().op != 0) throw FatalError(unfoldable);

  std::fprintf(out_, "Value : %d", static_cast<int>(items.front().value));
  return items.front().value;
}

void Generator::process_declaration() {
  // The entry made by new_symbol for a block is still undeclared and takes the block's first
  // declaration; later declarations chain a new one behind it.
  if (current_symbol_->declared) {
    SymbolEntry* previous = current_symbol_;
    SymbolEntry* fresh = new_symbol();
    previous->next = fresh;
    fresh->prev = previous;
  }
  current_symbol_->declared = true;
  int declarators = 0;

  while (cursor_ != nullptr && cursor_->next != nullptr && cursor_->text != "S:END") {
    const std::string& t = cursor_->text;
    if (is_type_word(t)) {
      add_type_word(t);
    } else if (t == "T:Const" || t == "T:Volatile") {
      if (!current_symbol_->qualifier.empty()) std::fputs("type qualifier already exists", out_);
      current_symbol_->qualifier = t;
    } else if (t == "T:IDENTIFIER") {
      ++declarators;
      if (declarators >= 2) {
        SymbolEntry* previous = current_symbol_;
        SymbolEntry* fresh = new_symbol();
        // Shares the list head instead of copying the words: in "long a, b" both entries show the
        // same type, and a word added through one appears in both.
        fresh->type_words = previous->type_words;
        previous->next = fresh;
        fresh->prev = previous;
        fresh->declared = true;
      }
      if (cursor_->next->next != nullptr) {
        cursor_ = cursor_->next;
        current_symbol_->name = cursor_->text;
      }
      std::fprintf(out_, "Scope %d ID %s\n", static_cast<int>(block_count_), current_symbol_->name.c_str());
    } else if (t == "B:decl=init") {
      for (int skip = 0; skip < 2 && cursor_->next != nullptr && cursor_->next->next != nullptr; ++skip) {
        cursor_ = cursor_->next;
      }
      current_symbol_->initial_value = eval_initializer(current_symbol_->name);
      // On the last cell the step below would make cursor_ null, while the caller still has to
      // read its next.
      if (cursor_->next == nullptr) break;
    }
    cursor_ = cursor_->next;
  }
}

void Generator::build_symbol_table() {
  // process_declaration reads current_symbol_ unchecked, so an entry must exist before the first
  // token.
  new_symbol();
  for (cursor_ = token_head_; cursor_ != nullptr && cursor_->next != nullptr; cursor_ = cursor_->next) {
    if (cursor_->text == "{") {
      // Must precede open_scope, since new_symbol copies the count into the entry's scope. The
      // count never goes back at a closing brace, so blocks are numbered in order of opening.
      ++block_count_;
      open_scope();
    } else if (cursor_->text == "S:Declaration") {
      process_declaration();
      if (cursor_ == nullptr) break;
    }
  }
}

std::vector<SymbolEntry*> Generator::symbols_in_order() const {
  std::vector<SymbolEntry*> entries;
  for (SymbolEntry* e = first_symbol_; e != nullptr;) {
    // An undeclared entry belongs to a block without declarations; it is left out, but its
    // next_scope still leads on to the following block.
    while (e->declared) {
      entries.push_back(e);
      if (e->next == nullptr) break;
      e = e->next;
    }
    e = e->next_scope;
  }
  return entries;
}

void Generator::dump_symbol_table() {
  std::fputs("Start of Table\n", out_);
  for (const SymbolEntry* e : symbols_in_order()) {
    std::fprintf(out_, "%d %s ", static_cast<int>(e->scope), e->name.c_str());
    for (const TypeWord* w = *e->type_words; w != nullptr; w = w->next) {
      std::fprintf(out_, "%s ", w->text.c_str());
    }
    std::fputs("\n", out_);
  }
  std::fputs("End of Table\n", out_);
}

} // namespace exprvhdl
