# cmake -DOBJDUMP=... -DOBJCOPY=... -DAR=... -DOBJECTS=<lcdtext's objects> -DRESET=<object>
#       -DOUTPUT=<archive> -P copy_lcdtext.cmake
#
# Makes the archive through which the fuzzer runs lcdtext in its own process, once per input:
# a copy of each of lcdtext's objects with its main renamed LcdtextMain, so that the fuzzer
# can call it, and with every variable private to a file exported under its own name, so that
# the object RESET (feed_program.cpp) can put it back after a run; RESET goes into the archive
# beside them. A variable of lcdtext's that RESET does not refer to would carry one input's
# state into the next, unnoticed: then no archive is made and the build fails, naming it.
cmake_minimum_required(VERSION 3.25)

foreach(variable OBJDUMP OBJCOPY AR OBJECTS RESET OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "copy_lcdtext.cmake needs -D${variable}=...")
  endif()
endforeach()

# A line of `objdump -t` for an object: address, seven flag characters (the first says local
# or global, the last F, O or blank), section, tab, size, name.
set(kSymbolLine "^[0-9a-fA-F]+ (.)(.....)(.) ([^\t ]+)[\t ]+[0-9a-fA-F]+ (.*)$")
# Sections whose contents the program may change: what .data and .bss hold (their .rel and
# .local variants too) and the thread-local ones; .data.rel.ro is read-only once relocated.
set(kWritableSection "^\\.(data|bss|tdata|tbss)(\\..*)?$")
set(kReadOnlyAfterRelocation "^\\.data\\.rel\\.ro")
set(kThreadLocalSection "^\\.(tdata|tbss)(\\..*)?$")
# A variable private to its file, as the Itanium C++ ABI spells it: one of the file's unnamed
# namespace, or one declared static at file scope (the L says so; C would leave the bare name).
set(kUnnamedNamespace "^_ZN12_GLOBAL__N_1L?([0-9]+)([A-Za-z_][A-Za-z0-9_]*)E$")
set(kFileStatic "^_ZL([0-9]+)([A-Za-z_][A-Za-z0-9_]*)$")
set(kIdentifier "^[A-Za-z_][A-Za-z0-9_]*$")

