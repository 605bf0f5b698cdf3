#pragma once
// An in-memory model of one directed dot graph and the writer that prints it
// as a dot file. A graph holds plain nodes, record nodes whose label is a
// nested tree of fields, and edges whose ends are a whole node or one field
// of a record node; nodes and edges carry free attribute sets, which are
// written in name order. The model only writes dot text; it never reads it.
//
//   auto root = std::make_shared<RecordGraphNode::FieldTreeNonLeaf>();
//   auto in = std::make_shared<RecordGraphNode::FieldTreeLeaf>("port0", "a");
//   root->addChild(in);
//   auto node = std::make_shared<RecordGraphNode>("add1", root);
//   DotGraph graph("g");
//   graph.addNode(node);
//   graph.addEdge(GraphEdge(LeafEdgeEnd::create(node.get(), in.get()), ...));
//   writeDotFile(graph, "dir/g.dot");
//
// Edge ends point at nodes and fields without owning them: every node and
// field an edge refers to must live until the graph is written or dropped
// (adding the node to the same graph is enough).
//
// Texts are byte strings and are written byte for byte. Node names and
// attribute values are written so that the dot reader gets back exactly the
// text that was set: inside a quoted dot text a backslash is written as two
// backslashes and a double quote as a backslash and the quote. Labels of
// record fields are also protected from the record syntax: "{", "}", "|",
// "<" and ">" in a field's label stand for themselves. Record field names
// and attribute names are written as they are.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vorsk {
namespace DotServices {

// The text as the inside of a quoted dot text: every backslash doubled and
// every double quote preceded by a backslash.
std::string escapeDotString(const std::string& text);

// The attribute set of a node or an edge, in name order.
class GraphElementAttributeCollection {
public:
  GraphElementAttributeCollection();
  GraphElementAttributeCollection(const GraphElementAttributeCollection& other);
  GraphElementAttributeCollection& operator=(const GraphElementAttributeCollection& other);
  ~GraphElementAttributeCollection();

  // Inserts the attribute or replaces its value.
  void setAttribute(const std::string& name, const std::string& value);
  // The same for a value that is already in record-label syntax (its field
  // labels escaped for the record): it is written with only the escaping
  // that the quoted dot text itself needs. A later setAttribute of the name
  // makes it a plain value again.
  void setRecordLabelAttribute(const std::string& name, const std::string& recordLabel);
  // The value of a present name (a missing name ends the process).
  std::string getAttributeValue(const std::string& name) const;
  // The names, not the values, in name order.
  std::vector<std::string> getAllAttributesVector() const;
  bool isEmpty() const;
  // [name="value",...] in name order; the empty text for an empty set.
  std::string getDotDeclaration() const;

private:
  std::map<std::string, std::string> m_attributeNameToValueMap;
  // Names whose values are record labels.
  std::set<std::string> m_recordLabelNames;
};

class GraphNode {
public:
  GraphNode(const GraphNode& other);
  virtual ~GraphNode();
  // "name" [attributes]; or "name"; without attributes.
  virtual std::string getDotDeclaration() const;

  // A plain node without attributes.
  static std::shared_ptr<GraphNode> create(const std::string& name);

  void setColour(const std::string& colour);
  // Sets "fillcolor", then "style" to "filled".
  void setFillColour(const std::string& colour);
  void setShape(const std::string& shape);
  // Sets "style"; replaces the "filled" of an earlier setFillColour.
  void setStyle(const std::string& style);

  const std::string& getName() const { return m_name; }
  // The escaped name between double quotes.
  std::string getDotName() const;
  const GraphElementAttributeCollection& getAttributes() const { return m_attributes; }

