# Turns the node catalogue (node_catalogue.tsv) into the type-name constants of
# the node classes and the catalogue's rows as C++ data.
#
#   cmake -DIN=<table> -DOUT_H=<header> -DOUT_CPP=<source> -P node_catalogue.cmake
#
# The header declares one constant per class (Sim::TypeName::<class>); the
# source defines them, so they are built when the module is loaded, before any
# node exists, and freed when it is unloaded. A malformed row stops the build.

file(STRINGS "${IN}" lines ENCODING UTF-8)
set(decls "")
set(defs "")
set(rows "")
set(count 0)
set(header_seen FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields n)
  if(NOT n EQUAL 13)
    message(FATAL_ERROR "${IN}: a row needs 13 tab-separated fields, this one has ${n}: ${line}")
  endif()
  if(NOT header_seen)
    set(header_seen TRUE)
    continue()
  endif()
  list(GET fields 0 cls)
  list(GET fields 1 base)
  list(GET fields 2 quoted)
  list(GET fields 3 code)
  if(NOT quoted MATCHES "^\"(.*)\"$")
    message(FATAL_ERROR "${IN}: the type name of ${cls} must be quoted: ${quoted}")
  endif()
  set(text "${CMAKE_MATCH_1}")
  string(LENGTH "${text}" len)
  if(NOT len EQUAL 8)
    message(FATAL_ERROR "${IN}: the type name of ${cls} must have 8 characters: \"${text}\"")
  endif()
  if(NOT cls MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${IN}: not a class name: ${cls}")
  endif()
  string(APPEND decls "extern const std::string ${cls};\n")
  string(APPEND defs "const std::string ${cls}(\"${text}\");\n")
  string(APPEND rows "    {\"${cls}\", \"${base}\", &TypeName::${cls}, \"${code}\"},\n")
  math(EXPR count "${count} + 1")
endforeach()

set(h "// Generated from node_catalogue.tsv by node_catalogue.cmake; do not edit.\n")
string(APPEND h "#pragma once\n\n#include <cstddef>\n#include <string>\n\nnamespace Sim {\n\n")
string(APPEND h "// The type name of each node class: eight characters, trailing blanks kept.\n")
string(APPEND h "namespace TypeName {\n${decls}} // namespace TypeName\n\n")
string(APPEND h "// One row of the catalogue: the class, its base, its type name and the\n")
string(APPEND h "// netlist operator code (or the step) that creates it.\n")
string(APPEND h "struct CatalogueRow {\n    const char* className;\n    const char* baseName;\n")
string(APPEND h "    const std::string* typeName;\n    const char* code;\n};\n\n")
string(APPEND h "constexpr std::size_t kCatalogueRows = ${count};\n")
string(APPEND h "// The rows in the order of the table.\nconst CatalogueRow* CatalogueRows();\n\n} // namespace Sim\n")

set(c "// Generated from node_catalogue.tsv by node_catalogue.cmake; do not edit.\n")
string(APPEND c "#include \"ketrel/node_type_names.h\"\n\nnamespace Sim {\nnamespace TypeName {\n${defs}} // namespace TypeName\n\n")
string(APPEND c "namespace {\nconst CatalogueRow kRows[kCatalogueRows] = {\n${rows}};\n} // namespace\n\n")
string(APPEND c "const CatalogueRow* CatalogueRows() { return kRows; }\n\n} // namespace Sim\n")

# Written only when the text changes, so that an unchanged table rebuilds nothing.
file(CONFIGURE OUTPUT "${OUT_H}" CONTENT "${h}" @ONLY)
file(CONFIGURE OUTPUT "${OUT_CPP}" CONTENT "${c}" @ONLY)
