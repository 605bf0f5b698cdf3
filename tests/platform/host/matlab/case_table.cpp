// Reading and running the case tables shared with the Octave scripts.

#include "case_table.h"

#include "matlab/fi_object.h"
#include "mex.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace matlab_test {

namespace {

// Parses a text table of probe cases and runs each case against a MEX module in a fresh host.
// runCaseTable drives it: readCaseTable turns the tagged lines into rows, addProbeFunctions gives
// the host the functions the modules call, and makeArgument turns each argument line into an
// array. Setup statements run before the call, and the console text is then split by consoleLines
// and compared with the expected lines. Several probe functions leave their arguments in base
// workspace variables, where a later statement can read them back.
std::string textArgument(const mxArray* a) {
  char* s = mxArrayToString(a);
  if (!s) mexErrMsgTxt("a text argument is expected");
  std::string text(s);
  mxFree(s);
  return text;
}

} // namespace

std::vector<CaseRow> readCaseTable(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<CaseRow> rows;
  // Holds a value exactly between a "case" line and its "end", so it doubles as the parser's
  // state.
  std::optional<CaseRow> row;
  std::string text;
  int number = 0;
  // Captures the line counter by reference, so the message carries the line being read at the time
  // of the failure.
  auto fail = [&](const std::string& why) {
    throw std::runtime_error(path + ":" + std::to_string(number) + ": " + why);
  };
  while (std::getline(in, text)) {
    ++number;
    // A '#' starts a comment only in the first column; after a blank it would be read as part of a
    // tag.
    if (text.find_first_not_of(" \t") == std::string::npos || text[0] == '#') continue;
    size_t space = text.find(' ');
    std::string tag = text.substr(0, space);
    // Only the first space separates tag and text, so further spaces belong to the text: "=  a"
    // expects the line " a".
    std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
    if (tag == "case") {
      if (row) fail("case inside a case");
      row = CaseRow{};
      row->title = rest;
      row->line = number;
      continue;
    }
    // Catches a stray "end" too, so every branch below can dereference the row.
    if (!row) fail("\"" + tag + "\" outside a case");
    if (tag == "end") {
      rows.push_back(std::move(*row));
      row.reset();
    } else if (tag == "setup") {
      row->setup.push_back(rest);
    } else if (tag == "arg") {
      row->arguments.push_back({CaseArgument::Kind::Expression, rest});
    } else if (tag == "argtext") {
      row->arguments.push_back({CaseArgument::Kind::Text, expandRepeats(rest)});
    } else if (tag == "argrows") {
      row->arguments.push_back({CaseArgument::Kind::Rows, rest});
    } else if (tag == "nargout") {
      row->nargout = std::stoi(rest);
    } else if (tag == "=" || tag == "m") {
      row->lines.push_back(rest);
    } else if (tag == "error" || tag == "merror") {
      row->error = rest;
    } else if (tag == "result") {
      row->results.push_back(rest);
    } else if (tag != "o" && tag != "oerror") {
      fail("unknown tag \"" + tag + "\"");
    }
  }
  // Without this check a table cut off before its last "end" would silently lose that case.
  if (row) fail("the last case has no end");
  return rows;
}

std::string expandRepeats(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (true) {
    // A missing position is carried along, so close is npos if any of the three characters is
    // missing. In "{3*ab}" open is 0, star 2 and close 5. The unit ends at the first '}' after the
    // star, so it cannot contain one.
    size_t open = text.find('{', at);
    size_t star = open == std::string::npos ? open : text.find('*', open);
    size_t close = star == std::string::npos ? star : text.find('}', star);
    bool digits = close != std::string::npos && star > open + 1 &&
                  text.find_first_not_of("0123456789", open + 1) == star;
    if (!digits) {
      // If no complete group follows this brace, none can follow a later one either, so the rest
      // is copied as it stands.
      if (close == std::string::npos) break;
      // Copies just past the brace, not past the whole failed group, so a valid group further
      // inside is still found.
      out.append(text, at, open + 1 - at);
      at = open + 1;
      continue;
    }
    out.append(text, at, open - at);
    std::string unit = text.substr(star + 1, close - star - 1);
    // A count of 0 drops the group. The unit is appended as it is and not searched for groups
    // again.
    for (unsigned long n = std::stoul(text.substr(open + 1, star - open - 1)); n > 0; --n) out += unit;
    at = close + 1;
  }
  out.append(text, at, std::string::npos);
  return out;
}

