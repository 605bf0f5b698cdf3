#pragma once
// The data path of a folded machine as a dot graph, a report for people:
// one node per functional unit (red) and per storage implementation (blue),
// one edge per pair of components that a wire joins, in either direction.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace folder {

struct MachineDescription;

using DotAttributeMap = std::map<std::string, std::string>;

// The attribute list of a node or an edge: "[" then name="value" pairs in
// name order separated by commas, then "]"; the empty string for no
// attributes. Names and values are written as they are.
std::string formatDotAttributes(const DotAttributeMap& attributes);

struct DataPathDotNode {
  std::string name;
  DotAttributeMap attributes;
};

struct DataPathDotEdge {
  DotAttributeMap attributes;
  DataPathDotNode source;
  DataPathDotNode target;
  // By source name, then target name.
  bool operator<(const DataPathDotEdge& other) const;
};

struct DataPathDotGraph {
  boost::filesystem::path file;
  std::vector<DataPathDotNode> nodes;
  // An edge between names already joined is not added again.
  std::set<DataPathDotEdge> edges;
};

class DotSerialiser {
public:
  // Builds the graph of the machine and writes it to the file, replacing
  // an earlier file. A file that cannot be written is left as it is,
  // without a message.
  void serialiseToDotFile(const boost::filesystem::path& file, const MachineDescription& description) const;
  // The graph of the machine: units then storage, each in identifier order;
  // edges from every unit to the storage it drives and from every storage
  // to the units it drives.
  DataPathDotGraph buildGraph(const boost::filesystem::path& file, const MachineDescription& description) const;
  // The dot text of the graph. Names are quoted and escaped so that they
  // read back as they are.
  std::string graphText(const DataPathDotGraph& graph) const;
};

} // namespace folder
