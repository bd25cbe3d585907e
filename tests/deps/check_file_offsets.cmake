# cmake -DREADELF=... -DPROGRAM=... [-DIMPORTS=<call|twin;...>] [-DDEFINES=<name;...>] -P this
# For a 32-bit build: fails, naming them, when PROGRAM imports one of the C library's calls
# that take a 32-bit file offset (or a structure that holds one, as struct stat does) and
# stop at 2 GiB, where the C library has a twin for 64-bit offsets (lseek and lseek64); when
# it lacks one of the IMPORTS (each a call, or its other names, apart by |); or when it does
# not define, under exactly that name, each of the DEFINES: the calls a preloaded library
# serves in a program's place must keep the names that program calls.
cmake_minimum_required(VERSION 3.25)  # IN_LIST

# Every such call of the i386 C library (glibc 2.36): each name whose twin with 64 in it
# _FILE_OFFSET_BITS=64 calls instead.
set(kShortOffsetCalls
  open openat creat __open_2 __openat_2 fopen freopen tmpfile mkstemp mkstemps mkostemp
  mkostemps stat fstat lstat fstatat __xstat __fxstat __lxstat __fxstatat statfs fstatfs
  statvfs fstatvfs lseek fseeko ftello fgetpos fsetpos truncate ftruncate fallocate
  posix_fallocate posix_fadvise mmap pread pwrite preadv pwritev __pread_chk sendfile readdir
  readdir_r scandir scandirat alphasort versionsort glob globfree ftw nftw fts_open fts_read
  fts_children fts_set fts_close getdirentries fcntl lockf getrlimit setrlimit prlimit
  aio_read aio_write aio_error aio_return aio_cancel aio_suspend aio_fsync lio_listio)
# Brought by the static C++ runtime, not by the program's own code: std::random_device, whose
# code comes along with the runtime's strings, opens /dev/urandom with open. Never a file of
# the user's, and never past 2 GiB.
set(kRuntimesOwn open)

execute_process(COMMAND ${READELF} --dyn-syms --wide ${PROGRAM}
                OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${PROGRAM}: ${errors}")
endif()

# A symbol's line: "Num: Value Size Type Bind Vis Ndx Name[@version] [(n)]".
set(imported "")
set(defined "")
string(REPLACE "\n" ";" lines "${report}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +[A-Z_]+ +[A-Z]+ +[A-Z]+ +([A-Z0-9]+) +([^ @]+)")
    continue()
  endif()
  if(CMAKE_MATCH_1 STREQUAL "UND")
    list(APPEND imported ${CMAKE_MATCH_2})
  else()
    list(APPEND defined ${CMAKE_MATCH_2})
  endif()
endforeach()

set(problems "")
foreach(call IN LISTS imported)
  if(call IN_LIST kShortOffsetCalls AND NOT call IN_LIST kRuntimesOwn)
    string(APPEND problems "\n  imports ${call}, which takes a 32-bit file offset")
  endif()
endforeach()
foreach(names IN LISTS IMPORTS)
  string(REPLACE "|" ";" names "${names}")
  set(found FALSE)
  foreach(name IN LISTS names)
    if(name IN_LIST imported)
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    list(JOIN names " or " shown)
    string(APPEND problems "\n  does not import ${shown}")
  endif()
endforeach()
foreach(name IN LISTS DEFINES)
  if(NOT name IN_LIST defined)
    string(APPEND problems "\n  does not define ${name}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${PROGRAM}:${problems}")
endif()
message(STATUS "${PROGRAM} imports: ${imported}")
