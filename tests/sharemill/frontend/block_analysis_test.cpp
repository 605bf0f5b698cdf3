// The block analysis log and the model a model block refers to.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "preparation_support.h"
#include "sharemill/frontend/block_analysis_pass.h"
#include "sharemill_support.h"
#include "test_design.h"

namespace block_analysis {

using namespace prep_test;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

// The file name is relative, so this reads from whatever directory is current when it is called.
std::string readLog() {
  std::ifstream in("block_analysis.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BlockAnalysis : public kitgen::KitTest {
protected:
  // Casts made here differ only in name and input, so those with the same input type share one log
  // line until a test sets a further parameter.
  Block* cast(Model* m, const std::string& name, Wire* in) {
    Block* c = block(m, name, vorsk::A_CAST_BLOCK);
    connect(in, c, 0);
    set(c, vorsk::A_CAST_OUTPUT_TYPE, type(ufix(3, 1)));
    return c;
  }
  // A member, so the directory lasts as long as the test that writes its log by a relative name.
  sharemill_test::ScratchDir scratch{true};
};

TEST_F(BlockAnalysis, TheLogListsEachKindOfBlockOnceInKeyOrder) {
  Model* alpha = model("alpha");
  Block* in = block(alpha, "in", vorsk::A_INPUT_BLOCK);
  Wire* x = wire(in, "x");
  Block* pin = block(alpha, "pin", vorsk::A_TYPE_PIN_BLOCK);
  set(pin, vorsk::A_TYPE_PIN_TYPE, type(sfix(4, 2)));
  connect(x, pin, 0);
  Block* c1 = cast(alpha, "c1", x);
  this->out(cast(alpha, "c2", x));  // c1 but for its name and for reading nobody
  // The mode set next keeps this cast apart: three casts give two castBlock lines.
  Block* c3 = cast(alpha, "c3", x);
  set(c3, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
  Block* out = block(alpha, "out", vorsk::A_OUTPUT_BLOCK);
  connect(this->out(c1), out, std::string("a"));
  connect(this->out(c3), out, std::string("b"));
  // A model without blocks still gets its heading.
  model("empty");
  // Created with false as its second argument; although it has blocks, it gets no heading in the
  // expected log.
  Model* shared = model("shared", false);
  output(shared, "y", input(shared, "x", sfix(2, 0)));
  Model* twice = model("twice");
  // Both instances refer to the same model, so they fold into one modelBlock line.
  instanceOf(*this, twice, "i1", shared);
  instanceOf(*this, twice, "i2", shared);
  runPasses(design, {"BlockAnalysisPass"});
  EXPECT_TRUE(test_design::sameText(
      readLog(),
      "alpha:\n"
      "\t(castBlock (0) (primWireOut) ((typeSFixed 4 2)) ((typeUFixed 3 1)) "
      "((castMode castModeConvert) (castOutputType (typeUFixed 3 1))))\n"
      "\t(castBlock (0) (primWireOut) ((typeSFixed 4 2)) ((typeUFixed 3 1)) ((castOutputType (typeUFixed 3 1))))\n"
      "\t(inputBlock () (x) () ((typeSFixed 4 2)) ())\n"
      "\t(outputBlock (a b) () ((typeUFixed 3 1) (typeUFixed 3 1)) () ())\n"
      "\t(typePinBlock (0) () ((typeSFixed 4 2)) () ((typePinType (typeSFixed 4 2))))\n"
      "empty:\n"
      "twice:\n"
      "\t(modelBlock (modelNode) () (*INVALID*) () ())\n"));
  // A second run rewrites the file.
  model("zulu");
  runPasses(design, {"BlockAnalysisPass"});
  const std::string again = readLog();
  // "zulu:" and its newline are six characters, so the new model's heading must end the file.
  EXPECT_EQ(again.substr(again.size() - 6), "zulu:\n");
  EXPECT_EQ(again.find("alpha:"), 0u);
}

TEST_F(BlockAnalysis, AnUnwritableLogIsNoFailure) {
  // A directory of the log's name makes opening the file for writing fail.
  std::filesystem::create_directory("block_analysis.log");
  model("m");
  EXPECT_NO_THROW(runPasses(design, {"BlockAnalysisPass"}));
  EXPECT_TRUE(std::filesystem::is_directory("block_analysis.log"));
}

// Only a parameter that refers to a model node gives a model; an absent one, a string and a
// reference to a block give null.
TEST_F(BlockAnalysis, ModelOfNodeParam) {
  Model* m = model("m");
  Model* referred = model("referred", false);
  Block* b = instanceOf(*this, m, "b", referred);
  EXPECT_EQ(folder::modelOfNodeParam((*b)[key(vorsk::A_MODEL_NODE)]), referred);
  EXPECT_EQ(folder::modelOfNodeParam((*b)[key(vorsk::A_SIMULINK_PATH)]), nullptr);
  set(b, vorsk::A_MODEL_NODE, str("referred"));
  // A string spelling the model's name is not looked up in the design.
  EXPECT_EQ(folder::modelOfNodeParam((*b)[key(vorsk::A_MODEL_NODE)]), nullptr);
  b->setParam(key(vorsk::A_MODEL_NODE), *b);
  EXPECT_EQ(folder::modelOfNodeParam((*b)[key(vorsk::A_MODEL_NODE)]), nullptr);
  // Goes through the const subscript operator, which the earlier checks do not.
  const Block& constant = *b;
  b->setParam(key(vorsk::A_MODEL_NODE), *referred);
  EXPECT_EQ(folder::modelOfNodeParam(constant[key(vorsk::A_MODEL_NODE)]), referred);
}

} // namespace block_analysis
