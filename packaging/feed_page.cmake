# Makes lcdtext-feed(5) of its frame and of the feed's description in lcdtext(8), so that the
# description is written once and each package carries it in a file of its own.
#   cmake -DMANUAL=lcdtext.8 -DFRAME=lcdtext-feed.5.in -DOUTPUT=lcdtext-feed.5 -P feed_page.cmake
# The contents are handled as one string, never as a list: the pages hold semicolons.
set(begin_mark ".\\\" lcdtext-feed begins\n")
set(end_mark ".\\\" lcdtext-feed ends\n")
set(place_mark ".\\\" @FEED@\n")

file(READ "${MANUAL}" manual)
string(FIND "${manual}" "${begin_mark}" begin)
string(FIND "${manual}" "${end_mark}" end)
if(begin LESS 0 OR end LESS begin)
  message(FATAL_ERROR "${MANUAL}: no feed's description between \"${begin_mark}\" and \"${end_mark}\"")
endif()
string(LENGTH "${begin_mark}" begin_length)
math(EXPR begin "${begin} + ${begin_length}")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${manual}" ${begin} ${length} description)

string(REGEX MATCH "\n\\.Dd [^\n]+" date_line "\n${manual}")
if(NOT date_line)
  message(FATAL_ERROR "${MANUAL}: no .Dd line")
endif()
string(REGEX REPLACE "^\n\\.Dd " "" date "${date_line}")

file(READ "${FRAME}" page)
string(FIND "${page}" "${place_mark}" place)
if(place LESS 0)
  message(FATAL_ERROR "${FRAME}: no line \"${place_mark}\"")
endif()
string(REPLACE "${place_mark}" "${description}" page "${page}")
string(REPLACE "@DATE@" "${date}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
