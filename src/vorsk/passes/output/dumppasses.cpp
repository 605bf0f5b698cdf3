/*
 * Three passes turn a design into something a person can inspect: a directory of dot files with
 * one graph per model, a type text stored as a parameter on blocks, and a single XML file. The dot
 * pass names the models, settles the directory, runs the domain inference if colouring is on, and
 * only then draws each model, because the drawing step reads all of these results. The type pass
 * first walks the model hierarchy into a table keyed by block and instance path, then writes the
 * annotations from it. Failures to create or write output are logged rather than thrown, so a dump
 * that fails in this way leaves the design as it was.
 */
#include "vorsk/passes/output/dumppasses.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include <boost/filesystem.hpp>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/passes/output/dotservices.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"
#include "vorsk/xmlservices.h"

namespace vorsk {

namespace {

// The current local time as "2016-04-21-093012".
std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's structure, so no static buffer is shared with other users of
  // the time functions.
  localtime_r(&now, &local);
  char buffer[50];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d-%H%M%S", &local);
  return std::string(buffer, length);
}

// The text form of a name, "*INVALID*" for none.
std::string nameText(const PureValueRef& name) { return name.valid() ? name->toString() : "*INVALID*"; }

// A Boolean pass parameter: on only when it holds the value of "true".
bool isOn(const PureValueRef& value) { return value.valid() && value.get_ptr() == A_TRUE.get_ptr(); }

// The string of a parameter that holds a string value, else null.
const StringValue* stringParam(const PureValueRef& value) { return dynamic_cast<const StringValue*>(value.get_ptr()); }

// Whether something of the path exists. A failing test is reported under
// the message id with the path and the reason, and answers nothing.
bool existsOrReport(const std::string& path, const char* messageId, bool& exists) {
  boost::system::error_code error;
  // A missing path can also set the error code, so the file type is tested first and absence
  // counts as an answer. With any other failure the type is not file_not_found, "exists" becomes
  // true and the error is reported; callers must stop on false and not use "exists".
  const boost::filesystem::file_status status = boost::filesystem::status(boost::filesystem::path(path), error);
  exists = status.type() != boost::filesystem::file_not_found;
  if (!exists || !error) return true;
  log::error(messageId, log::LogParams("path", path) % log::LogParams("reason", error.message()));
  return false;
}

void reportFileNotWritten(const std::string& path) { log::error("DUMP_FILE_NOT_WRITTEN", log::LogParams("path", path)); }

} // namespace

// ---------------------------------------------------------------- dot dump

VORSK_PASS_DEFINITIONS(DumpDotPass)
VORSK_PASS_PARAM_DEFINITION(DumpDotPass, P_DUMPTYPES, A_TRUE);
// Without a string value here the directory name is generated from the local time.
VORSK_PASS_PARAM_DEFINITION(DumpDotPass, P_DIRECTORYNAME, PureValueRef());
// Takes effect only together with a given directory name; a generated name is numbered until it is
// free in either case.
VORSK_PASS_PARAM_DEFINITION(DumpDotPass, P_CLOBBER, A_FALSE);
// Compared with model names by pointer, so it has to hold the identical name value, not merely one
// with the same text. Unset means every model.
VORSK_PASS_PARAM_DEFINITION(DumpDotPass, P_MODEL, PureValueRef());
// When off, the domain inference is not run at all.
VORSK_PASS_PARAM_DEFINITION(DumpDotPass, P_COLOUR_REGFREE, A_TRUE);

DumpDotPass::DumpDotPass() : mImpl(new DumpDotPassImpl()) {}
DumpDotPass::~DumpDotPass() { delete mImpl; }

