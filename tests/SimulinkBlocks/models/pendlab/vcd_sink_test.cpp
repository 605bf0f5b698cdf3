// The capture sink, loaded by the framework's registry and driven by its
// harness: the capture file's lines (numbers from GMP and the standard
// stream's own formatting), the formats handed to MATLAB, and the call of the
// MATLAB function at destruction, registered here in the harness's host.

#include "pendlab_test_support.h"

#include "mex.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vcd_sink_test {

using namespace pendlab_test;
namespace fs = std::filesystem;

// One call of pdc_ostrel_internal_VCD_launch: its arguments as texts (the
// number as its decimal value).
struct LaunchCall {
  std::vector<std::string> arguments;
  // Runs parallel to arguments: entry i says whether argument i came as a char array. Without it
  // the text "2" and the number 2 would look the same.
  std::vector<bool> isText;
};

// A driver is a local of the test body, so it is gone before the fixture members that its
// registered callback writes to through this.
class VcdSink : public ::testing::Test {
protected:
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  PlainParamMap params(const std::string& file, int inputs, const std::string& names = "a b") const {
    PlainParamMap p("model/VCDSink");
    p.number("Inputs", inputs).text("TextFilePath", file).text("inNames", names);
    return p;
  }

  // Registers the MATLAB function in the driver's host; its calls land in
  // calls_.
  void listen(ModelDriver& driver) {
    // Must run before the model is destroyed, because that is when the sink makes its call.
    driver.host().addFunction("pdc_ostrel_internal_VCD_launch",
                              [this](int, mxArray*[], int nrhs, const mxArray* prhs[]) {
                                LaunchCall call;
                                for (int i = 0; i < nrhs; ++i) {
                                  if (mxIsChar(prhs[i])) {
                                    // mxArrayToString allocates a buffer that the caller owns, so
                                    // the text is copied into the record first and the buffer
                                    // released with mxFree.
                                    char* text = mxArrayToString(prhs[i]);
                                    call.arguments.emplace_back(text);
                                    mxFree(text);
                                    call.isText.push_back(true);
                                  } else {
                                    std::ostringstream number;
                                    // The stream's default notation gives a whole number such as 2
                                    // as "2", without a decimal point, which is what the expected
                                    // lists contain.
                                    number << mxGetScalar(prhs[i]);
                                    call.arguments.push_back(number.str());
                                    call.isText.push_back(false);
                                  }
                                }
                                calls_.push_back(call);
                              });
  }

  static std::string contents(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    // An empty file inserts no characters and sets the fail state of the text stream; str() still
    // returns an empty string, so no special case is needed.
    text << in.rdbuf();
    return text.str();
  }

  // Has to stay declared above folder_, which is initialised from it; members are constructed in
  // declaration order.
  const ostrel_test::ScratchDir scratch_{"pendlab_vcd"};
  const fs::path folder_ = scratch_.path();
  std::vector<LaunchCall> calls_;
};

// The number as the sink writes it: a double with precision 15 in the
// stream's default notation.
std::string written(double value) {
  // With precision 15 a whole number of up to 15 digits prints in full, and a longer one switches
  // to exponent form.
  std::ostringstream out;
  out.precision(15);
  out << value;
  return out.str();
}

TEST_F(VcdSink, EachUpdateWritesTheValuesBitPatternsAsOneLine) {
  const std::string file = path("capture.txt");
  ModelDriver driver(kLibrary, "VCDSink", params(file, 2), {ufix(8, 8), sfix(8, 4)}, {});
  listen(driver);
  driver.step({255.0, -1.5});
  driver.step({mpz_class(3), mpz_class(-128)});
  driver.destroyModel();
  // With 4 fraction bits, -1.5 becomes -1.5 * 16 = -24. The second step passes raw integers, so
  // -128 appears as given. A space follows each number, the last one in a line included.
  EXPECT_EQ(contents(file), "255 -24 \n3 -128 \n");
}

TEST_F(VcdSink, WideValuesAreWrittenAsDoublesWithFifteenDigits) {
  const std::string file = path("wide.txt");
  // 49 bits exactly; 60 bits in exponent form; a signed 60-bit value with
  // fraction bits through its raw integer (exactly representable here).
  const mpz_class exact49 = (mpz_class(1) << 49) - 1;
  // Needs 60 significant bits, more than the 53 of a double, so get_d() drops low bits. They lie
  // beyond the 15 printed digits: the text is 1.15292150460685e+18 either way.
  const mpz_class wide60 = (mpz_class(1) << 60) - 1;
  // Equals -(2^49 - 1) * 2^10, so only 49 significant bits are used and the conversion to double
  // loses nothing.
  const mpz_class signedRaw = -((mpz_class(1) << 59) - (mpz_class(1) << 10));
  ModelDriver driver(kLibrary, "VCDSink", params(file, 3), {ufix(49, 49), ufix(60, 60), sfix(60, 40)}, {});
  listen(driver);
  driver.step({exact49, wide60, signedRaw});
  driver.destroyModel();
  // 2^49 - 1 is 562949953421311, exactly 15 digits, the longest length that still prints in full.
  EXPECT_EQ(written(exact49.get_d()), exact49.get_str()) << "15 digits are written exactly";
  EXPECT_EQ(contents(file),
            written(exact49.get_d()) + " " + written(wide60.get_d()) + " " + written(signedRaw.get_d()) + " \n");
  EXPECT_NE(written(wide60.get_d()).find("e+18"), std::string::npos);
}

