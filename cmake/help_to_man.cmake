# Writes the man page from its template, with the OPTIONS section made from the option
# lines of `kavra --help`, so the two can never disagree on which options there are.
#
#   cmake -DKAVRA=path/to/kavra -DTEMPLATE=doc/kavra.6.in -DOUTPUT=kavra.6 -P help_to_man.cmake
#
# An option line starts with two spaces and a dash: the option and its argument, two or
# more spaces, its description; deeper-indented lines go on with the description.

execute_process(COMMAND ${KAVRA} --help OUTPUT_VARIABLE help RESULT_VARIABLE status
                INPUT_FILE /dev/null)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kavra --help failed (${status})")
endif()

# roff treats a backslash as an escape and a line starting with a dot or quote as a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  string(REPLACE "@SEMICOLON@" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The option and its argument: the option in bold, each argument word in italics.
function(roff_term out term)
  string(REGEX REPLACE "[ ]+" ";" words "${term}")
  set(parts "")
  foreach(word IN LISTS words)
    string(REGEX MATCH "^(-[^,]*)(,?)$" is_option "${word}")
    if(is_option)
      roff_text(name "${CMAKE_MATCH_1}")
      list(APPEND parts "\\fB${name}\\fR${CMAKE_MATCH_2}")
    else()
      roff_text(argument "${word}")
      list(APPEND parts "\\fI${argument}\\fR")
    endif()
  endforeach()
  list(JOIN parts " " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# A semicolon would split a CMake list: it travels as a placeholder until the text is written.
string(REPLACE ";" "@SEMICOLON@" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(options "")
set(description "")
set(in_entry FALSE)
macro(finish_entry)
  if(in_entry)
    roff_text(text "${description}")
    string(APPEND options ".TP\n${term_roff}\n${text}\n")
  endif()
  set(in_entry FALSE)
  set(description "")
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^  (-[^ ]+( [^ -][^ ]*)*( -[^ ]+)*)(  +(.*))?$")
    finish_entry()
    set(term "${CMAKE_MATCH_1}")
    set(description "${CMAKE_MATCH_5}")
    roff_term(term_roff "${term}")
    set(in_entry TRUE)
  elseif(in_entry AND line MATCHES "^    +([^ ].*)$")
    string(APPEND description " ${CMAKE_MATCH_1}")
  else()
    finish_entry()
  endif()
endforeach()
finish_entry()

if(options STREQUAL "")
  message(FATAL_ERROR "no option lines found in kavra --help")
endif()
file(READ ${TEMPLATE} page)
string(REPLACE "@KAVRA_OPTIONS@\n" "${options}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
