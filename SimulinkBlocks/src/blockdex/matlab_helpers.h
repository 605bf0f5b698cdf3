#pragma once
// MATLAB services of the standard blockset: block parameters through MATLAB's
// get_param and set_param, expressions evaluated in the caller's workspace,
// MATLAB text as C text, an array printed for debugging, and the services
// behind three of the Java natives (an M-function called for a block, the
// error dialog, the connectivity query).
//
// Only the mx/mex calls that every MEX host has are used, so the same source
// also builds against GNU Octave's headers. Kept to C++17 for that build.

#include "mex.h"

#include <exception>
#include <string>

// A failure of the MATLAB helpers; what() is the text.
class PendricException : public std::exception {
public:
  explicit PendricException(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

private:
  std::string text_;
};

// get_param(block, name): the result array, owned by the caller. MATLAB's
// errors end the calling MEX function as MATLAB errors do.
mxArray* get_param(const char* block, const char* name);
// The first element of the parameter as mxGetScalar reads it (0 for an empty
// array).
double get_param_double(const char* block, const char* name);
// alloc_mxGetString of the parameter's value.
char* get_param_string(const char* block, const char* name);
// set_param(block, name, value), no result.
void set_param(const mxArray* block, const char* name, mxArray* value);
void set_param_string(const mxArray* block, const char* name, const char* value);

// A new text (released with mxFree): for a character array its first
// characters, as many as the array has columns; for any other array "1".
char* alloc_mxGetString(const mxArray* array);

// "Class is <class>", "Numel is <n>", then disp(array).
void print_mxarray(const mxArray* array);

// Evaluates "osrl_var = <expression>;" and answers the variable of the
// caller's workspace (owned by MATLAB); PendricException "Error evaluating
// expression : <expression>" when the evaluation fails.
const mxArray* evaluate_expression(const std::string& expression);
// Prints the expression, then evaluates the assignment without its ";", so
// that MATLAB also displays the value.
const mxArray* evaluate_expression_debug(const std::string& expression);
// True when the value's first logical element is true; false when the value
// has no logical data.
bool evaluate_boolean_expression(const std::string& expression);

// A block name from a parameter text: the text between a leading single
// quote and the next one (the whole text when there is none), else the text
// up to the first blank.
std::string get_block_name_from_parameters(std::string text);

// The services behind the Java natives.

// Calls the M-function with the block name and one result: the result's
// scalar truncated to int; -1 when the call fails or the result is not a
// finite real number within int.
int execute_mscript_for_block(const char* function, const std::string& block_name);
// hilite_system(block) when there is a block, then errordlg(message, title).
// MATLAB's errors end the caller as MATLAB errors do.
void show_error_dialog(const std::string* block_name, const char* title, const char* message);
// pdc_ostrel_internal_get_connectivity(text) with MATLAB's error trapping on;
// a failure throws std::logic_error with lasterr's message.
void setup_connectivity(const char* text);