matlab::ArrayPtr makeArgument(const CaseArgument& argument) {
  switch (argument.kind) {
  case CaseArgument::Kind::Text: return matlab::ArrayPtr(mxCreateString(argument.text.c_str()));
  case CaseArgument::Kind::Rows: {
    std::vector<std::string> rows;
    size_t start = 0;
    while (true) {
      size_t bar = argument.text.find('|', start);
      // For the last row bar is npos; the huge length is cut at the end of the text. An empty text
      // gives one row of no columns.
      rows.push_back(argument.text.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    size_t columns = rows[0].size();
    const mwSize dims[] = {rows.size(), columns};
    matlab::ArrayPtr a(mxCreateNumericArray(2, dims, mxCHAR_CLASS, mxREAL));
    // Our layer keeps one 16-bit code unit per character, column-major.
    auto* chars = static_cast<uint16_t*>(mxGetData(a.get()));
    for (size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].size() != columns) throw std::runtime_error("argrows: rows of different lengths");
      // Row r, column c goes to c * rows + r: "ab|cd" is stored as a, c, b, d. The cast to
      // unsigned char keeps bytes above 127 from being sign-extended.
      for (size_t c = 0; c < columns; ++c) chars[c * rows.size() + r] = static_cast<unsigned char>(rows[r][c]);
    }
    return a;
  }
  case CaseArgument::Kind::Expression: break;
  }
  // A plain host without the probe functions, so an argument expression cannot call them.
  matlab::Host scratch;
  if (!scratch.eval("ostrel_case_argument = " + argument.text + ";"))
    throw std::runtime_error("argument " + argument.text + ": " + scratch.lastError());
  // The variable belongs to the scratch host, which ends with this function, so the caller gets a
  // copy.
  return matlab::copyArray(scratch.variable("base", "ostrel_case_argument"));
}

std::vector<std::string> consoleLines(const std::string& console) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\nb" and "a\nb\n" both give two lines, an empty text gives none, and "a\n\n" keeps its empty
  // second line.
  while (start < console.size()) {
    size_t end = console.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(console.substr(start));
      break;
    }
    lines.push_back(console.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void addProbeFunctions(matlab::Host& host) {
  host.addFunction("ostrel_probe_fn", [](int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs) {
    if (nrhs != 2) mexErrMsgTxt("ostrel_probe_fn: two arguments");
    plhs[0] = mxCreateDoubleScalar(mxGetScalar(prhs[0]) + mxGetScalar(prhs[1]));
    // The second output is written only when asked for, since plhs has no slot for it otherwise.
    if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(mxGetScalar(prhs[0]) * mxGetScalar(prhs[1]));
  });
  host.addFunction("ostrel_probe_fail", [](int, mxArray**, int, const mxArray**) { mexErrMsgTxt("probe failure"); });
  matlab::testing::addFiFunction(host);
  host.addFunction("gcs", [](int, mxArray** plhs, int, const mxArray**) { plhs[0] = mxCreateString("ostrel_model"); });
  host.addFunction("osrla.openProgressBar", [](int, mxArray**, int nrhs, const mxArray** prhs) {
    if (nrhs != 1) mexErrMsgTxt("openProgressBar: one argument");
    mexPutVariable("base", "osrl_progress", prhs[0]);
  });
  host.addFunction("set_param", [](int, mxArray**, int nrhs, const mxArray** prhs) {
    if (nrhs != 3) mexErrMsgTxt("set_param: three arguments");
    std::string joined = textArgument(prhs[0]) + "|" + textArgument(prhs[1]) + "|" + textArgument(prhs[2]);
    matlab::ArrayPtr value(mxCreateString(joined.c_str()));
    mexPutVariable("base", "osrl_set_param", value.get());
  });
  host.addFunction("pdc_ostrel_internal_VCD_launch", [](int, mxArray**, int nrhs, const mxArray** prhs) {
    if (nrhs != 5) mexErrMsgTxt("pdc_ostrel_internal_VCD_launch: five arguments");
    // The cast makes the number print as "1" and not as "1.000000".
    std::string joined = textArgument(prhs[0]) + "|" + textArgument(prhs[1]) + "|" +
                         std::to_string(static_cast<long long>(mxGetScalar(prhs[2]))) + "|" +
                         textArgument(prhs[3]) + "|" + textArgument(prhs[4]);
    matlab::ArrayPtr value(mxCreateString(joined.c_str()));
    mexPutVariable("base", "osrl_vcd", value.get());
  });
}

void runCaseTable(const std::string& module, const std::string& tableFile) {
  std::string path = ostrel_test::testDataDir() + "/" + tableFile;
  std::vector<CaseRow> rows = readCaseTable(path);
  // A table without cases would otherwise pass without testing anything.
  ASSERT_FALSE(rows.empty()) << path;
  for (const CaseRow& row : rows) {
    SCOPED_TRACE(tableFile + ":" + std::to_string(row.line) + ": " + row.title);
    matlab::Host host;
    addProbeFunctions(host);
    // A failed setup leaves this function, so the remaining rows are not run.
    for (const auto& statement : row.setup) ASSERT_TRUE(host.eval(statement)) << host.lastError();
    std::vector<matlab::ArrayPtr> arguments;
    // Borrowed pointers for the call; the vector above owns the arrays and must outlive it.
    std::vector<const mxArray*> raw;
    for (const auto& a : row.arguments) {
      arguments.push_back(makeArgument(a));
      raw.push_back(arguments.back().get());
    }
    // Drops what the setup printed, so that only the output of the call is compared.
    host.clearConsole();
    matlab::CallResult result = host.call(module, row.nargout, raw);
    EXPECT_TRUE(row.results.empty()) << "this runner does not compare results";
    // A row that expects an error is checked by its message; the console is compared only when the
    // call should succeed.
    if (row.error) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error, *row.error);
    } else {
      EXPECT_TRUE(result.ok) << result.error;
      EXPECT_EQ(consoleLines(host.console()), row.lines);
    }
  }
}

} // namespace matlab_test
