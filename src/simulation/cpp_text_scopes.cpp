/*
 * Finishes generated C++ constructs: each destructor outdents before writing, so the closing brace
 * lines up with its opening line.
 */
#include "simulation/cpp_text_scopes.h"

#include "util/output_writer.h"

namespace simulation::cmodel {

ClassScope::~ClassScope() {
  m_out->Outdent();
  m_out->WriteLine("};\n");
}

BlockScope::~BlockScope() {
  m_out->Outdent();
  m_out->WriteLine("}");
}

FunctionScope::~FunctionScope() {
  m_out->Outdent();
  m_out->WriteLine("}\n");
}

} // namespace simulation::cmodel