TEST_F(VcdSink, DestructionHandsTheCaptureAndTheFormatsToMatlab) {
  const std::string file = path("formats.txt");
  ModelDriver driver(kLibrary, "VCDSink", params(file, 2, "s u1 u12"), {sfix(8, 8), ufix(1, 1), ufix(12, 12)}, {});
  listen(driver);
  driver.step({-3.0, 1.0, 4095.0});
  driver.step({5.0, 0.0, 7.0});
  // Two updates have run by now, so this pins the call to destruction and not to an update.
  EXPECT_TRUE(calls_.empty());
  driver.destroyModel();
  // "Inputs" 2 shortens the lines, not the texts.
  EXPECT_EQ(contents(file), "-3 1 \n5 0 \n");
  ASSERT_EQ(calls_.size(), 1u);
  // The order is the path in double quotes, a kind per port, the "Inputs" number, a width per
  // port, and the names. The kind is 1 for the signed port, 2 for the one-bit unsigned port and 0
  // for the 12-bit unsigned port. All three ports are listed although "Inputs" is 2.
  EXPECT_EQ(calls_[0].arguments, (std::vector<std::string>{"\"" + file + "\"", "1 2 0", "2", "8 1 12", "s u1 u12"}));
  EXPECT_EQ(calls_[0].isText, (std::vector<bool>{true, true, false, true, true}));
}

TEST_F(VcdSink, SingleQuotesInThePathAndTheNamesArriveUnchanged) {
  const std::string file = path("it's a 'capture'.txt");
  // A single quote delimits text in MATLAB source, so a path or name pasted into a command would
  // end early at each one. The test therefore puts quotes in both parameters.
  ModelDriver driver(kLibrary, "VCDSink", params(file, 1, "the 'first' input's name"), {ufix(4, 4)}, {});
  listen(driver);
  driver.step({9.0});
  driver.destroyModel();
  EXPECT_EQ(contents(file), "9 \n");
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].arguments,
            (std::vector<std::string>{"\"" + file + "\"", "0", "1", "4", "the 'first' input's name"}));
}

TEST_F(VcdSink, ASinkNeverUpdatedOrWithoutItsFileStillCallsMatlab) {
  const std::string never = path("never.txt");
  const std::string unreachable = path("no such folder/capture.txt");
  for (const std::string& file : {never, unreachable}) {
    SCOPED_TRACE(file);
    // Both rounds share one fixture, so the call recorded in the first round must go before the
    // second is counted.
    calls_.clear();
    ModelDriver driver(kLibrary, "VCDSink", params(file, 1), {ufix(4, 4)}, {});
    listen(driver);
    // Only the sink with the unreachable path is updated; the other goes from its start straight
    // to destruction.
    if (file == unreachable) driver.step({3.0});
    driver.destroyModel();
    ASSERT_EQ(calls_.size(), 1u);
    // Kinds and widths are empty for the sink that was never updated, but present for the updated
    // one whose file could not be opened. They depend on an update having run, not on the file.
    const std::vector<std::string> texts =
        file == never ? std::vector<std::string>{"\"" + file + "\"", "", "1", "", "a b"}
                      : std::vector<std::string>{"\"" + file + "\"", "0", "1", "4", "a b"};
    EXPECT_EQ(calls_[0].arguments, texts);
    EXPECT_EQ(driver.console(), "");
  }
  EXPECT_EQ(contents(never), "") << "started: the file is there, empty";
  // The sink does not create the missing folder, and the empty console above shows that it does
  // not report it there either.
  EXPECT_FALSE(fs::exists(unreachable));
}

TEST_F(VcdSink, MoreInputsThanValuesWritesTheValuesThatExist) {
  const std::string file = path("short.txt");
  ModelDriver driver(kLibrary, "VCDSink", params(file, 5), {ufix(4, 4), sfix(4, 2)}, {});
  listen(driver);
  driver.step({6.0, -0.75});
  driver.destroyModel();
  // Two ports exist, so the line ends after two numbers. With 2 fraction bits, -0.75 becomes -0.75
  // * 4 = -3.
  EXPECT_EQ(contents(file), "6 -3 \n");
  ASSERT_EQ(calls_.size(), 1u);
  // MATLAB receives the parameter as set, 5, and not the number of ports.
  EXPECT_EQ(calls_[0].arguments[2], "5");
}

TEST_F(VcdSink, ADoubleInputFailsTheFirstUpdate) {
  const std::string file = path("double.txt");
  ModelDriver driver(kLibrary, "VCDSink", params(file, 1), {dbl()}, {});
  listen(driver);
  try {
    driver.step({1.5});
    // Records a failure without throwing, so the handler below does not catch it and the test goes
    // on to the destruction checks.
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Internal error: OSRL_Double does not implement getWidth");
  }
  driver.destroyModel();
  // The failed update does not cancel the call at destruction.
  EXPECT_EQ(calls_.size(), 1u);
}

} // namespace vcd_sink_test
