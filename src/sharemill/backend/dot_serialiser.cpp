/*
 * Turns a machine description into dot text in two steps and writes it out. buildGraph copies
 * names, colours and interconnect links into a plain graph, and graphText renders that graph
 * without looking at the machine again. serialiseToDotFile runs both and writes to the path that
 * the graph carries. The serialiser holds no state, so a call depends only on its arguments.
 */
#include "sharemill/backend/dot_serialiser.h"

#include <map>
#include <sstream>

#include <boost/filesystem/fstream.hpp>
#include <boost/format.hpp>

#include "sharemill/core/machine_description.h"
#include "vorsk/passes/output/dotservices.h"

namespace folder {

namespace {

const char* const kGraphName = "data_path_graph";
const char* const kColour = "color";
const char* const kIndent = "    ";

// A name between double quotes, escaped as the dot reader reads it back: a
// debug name may hold a kit value's text with quotes and backslashes.
std::string quoted(const std::string& name) { return "\"" + vorsk::DotServices::escapeDotString(name) + "\""; }

} // namespace

std::string formatDotAttributes(const DotAttributeMap& attributes) {
  if (attributes.empty()) return "";
  std::ostringstream os;
  os << "[";
  bool first = true;
  for (const auto& [name, value] : attributes) {
    // The comma goes in front of every pair but the first, so two attributes a and b with values 1
    // and 2 give [a="1",b="2"].
    if (!first) os << ",";
    first = false;
    os << name << "=\"" << value << "\"";
  }
  os << "]";
  return os.str();
}

// Direction counts: for names a and b, a to b and b to a are two edges. Attributes take no part,
// so an edge that differs only in them is a duplicate to the set.
bool DataPathDotEdge::operator<(const DataPathDotEdge& other) const {
  if (source.name != other.source.name) return source.name < other.source.name;
  return target.name < other.target.name;
}

DataPathDotGraph DotSerialiser::buildGraph(const boost::filesystem::path& file,
                                           const MachineDescription& description) const {
  DataPathDotGraph graph;
  graph.file = file;
  std::map<const FuDescription*, DataPathDotNode, FuDescriptionPtrCompare> unitNodes;
  std::map<const SiDescription*, DataPathDotNode, SiDescriptionPtrCompare> storageNodes;
  const std::vector<const FuDescription*> units = description.getAllFuDescriptions();
  const std::vector<const SiDescription*> storage = description.getAllSiDescriptions();
  for (const FuDescription* fud : units) {
    DataPathDotNode node{fud->getDebugName(), {{kColour, "red"}}};
    unitNodes.emplace(fud, node);
    graph.nodes.push_back(node);
  }
  for (const SiDescription* sid : storage) {
    DataPathDotNode node{sid->getDebugName(), {{kColour, "blue"}}};
    storageNodes.emplace(sid, node);
    graph.nodes.push_back(node);
  }
  // Both node maps must be full before the edge loops start: at() throws std::out_of_range for a
  // component that the interconnect names but the description does not list.
  for (const FuDescription* fud : units)
    for (const SiDescription* sid : description.interconnect.getDrivenStorageImplementations(fud))
      graph.edges.insert(DataPathDotEdge{{}, unitNodes.at(fud), storageNodes.at(sid)});
  for (const SiDescription* sid : storage)
    for (const FuDescription* fud : description.interconnect.getDrivenFunctionalUnits(sid))
      graph.edges.insert(DataPathDotEdge{{}, storageNodes.at(sid), unitNodes.at(fud)});
  return graph;
}

std::string DotSerialiser::graphText(const DataPathDotGraph& graph) const {
  std::string text = (boost::format("digraph %s {\n") % kGraphName).str();
  // Nodes get statements of their own, so a component that no edge touches still shows up.
  for (const DataPathDotNode& node : graph.nodes) {
    text += kIndent;
    if (node.attributes.empty())
      text += (boost::format("%s;\n") % quoted(node.name)).str();
    else
      text += (boost::format("%s %s;\n") % quoted(node.name) % formatDotAttributes(node.attributes)).str();
  }
  for (const DataPathDotEdge& edge : graph.edges) {
    // The leading space belongs to the attribute text, so an edge without attributes ends right
    // after the target name. Edges from buildGraph carry none.
    const std::string attributes = edge.attributes.empty() ? "" : " " + formatDotAttributes(edge.attributes);
    text += kIndent;
    text += (boost::format("%s -> %s%s;\n") % quoted(edge.source.name) % quoted(edge.target.name) % attributes).str();
  }
  text += "}\n\n";
  return text;
}

void DotSerialiser::serialiseToDotFile(const boost::filesystem::path& file,
                                       const MachineDescription& description) const {
  const DataPathDotGraph graph = buildGraph(file, description);
  boost::filesystem::ofstream out(graph.file, std::ios::out | std::ios::trunc);
  out << graphText(graph);
}

} // namespace folder
