# Builds the Debian packages in BINARY_DIR from SOURCE_DIR, configured by the preset PRESET,
# with the maintainer of the tree that runs the suite.
foreach(step
    "${CMAKE_COMMAND};--preset;${PRESET};-B;${BINARY_DIR};-DLCDTEXT_MAINTAINER=${MAINTAINER}"
    "${CMAKE_COMMAND};--build;${BINARY_DIR}"
    "${CPACK};-G;DEB;-B;${BINARY_DIR};--config;${BINARY_DIR}/CPackConfig.cmake")
  execute_process(COMMAND ${step} WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed)
  if(failed)
    list(JOIN step " " shown)
    message(FATAL_ERROR "failed (${failed}): ${shown}")
  endif()
endforeach()
