# Builds the Debian packages in BINARY_DIR from SOURCE_DIR, configured by the preset PRESET,
# with the maintainer of the tree that runs the suite. With COPY_OF, SOURCE_DIR is first made
# a copy of that checkout (copy_checkout.sh), as another checkout of its commit would be.
if(COPY_OF)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/copy_checkout.sh ${COPY_OF} ${SOURCE_DIR}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "failed (${failed}): copying ${COPY_OF} to ${SOURCE_DIR}")
  endif()
endif()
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