  // By name only.
  bool operator==(const GraphNode& other) const;
  bool operator!=(const GraphNode& other) const;
  bool operator<(const GraphNode& other) const;

protected:
  explicit GraphNode(const std::string& name);
  void setAttribute(const std::string& name, const std::string& value);
  void setRecordLabelAttribute(const std::string& name, const std::string& recordLabel);

private:
  std::string m_name;
  GraphElementAttributeCollection m_attributes;
};

// A node of shape "record" whose label is built from a tree of fields: a
// leaf is one field with a field name (the port that edges name) and a
// label; a group lays its children out side by side, and a group inside a
// group turns the direction of layout.
class RecordGraphNode : public GraphNode {
public:
  class FieldTreeNode {
  public:
    enum Kind { LEAF = 0, NON_LEAF = 1 };
    FieldTreeNode(const FieldTreeNode&) = default;
    FieldTreeNode& operator=(const FieldTreeNode&) = default;
    virtual ~FieldTreeNode();
    int getKind() const { return m_kind; }

  protected:
    explicit FieldTreeNode(int kind) : m_kind(kind) {}

  private:
    int m_kind;
  };

  class FieldTreeLeaf : public FieldTreeNode {
  public:
    FieldTreeLeaf(const std::string& fieldName, const std::string& label);
    ~FieldTreeLeaf() override;
    const std::string& getFieldName() const { return m_fieldName; }
    const std::string& getLabel() const { return m_label; }

  private:
    std::string m_fieldName;
    std::string m_label;
  };

  class FieldTreeNonLeaf : public FieldTreeNode {
  public:
    FieldTreeNonLeaf();
    ~FieldTreeNonLeaf() override;
    // A copy of the children in display order.
    std::vector<std::shared_ptr<const FieldTreeNode>> getChildren() const { return m_children; }
    void addChild(const std::shared_ptr<const FieldTreeNode>& child);

  private:
    std::vector<std::shared_ptr<const FieldTreeNode>> m_children;
  };

  // Checks the tree (every node present, every group a non-empty
  // FieldTreeNonLeaf, every other node a FieldTreeLeaf; a failed check ends
  // the process), then sets "shape" to "record" and "label" to the record
  // label of the tree.
  RecordGraphNode(const std::string& name, const std::shared_ptr<const FieldTreeNode>& root);
  RecordGraphNode(const RecordGraphNode& other);
  ~RecordGraphNode() override;

  const std::shared_ptr<const FieldTreeNode>& getRoot() const { return m_root; }

private:
  std::shared_ptr<const FieldTreeNode> m_root;
};

// The record label of a field tree: a leaf gives "<field> label" (the label
// escaped for the record syntax), a group its children's texts joined by
// "|", each child group enclosed in braces.
std::string buildRecordLabel(const RecordGraphNode::FieldTreeNode& node);

class EdgeEnd {
public:
  enum EdgeEndType { NODE_EDGE_END = 0, LEAF_EDGE_END = 1 };

  EdgeEnd(const EdgeEnd& other);
  virtual ~EdgeEnd();
  virtual std::string getDotDeclaration() const = 0;
  // Same type and same node name (and, for leaf ends, same field name).
  virtual bool operator==(const EdgeEnd& other) const = 0;
  virtual bool operator!=(const EdgeEnd& other) const;
  // Node ends before leaf ends; then by node name, then by field name.
  virtual bool operator<(const EdgeEnd& other) const = 0;

protected:
  explicit EdgeEnd(EdgeEndType type);
  static EdgeEndType getEdgeEndType(const EdgeEnd& end);

private:
  EdgeEndType m_type;
};

// An end naming a whole node.
class NodeEdgeEnd : public EdgeEnd {
public:
  static std::shared_ptr<EdgeEnd> create(const GraphNode* node);
  NodeEdgeEnd(const NodeEdgeEnd& other);
  ~NodeEdgeEnd() override;

  // The node's dot name.
  std::string getDotDeclaration() const override;
  bool operator==(const EdgeEnd& other) const override;
  bool operator<(const EdgeEnd& other) const override;
  const GraphNode* getNode() const { return m_node; }

private:
  explicit NodeEdgeEnd(const GraphNode* node);
  const GraphNode* m_node;
};

// An end naming one field of a record node.
class LeafEdgeEnd : public EdgeEnd {
public:
  static std::shared_ptr<EdgeEnd> create(const RecordGraphNode* node, const RecordGraphNode::FieldTreeLeaf* leaf);
  LeafEdgeEnd(const LeafEdgeEnd& other);
  ~LeafEdgeEnd() override;

