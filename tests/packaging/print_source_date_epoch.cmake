# cmake -DTREE=<sources> -DCHANGELOG=<file> -DPACKAGING_DIR=<packaging/> -P this
# Prints the SOURCE_DATE_EPOCH that cpack packs that tree's packages with, as cpack reads the
# packaging's project configuration (CPackProjectConfig.cmake) before it packs.
set(CPACK_LCDTEXT_SOURCE_DIR ${TREE})
set(CPACK_LCDTEXT_CHANGELOG ${CHANGELOG})
include(${PACKAGING_DIR}/CPackProjectConfig.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "$ENV{SOURCE_DATE_EPOCH}")
