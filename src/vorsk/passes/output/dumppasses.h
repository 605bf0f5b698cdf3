#pragma once
// Debugging dumps of a design. None of them changes the design's structure;
// each runs where a pass schedule asks for it by name.
//
// DumpDotPass writes one dot graph per model into a directory it creates:
// a record node per block with a field per input port, the block's name and
// a field per output wire, and an edge per connection, labelled with the
// wire's inferred type and coloured red where the wire lies in the ignored
// schedule domain. Edges into delay-like blocks are drawn as back edges, so
// that feedback loops lay out from left to right.
//
// DumpXMLPass writes the whole design as a design XML file under a given
// name (numbered when a file of that name exists) or a generated one.
//
// DumpTypesPass records on every block the inferred types of its input
// ports and output wires, once for every instance path through which its
// model is reached, in the block parameter "DUMP$Types".
//
// A dump that cannot be written is reported as a keyed error naming the
// path ("DUMP_DIRECTORY_NOT_CREATED" with path and reason,
// "DUMP_FILE_NOT_WRITTEN" with path); the pass then returns normally.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/pass.h"

namespace vorsk {

class Block;
class Design;
class GlobalTypePass;
class Model;
class ModelTreePass;
class StaticString;

class DumpDotPassImpl;

class DumpDotPass : public Pass {
  VORSK_PASS_MEMBERS(DumpDotPass);

public:
  // Label edges with types ("true" by default).
  VORSK_PASS_PARAM(P_DUMPTYPES);
  // The output directory (a string); a fresh name is chosen without one.
  VORSK_PASS_PARAM(P_DIRECTORYNAME);
  // "true": use P_DIRECTORYNAME as it is, even when it exists.
  VORSK_PASS_PARAM(P_CLOBBER);
  // Dump only the model of this name.
  VORSK_PASS_PARAM(P_MODEL);
  // Colour edges in the ignored schedule domain red ("true" by default).
  VORSK_PASS_PARAM(P_COLOUR_REGFREE);

  DumpDotPass();
  ~DumpDotPass() override;
  void apply(PassContext& context) override;
  // Requires GlobalTypePass and ModelTreePass.
  void declare(PassDeclarations& declarations) override;

  DumpDotPassImpl& getImpl() { return *mImpl; }

private:
  DumpDotPassImpl* mImpl;
};

// The work of DumpDotPass: the block colour table, the file names of the
// models and the domain analysis of the last run that coloured edges.
class DumpDotPassImpl {
public:
  DumpDotPassImpl();
  DumpDotPassImpl(const DumpDotPassImpl&) = delete;
  DumpDotPassImpl& operator=(const DumpDotPassImpl&) = delete;
  ~DumpDotPassImpl();

  // Numbers the design's models by the length of their names, shortest
  // first (names of equal length in the design's order), and names each
  // "<n>_<name text with every character but ASCII letters and digits
  // replaced by _>".
  void assignModelNames(const Design& design);
  // The model's file name; empty for a model without one.
  std::string getModelName(const Model& model) const;
  bool hasBlockColour(const Block& block) const;
  // The fill colour of the block's type; empty when the table has none.
  std::string getBlockColour(const Block& block) const;
  // Replaces the domain analysis that colours edges.
  void setDomainAnalysis(const DomainAnalysisInfo& info) { mDomainAnalysis = info; }
  // Writes the model's graph to "<directory>/<file name>.dot"; a file that
  // cannot be written is reported. Edge labels and colours need a unique
  // reference chain of the model.
  void dumpModel(const Model& model, const std::string& directory, GlobalTypePass& types, ModelTreePass& tree,
                 bool dumpTypes, bool colourRegFree);

private:
  std::vector<std::pair<const StaticString*, std::string>> mBlockColours;
  std::map<const Model*, std::string> mModelFileNames;
  DomainAnalysisInfo mDomainAnalysis;
};

// True for a delay block, and for a block without output wires whose input
// ports are all driven by delay blocks (also one without any port).
bool isDelayLike(const Block& block);

class DumpTypesPass : public Pass {
  VORSK_PASS_MEMBERS(DumpTypesPass);

public:
  // Annotate only the model of this name.
  VORSK_PASS_PARAM(P_MODEL);
  // The key of the annotation, "DUMP$Types".
  static const StaticString DUMP_TYPES_KEY;

  DumpTypesPass();
  ~DumpTypesPass() override;
  // Starts from every model with a synthesis output mode (every model when
  // none has one) and descends through model blocks; a model block that
  // refers back to a model on the way is reported
  // ("RECURSIVE_MODEL_REFERENCE") and not followed. Every block of the
  // annotated models gets "[path]...{port#=type ... wire=#type}" entries
  // joined by ", ", ordered by instance path, the empty text when the walk
  // never reached it.
  void apply(PassContext& context) override;
  // Requires GlobalTypePass.
  void declare(PassDeclarations& declarations) override;
};

class DumpXMLPass : public Pass {
  VORSK_PASS_MEMBERS(DumpXMLPass);

public:
  // The file name (a string); a generated "dump-<time>-<n>.xml" without one.
  VORSK_PASS_PARAM(P_FILENAME);
  // "true": overwrite an existing file of the given name; otherwise the
  // first free name "<stem>-<n><extension>" from n = 2 is taken, the name's
  // last path segment split at its first ".".
  VORSK_PASS_PARAM(P_CLOBBER);

  DumpXMLPass();
  ~DumpXMLPass() override;
  void apply(PassContext& context) override;
};

} // namespace vorsk
