# The primitive block kinds, generated from their checked-in data table.
#
# kinds.tsv holds one row per kind (number, name, node class, kit block,
# one-input kit block, translation recipe, role); gen_kinds.py turns it into
# the PRIM_TYPE enumeration and the kind table under
# ${SFUNC_GENERATED_DIR}/mqx_sfunc_common/.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(SFUNC_KINDS_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(SFUNC_KINDS_OUT "${SFUNC_GENERATED_DIR}/mqx_sfunc_common")
set(SFUNC_KINDS_OUTPUTS
  "${SFUNC_KINDS_OUT}/prim_type.h"
  "${SFUNC_KINDS_OUT}/block_kinds_data.cpp")

add_custom_command(
  OUTPUT ${SFUNC_KINDS_OUTPUTS}
  COMMAND Python3::Interpreter "${SFUNC_KINDS_DIR}/gen_kinds.py"
          "${SFUNC_KINDS_DIR}/kinds.tsv" "${SFUNC_KINDS_OUT}"
  DEPENDS "${SFUNC_KINDS_DIR}/gen_kinds.py" "${SFUNC_KINDS_DIR}/kinds.tsv"
  COMMENT "Generating the primitive block kinds"
  VERBATIM)

# The header rides along as a source so that the library owns the command and
# every target that links the library sees it generated before it compiles.
list(APPEND SFUNC_GENERATED_SOURCES ${SFUNC_KINDS_OUTPUTS})
