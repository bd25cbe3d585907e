# cmake -DOBJDUMP=... -DOBJCOPY=... -DAR=... -DOBJECTS=<lcdtext's objects> -DRESET=<object>
#       [-DEXTRA=<object> -DEXPECT=<name>] -DWORK=<folder> -P copy_lcdtext_test.cmake
#
# The fuzzer's copy of lcdtext (copy_lcdtext.cmake), made from lcdtext's objects and, with
# EXTRA, one more object beside them. Without EXTRA, or with one that holds no state, the copy
# is made, with main renamed and the private input buffer exported for the reset. With an
# EXTRA that holds a variable, named EXPECT in the message, no copy is made. A fault shows as
# a copy made in spite of a variable the reset does not know, which would carry one input's
# state into the next, or as a copy the fuzzer cannot call or reset.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(archive "${WORK}/liblcdtext_in_fuzzer.a")
set(objects ${OBJECTS} ${EXTRA})
execute_process(
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DOBJCOPY=${OBJCOPY} -DAR=${AR}
          "-DOBJECTS=${objects}" -DRESET=${RESET} -DOUTPUT=${archive}
          -P ${CMAKE_CURRENT_LIST_DIR}/../copy_lcdtext.cmake
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[\n ]+" " " said "${err}")  # the message, unwrapped

if(EXPECT)
  if(status EQUAL 0)
    message(FATAL_ERROR "the copy was made, although ${EXTRA} holds ${EXPECT}")
  endif()
  string(REGEX MATCH "does not put back between two inputs: [^.]*" named "${said}")
  string(FIND "${named}" "${EXPECT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the refusal does not name ${EXPECT}:\n${err}")
  endif()
  if(EXISTS "${archive}")
    message(FATAL_ERROR "a refused copy left ${archive}, which the build would link")
  endif()
  return()
endif()

if(NOT status EQUAL 0)
  message(FATAL_ERROR "no copy was made:\n${err}")
endif()
execute_process(COMMAND ${OBJDUMP} -t ${archive} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${archive}")
endif()
# What the fuzzer links against: "g" for a global symbol, then F (a function) or O (a
# variable), the section, the size and the name.
foreach(needed "g     F [^*][^\n]* LcdtextMain\n" "g     O [^\n]* G_inputBuffer\n"
        "g     F [^\n]* _ZN4fuzz10RunLcdtextEP8_IO_FILE\n")
  if(NOT symbols MATCHES "${needed}")
    message(FATAL_ERROR "the copy has no symbol matching '${needed}':\n${symbols}")
  endif()
endforeach()
if(symbols MATCHES "[lg]     F [^\n]* main\n")
  message(FATAL_ERROR "the copy still defines main, which would clash with the fuzzer's own")
endif()