  // "node":field, the field name unquoted.
  std::string getDotDeclaration() const override;
  bool operator==(const EdgeEnd& other) const override;
  bool operator<(const EdgeEnd& other) const override;
  const RecordGraphNode* getNode() const { return m_node; }
  const RecordGraphNode::FieldTreeLeaf* getLeaf() const { return m_leaf; }

private:
  LeafEdgeEnd(const RecordGraphNode* node, const RecordGraphNode::FieldTreeLeaf* leaf);
  const RecordGraphNode* m_node;
  const RecordGraphNode::FieldTreeLeaf* m_leaf;
};

class GraphEdge {
public:
  // An edge written from the from-end to the to-end, without attributes.
  GraphEdge(const std::shared_ptr<const EdgeEnd>& from, const std::shared_ptr<const EdgeEnd>& to);
  GraphEdge(const GraphEdge& other);
  GraphEdge& operator=(const GraphEdge& other);
  ~GraphEdge();

  // Flag on and "dir" set to "back"; the edge is still written from its
  // from-end to its to-end.
  void setAsBackEdge();
  // Flag off and "dir" set to "forward".
  void unsetAsBackEdge();
  bool isBackEdge() const { return m_isBackEdge; }
  void setLabel(const std::string& label);
  void setColour(const std::string& colour);

  // from -> to [attributes];
  std::string getDotDeclaration() const;
  const GraphElementAttributeCollection& getAttributes() const { return m_attributes; }
  const std::shared_ptr<const EdgeEnd>& getFromEnd() const { return m_from; }
  const std::shared_ptr<const EdgeEnd>& getToEnd() const { return m_to; }

  // By the two ends only; attributes and the flag take no part.
  bool operator==(const GraphEdge& other) const;
  bool operator!=(const GraphEdge& other) const;
  bool operator<(const GraphEdge& other) const;

private:
  GraphElementAttributeCollection m_attributes;
  std::shared_ptr<const EdgeEnd> m_from;
  std::shared_ptr<const EdgeEnd> m_to;
  bool m_isBackEdge = false;
};

class DotGraph {
public:
  // Any other value of the underlying type is written as an empty line.
  enum LayoutDirection : int { TOP_TO_BOTTOM = 0, LEFT_TO_RIGHT = 1 };
  static const LayoutDirection DEFAULT_LAYOUT_DIRECTION_IN_DOT;

  // An empty graph laid out top to bottom.
  explicit DotGraph(const std::string& name);
  DotGraph(const DotGraph& other);
  DotGraph& operator=(const DotGraph& other);
  ~DotGraph();

  // Appends the node; a second node of the same name ends the process.
  void addNode(const std::shared_ptr<const GraphNode>& graphNode);
  // Appends a copy of the edge, unless an edge with equal ends was added
  // before: then the first one stays and nothing happens.
  void addEdge(const GraphEdge& edge);
  std::vector<const GraphNode*> getNodes() const;
  std::vector<GraphEdge> getEdges() const { return m_edges; }
  const std::string& getName() const { return m_name; }
  void setLayoutDirection(LayoutDirection direction) { m_layoutDirection = direction; }
  LayoutDirection getLayoutDirection() const { return m_layoutDirection; }

private:
  struct NodeNameLess {
    bool operator()(const std::shared_ptr<const GraphNode>& a, const std::shared_ptr<const GraphNode>& b) const {
      return *a < *b;
    }
  };

  std::string m_name;
  LayoutDirection m_layoutDirection;
  std::vector<std::shared_ptr<const GraphNode>> m_nodes;
  std::vector<GraphEdge> m_edges;
  std::set<std::shared_ptr<const GraphNode>, NodeNameLess> m_nodesSet;
  std::set<GraphEdge> m_edgesSet;
};

// Writes the graph to the file (forward slashes separate directories),
// replacing earlier content: the header, the layout direction, every node,
// every edge, the closing brace and one empty line. Answers false when the
// file could not be opened or written; a file that was opened but could not
// be written completely is removed.
bool writeDotFile(const DotGraph& graph, const std::string& fileName);

} // namespace DotServices
} // namespace vorsk
