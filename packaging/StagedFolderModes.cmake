# Run by cpack once it has installed the packages' files into its staging folder, before it
# packs them (CPACK_PRE_BUILD_SCRIPTS). The install rules give every file its mode, but the
# folders on the way to a file (usr/libexec/lcdtext, say) are made with mkdir(2), which the
# umask of whoever packs takes from, CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS or not:
# under umask 027 they are 0750, and the status feed's service, which runs as a user of its
# own, could not reach its script. Every folder is 0755, as Debian wants.
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
set(folders ${CPACK_TEMPORARY_DIRECTORY})
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
    list(APPEND folders ${entry})
  endif()
endforeach()
file(CHMOD ${folders} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
