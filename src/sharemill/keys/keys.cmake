# Key constants of the folding library, generated from the checked-in data
# table folder_keys.tsv by gen_folder_keys.py into
# ${SHAREMILL_GENERATED_DIR}/sharemill/.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(SHAREMILL_KEYS_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(SHAREMILL_KEYS_OUT "${SHAREMILL_GENERATED_DIR}/sharemill")
set(SHAREMILL_KEYS_OUTPUTS
  "${SHAREMILL_KEYS_OUT}/folder_key_constants.cpp"
  "${SHAREMILL_KEYS_OUT}/folder_key_constants.h"
  "${SHAREMILL_KEYS_OUT}/folder_module_key_constants.h"
  "${SHAREMILL_KEYS_OUT}/folder_key_constants_table.h")

add_custom_command(
  OUTPUT ${SHAREMILL_KEYS_OUTPUTS}
  COMMAND Python3::Interpreter "${SHAREMILL_KEYS_DIR}/gen_folder_keys.py"
          "${SHAREMILL_KEYS_DIR}/folder_keys.tsv" "${SHAREMILL_KEYS_OUT}"
  DEPENDS "${SHAREMILL_KEYS_DIR}/gen_folder_keys.py" "${SHAREMILL_KEYS_DIR}/folder_keys.tsv"
          "${CMAKE_SOURCE_DIR}/src/vorsk/keys/gen_keys.py"
  COMMENT "Generating the folder's key constants"
  VERBATIM)

list(APPEND SHAREMILL_GENERATED_SOURCES ${SHAREMILL_KEYS_OUTPUTS})
