# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS), on each .deb in
# CPACK_PACKAGE_FILES. A .deb is an ar archive of three members (debian-binary,
# control.tar.gz, data.tar.gz), and CPack writes each member's header with the owner and
# mode of the file it packed: the builder's user and group, and a mode that follows the umask
# (0640 under 027). This writes them as dpkg-deb does, owner and group 0 (root) and mode
# 0644; the date in each header is SOURCE_DATE_EPOCH already (CPackProjectConfig.cmake).
#
# An ar member's header is 60 bytes of text: name (16), date (12), owner (6), group (6), mode
# in octal (8), size of the member (10), then "`" and a line feed; the member follows, padded
# to an even size. Only owner, group and mode are written over, in place, with dd.
set(kOwnerGroupMode "0     0     100644  ")  # 6 + 6 + 8 bytes, at byte 28 of a header

function(lcdtext_root_owned_members deb)
  file(READ ${deb} magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${deb} is no ar archive")
  endif()
  file(SIZE ${deb} size)
  set(fields ${deb}.header)
  file(WRITE ${fields} "${kOwnerGroupMode}")
  set(at 8)
  while(at LESS size)
    file(READ ${deb} header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 length)
    string(SUBSTRING "${header}" 58 2 end)
    string(STRIP "${length}" length)
    if(NOT end STREQUAL "`\n" OR NOT length MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${deb}: no ar member header at byte ${at}")
    endif()
    math(EXPR fieldsAt "${at} + 28")
    execute_process(COMMAND dd of=${deb} bs=1 seek=${fieldsAt} conv=notrunc status=none
                    INPUT_FILE ${fields} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${deb}: cannot write the header at byte ${at}")
    endif()
    math(EXPR at "${at} + 60 + ${length} + ${length} % 2")
  endwhile()
  file(REMOVE ${fields})
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(deb MATCHES "\\.deb$")
    lcdtext_root_owned_members(${deb})
  endif()
endforeach()