function(run)
  execute_process(COMMAND ${ARGV} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGV " " command)
    message(FATAL_ERROR "${command} failed: ${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# The symbols of an object, one "binding|section|name" item each for its variables: objects,
# and the thread-local ones, which objdump gives no type. Names lose the visibility that
# objdump writes before them.
function(object_variables object demangle result)
  run(${OBJDUMP} -t ${demangle} ${object})
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(found "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${kSymbolLine}")
      continue()
    endif()
    set(binding "${CMAKE_MATCH_1}")
    set(type "${CMAKE_MATCH_3}")
    set(section "${CMAKE_MATCH_4}")
    string(REGEX REPLACE "^\\.(hidden|protected|internal) " "" name "${CMAKE_MATCH_5}")
    if(type STREQUAL "O" OR (type STREQUAL " " AND section MATCHES "${kThreadLocalSection}"))
      list(APPEND found "${binding}|${section}|${name}")
    endif()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# The variables an object defines in a writable section, as "binding|name|demangled" items.
# Names that begin with two underscores are the implementation's (the sanitizers'
# descriptors and indicators among them): a program's own variable cannot be named so.
function(writable_variables object result)
  object_variables("${object}" "" symbols)
  object_variables("${object}" -C demangled)
  set(found "")
  foreach(symbol readable IN ZIP_LISTS symbols demangled)
    string(REGEX MATCH "^(.)\\|([^|]*)\\|(.*)$" ignored "${symbol}")
    set(binding "${CMAKE_MATCH_1}")
    set(section "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_3}")
    string(REGEX REPLACE "^[^|]*\\|[^|]*\\|" "" readable "${readable}")
    if(section MATCHES "${kWritableSection}" AND NOT section MATCHES "${kReadOnlyAfterRelocation}"
       AND NOT name MATCHES "^__")
      list(APPEND found "${binding}|${name}|${readable}")
    endif()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# The name under which the fuzzer's copy exports a file's private variable, or "" for one
# it cannot give a name in C++ (a function's static, a member of a nested namespace).
function(exported_name symbol result)
  set(name "")
  foreach(spelling "${kUnnamedNamespace}" "${kFileStatic}")
    if(symbol MATCHES "${spelling}")
      string(LENGTH "${CMAKE_MATCH_2}" length)
      if(length EQUAL CMAKE_MATCH_1)
        set(name "${CMAKE_MATCH_2}")
      endif()
    endif()
  endforeach()
  if(symbol MATCHES "${kIdentifier}" AND NOT symbol MATCHES "^_Z")
    set(name "${symbol}")
  endif()
  set(${result} "${name}" PARENT_SCOPE)
endfunction()

set(work "${OUTPUT}.objects")
file(REMOVE_RECURSE "${work}")
file(REMOVE "${OUTPUT}")
file(MAKE_DIRECTORY "${work}")

set(copies "")
set(state "")    # every variable of lcdtext's, by the symbol the fuzzer's copy gives it
set(unnamed "")  # those it cannot export, as C++ names them
foreach(object IN LISTS OBJECTS)
  get_filename_component(base "${object}" NAME)
  list(LENGTH copies index)
  set(copy "${work}/${index}-${base}")  # two folders may hold objects of the same name
  writable_variables("${object}" variables)
  # Exported in one pass and renamed in a second: GNU and LLVM objcopy apply a rename before
  # and after an export of the same symbol respectively.
  set(exports "")
  set(renames --redefine-sym main=LcdtextMain)
  foreach(item IN LISTS variables)
    string(REGEX MATCH "^(.)\\|([^|]*)\\|(.*)$" ignored "${item}")
    set(binding "${CMAKE_MATCH_1}")
    set(symbol "${CMAKE_MATCH_2}")
    set(readable "${CMAKE_MATCH_3}")
    if(NOT binding STREQUAL "l")
      list(APPEND state "${symbol}")
      set("readable_${symbol}" "${readable}")
      continue()
    endif()
    exported_name("${symbol}" name)
    if(name STREQUAL "")
      list(APPEND unnamed "${readable} (${base})")
      continue()
    endif()
    list(APPEND exports "--globalize-symbol=${symbol}")
    if(NOT name STREQUAL symbol)
      list(APPEND renames "--redefine-sym" "${symbol}=${name}")
    endif()
    list(APPEND state "${name}")
    set("readable_${name}" "${name}")
  endforeach()
  run(${OBJCOPY} ${exports} "${object}" "${copy}")
  run(${OBJCOPY} ${renames} "${copy}")
  list(APPEND copies "${copy}")
endforeach()

# What the reset refers to: the variables it can put back.
run(${OBJDUMP} -t ${RESET})
string(REGEX MATCHALL "\\*UND\\*[\t ]+[0-9a-fA-F]+ [^\n]+" undefined "${output}")
set(referred "")
foreach(line IN LISTS undefined)
  string(REGEX REPLACE "^\\*UND\\*[\t ]+[0-9a-fA-F]+ " "" name "${line}")
  list(APPEND referred "${name}")
endforeach()

set(missed "")
foreach(name IN LISTS state)
  if(NOT name IN_LIST referred)
    list(APPEND missed "${readable_${name}}")
  endif()
endforeach()
list(APPEND missed ${unnamed})
if(missed)
  list(JOIN missed ", " names)
  message(FATAL_ERROR
    "lcdtext keeps state that the fuzzer does not put back between two inputs: ${names}. "
    "Put it back in fuzz/feed_program.cpp as lcdtext's main finds it at its start, or one "
    "input's state reaches the next. (A function's static or a nested namespace's variable "
    "cannot be named there: the fuzzer's copy exports only the variables of a file's scope "
    "and of its unnamed namespace.)")
endif()

run(${AR} rcs "${OUTPUT}" ${copies} "${RESET}")
