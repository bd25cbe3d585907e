# Read by cpack before it makes the packages (CPACK_PROJECT_CONFIG_FILE). CPack's DEB
# generator dates everything it writes (the members of data.tar.gz and control.tar.gz, those
# archives' gzip headers, the .deb's own ar headers) with SOURCE_DATE_EPOCH where that is set,
# and with the time of the run where it is not. Unless whoever runs cpack set it, it is set
# here from the sources (SourceDateEpoch.cmake).
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  include(${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake)
  lcdtext_source_date_epoch(epoch ${CPACK_LCDTEXT_SOURCE_DIR} ${CPACK_LCDTEXT_CHANGELOG})
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
