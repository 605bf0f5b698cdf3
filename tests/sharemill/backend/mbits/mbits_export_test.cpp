// The model-script export as a whole: exact scripts of small designs,
// failures through the generation layer's error function, and the script's
// structure read back against the design.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mbits_support.h"
#include "mqx_common/messages.h"
#include "sharemill/folder_key_constants.h"
#include "util/feature_map.h"
#include "vorsk/key_constants.h"

namespace mbits_export {

using folder::MbitsPass;
using kitgen::sfix;
using kitgen::ufix;
using mbits_test::MbitsTest;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

const char* const kHeader = "import MGen.*;\n"
                            "layout = GridLayoutManager('right');\n"
                            "control = Control();\n"
                            "tb = Block([], 'testBench');\n"
                            "blockTypeInfoMappingList = Folder.List();\n"
                            "chanInOutVectorWidthMap = [];\n"
                            "blockLatencyMapping = [];\n";

// Lines expected at the start of a root model. They clear the layout, control and test bench that
// the header made and build them anew, with the model's name in the test bench: id "top" gives
// 'top_testBench'. The text depends on the model's name alone, so a root without inputs gets the
// same lines.
std::string modelStart(const std::string& id) {
  return "clear layout;\n"
         "clear control;\n"
         "clear tb;\n"
         "layout = GridLayoutManager('right');\n"
         "control = Control();\n"
         "tb = Block([], '" +
         id + "_testBench');\n";
}

// Closing lines of a root model when generation is asked for. With generation switched off the
// script ends after the ReLayout line, so the test for that case spells that line out instead of
// using this constant.
const char* const kGeneration = "layout.ReLayout(tb);\n"
                                "tb.GenerateTop(control);\n"
                                "tb.AddStandardBlocks();\n";

// The constructors the structure check expects, by block-type text.
std::map<std::string, std::string> constructors() {
  return {{vorsk::A_ADD_BLOCK.getString(), "aAdd"},
          {vorsk::A_DELAY_BLOCK.getString(), "aDelay"},
          {vorsk::A_NEG_BLOCK.getString(), "aNeg"},
          {vorsk::A_MULT_BLOCK.getString(), "aMul"},
          {vorsk::A_CONST_BLOCK.getString(), "aConst"},
          {vorsk::A_CHANNEL_IN_BLOCK.getString(), "aChannelIn"},
          {vorsk::A_CHANNEL_OUT_BLOCK.getString(), "aChannelOut"},
          {vorsk::A_MUX_BLOCK.getString(), "aMux"}};
}

// Fixture for the export tests. A test builds its design in the parent, then hands
// EXPECT_CHILD_TEXT a lambda that exports the design and returns text. Comparing the whole text
// pins down statement order, numbering and variable names at once, so a change to any of them in
// the exporter shows up as a mismatch here.
class MbitsExport : public MbitsTest {
protected:
  // Builds a delay with its input on port 0 and returns the block rather than its wire, because
  // callers close loops with it and read its output through out() later. Taking the input wire as
  // an argument means the driving block has to exist first.
  Block* delay(Model* m, const std::string& name, Wire* in, int length) {
    Block* d = block(m, name, vorsk::A_DELAY_BLOCK);
    set(d, vorsk::A_DELAY_LENGTH, num(static_cast<long>(length)));
    connect(in, d, 0);
    // The returned wire is dropped; the call is made for its effect on the block, and callers ask
    // for the output again with out(d).
    out(d);
    return d;
  }
  // The script and the structure check's findings, for a child.
  std::string scriptAndStructure(const std::vector<const Model*>& exported) {
    const std::string script = exportScript();
    // The export has to come first, since the check reads the finished script against the design.
    std::string text = script;
    for (const std::string& p : mbits_test::checkScriptStructure(script, design, exported, constructors()))
      text += "PROBLEM " + p + "\n";
    return text;
  }
};

// Shows the naming scheme the other tests build on. A block takes one number and its outputs share
// it: the input block is 1 and has two outputs, so they are nM1_in_1 and nM1_in_2, while the adder
// has a single output and is plain nM2_add. Ports count from 0 in topInput_0 but from 1 in the
// output suffix.
TEST_F(MbitsExport, AnAdderBetweenInputsAndOutput) {
  Model* top = model("top");
  Wire* sum = prim(top, "add", vorsk::A_ADD_BLOCK, {input(top, "a", sfix(8, 0)), input(top, "b", sfix(8, 0))});
  output(top, "q", sum);
  const auto run = [&] { return scriptAndStructure({top}); };
  EXPECT_CHILD_TEXT(run, std::string(kHeader) + modelStart("top") +
                             "topInput_0 = [];\n"
                             "topInput_1 = [];\n"
                             "top = Block(tb, 'top');\n"
                             "nM1_in_1 = aInPort(top, topInput_0, 'a');\n"
                             "nM1_in_2 = aInPort(top, topInput_1, 'b');\n"
                             "nM2_add = aAdd(top, nM1_in_1, nM1_in_2, 'grow', 'block_add');\n"
                             "nM3_out = aOutPort(top, nM2_add, 'q');\n" +
                             kGeneration);
}

// Under the per-model scope a root is exported when its generate flag is set. Only top carries the
// flag, so nothing of other may appear in the text, although it is built the same way.
TEST_F(MbitsExport, PerModelScopeWithoutGeneration) {
  Model* top = model("top");
  output(top, "q", prim(top, "n", vorsk::A_NEG_BLOCK, {input(top, "a", sfix(8, 0))}));
  // A second root, not asked for.
  Model* other = model("other");
  output(other, "q", prim(other, "n", vorsk::A_NEG_BLOCK, {input(other, "a", sfix(8, 0))}));
  set(top, folder::A_MBITS_PASS_GENERATE_FOR_MODEL, vorsk::A_TRUE);
  set(&design, folder::A_MBITS_PASS_MBITS_GENERATION_SCOPE, folder::A_MBITS_PERFORM_PER_MODEL);
  // The second false turns generation off, which leaves out GenerateTop and AddStandardBlocks but
  // keeps the layout call.
  const auto run = [&] { return exportScript(false, false); };
  EXPECT_CHILD_TEXT(run, std::string(kHeader) + modelStart("top") +
                             "topInput_0 = [];\n"
                             "top = Block(tb, 'top');\n"
                             "nM1_in = aInPort(top, topInput_0, 'a');\n"
                             "nM2_n = aNeg(top, nM1_in, 'block_n');\n"
                             "nM3_out = aOutPort(top, nM2_n, 'q');\n"
                             "layout.ReLayout(tb);\n");
}

// In a loop some block must be written before the signal it reads exists. Here that is the delay:
// it reads the From, the adder then reads the delay as nM1_b, and the Goto follows the adder
// because it needs nM3_a to be declared. The From and the Goto are tied together by the tag
// loopBreakLabel_1 and take no nM number.
TEST_F(MbitsExport, ATwoBlockLoopIsBrokenByAFromAndAGoto) {
  Model* top = model("top");
  Block* a = block(top, "a", vorsk::A_ADD_BLOCK);
  connect(input(top, "x", sfix(8, 0)), a, 0);
  Block* b = delay(top, "b", out(a), 1);
  // This connection closes the loop. It comes last because the delay could not be made before the
  // adder's output existed.
  connect(out(b), a, 1);
  output(top, "q", out(b));
  const auto run = [&] { return scriptAndStructure({top}); };
  EXPECT_CHILD_TEXT(run, std::string(kHeader) + modelStart("top") +
                             "topInput_0 = [];\n"
                             "top = Block(tb, 'top');\n"
                             "from_loopBreakLabel_1 = aSFrom(top, 'loopBreakLabel_1');\n"
                             "nM1_b = aDelay(top, 1, from_loopBreakLabel_1, 'block_b');\n"
                             "nM2_in = aInPort(top, topInput_0, 'x');\n"
                             "nM3_a = aAdd(top, nM2_in, nM1_b, 'grow', 'block_a');\n"
                             "aSGoto(top, 'loopBreakLabel_1', nM3_a);\n"
                             "nM4_out = aOutPort(top, nM1_b, 'q');\n" +
                             kGeneration);
}

// The adder drives both delays, and both delays feed it back, so one wire closes two loops. The
// break belongs to the wire and not to the reader: both delays read the same From, and one Goto
// serves them. The output block is written after the adder and so reads nM4_a directly.
TEST_F(MbitsExport, AWireClosingTwoLoopsKeepsOneTag) {
  Model* top = model("top");
  Block* a = block(top, "a", vorsk::A_ADD_BLOCK);
  connect(input(top, "x", sfix(8, 0)), a, 0);
  Block* b = delay(top, "b", out(a), 1);
  Block* c = delay(top, "c", out(a), 2);
  connect(out(b), a, 1);
  connect(out(c), a, 2);
  output(top, "q", out(a));
  const auto run = [&] { return scriptAndStructure({top}); };
  EXPECT_CHILD_TEXT(run, std::string(kHeader) + modelStart("top") +
                             "topInput_0 = [];\n"
                             "top = Block(tb, 'top');\n"
                             "from_loopBreakLabel_1 = aSFrom(top, 'loopBreakLabel_1');\n"
                             "nM1_c = aDelay(top, 2, from_loopBreakLabel_1, 'block_c');\n"
                             "nM2_b = aDelay(top, 1, from_loopBreakLabel_1, 'block_b');\n"
                             "nM3_in = aInPort(top, topInput_0, 'x');\n"
                             "nM4_a = aAdd(top, nM3_in, nM2_b, nM1_c, 'grow', 'block_a');\n"
                             "aSGoto(top, 'loopBreakLabel_1', nM4_a);\n"
                             "nM5_out = aOutPort(top, nM4_a, 'q');\n" +
                             kGeneration);
}

// The smallest loop: the adder's own statement reads the From for its second input, and the Goto
// right after it sends the result back. The input block can be written first here, as nothing in
// the loop has to come before it.
TEST_F(MbitsExport, ABlockFeedingItselfIsALoopOfOneBlock) {
  Model* top = model("top");
  Block* acc = block(top, "acc", vorsk::A_ADD_BLOCK);
  connect(input(top, "x", sfix(8, 0)), acc, 0);
  connect(out(acc), acc, 1);
  output(top, "q", out(acc));
  const auto run = [&] { return scriptAndStructure({top}); };
  EXPECT_CHILD_TEXT(run, std::string(kHeader) + modelStart("top") +
                             "topInput_0 = [];\n"
                             "top = Block(tb, 'top');\n"
                             "from_loopBreakLabel_1 = aSFrom(top, 'loopBreakLabel_1');\n"
                             "nM1_in = aInPort(top, topInput_0, 'x');\n"
                             "nM2_acc = aAdd(top, nM1_in, from_loopBreakLabel_1, 'grow', 'block_acc');\n"
                             "aSGoto(top, 'loopBreakLabel_1', nM2_acc);\n"
                             "nM3_out = aOutPort(top, nM2_acc, 'q');\n" +
                             kGeneration);
}

// A model block with its nested model, type mapping and latencies. The
// type-mapping lines of the model block use its own variable; the key of
// its map entries and its latency name the nested model's Block.
TEST_F(MbitsExport, AModelBlockRecursesWithItsParentAndTypeMapping) {
  // The second argument false keeps inner from being an HDL root, so it is written inside top as
  // Block(top, 'inner') and gets no modelStart or topInput lines of its own.
  Model* inner = model("inner", false);
  Block* innerIn = block(inner, "in", vorsk::A_INPUT_BLOCK);
  Block* d = delay(inner, "d", wire(innerIn, "x"), 2);
  set(d, folder::A_LATENCY_OF_BLOCK, num(2L));
  // No type is given to inner's wires here, yet the expected text has Type(8, 0, true) for them,
  // the same type as top's input.
  output(inner, "y", out(d));
  Model* top = model("top");
  // The model block takes number 2 before its nested model is entered, so inner's blocks get 3 to
  // 5 and top's output block gets 6. Its input types are written before the recursion and its
  // output types, map entry and latency after it. That is why the nested delay creates both maps
  // and the model block's entries index into them.
  Block* sub = instance(top, "sub", inner);
  set(sub, folder::A_LATENCY_OF_BLOCK, num(0L));
  // The port name has to match the wire x of inner's input block, as y below matches inner's
  // output. In the script the nested model's outputs are read by position counted from 1, so y
  // becomes inner.p_outPorts(1).
  connect(input(top, "x", sfix(8, 0)), sub, std::string("x"));
  output(top, "q", wire(sub, "y"));
  set(top, folder::A_MBITS_PASS_GENERATE_TYPE_MAPPING, vorsk::A_TRUE);
  const auto run = [&] { return scriptAndStructure({top}); };
  EXPECT_CHILD_TEXT(run, std::string(kHeader) + modelStart("top") +
                             "blockTypeInfoMapping = [];\n"
                             "topInput_0 = [];\n"
                             "top = Block(tb, 'top');\n"
                             "nM1_in = aInPort(top, topInput_0, 'x');\n"
                             "nM2_sub_inTypesCellArr = {};\n"
                             "nM2_sub_outTypesCellArr = {};\n"
                             "nM2_sub_inType0 = Type(8, 0, true);\n"
                             "nM2_sub_inTypesCellArr{end+1} = nM2_sub_inType0;\n"
                             "inner = Block(top, 'inner');\n"
                             "nM3_in1 = aInPort(inner, nM1_in, 'x');\n"
                             "nM4_d_inTypesCellArr = {};\n"
                             "nM4_d_outTypesCellArr = {};\n"
                             "nM4_d_inType0 = Type(8, 0, true);\n"
                             "nM4_d_inTypesCellArr{end+1} = nM4_d_inType0;\n"
                             "nM4_d = aDelay(inner, 2, nM3_in1, 'block_d');\n"
                             "nM4_d_outType0 = Type(8, 0, true);\n"
                             "nM4_d_outTypesCellArr{end+1} = nM4_d_outType0;\n"
                             "nM4_d_typesCellArr = {nM4_d_inTypesCellArr, nM4_d_outTypesCellArr};\n"
                             "blockTypeInfoMapping = containers.Map(nM4_d(1).p_hardware.p_index, nM4_d_typesCellArr);\n"
                             "nM4_d_latency = 2;\n"
                             "blockLatencyMapping = containers.Map(nM4_d(1).p_hardware.p_index, nM4_d_latency);\n"
                             "nM5_out = aOutPort(inner, nM4_d, 'y');\n"
                             "nM2_sub_outType0 = Type(8, 0, true);\n"
                             "nM2_sub_outTypesCellArr{end+1} = nM2_sub_outType0;\n"
                             "nM2_sub_typesCellArr = {nM2_sub_inTypesCellArr, nM2_sub_outTypesCellArr};\n"
                             "blockTypeInfoMapping(inner.p_index) = nM2_sub_typesCellArr;\n"
                             "inner_latency = 0;\n"
                             "blockLatencyMapping(inner.p_index) = inner_latency;\n"
                             "nM6_out1 = aOutPort(top, inner.p_outPorts(1), 'q');\n" +
                             kGeneration +
                             "blockTypeInfoMappingListElement.mapping = blockTypeInfoMapping;\n"
                             "blockTypeInfoMappingListElement.modelName = 'top';\n"
                             "blockTypeInfoMappingList.insert(blockTypeInfoMappingListElement);\n");
}

// The inputs are connected in the order v, c, d0, but the input block numbers its outputs by name:
// c is 1, d0 is 2 and v is 3. aChannelIn takes valid, channel, data, so its arguments read
// nM1_in_3, nM1_in_1, nM1_in_2. A data signal is read with an index, as in nM2_ci_3(1), and valid
// and channel without one.
TEST_F(MbitsExport, ChannelBlocksWithVectorWidthsAndAnOutputOfTwoInputs) {
  Model* top = model("top");
  Block* ci = block(top, "ci", vorsk::A_CHANNEL_IN_BLOCK);
  connect(input(top, "v", ufix(1, 0)), ci, vorsk::A_PORT_VALID);
  connect(input(top, "c", ufix(8, 0)), ci, vorsk::A_PORT_CHANNEL);
  connect(input(top, "d0", sfix(8, 0)), ci, 0);
  Block* co = block(top, "co", vorsk::A_CHANNEL_OUT_BLOCK);
  connect(keyWire(ci, vorsk::A_WIRE_VALID), co, vorsk::A_PORT_VALID);
  connect(keyWire(ci, vorsk::A_WIRE_CHANNEL), co, vorsk::A_PORT_CHANNEL);
  connect(wire(ci, 0), co, 0);
  Wire* valid = keyWire(co, vorsk::A_WIRE_VALID);
  // Nothing reads this wire. It is asked for so that the block has its channel output, which
  // stands second among the three outputs of the expected statement.
  keyWire(co, vorsk::A_WIRE_CHANNEL);
  output(top, "q", wire(co, 0));
  output(top, "qv", valid);
  set(ci, folder::A_REC_VECTOR_WIDTHS, tuple({num(1L), num(1L), num(1L)}));
  set(co, folder::A_REC_VECTOR_WIDTHS, tuple({num(1L), num(1L), num(4L)}));
  // The width tuples set above follow the output order valid, channel, data, so the 4 belongs to
  // the data output of co. The map is keyed by the first output of a channel block; ci creates it
  // and co adds to it.
  const auto run = [&] { return scriptAndStructure({top}); };
  EXPECT_CHILD_TEXT(run, std::string(kHeader) + modelStart("top") +
                             "topInput_0 = [];\n"
                             "topInput_1 = [];\n"
                             "topInput_2 = [];\n"
                             "top = Block(tb, 'top');\n"
                             "nM1_in_1 = aInPort(top, topInput_0, 'c');\n"
                             "nM1_in_2 = aInPort(top, topInput_1, 'd0');\n"
                             "nM1_in_3 = aInPort(top, topInput_2, 'v');\n"
                             "[nM2_ci_1 nM2_ci_2 nM2_ci_3] = aChannelIn(top, nM1_in_3, nM1_in_1, nM1_in_2, 'block_ci');\n"
                             "nM2_ci_vectorWidth = {};\n"
                             "nM2_ci_vectorWidth{end+1} = {1};\n"
                             "nM2_ci_vectorWidth{end+1} = {1};\n"
                             "nM2_ci_vectorWidth{end+1} = {1};\n"
                             "nM2_ci_vectorWidthStruct.cellArray = nM2_ci_vectorWidth;\n"
                             "chanInOutVectorWidthMap = containers.Map(nM2_ci_1.p_hardware.p_index, nM2_ci_vectorWidthStruct);\n"
                             "[nM3_co_1 nM3_co_2 nM3_co_3] = aChannelOut(top, nM2_ci_1, nM2_ci_2, nM2_ci_3(1), 'block_co');\n"
                             "nM3_co_vectorWidth = {};\n"
                             "nM3_co_vectorWidth{end+1} = {1};\n"
                             "nM3_co_vectorWidth{end+1} = {1};\n"
                             "nM3_co_vectorWidth{end+1} = {4};\n"
                             "nM3_co_vectorWidthStruct.cellArray = nM3_co_vectorWidth;\n"
                             "chanInOutVectorWidthMap(nM3_co_1.p_hardware.p_index) = nM3_co_vectorWidthStruct;\n"
                             "nM4_out_1 = aOutPort(top, nM3_co_3(1), 'q');\n"
                             "nM4_out_2 = aOutPort(top, nM3_co_1, 'qv');\n" +
                             kGeneration);
}

// Both exports run inside the lambda because the second depends on what the first left behind. The
// first uses numbers 1 to 3, so the second starts at 4. Names already used get a 1 appended, and
// the result is held to 30 characters: the block name has 38, so its last 29 are kept and the 1
// makes 30. The 'block_' label still carries the full name.
TEST_F(MbitsExport, ASecondExportNumbersOnAndSeesTheFirstNames) {
  Model* top = model("top");
  output(top, "q", prim(top, "averyveryverylongblocknameofmorethan30", vorsk::A_NEG_BLOCK, {input(top, "a", sfix(8, 0))}));
  const auto run = [&] {
    exportScript();
    std::string text;
    // The first script is thrown away, and of the second just the lines starting with nM are kept,
    // since those are the ones that carry numbers and made-up names.
    for (const std::string& line : mbits_test::linesOf(exportScript()))
      if (line.rfind("nM", 0) == 0) text += line + "\n";
    return text;
  };
  EXPECT_CHILD_TEXT(run, "nM4_in1 = aInPort(top, topInput_0, 'a');\n"
                         "nM5_verylongblocknameofmorethan301 = aNeg(top, nM4_in1, "
                         "'block_averyveryverylongblocknameofmorethan30');\n"
                         "nM6_out1 = aOutPort(top, nM5_verylongblocknameofmorethan301, 'q');\n");
}

TEST_F(MbitsExport, EdgesOfTheRun) {
  // No HDL root under the global scope: the header alone.
  model("loose", false);
  const auto headerOnly = [&] { return exportScript(); };
  // Neither modelStart nor kGeneration is expected, as both belong to a root.
  EXPECT_CHILD_TEXT(headerOnly, std::string(kHeader));
}

// Without an input block there is no topInput line, and numbering starts with the constant. The
// value 3 needs two unsigned bits, as 2 * 2 - 1 = 3, which gives Type(2, 0, false): width,
// fraction bits, signed.
TEST_F(MbitsExport, AModelWithoutAnInputBlockHasNoInputs) {
  Model* top = model("top");
  Block* k = block(top, "k", vorsk::A_CONST_BLOCK);
  set(k, vorsk::A_CONST_VALUE, num(3L));
  output(top, "q", out(k));
  const auto run = [&] { return scriptAndStructure({top}); };
  EXPECT_CHILD_TEXT(run, std::string(kHeader) + modelStart("top") +
                             "top = Block(tb, 'top');\n"
                             "nM1_k = aConst(top, 3, Type(2, 0, false), 'block_k');\n"
                             "nM2_out = aOutPort(top, nM1_k, 'q');\n" +
                             kGeneration);
}

// Failures reach the generation layer's error function with their ids and
// parameters. Without a file name nothing is written.
TEST_F(MbitsExport, AMissingFileNameFailsBeforeAnythingIsWritten) {
  model("top");
  // Drives the scheduler directly, with no file name set on the design. The exception is turned
  // into text so that the child can return it; if apply did not throw, the text would lack the
  // message and the comparison would fail.
  const auto noName = [&] {
    vorsk::PassScheduler scheduler;
    scheduler.requirePass(MbitsPass::sName);
    std::string text;
    try {
      scheduler.apply(design);
    } catch (const OSRLAException& e) {
      text = e.getId() + ": " + e.getMessage();
    }
    // The path is relative to the working directory and is the same script.m that the other
    // failure tests read back.
    return text + (std::filesystem::exists("script.m") ? " file" : " no file");
  };
  EXPECT_CHILD_TEXT(noName, "MBITS_NO_FILENAME: The model-script export has no file name to write to. no file");
}

// Whatever was written before a failure stays in the file.
class MbitsExportFailures : public MbitsExport {
protected:
  // The error and the script written up to it.
  std::string failing() {
    std::string text;
    try {
      exportScript();
    } catch (const OSRLAException& e) {
      text = e.getId() + ": " + e.getMessage() + "\n";
    }
    return text + fileText("script.m");
  }
};

// A block the kit does not support, and one of a type without a
// constructor, after the input block.
TEST_F(MbitsExportFailures, UnsupportedBlocks) {
  // A block type as raw text and the full error line expected for it, in the form id, colon,
  // message.
  struct Row {
    const char* blockType;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"unsupportedBlock",
       "MBITS_PASS_UNSUPPORTED_BLOCK_IN_VORSK: The model-script export met a block that the design kit does not "
       "support."},
      {"mysteryBlock",
       "MBITS_PASS_UNSUPPORTED_BLOCK_IN_MBITS: The model-script export has no constructor for blocks of type "
       "mysteryBlock."}};
  // Ties the literal in the first row to the key constant, so the row cannot drift away from the
  // type text the exporter knows. The second row needs a type that no constant names.
  ASSERT_EQ(vorsk::A_UNSUPPORTED_BLOCK.getString(), rows[0].blockType);
  for (const Row& row : rows) {
    // The design is built inside the lambda, so each row makes its own top in its child and the
    // two do not meet in one design.
    const auto run = [&] {
      Model* top = model("top");
      Wire* x = input(top, "x", sfix(8, 0));
      // The block is made and typed by hand because its type is plain text from the row and not a
      // key constant. It has an input but no output, and the script stops right before its
      // statement.
      Block* odd = vorsk::Block::create(*top, "odd");
      odd->setParam(key(vorsk::A_BLOCK_TYPE), str(row.blockType));
      connect(x, odd, 0);
      return failing();
    };
    EXPECT_CHILD_TEXT(run, row.error + "\n" + std::string(kHeader) + modelStart("top") +
                               "topInput_0 = [];\n"
                               "top = Block(tb, 'top');\n"
                               "nM1_in = aInPort(top, topInput_0, 'x');\n");
  }
}

