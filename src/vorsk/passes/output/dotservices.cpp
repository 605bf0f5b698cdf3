/*
 * Builds directed graphs in memory and writes them as text in the dot language. Nodes and edges
 * collect attributes, and edge ends name either a whole node or one field of a record node. A
 * graph keeps its nodes and edges in the order they were added, with a set beside each list to
 * detect repeats. Writing a file asks each node and then each edge for its declaration, and
 * quoting is applied there, so attribute values are stored unescaped.
 */
#include "vorsk/passes/output/dotservices.h"

#include <cstdio>
#include <deque>
#include <fstream>

#include "vorsk/vorskassert.h"

namespace vorsk {
namespace DotServices {

namespace {

// The inside of a quoted dot text for a value that is already in the
// syntax of its reader (a record label): backslashes stand as they are,
// except that a run of them right before a double quote or at the end is
// made even, so that it cannot take the quote (or the closing quote) with
// it; every double quote gets its backslash.
std::string escapeVerbatim(const std::string& text) {
  // The counter holds the length of the backslash run just copied. For a\"b the run is 1 at the
  // quote, so one backslash is added to make it even and the quote then gets its own, giving
  // a\\\"b. A run of 2 before a quote is left alone.
  std::string out;
  out.reserve(text.size() + 2);
  std::size_t run = 0;
  for (char c : text) {
    if (c == '\\') {
      ++run;
      out += c;
      continue;
    }
    if (c == '"') {
      if (run % 2 == 1) out += '\\';
      out += "\\\"";
    } else {
      out += c;
    }
    run = 0;
  }
  if (run % 2 == 1) out += '\\';
  return out;
}

// A field label in record syntax: a backslash stands for itself doubled, and
// the characters that shape a record are escaped by a backslash.
std::string escapeRecordText(const std::string& text) {
  // The label a|b becomes a\|b, so the bar is shown and does not split the field. Double quotes
  // pass unchanged, because escapeVerbatim() handles them when the attribute is printed.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '\\':
    case '{':
    case '}':
    case '|':
    case '<':
    case '>':
      out += '\\';
      break;
    default:
      break;
    }
    out += c;
  }
  return out;
}

} // namespace

// Backslashes are doubled as well as quotes, so a text such as dir\name is shown literally and \n
// is not read as a line break.
std::string escapeDotString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------- attributes

GraphElementAttributeCollection::GraphElementAttributeCollection() = default;
GraphElementAttributeCollection::GraphElementAttributeCollection(const GraphElementAttributeCollection& other) = default;
GraphElementAttributeCollection& GraphElementAttributeCollection::operator=(
    const GraphElementAttributeCollection& other) = default;
GraphElementAttributeCollection::~GraphElementAttributeCollection() = default;

void GraphElementAttributeCollection::setAttribute(const std::string& name, const std::string& value) {
  m_attributeNameToValueMap[name] = value;
  // Drops the record mark left by an earlier setRecordLabelAttribute() for this name; otherwise
  // the new plain value would be printed with the lighter escaping.
  m_recordLabelNames.erase(name);
}

void GraphElementAttributeCollection::setRecordLabelAttribute(const std::string& name,
                                                              const std::string& recordLabel) {
  m_attributeNameToValueMap[name] = recordLabel;
  m_recordLabelNames.insert(name);
}

// The attribute must have been set; a missing name fails the assertion and does not yield an empty
// string.
std::string GraphElementAttributeCollection::getAttributeValue(const std::string& name) const {
  auto it = m_attributeNameToValueMap.find(name);
  VORSK_ASSERT(it != m_attributeNameToValueMap.end());
  return it->second;
}

std::vector<std::string> GraphElementAttributeCollection::getAllAttributesVector() const {
  std::vector<std::string> names;
  names.reserve(m_attributeNameToValueMap.size());
  for (const auto& entry : m_attributeNameToValueMap) names.push_back(entry.first);
  return names;
}

bool GraphElementAttributeCollection::isEmpty() const { return m_attributeNameToValueMap.empty(); }

// An empty collection gives an empty string, not a pair of brackets. One attribute color with the
// value red gives [color="red"]. Names are printed as they are; only values are escaped.
std::string GraphElementAttributeCollection::getDotDeclaration() const {
  if (m_attributeNameToValueMap.empty()) return std::string();
  std::string out = "[";
  bool first = true;
  for (const auto& entry : m_attributeNameToValueMap) {
    if (!first) out += ',';
    first = false;
    const bool recordLabel = m_recordLabelNames.count(entry.first) != 0;
    out += entry.first;
    out += "=\"";
    out += recordLabel ? escapeVerbatim(entry.second) : escapeDotString(entry.second);
    out += '"';
  }
  out += ']';
  return out;
}

// ---------------------------------------------------------------- nodes

