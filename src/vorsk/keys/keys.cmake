# Key constants of the kit, generated from the checked-in data table.
#
# keys.tsv is the single source of every key constant, module-local key
# constant, interface-signal name table and value-kind prefix array;
# gen_keys.py turns it into headers and one source unit under
# ${VORSK_GENERATED_DIR}/vorsk/. extract_keys.py is the one-off tool that
# wrote keys.tsv from the key list text:
#     python3 src/vorsk/keys/extract_keys.py <key list text> src/vorsk/keys/keys.tsv
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(VORSK_KEYS_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(VORSK_KEYS_OUT "${VORSK_GENERATED_DIR}/vorsk")
set(VORSK_KEYS_OUTPUTS
  "${VORSK_KEYS_OUT}/key_constants.cpp"
  "${VORSK_KEYS_OUT}/key_constants.h"
  "${VORSK_KEYS_OUT}/module_key_constants.h"
  "${VORSK_KEYS_OUT}/meridel_name_tables.h"
  "${VORSK_KEYS_OUT}/value_prefixes.h"
  "${VORSK_KEYS_OUT}/key_constants_table.h")

add_custom_command(
  OUTPUT ${VORSK_KEYS_OUTPUTS}
  COMMAND Python3::Interpreter "${VORSK_KEYS_DIR}/gen_keys.py"
          "${VORSK_KEYS_DIR}/keys.tsv" "${VORSK_KEYS_OUT}"
  DEPENDS "${VORSK_KEYS_DIR}/gen_keys.py" "${VORSK_KEYS_DIR}/keys.tsv"
  COMMENT "Generating the kit's key constants"
  VERBATIM)

# The headers ride along as sources so that the library owns the command and
# every target that links the library sees them generated before it compiles.
list(APPEND VORSK_GENERATED_SOURCES ${VORSK_KEYS_OUTPUTS})
