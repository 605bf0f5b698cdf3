# The message catalogue of the generation layer, generated from its
# checked-in data table. messages.tsv holds one "id<TAB>template" line per
# message; gen_catalogue.py turns it into one source unit under
# ${MQX_GENERATED_DIR}/mqx_common/ that the library compiles.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(MQX_CATALOGUE_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(MQX_CATALOGUE_OUTPUT "${MQX_GENERATED_DIR}/mqx_common/message_catalogue_data.cpp")

add_custom_command(
  OUTPUT "${MQX_CATALOGUE_OUTPUT}"
  COMMAND Python3::Interpreter "${MQX_CATALOGUE_DIR}/gen_catalogue.py"
          "${MQX_CATALOGUE_DIR}/messages.tsv" "${MQX_CATALOGUE_OUTPUT}"
  DEPENDS "${MQX_CATALOGUE_DIR}/gen_catalogue.py" "${MQX_CATALOGUE_DIR}/messages.tsv"
  COMMENT "Generating the generation layer's message catalogue"
  VERBATIM)

list(APPEND MQX_GENERATED_SOURCES "${MQX_CATALOGUE_OUTPUT}")