GraphNode::GraphNode(const std::string& name) : m_name(name) {}
GraphNode::GraphNode(const GraphNode& other) = default;
GraphNode::~GraphNode() = default;

std::shared_ptr<GraphNode> GraphNode::create(const std::string& name) {
  return std::shared_ptr<GraphNode>(new GraphNode(name));
}

std::string GraphNode::getDotDeclaration() const {
  if (m_attributes.isEmpty()) return getDotName() + ";";
  return getDotName() + " " + m_attributes.getDotDeclaration() + ";";
}

void GraphNode::setColour(const std::string& colour) { setAttribute("color", colour); }

// Dot paints the fill colour only when the style is filled, so both are set. This replaces a style
// set earlier, and a later setStyle() replaces filled in turn.
void GraphNode::setFillColour(const std::string& colour) {
  setAttribute("fillcolor", colour);
  setAttribute("style", "filled");
}

void GraphNode::setShape(const std::string& shape) { setAttribute("shape", shape); }
void GraphNode::setStyle(const std::string& style) { setAttribute("style", style); }

std::string GraphNode::getDotName() const { return "\"" + escapeDotString(m_name) + "\""; }

// A node's identity is its name alone: two nodes with different attributes but the same name
// compare equal.
bool GraphNode::operator==(const GraphNode& other) const { return m_name == other.m_name; }
bool GraphNode::operator!=(const GraphNode& other) const { return m_name != other.m_name; }
bool GraphNode::operator<(const GraphNode& other) const { return m_name < other.m_name; }

void GraphNode::setAttribute(const std::string& name, const std::string& value) {
  m_attributes.setAttribute(name, value);
}

void GraphNode::setRecordLabelAttribute(const std::string& name, const std::string& recordLabel) {
  m_attributes.setRecordLabelAttribute(name, recordLabel);
}

// ---------------------------------------------------------------- record nodes

RecordGraphNode::FieldTreeNode::~FieldTreeNode() = default;

RecordGraphNode::FieldTreeLeaf::FieldTreeLeaf(const std::string& fieldName, const std::string& label)
    : FieldTreeNode(LEAF), m_fieldName(fieldName), m_label(label) {}
RecordGraphNode::FieldTreeLeaf::~FieldTreeLeaf() = default;

RecordGraphNode::FieldTreeNonLeaf::FieldTreeNonLeaf() : FieldTreeNode(NON_LEAF) {}
RecordGraphNode::FieldTreeNonLeaf::~FieldTreeNonLeaf() = default;

void RecordGraphNode::FieldTreeNonLeaf::addChild(const std::shared_ptr<const FieldTreeNode>& child) {
  m_children.push_back(child);
}

namespace {

// Walks the tree breadth first and ends the process at the first node that
// is missing, a group that is not a non-empty FieldTreeNonLeaf, or another
// node that is not a FieldTreeLeaf.
void checkFieldTree(const std::shared_ptr<const RecordGraphNode::FieldTreeNode>& root) {
  std::deque<const RecordGraphNode::FieldTreeNode*> queue;
  queue.push_back(root.get());
  while (!queue.empty()) {
    const RecordGraphNode::FieldTreeNode* treeNode = queue.front();
    queue.pop_front();
    // Children are queued without a check, so a null child, or a null root, is caught here when
    // its turn comes.
    VORSK_ASSERT(treeNode != NULL);
    if (treeNode->getKind() == RecordGraphNode::FieldTreeNode::NON_LEAF) {
      const auto* nonLeafNode = dynamic_cast<const RecordGraphNode::FieldTreeNonLeaf*>(treeNode);
      VORSK_ASSERT(nonLeafNode != NULL);
      VORSK_ASSERT(nonLeafNode->getChildren().size() != 0);
      for (const auto& child : nonLeafNode->getChildren()) queue.push_back(child.get());
    } else {
      const auto* leafNode = dynamic_cast<const RecordGraphNode::FieldTreeLeaf*>(treeNode);
      VORSK_ASSERT(leafNode != NULL);
    }
  }
}

} // namespace

// Fields are joined by bars and nested groups are put in braces, which turn the layout direction
// in a record. A root group with leaf a labelled A and a subgroup of leaves b and c labelled B and
// C gives <a> A|{<b> B|<c> C}. The root gets no braces of its own.
std::string buildRecordLabel(const RecordGraphNode::FieldTreeNode& node) {
  if (node.getKind() != RecordGraphNode::FieldTreeNode::NON_LEAF) {
    const auto& leaf = static_cast<const RecordGraphNode::FieldTreeLeaf&>(node);
    return "<" + leaf.getFieldName() + "> " + escapeRecordText(leaf.getLabel());
  }
  const auto& group = static_cast<const RecordGraphNode::FieldTreeNonLeaf&>(node);
  std::string out;
  bool first = true;
  for (const auto& child : group.getChildren()) {
    if (!first) out += '|';
    first = false;
    if (child->getKind() == RecordGraphNode::FieldTreeNode::NON_LEAF)
      out += "{" + buildRecordLabel(*child) + "}";
    else
      out += buildRecordLabel(*child);
  }
  return out;
}

