# Writes a program's manual page from its own --help text, so that the page and the help
# cannot disagree: `cmake -DPROGRAM=... -DNAME=... -DSUMMARY=... -DVERSION=... -DOUTPUT=...
# [-DCOMMANDS=a,b] [-DSEE_ALSO=a,b] [-DEMULATOR=...] -P man_page.cmake`.
#
# The help is read as the programs write it: a "Usage:" line and the lines under it that
# start with the program's name make the synopsis; an indented line that starts with an
# option ("-x", "--name", "/X") or an exit status ("  3  ...") makes a tagged paragraph,
# with the lines under it that are aligned with its text; a line "Heading:" a
# subsection; a blank line ends a paragraph. COMMANDS names sub-commands whose "PROGRAM COMMAND --help" is added
# under COMMANDS. A program without a --help of its own (status not 0, or no "Usage:")
# gets an empty OUTPUT, which the installation leaves out.
cmake_minimum_required(VERSION 3.20)

foreach(required PROGRAM NAME SUMMARY VERSION OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "man_page.cmake: ${required} is not set")
  endif()
endforeach()

# The help text of `PROGRAM ARGS... --help`, or "" when the program has none.
function(read_help out)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN} --help
    INPUT_FILE /dev/null
    OUTPUT_VARIABLE text
    ERROR_QUIET
    RESULT_VARIABLE status
    TIMEOUT 20)
  if(NOT status EQUAL 0 OR NOT text MATCHES "^Usage: ")
    set(text "")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text as roff reads it: backslashes and minus signs written out, and a line that starts
# with a dot or a quote kept from being read as a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The roff of one help text (its synopsis lines go to `synopsis_out`).
function(help_to_roff help program synopsis_out body_out)
  string(REPLACE ";" "\\;" help "${help}")
  string(REPLACE "\n" ";" lines "${help}")
  set(synopsis "")
  set(body "")
  set(in_usage TRUE)
  set(text_column -1)  # where the open tagged paragraph's text starts, -1 for none
  foreach(line IN LISTS lines)
    if(in_usage)
      if(line MATCHES "^Usage: (.*)$")
        roff_text(t "${CMAKE_MATCH_1}")
        string(APPEND synopsis "${t}\n")
        continue()
      elseif(line MATCHES "^ +(${program}( .*)?)$")
        roff_text(t "${CMAKE_MATCH_1}")
        string(APPEND synopsis "${t}\n")
        continue()
      endif()
      set(in_usage FALSE)
    endif()
    string(STRIP "${line}" stripped)
    set(indent 0)
    if(line MATCHES "^( +)")
      string(LENGTH "${CMAKE_MATCH_1}" indent)
    endif()
    if(stripped STREQUAL "")
      set(text_column -1)
      string(APPEND body ".PP\n")
    elseif(text_column GREATER_EQUAL 0 AND indent GREATER_EQUAL text_column)
      # A further line of the tagged paragraph's text, aligned with it.
      roff_text(t "${stripped}")
      string(APPEND body "${t}\n")
    elseif(line MATCHES "^( +([-/][^ ]*( [^ ]+)*|[0-9][^ ]*)  +)(.*)$")
      # An option (or exit status) and what it does, two blanks or more apart.
      string(LENGTH "${CMAKE_MATCH_1}" text_column)
      set(what "${CMAKE_MATCH_4}")
      roff_text(tag "${CMAKE_MATCH_2}")
      roff_text(t "${what}")
      string(APPEND body ".TP\n.B ${tag}\n${t}\n")
    elseif(line MATCHES "^ +([-/][^ ]*( [^ ]+)*)$")
      # An option alone, its text on the more indented lines under it.
      math(EXPR text_column "${indent} + 1")
      roff_text(tag "${CMAKE_MATCH_1}")
      string(APPEND body ".TP\n.B ${tag}\n")
    elseif(line MATCHES "^([A-Z][A-Za-z ]*):$")
      set(text_column -1)
      string(TOUPPER "${CMAKE_MATCH_1}" heading)
      string(APPEND body ".SS ${heading}\n")
    else()
      if(text_column GREATER_EQUAL 0)
        set(text_column -1)
        string(APPEND body ".PP\n")
      endif()
      roff_text(t "${stripped}")
      string(APPEND body "${t}\n")
    endif()
  endforeach()
  # Paragraph breaks in a row, or at the start, say nothing.
  string(REGEX REPLACE "(\\.PP\n)+" ".PP\n" body "${body}")
  string(REGEX REPLACE "^\\.PP\n" "" body "${body}")
  set(${synopsis_out} "${synopsis}" PARENT_SCOPE)
  set(${body_out} "${body}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" COMMANDS "${COMMANDS}")
string(REPLACE "," ";" SEE_ALSO "${SEE_ALSO}")
read_help(help)
if(help STREQUAL "")
  message(STATUS "${NAME}: no --help text, no manual page")
  file(WRITE "${OUTPUT}" "")
  return()
endif()

string(TOUPPER "${NAME}" title)
roff_text(name_roff "${NAME}")
roff_text(summary_roff "${SUMMARY}")
string(REPLACE "." "\\." program_pattern "${NAME}")
help_to_roff("${help}" "${program_pattern}" synopsis body)

set(page ".\\\" Made from the output of \"${NAME} --help\" by cmake/man_page.cmake.\n")
string(APPEND page ".TH \"${title}\" 1 \"\" \"Dervanto ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${name_roff} \\- ${summary_roff}\n")
string(APPEND page ".SH SYNOPSIS\n.nf\n${synopsis}.fi\n")
string(APPEND page ".SH DESCRIPTION\n${body}")
if(COMMANDS)
  string(APPEND page ".SH COMMANDS\n")
  foreach(command IN LISTS COMMANDS)
    read_help(command_help ${command})
    if(command_help STREQUAL "")
      message(FATAL_ERROR "man_page.cmake: ${NAME} ${command} --help printed no usage")
    endif()
    help_to_roff("${command_help}" "${program_pattern}" command_synopsis command_body)
    string(APPEND page ".SS ${command}\n.nf\n${command_synopsis}.fi\n.PP\n${command_body}")
  endforeach()
endif()
if(SEE_ALSO)
  set(references "")
  foreach(reference IN LISTS SEE_ALSO)
    roff_text(r "${reference}")
    list(APPEND references ".BR ${r} (1)")
  endforeach()
  list(JOIN references ",\n" references)
  string(APPEND page ".SH SEE ALSO\n${references}\n")
  string(APPEND page ".PP\nThe README and docs/ in /usr/share/doc/dervanto.\n")
endif()
file(WRITE "${OUTPUT}" "${page}")
