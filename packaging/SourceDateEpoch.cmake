# lcdtext_source_date_epoch(<variable> <source folder> <changelog>) sets <variable> to the
# time, in seconds since 1970 (UTC), that every file of the packages is dated with:
# - the last commit's (git log -1 --format=%ct) when the source folder is the top of a git
#   checkout, so that two builds of one commit agree and a newer commit has a newer date;
# - else the date of the changelog's latest entry, as dpkg-buildpackage takes it: for a tree
#   that is no checkout (an unpacked tarball) or a machine without git. A tree inside some
#   other checkout (a tarball unpacked into a packaging repository) is not a checkout of its
#   own: the commit around it says nothing of its sources.
# git runs with the tree taken as safe: its owner may be another user than the builder's, and
# a refusal would date the packages otherwise without a word.
function(lcdtext_source_date_epoch variable sourceDir changelog)
  find_program(LCDTEXT_GIT git)
  if(LCDTEXT_GIT)
    set(git ${LCDTEXT_GIT} -c safe.directory=* -C ${sourceDir})
    execute_process(COMMAND ${git} rev-parse --show-toplevel OUTPUT_VARIABLE top
                    RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH ${sourceDir} source)
    if(NOT failed AND top STREQUAL source)
      execute_process(COMMAND ${git} log -1 --format=%ct OUTPUT_VARIABLE epoch
                      RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT failed AND epoch MATCHES "^[0-9]+$")
        set(${variable} ${epoch} PARENT_SCOPE)
        return()
      endif()
    endif()
  endif()
  execute_process(COMMAND dpkg-parsechangelog --file ${changelog} --show-field Timestamp
                  OUTPUT_VARIABLE epoch RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no date for the packages: ${sourceDir} is no git checkout, and "
                        "dpkg-parsechangelog found no date in ${changelog}")
  endif()
  set(${variable} ${epoch} PARENT_SCOPE)
endfunction()