RecordGraphNode::RecordGraphNode(const std::string& name, const std::shared_ptr<const FieldTreeNode>& root)
    : GraphNode(name), m_root(root) {
  // The check must come before the label is built, because buildRecordLabel() casts by kind and
  // dereferences children without testing them.
  checkFieldTree(m_root);
  setAttribute("shape", "record");
  // Stored as a record label because its backslashes are already record syntax; plain escaping
  // would double them and show them as text.
  setRecordLabelAttribute("label", buildRecordLabel(*m_root));
}

RecordGraphNode::RecordGraphNode(const RecordGraphNode& other) = default;
RecordGraphNode::~RecordGraphNode() = default;

// ---------------------------------------------------------------- edge ends

EdgeEnd::EdgeEnd(EdgeEndType type) : m_type(type) {}
EdgeEnd::EdgeEnd(const EdgeEnd& other) = default;
EdgeEnd::~EdgeEnd() = default;
bool EdgeEnd::operator!=(const EdgeEnd& other) const { return !(*this == other); }
EdgeEnd::EdgeEndType EdgeEnd::getEdgeEndType(const EdgeEnd& end) { return end.m_type; }

// Only the raw pointer is kept, so the node must outlive this end and any edge that shares it.
NodeEdgeEnd::NodeEdgeEnd(const GraphNode* node) : EdgeEnd(NODE_EDGE_END), m_node(node) {}
NodeEdgeEnd::NodeEdgeEnd(const NodeEdgeEnd& other) = default;
NodeEdgeEnd::~NodeEdgeEnd() = default;

std::shared_ptr<EdgeEnd> NodeEdgeEnd::create(const GraphNode* node) {
  return std::shared_ptr<EdgeEnd>(new NodeEdgeEnd(node));
}

std::string NodeEdgeEnd::getDotDeclaration() const { return m_node->getDotName(); }

bool NodeEdgeEnd::operator==(const EdgeEnd& other) const {
  // The type tag is compared first, since it is what makes the static cast below valid.
  if (getEdgeEndType(other) != NODE_EDGE_END) return false;
  return *m_node == *static_cast<const NodeEdgeEnd&>(other).m_node;
}

bool NodeEdgeEnd::operator<(const EdgeEnd& other) const {
  // Ends of different kinds are ordered by their enumerator values, which keeps the ordering
  // consistent when one set mixes both kinds.
  if (getEdgeEndType(other) != NODE_EDGE_END) return NODE_EDGE_END < getEdgeEndType(other);
  return *m_node < *static_cast<const NodeEdgeEnd&>(other).m_node;
}

LeafEdgeEnd::LeafEdgeEnd(const RecordGraphNode* node, const RecordGraphNode::FieldTreeLeaf* leaf)
    : EdgeEnd(LEAF_EDGE_END), m_node(node), m_leaf(leaf) {}
LeafEdgeEnd::LeafEdgeEnd(const LeafEdgeEnd& other) = default;
LeafEdgeEnd::~LeafEdgeEnd() = default;

std::shared_ptr<EdgeEnd> LeafEdgeEnd::create(const RecordGraphNode* node,
                                             const RecordGraphNode::FieldTreeLeaf* leaf) {
  return std::shared_ptr<EdgeEnd>(new LeafEdgeEnd(node, leaf));
}

// For node n1 and field f0 this gives "n1":f0, where f0 matches the <f0> mark that
// buildRecordLabel() put in the label.
std::string LeafEdgeEnd::getDotDeclaration() const { return m_node->getDotName() + ":" + m_leaf->getFieldName(); }

bool LeafEdgeEnd::operator==(const EdgeEnd& other) const {
  if (getEdgeEndType(other) != LEAF_EDGE_END) return false;
  const auto& rhs = static_cast<const LeafEdgeEnd&>(other);
  // Leaves are compared by field name, not by address, so two leaf objects with the same field
  // name on equal nodes are equal ends.
  return *m_node == *rhs.m_node && m_leaf->getFieldName() == rhs.m_leaf->getFieldName();
}

bool LeafEdgeEnd::operator<(const EdgeEnd& other) const {
  if (getEdgeEndType(other) != LEAF_EDGE_END) return LEAF_EDGE_END < getEdgeEndType(other);
  const auto& rhs = static_cast<const LeafEdgeEnd&>(other);
  if (*m_node != *rhs.m_node) return *m_node < *rhs.m_node;
  return m_leaf->getFieldName() < rhs.m_leaf->getFieldName();
}