// The block has no input, so its output type cannot be worked out. No inType line is written, and
// the aNeg statement takes no signal. The script ends after that statement because the output
// type, which type mapping writes next, is the one that is missing.
TEST_F(MbitsExportFailures, AMissingTypeUnderTypeMapping) {
  Model* top = model("top");
  Block* lonely = block(top, "lonely", vorsk::A_NEG_BLOCK);
  output(top, "q", out(lonely));
  set(top, folder::A_MBITS_PASS_GENERATE_TYPE_MAPPING, vorsk::A_TRUE);
  // The feature is set for the whole process, so it has to be in place before the child runs and
  // is removed at the end of the test to leave later tests unaffected.
  util::SetFeatureBoolean("TypeDebug", false);
  const auto run = [&] { return failing(); };
  EXPECT_CHILD_TEXT(run, "MBITS_PASS_TYPE_INFRERENCE_FAILED: The model-script export found a port or wire without a "
                         "usable number type (see typeTrace.txt).\n" +
                             std::string(kHeader) + modelStart("top") +
                             "blockTypeInfoMapping = [];\n"
                             "top = Block(tb, 'top');\n"
                             "nM1_lonely_inTypesCellArr = {};\n"
                             "nM1_lonely_outTypesCellArr = {};\n"
                             "nM1_lonely = aNeg(top, 'block_lonely');\n");
  util::RemoveFeature("TypeDebug");
}

