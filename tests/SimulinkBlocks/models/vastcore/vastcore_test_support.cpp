/*
 * Turns netlist texts and test-data netlists into databases the model can load, and builds its
 * parameter map. Both import methods place a .vo file in the temporary folder and pass it to
 * importAt, which runs the front end and returns the same path. A test puts that path into vofile
 * of CoreParams, and map() carries it to the model.
 */
#include "vastcore_test_support.h"

#include "ketrel/export_gateway.h"
#include "ketrel/voparser.h"
#include "matlab/host.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

namespace vastcore_test {

namespace fs = std::filesystem;

TempFolder::TempFolder() : scratch_("pendric_vastcore"), path_(scratch_.path()) {}

TempFolder::~TempFolder() = default;

namespace {

std::string importAt(const std::string& path) {
  matlab::Host host;
  matlab::CurrentHost scope(host);
  KetrelContext context;
  auto [parser, ok] = context.ImportNetlist(path, ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml");
  // Records the failure with the console text but does not stop the test; the path is returned all
  // the same.
  EXPECT_TRUE(ok) << path << ": " << host.console();
  return path;
}

} // namespace

std::string TempFolder::imported(const std::string& name, const std::string& text) const {
  const std::string path = (path_ / (name + ".vo")).string();
  // The stream is a temporary, so the file is written and closed before importAt reads it.
  std::ofstream(path) << text;
  return importAt(path);
}

std::string TempFolder::importedCopy(const std::string& file) const {
  const std::string path = (path_ / file).string();
  fs::copy_file(ostrel_test::testDataDir() + "/netlists/" + file, path);
  return importAt(path);
}

PlainParamMap CoreParams::map() const {
  PlainParamMap m("model/core");
  m.text("vofile", vofile)
      .text("hex_file_path", hexFilePath)
      .number("n_input_port", inputs)
      .number("n_output_port", outputs)
      .text("inNames", inNames)
      .text("outNames", outNames)
      .text("resetNames", resetNames)
      .text("resetTypes", resetTypes)
      .text("resetLengths", resetLengths)
      .text("inTypes", inTypes)
      .text("outTypes", outTypes)
      .text("inBwls", inBwls)
      .text("inBwrs", inBwrs)
      .text("outBwls", outBwls)
      .text("outBwrs", outBwrs)
      .number("is_vastcore", isVastcore ? 1.0 : 0.0)
      .text("inDelayed", inDelayed);
  return m;
}

} // namespace vastcore_test