// ---------------------------------------------------------------- edges

GraphEdge::GraphEdge(const std::shared_ptr<const EdgeEnd>& from, const std::shared_ptr<const EdgeEnd>& to)
    : m_from(from), m_to(to) {}
GraphEdge::GraphEdge(const GraphEdge& other) = default;
GraphEdge& GraphEdge::operator=(const GraphEdge& other) = default;
GraphEdge::~GraphEdge() = default;

void GraphEdge::setAsBackEdge() {
  m_isBackEdge = true;
  m_attributes.setAttribute("dir", "back");
}

// Writes an explicit forward and does not remove the attribute, so the edge still prints a dir
// entry afterwards.
void GraphEdge::unsetAsBackEdge() {
  m_isBackEdge = false;
  m_attributes.setAttribute("dir", "forward");
}

void GraphEdge::setLabel(const std::string& label) { m_attributes.setAttribute("label", label); }
void GraphEdge::setColour(const std::string& colour) { m_attributes.setAttribute("color", colour); }

std::string GraphEdge::getDotDeclaration() const {
  std::string attributes = m_attributes.isEmpty() ? std::string() : " " + m_attributes.getDotDeclaration();
  return m_from->getDotDeclaration() + " -> " + m_to->getDotDeclaration() + attributes + ";";
}

// Only the two ends count, and their order matters. Label, colour and back-edge state are ignored,
// so two edges from a to b with different labels are equal.
bool GraphEdge::operator==(const GraphEdge& other) const { return *m_from == *other.m_from && *m_to == *other.m_to; }
bool GraphEdge::operator!=(const GraphEdge& other) const { return !(*this == other); }

bool GraphEdge::operator<(const GraphEdge& other) const {
  if (*m_from != *other.m_from) return *m_from < *other.m_from;
  return *m_to < *other.m_to;
}

// ---------------------------------------------------------------- graphs

const DotGraph::LayoutDirection DotGraph::DEFAULT_LAYOUT_DIRECTION_IN_DOT = DotGraph::TOP_TO_BOTTOM;

DotGraph::DotGraph(const std::string& name) : m_name(name), m_layoutDirection(DEFAULT_LAYOUT_DIRECTION_IN_DOT) {}
DotGraph::DotGraph(const DotGraph& other) = default;
DotGraph& DotGraph::operator=(const DotGraph& other) = default;
DotGraph::~DotGraph() = default;

// Adding a node that the set already holds is a caller's error and fails the assertion, unlike a
// repeated edge. The set finds repeats, while the vector keeps the order for output.
void DotGraph::addNode(const std::shared_ptr<const GraphNode>& graphNode) {
  VORSK_ASSERT(m_nodesSet.find(graphNode) == m_nodesSet.end());
  m_nodesSet.insert(graphNode);
  m_nodes.push_back(graphNode);
}

void DotGraph::addEdge(const GraphEdge& edge) {
  // A repeated edge is dropped silently: the first one stays with its own attributes, and those of
  // the later one are lost.
  if (!m_edgesSet.insert(edge).second) return;
  m_edges.push_back(edge);
}

// The pointers are borrowed from the graph's shared pointers, so they should not be kept beyond
// the graph.
std::vector<const GraphNode*> DotGraph::getNodes() const {
  std::vector<const GraphNode*> nodes;
  nodes.reserve(m_nodes.size());
  for (const auto& node : m_nodes) nodes.push_back(node.get());
  return nodes;
}

// An existing file of that name is truncated on opening, so its former content is gone even if
// writing fails later. False means that no complete file was written.
bool writeDotFile(const DotGraph& graph, const std::string& fileName) {
  std::ofstream out(fileName, std::ios::out | std::ios::trunc);
  if (!out.is_open()) return false;
  out << "digraph \"" << escapeDotString(graph.getName()) << "\" {\n";
  switch (graph.getLayoutDirection()) {
  case DotGraph::TOP_TO_BOTTOM:
    out << "    rankdir=TB;\n";
    break;
  case DotGraph::LEFT_TO_RIGHT:
    out << "    rankdir=LR;\n";
    break;
  default:
    out << "    \n";
    break;
  }
  for (const GraphNode* node : graph.getNodes()) out << "    " << node->getDotDeclaration() << "\n";
  for (const GraphEdge& edge : graph.getEdges()) out << "    " << edge.getDotDeclaration() << "\n";
  out << "}\n\n";
  // Closing flushes the buffer, so an error such as a full disk may show only now. The stream is
  // therefore tested after the close, and a partly written file is removed.
  out.close();
  if (out.fail()) {
    std::remove(fileName.c_str());
    return false;
  }
  return true;
}

} // namespace DotServices
} // namespace vorsk