// A model chosen for export by its flag must be reachable from the roots by a single chain of
// references. Here inner is instantiated as i1 and as i2, which makes two chains, so the
// restriction is reported.
TEST_F(MbitsExportFailures, AModelReachedTwiceFromTheRootsIsARestriction) {
  Model* inner = model("inner", false);
  output(inner, "q", prim(inner, "n", vorsk::A_NEG_BLOCK, {input(inner, "a", sfix(8, 0))}));
  set(inner, folder::A_MBITS_PASS_GENERATE_FOR_MODEL, vorsk::A_TRUE);
  Model* top = model("top");
  instance(top, "i1", inner);
  instance(top, "i2", inner);
  // The argument false is needed for the flag on inner to count; under the global scope the roots
  // are exported and inner's flag would not select it.
  EXPECT_RESTRICTION(exportScript(false), "refChains.size() == 1");
}

} // namespace mbits_export

namespace mbits_export {

// The structure check itself: a script miswired by hand is caught.
TEST_F(MbitsExport, TheStructureCheckFindsMiswiredScripts) {
  // Builds the same two-block loop as the From and Goto test, but runs no export. The scripts are
  // written by hand and checked against this design, which keeps faults in the exporter apart from
  // faults in the check.
  Model* top = model("top");
  Block* a = block(top, "a", vorsk::A_ADD_BLOCK);
  connect(input(top, "x", sfix(8, 0)), a, 0);
  Block* b = delay(top, "b", out(a), 1);
  connect(out(b), a, 1);
  output(top, "q", out(b));
  // Common start of the three scripts. They leave out kGeneration, and the check accepts the sound
  // one without it.
  const std::string head = std::string(kHeader) + modelStart("top") + "topInput_0 = [];\ntop = Block(tb, 'top');\n";
  const std::string sound = head +
                            "from_loopBreakLabel_1 = aSFrom(top, 'loopBreakLabel_1');\n"
                            "nM1_b = aDelay(top, 1, from_loopBreakLabel_1, 'block_b');\n"
                            "nM2_in = aInPort(top, topInput_0, 'x');\n"
                            "nM3_a = aAdd(top, nM2_in, nM1_b, 'grow', 'block_a');\n"
                            "aSGoto(top, 'loopBreakLabel_1', nM3_a);\n"
                            "nM4_out = aOutPort(top, nM1_b, 'q');\n";
  // The sound script must give no findings at all; otherwise the findings expected below would
  // prove little.
  EXPECT_EQ(mbits_test::checkScriptStructure(sound, design, {top}, constructors()), std::vector<std::string>{});
  // The adder's inputs swapped, the Goto sending the wrong signal, the
  // output reading the adder, the delay declared twice.
  const std::string wrong = head +
                            "from_loopBreakLabel_1 = aSFrom(top, 'loopBreakLabel_1');\n"
                            "nM1_b = aDelay(top, 1, from_loopBreakLabel_1, 'block_b');\n"
                            "nM2_in = aInPort(top, topInput_0, 'x');\n"
                            "nM3_a = aAdd(top, nM1_b, nM2_in, 'grow', 'block_a');\n"
                            "aSGoto(top, 'loopBreakLabel_1', nM2_in);\n"
                            "nM4_out = aOutPort(top, nM3_a, 'q');\n"
                            "nM5_b = aDelay(top, 1, nM3_a, 'block_b');\n";
  // The whole list is compared, order included. A finding names a signal as model/block#output, so
  // top/b#0 is the first output of the delay. The delay is reported by its count of statements and
  // not by what it reads, so the changed Goto gets no entry of its own.
  EXPECT_EQ(mbits_test::checkScriptStructure(wrong, design, {top}, constructors()),
            (std::vector<std::string>{"top/a: reads top/b#0 top/in#0, the design top/in#0 top/b#0",
                                      "top/b: 2 statements", "top/out: output 0 reads top/a#0, the design top/b#0"}));
  // A From without its Goto, a signal used before its From, a wrong
  // constructor.
  const std::string unsound = head +
                              "nM1_b = aNeg(top, from_loopBreakLabel_1, 'block_b');\n"
                              "from_loopBreakLabel_1 = aSFrom(top, 'loopBreakLabel_1');\n"
                              "nM2_in = aInPort(top, topInput_0, 'x');\n"
                              "nM3_a = aAdd(top, nM2_in, nM1_b, 'grow', 'block_a');\n"
                              "nM4_out = aOutPort(top, nM1_b, 'q');\n";
  const std::vector<std::string> problems = mbits_test::checkScriptStructure(unsound, design, {top}, constructors());
  // Looks for a piece of text within any finding. The third script breaks several rules at once,
  // so the test asks for three findings and does not fix the complete list or its order.
  const auto has = [&](const std::string& text) {
    for (const std::string& p : problems)
      if (p.find(text) != std::string::npos) return true;
    return false;
  };
  // The number of findings is printed on failure, which tells an empty list from one with other
  // wording.
  EXPECT_TRUE(has("from_loopBreakLabel_1 before its From")) << problems.size();
  EXPECT_TRUE(has("From from_loopBreakLabel_1 without its Goto"));
  EXPECT_TRUE(has("top/b: constructor aNeg"));
}

} // namespace mbits_export

