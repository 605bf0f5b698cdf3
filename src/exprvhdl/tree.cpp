// Syntax tree, parser trace and the flattened token list.
#include "exprvhdl/exprvhdl.h"

namespace exprvhdl {

Generator::Generator(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

void Generator::print_trace(std::string_view text) {
  // Texts that begin with "N" are never shown.
  if (!text.empty() && text.front() == 'N') return;
  std::fwrite(text.data(), 1, text.size(), out_);
}

TreeNode* Generator::new_tree_node(TreeNode* left, TreeNode* right, std::string_view label, std::string_view text) {
  TreeNode& node = tree_pool_.emplace_back();
  node.left = left;
  node.right = right;
  node.label = label;
  node.text = text;
  return &node;
}

// Both walks are pre-order (node, left tree, right tree) with an explicit
// stack: statement and declaration lists make trees as deep as the file is
// long.
template <typename Visit>
static void pre_order(const TreeNode* root, Visit visit) {
  std::vector<const TreeNode*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    const TreeNode* node = pending.back();
    pending.pop_back();
    visit(node);
    if (node->right != nullptr) pending.push_back(node->right);
    if (node->left != nullptr) pending.push_back(node->left);
  }
}

void Generator::dump_tree(const TreeNode* node) {
  Int counter = 0;
  pre_order(node, [&](const TreeNode* n) {
    std::fprintf(out_, "node %d:   ", static_cast<int>(counter));
    ++counter;
    std::fprintf(out_, "%s ", n->label.c_str());
    std::fprintf(out_, "%s\n", n->text.c_str());
  });
}

void Generator::flatten_node(const TreeNode* node) {
  auto append = [this](const std::string& text) {
    current_token_->text = text;
    Token& next = token_pool_.emplace_back();
    next.prev = current_token_;
    current_token_->next = &next;
    current_token_ = &next;
  };
  pre_order(node, [&](const TreeNode* n) {
    if (!n->label.empty()) append(n->label);
    if (!n->text.empty()) append(n->text);
  });
}

void Generator::flatten_tree() {
  token_head_ = &token_pool_.emplace_back();
  current_token_ = token_head_;
  flatten_node(root_);
}

std::vector<std::string> Generator::token_texts() const {
  std::vector<std::string> texts;
  for (const Token* t = token_head_; t != nullptr && t->next != nullptr; t = t->next) {
    texts.push_back(t->text);
  }
  return texts;
}

} // namespace exprvhdl