void DumpDotPass::declare(PassDeclarations& declarations) {
  // apply dereferences both results while drawing, so neither requirement may be dropped.
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

void DumpDotPass::apply(PassContext& context) {
  auto* types = dynamic_cast<GlobalTypePass*>(context.getPass(GlobalTypePass::sName));
  auto* tree = dynamic_cast<ModelTreePass*>(context.getPass(ModelTreePass::sName));
  Design& design = context.getDesign();
  // Names are given to all models even if P_MODEL selects one, so a model keeps the same file
  // number whether it is dumped alone or with the rest.
  mImpl->assignModelNames(design);

  const StringValue* givenName = stringParam(context.getParam(this, "P_DIRECTORYNAME"));
  const std::string base = givenName ? givenName->getString() : "dumpdot-" + localTimeText();
  std::string directory = base;
  if (!givenName || !isOn(context.getParam(this, "P_CLOBBER"))) {
    // Tries the plain name first and then counts from 2: with "out" and "out-2" present the result
    // is "out-3". A path that cannot be tested ends the pass instead of being taken for free.
    for (int number = 2;; ++number) {
      bool exists = false;
      if (!existsOrReport(directory, "DUMP_DIRECTORY_NOT_CREATED", exists)) return;
      if (!exists) break;
      directory = base + "-" + std::to_string(number);
    }
  }
  // One level only: the parent must exist; an existing directory is used.
  boost::system::error_code error;
  boost::filesystem::create_directory(boost::filesystem::path(directory), error);
  // create_directory may report no error when the path already exists, so this makes sure that
  // what exists is a directory. The last test keeps the reason from a failing is_directory instead
  // of overwriting it with not_a_directory.
  if (!error && !boost::filesystem::is_directory(boost::filesystem::path(directory), error) && !error)
    error = boost::system::errc::make_error_code(boost::system::errc::not_a_directory);
  if (error) {
    log::error("DUMP_DIRECTORY_NOT_CREATED",
               log::LogParams("path", directory) % log::LogParams("reason", error.message()));
    return;
  }

  const bool dumpTypes = isOn(context.getParam(this, "P_DUMPTYPES"));
  const bool colourRegFree = isOn(context.getParam(this, "P_COLOUR_REGFREE"));
  const PureValueRef onlyModel = context.getParam(this, "P_MODEL");
  // Has to come before the loop, since dumpModel asks the stored analysis for the domain of each
  // wire it draws.
  if (colourRegFree) mImpl->setDomainAnalysis(DomainInference::inferDomains(design));
  for (const Model& model : design) {
    if (onlyModel.valid() && model.getName().get_ptr() != onlyModel.get_ptr()) continue;
    mImpl->dumpModel(model, directory, *types, *tree, dumpTypes, colourRegFree);
  }
}

// Keys are the addresses of the block type constants, not their values, because a value is
// obtained per context and no context is known here. Several types share a colour by group; a type
// that is not listed is drawn without a fill.
DumpDotPassImpl::DumpDotPassImpl()
    : mBlockColours{
          {&A_INPUT_BLOCK, "blue"},     {&A_OUTPUT_BLOCK, "blue"},     {&A_CHANNEL_IN_BLOCK, "blue"},
          {&A_CHANNEL_OUT_BLOCK, "blue"}, {&A_SIGNAL_IN_BLOCK, "blue"}, {&A_SIGNAL_OUT_BLOCK, "blue"},
          {&A_CONST_BLOCK, "green"},    {&A_MUX_BLOCK, "cyan"},        {&A_SELECT_BLOCK, "cyan"},
          {&A_DELAY_BLOCK, "red"},      {&A_AND_BLOCK, "yellow"},      {&A_NAND_BLOCK, "yellow"},
          {&A_OR_BLOCK, "yellow"},      {&A_NOR_BLOCK, "yellow"},      {&A_XOR_BLOCK, "yellow"},
          {&A_XNOR_BLOCK, "yellow"},    {&A_NOT_BLOCK, "yellow"},      {&A_CMP_EQ_BLOCK, "pink"},
          {&A_CMP_NE_BLOCK, "pink"},    {&A_CMP_GE_BLOCK, "pink"},     {&A_CMP_LT_BLOCK, "pink"},
          {&A_ADD_BLOCK, "purple"},     {&A_MULT_BLOCK, "purple"},     {&A_DUAL_MEM_BLOCK, "grey"},
          {&A_CAST_BLOCK, "orange"},    {&A_TYPE_PIN_BLOCK, "orange"}, {&A_MODEL_BLOCK, "magenta"}} {}

DumpDotPassImpl::~DumpDotPassImpl() = default;

// Gives each model a file name stem of a number, "_" and the name with every byte other than an
// ASCII letter or digit replaced by "_". The number keeps stems distinct when the replacement
// makes names equal: "a$b" and "a.b" become "1_a_b" and "2_a_b". The map is keyed by model address
// and is rebuilt for each run.
void DumpDotPassImpl::assignModelNames(const Design& design) {
  mModelFileNames.clear();
  std::vector<std::pair<const Model*, std::string>> models;
  for (const Model& model : design) models.emplace_back(&model, nameText(model.getName()));
  // Shorter names get the lower numbers; the stable sort leaves names of equal length in design
  // order.
  std::stable_sort(models.begin(), models.end(),
                   [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
  int counter = 1;
  for (auto& [model, text] : models) {
    for (char& c : text) {
      const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!letterOrDigit) c = '_';
    }
    mModelFileNames[model] = std::to_string(counter) + "_" + text;
    ++counter;
  }
}

// Depends on an earlier assignModelNames for the same design; an unknown model gives the empty
// text.
std::string DumpDotPassImpl::getModelName(const Model& model) const {
  auto it = mModelFileNames.find(&model);
  return it == mModelFileNames.end() ? std::string() : it->second;
}

bool DumpDotPassImpl::hasBlockColour(const Block& block) const { return !getBlockColour(block).empty(); }

std::string DumpDotPassImpl::getBlockColour(const Block& block) const {
  Context* ctx = block.getContext();
  // Type values are compared by pointer, so the key and the constants must come from the block's
  // own context.
  const Value* type = block.findParam(A_BLOCK_TYPE.get(ctx).get_ptr());
  if (!type) return std::string();
  for (const auto& [constant, colour] : mBlockColours)
    if (type == constant->get(ctx).get_ptr()) return colour;
  return std::string();
}

// True for a delay block, and for a block without wires whose ports are all driven by delay
// blocks. A block with neither wires nor ports also passes, as the loop finds nothing against it.
// dumpModel draws such blocks mirrored and turns round the edges that lead into them.
bool isDelayLike(const Block& block) {
  Context* ctx = block.getContext();
  const Value* typeKey = A_BLOCK_TYPE.get(ctx).get_ptr();
  const Value* delay = A_DELAY_BLOCK.get(ctx).get_ptr();
  if (block.findParam(typeKey) == delay) return true;
  if (block.size() != 0) return false;
  for (const Port& port : block.ports())
    if (port.getWire().getBlock().findParam(typeKey) != delay) return false;
  return true;
}

void DumpDotPassImpl::dumpModel(const Model& model, const std::string& directory, GlobalTypePass& types,
                                ModelTreePass& tree, bool dumpTypes, bool colourRegFree) {
  using DotServices::DotGraph;
  using DotServices::GraphEdge;
  using DotServices::LeafEdgeEnd;
  using DotServices::RecordGraphNode;
  using Leaf = RecordGraphNode::FieldTreeLeaf;
  using Group = RecordGraphNode::FieldTreeNonLeaf;

  // One reference chain stands for the model in this drawing: all edge labels and colours are
  // looked up along it. Without a chain the graph is still written, but its edges have neither.
  RefChain chain;
  const bool hasChain = tree.getRefChain(model, chain);

  DotGraph graph(getModelName(model));
  graph.setLayoutDirection(DotGraph::LEFT_TO_RIGHT);

  struct BlockNode {
    std::shared_ptr<RecordGraphNode> node;
    bool delayLike;
  };
  // The leaf pointers do not own their fields. The fields belong to the trees of the record nodes,
  // which the graph keeps alive until the file is written.
  std::map<const Block*, BlockNode> nodes;
  std::map<const Port*, const Leaf*> portLeaves;
  std::map<const Wire*, const Leaf*> wireLeaves;

  for (const Block& block : model) {
    auto root = std::make_shared<Group>();
    auto body = std::make_shared<Group>();
    auto inputs = std::make_shared<Group>();
    auto outputs = std::make_shared<Group>();
    auto nameLeaf = std::make_shared<Leaf>("blockNameField", nameText(block.getName()));
    // The extra level matters for the layout: in a left-to-right graph the outermost record fields
    // are stacked vertically, so one nested group puts inputs, name and outputs side by side, and
    // the port and wire groups inside it stack vertically again.
    root->addChild(body);

    const bool delayLike = isDelayLike(block);
    const bool hasPorts = block.getPortCount() != 0;
    const bool hasWires = block.size() != 0;
    if (!delayLike) {
      // An empty group would end the process in the RecordGraphNode constructor, so the port and
      // wire groups are added only if they will receive fields.
      if (hasPorts) body->addChild(inputs);
      body->addChild(nameLeaf);
      if (hasWires) body->addChild(outputs);
    } else {
      // Mirrored order: the inputs lie on the right, towards the source, because the edges into
      // this block are written starting from it.
      if (hasWires) body->addChild(outputs);
      body->addChild(nameLeaf);
      if (hasPorts) body->addChild(inputs);
    }

    int portNumber = 0;
    for (const Port& port : block.ports()) {
      // Fields are numbered because the dot writer puts field names out unescaped, while a port
      // name may contain any character. The real name goes into the label, which is escaped.
      auto leaf = std::make_shared<Leaf>("port" + std::to_string(portNumber++), nameText(port.getName()));
      inputs->addChild(leaf);
      portLeaves[&port] = leaf.get();
    }
    int wireNumber = 0;
    for (const Wire& wire : block) {
      auto leaf = std::make_shared<Leaf>("wire" + std::to_string(wireNumber++), nameText(wire.getName()));
      outputs->addChild(leaf);
      wireLeaves[&wire] = leaf.get();
    }

    // The constructor checks the tree and builds the label at once, so all ports and wires must
    // have been added by now. Block names have to be unique within the model, since addNode ends
    // the process on a repeated name.
    auto node = std::make_shared<RecordGraphNode>(nameText(block.getName()), root);
    const std::string colour = getBlockColour(block);
    if (!colour.empty()) node->setFillColour(colour);
    graph.addNode(node);
    nodes[&block] = BlockNode{node, delayLike};
  }

  // A second pass over the blocks, because a wire may be read by a block that comes later in the
  // model and whose node must already exist.
  for (const Block& block : model) {
    const RecordGraphNode* source = nodes[&block].node.get();
    for (const Wire& wire : block) {
      for (const Port& port : wire.ports()) {
        // A reader in another model has no node in this graph.
        auto destination = nodes.find(&port.getBlock());
        if (destination == nodes.end()) continue;
        auto fromEnd = LeafEdgeEnd::create(source, wireLeaves[&wire]);
        auto toEnd = LeafEdgeEnd::create(destination->second.node.get(), portLeaves[&port]);
        const bool back = destination->second.delayLike;
        // dot ranks nodes by the written direction, so swapping the ends places a delay before its
        // source and keeps feedback loops from stretching the layout. The "back" direction then
        // draws the arrowhead at the written start: "reg":port0 -> "add":wire0 still shows data
        // flowing from add into reg.
        GraphEdge edge = back ? GraphEdge(toEnd, fromEnd) : GraphEdge(fromEnd, toEnd);
        if (back) edge.setAsBackEdge();
        if (dumpTypes && hasChain) {
          const PureValueRef type = types.getType(wire, chain);
          edge.setLabel(type.valid() ? type->toString() : "INVALID");
        }
        // The analysis is consulted only when colouring is on, the same condition under which
        // apply has set it.
        if (colourRegFree && hasChain && mDomainAnalysis.getDomain(wire, chain) == A_SCHEDULE_DOMAIN_IGNORE)
          edge.setColour("red");
        graph.addEdge(edge);
      }
    }
  }

  const std::string path = directory + "/" + getModelName(model) + ".dot";
  // A failed file is logged and apply goes on with the next model.
  if (!DotServices::writeDotFile(graph, path)) reportFileNotWritten(path);
}

// ---------------------------------------------------------------- type dump

VORSK_PASS_DEFINITIONS(DumpTypesPass)
VORSK_PASS_PARAM_DEFINITION(DumpTypesPass, P_MODEL, PureValueRef());
const StaticString DumpTypesPass::DUMP_TYPES_KEY("DUMP$Types");

DumpTypesPass::DumpTypesPass() = default;
DumpTypesPass::~DumpTypesPass() = default;

void DumpTypesPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
}

void DumpTypesPass::apply(PassContext& context) {
  auto* types = dynamic_cast<GlobalTypePass*>(context.getPass(GlobalTypePass::sName));
  Design& design = context.getDesign();
  Context* ctx = design.getContext();

  // The walk starts from the models that carry the synthesis output parameter, or from every model
  // if none does. Each entry pairs a model with the chain of blocks leading to it, which is empty
  // for a starting model.
  std::vector<std::pair<const Model*, RefChain>> work;
  for (const Model& model : design)
    if (model.findParam(A_SYNTH_OUTPUT_MODE.get(ctx).get_ptr())) work.emplace_back(&model, RefChain());
  if (work.empty())
    for (const Model& model : design) work.emplace_back(&model, RefChain());

  // Per block, the type text of each instance path, the path keyed by the
  // node paths of its blocks so that entries come out in path order.
  std::map<const Block*, std::map<std::vector<std::string>, std::string>> table;
  // A block can be reached along many paths; this set limits the recursion report to one per
  // block.
  std::set<const Block*> reportedRecursions;
  while (!work.empty()) {
    const Model* model = work.back().first;
    // Copied, not referenced: pop_back destroys the entry, and emplace_back further down may move
    // the storage.
    const RefChain path = work.back().second;
    work.pop_back();
    std::vector<std::string> pathKey;
    for (const Block* step : path) pathKey.push_back(step->value()->getPath());

    for (const Block& block : *model) {
      // Ports come first, then wires, separated by spaces: a port a of type T1 and a wire q of
      // type T2 give "a#=T1 q=#T2".
      std::ostringstream text;
      bool any = false;
      for (const Port& port : block.ports()) {
        if (any) text << ' ';
        any = true;
        text << nameText(port.getName()) << "#=" << nameText(types->getType(port, path));
      }
      for (const Wire& wire : block) {
        if (any) text << ' ';
        any = true;
        text << nameText(wire.getName()) << "=#" << nameText(types->getType(wire, path));
      }
      table[&block][pathKey] = text.str();

      const Model* referred = DomainInference::internal::referredModel(block);
      if (!referred) continue;
      // A reference back to the current model or to one already on the path would make the walk
      // endless, so it is reported and not followed. The same model on two separate branches is no
      // recursion and is visited once for each path.
      bool onTheWay = referred == model;
      for (const Block* step : path)
        if (&step->getModel() == referred) onTheWay = true;
      if (onTheWay) {
        if (reportedRecursions.insert(&block).second) util::reportRecursiveModelReference(block, *referred);
        continue;
      }
      RefChain below = path;
      below.push_back(&block);
      work.emplace_back(referred, below);
    }
  }

  // Limits only which blocks are annotated. The walk above still covers the whole hierarchy, as
  // the types depend on the path from the starting models.
  const PureValueRef onlyModel = context.getParam(this, "P_MODEL");
  const PureValueRef key = DUMP_TYPES_KEY.get(ctx);
  for (Model& model : design) {
    if (onlyModel.valid() && model.getName().get_ptr() != onlyModel.get_ptr()) continue;
    for (Block& block : model) {
      std::string annotation;
      auto entries = table.find(&block);
      if (entries != table.end()) {
        // An entry is its path steps in brackets followed by the types in braces, for example
        // "[p1]{a#=T1}, [p2]{a#=T2}". A block of a starting model has no steps, so that entry
        // begins with the brace and sorts first.
        for (const auto& [pathKey, typeText] : entries->second) {
          if (!annotation.empty()) annotation += ", ";
          for (const std::string& step : pathKey) annotation += "[" + step + "]";
          annotation += "{" + typeText + "}";
        }
      }
      // Blocks the walk did not reach get an empty text.
      block.setParam(key, StringValue::get(annotation, ctx));
    }
  }
}

// ---------------------------------------------------------------- XML dump

namespace {
// Numbers the dumps written under generated names, for the whole process.
std::int32_t gXmlDumpCounter = 0;
} // namespace

VORSK_PASS_DEFINITIONS(DumpXMLPass)
VORSK_PASS_PARAM_DEFINITION(DumpXMLPass, P_FILENAME, PureValueRef());
// Looked at only when a file name is given.
VORSK_PASS_PARAM_DEFINITION(DumpXMLPass, P_CLOBBER, A_FALSE);

DumpXMLPass::DumpXMLPass() = default;
DumpXMLPass::~DumpXMLPass() = default;

void DumpXMLPass::apply(PassContext& context) {
  std::string target;
  if (const StringValue* givenName = stringParam(context.getParam(this, "P_FILENAME"))) {
    const std::string base = givenName->getString();
    target = base;
    if (!isOn(context.getParam(this, "P_CLOBBER"))) {
      // The stem ends at the first "." of the last path segment.
      const std::size_t slash = base.rfind('/');
      // Searching after the last slash keeps dots in directory names out of it:
      // "run.1/out.tar.xml" splits into "run.1/out" and ".tar.xml", so the second candidate is
      // "run.1/out-2.tar.xml". Without a dot the stem is the whole name and the extension is
      // empty.
      const std::size_t dot = base.find('.', slash == std::string::npos ? 0 : slash + 1);
      const std::string stem = base.substr(0, dot);
      const std::string extension = dot == std::string::npos ? std::string() : base.substr(dot);
      for (int number = 1;;) {
        bool exists = false;
        if (!existsOrReport(target, "DUMP_FILE_NOT_WRITTEN", exists)) return;
        if (!exists) break;
        ++number;
        target = stem + "-" + std::to_string(number) + extension;
      }
    }
  } else {
    // The counter separates dumps that one process makes within the same second.
    target = "dump-" + localTimeText() + "-" + std::to_string(gXmlDumpCounter++) + ".xml";
  }

  XMLServices xml;
  std::ofstream out(target, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out.is_open()) {
    reportFileNotWritten(target);
    return;
  }
  xml.toXML(out, context.getDesign());
  out.close();
  // Tested after close, because buffered data may fail to reach the file only then. Errors from
  // earlier writes are still set in the stream, so this one test covers both, and the incomplete
  // file is removed.
  if (out.fail()) {
    std::remove(target.c_str());
    reportFileNotWritten(target);
  }
}

} // namespace vorsk