namespace mbits_export {

// Both lists are sorted by name: empty comes before top although it was made later, and it is
// listed although it is no HDL root. The block "my neg" appears as m_my_neg_, with its space
// replaced. The block pin_a comes with the typed input a; it is listed here but has no statement
// in the scripts.
TEST_F(MbitsExport, TheRunListsEveryModelAndBlockOnStandardOutput) {
  Model* top = model("top");
  output(top, "q", prim(top, "my neg", vorsk::A_NEG_BLOCK, {input(top, "a", sfix(8, 0))}));
  model("empty", false);
  const auto run = [&] {
    // The capture has to surround the export inside the lambda, since the listing is printed
    // there. The script itself goes to a file and is not looked at in this test.
    testing::internal::CaptureStdout();
    exportScript();
    return testing::internal::GetCapturedStdout();
  };
  EXPECT_CHILD_TEXT(run, "Model: empty\n"
                         "Model: top\n"
                         "\tBlock: in\n"
                         "\tBlock: m_my_neg_\n"
                         "\tBlock: out\n"
                         "\tBlock: pin_a\n");
}

} // namespace mbits_export

namespace mbits_export {

// A type pin with an output writes nothing and takes no number; its output
// carries its input's expression. A cast that reinterprets calls its own
// constructor.
TEST_F(MbitsExport, TypePinsAreTransparentAndAReinterpretingCastHasItsConstructor) {
  // The design is a chain of input, pin, cast and output. The pin takes no number, so the cast is
  // nM2_c and reads nM1_in directly. The ufix(8, 0) of the cast becomes the argument Type(8, 0,
  // false).
  Model* top = model("top");
  Wire* x = input(top, "x", sfix(8, 0));
  Block* p1 = block(top, "p1", vorsk::A_TYPE_PIN_BLOCK);
  set(p1, vorsk::A_TYPE_PIN_TYPE, type(sfix(8, 0)));
  connect(x, p1, 0);
  Block* c = block(top, "c", vorsk::A_CAST_BLOCK);
  set(c, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP);
  set(c, vorsk::A_CAST_OUTPUT_TYPE, type(ufix(8, 0)));
  connect(out(p1), c, 0);
  output(top, "q", out(c));
  // The added entry lives in this test's copy of the table. scriptAndStructure would use the plain
  // table, so the lambda below repeats its steps with this one.
  auto table = constructors();
  table[vorsk::A_CAST_BLOCK.getString()] = "aReinterpretCast";
  const auto run = [&] {
    const std::string script = exportScript();
    std::string text = script;
    for (const std::string& p : mbits_test::checkScriptStructure(script, design, {top}, table))
      text += "PROBLEM " + p + "\n";
    return text;
  };
  EXPECT_CHILD_TEXT(run, std::string(kHeader) + modelStart("top") +
                             "topInput_0 = [];\n"
                             "top = Block(tb, 'top');\n"
                             "nM1_in = aInPort(top, topInput_0, 'x');\n"
                             "nM2_c = aReinterpretCast(top, nM1_in, Type(8, 0, false), 'block_c');\n"
                             "nM3_out = aOutPort(top, nM2_c, 'q');\n" +
                             kGeneration);
}

// A loop closing at a port that reads a type pin's output: the pin writes
// no statement, so the Goto sends the expression the pin passes on.
TEST_F(MbitsExport, ALoopThroughATypePinSendsThePinsSignal) {
  // The loop runs from the adder through the pin and back to the adder's second input. That input
  // reads the From in place of the pin's output, and the Goto sends nM2_b, the expression that the
  // pin takes over from the adder.
  Model* top = model("top");
  Block* pin = block(top, "a0", vorsk::A_TYPE_PIN_BLOCK);
  set(pin, vorsk::A_TYPE_PIN_TYPE, type(sfix(12, 0)));
  Block* b = block(top, "b", vorsk::A_ADD_BLOCK);
  connect(input(top, "x", sfix(8, 0)), b, 0);
  connect(out(pin), b, 1);
  // Closes the loop. The pin's output was connected before its input had a driver, since one of
  // the two connections has to come first.
  connect(out(b), pin, 0);
  output(top, "q", out(b));
  const auto run = [&] { return scriptAndStructure({top}); };
  EXPECT_CHILD_TEXT(run, std::string(kHeader) + modelStart("top") +
                             "topInput_0 = [];\n"
                             "top = Block(tb, 'top');\n"
                             "from_loopBreakLabel_1 = aSFrom(top, 'loopBreakLabel_1');\n"
                             "nM1_in = aInPort(top, topInput_0, 'x');\n"
                             "nM2_b = aAdd(top, nM1_in, from_loopBreakLabel_1, 'grow', 'block_b');\n"
                             "aSGoto(top, 'loopBreakLabel_1', nM2_b);\n"
                             "nM3_out = aOutPort(top, nM2_b, 'q');\n" +
                             kGeneration);
}

TEST_F(MbitsExport, TheRootNamesOfTheExportedModels) {
  // Asks the pass, after a run, under which roots a model was exported. top is its own root, while
  // the second model is no root and is not instantiated, so its answer is empty.
  Model* top = model("top");
  output(top, "q", prim(top, "n", vorsk::A_NEG_BLOCK, {input(top, "a", sfix(8, 0))}));
  Model* loose = model("my loose", false);
  const auto run = [&] {
    set(&design, folder::A_MBITS_PASS_FILENAME_OUT, str("script.m"));
    set(&design, folder::A_MBITS_PASS_MBITS_GENERATION_SCOPE, folder::A_MBITS_PERFORM_GLOBALLY);
    // The scheduler is used directly because the test needs the pass object from the results, not
    // the script text. For that reason the file name and the scope are set by hand above.
    vorsk::PassScheduler scheduler;
    scheduler.requirePass(MbitsPass::sName);
    const vorsk::PassResults results = scheduler.apply(design);
    MbitsPass* pass = results.getPass<MbitsPass>();
    // The bars mark the end of each answer, so an empty one stays visible: "top" and "" give
    // "top||".
    return pass->getMbitsRootModelNames(top) + "|" + pass->getMbitsRootModelNames(loose) + "|";
  };
  EXPECT_CHILD_TEXT(run, "top||");
}

} // namespace mbits_export
