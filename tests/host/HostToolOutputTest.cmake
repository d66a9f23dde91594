# The command-line host's own output. Help, wherever it stands, prints the usage and succeeds, before an unknown
# option or a missing bundle can fail; and the --info parameter table keeps its columns in line however long a
# name, an identifier or a value text is.
# Variables: HOST (the zarnak-host executable), BUNDLE (the built bundle).

set(helpCases
    "--help"
    "-h"
    "${BUNDLE} --help"
    "${BUNDLE} --info --program DrumSmasher -h"
    "${BUNDLE} --no-such-option --help"
    "${BUNDLE} --seconds 0 --help"
    "/nonexistent/None.vst3 -h")

foreach(case IN LISTS helpCases)
    separate_arguments(arguments UNIX_COMMAND "${case}")
    execute_process(COMMAND "${HOST}" ${arguments} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT output MATCHES "^usage: zarnak-host .*--help" OR NOT errors STREQUAL "")
        message(FATAL_ERROR "zarnak-host ${case}: exit ${result}\n${output}${errors}")
    endif()
endforeach()

execute_process(COMMAND "${HOST}" "${BUNDLE}" --info RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "parameters \\(([0-9]+)\\):\n(.*)programs \\(")
    message(FATAL_ERROR "zarnak-host --info: exit ${result}\n${output}")
endif()
set(count ${CMAKE_MATCH_1})
string(REGEX MATCHALL "[^\n]+" rows "${CMAKE_MATCH_2}")
list(LENGTH rows rowCount)
if(NOT rowCount EQUAL count OR count LESS 2)
    message(FATAL_ERROR "zarnak-host --info: ${count} parameters announced, ${rowCount} listed\n${output}")
endif()

# Where each column starts: the name, the identifier, the value text and the normalised value. The names and value
# texts here are ASCII, so byte offsets are character offsets.
set(firstColumns "")
foreach(row IN LISTS rows)
    if(NOT row MATCHES "^( +[0-9]+ )(.* id )([^ ]+ +)([^(]*[^ (] +)\\([0-9.]+\\)$")
        message(FATAL_ERROR "zarnak-host --info: a parameter row out of form: \"${row}\"\n${output}")
    endif()
    set(columns "")
    set(offset 0)
    foreach(part IN ITEMS "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}")
        string(LENGTH "${part}" length)
        math(EXPR offset "${offset} + ${length}")
        list(APPEND columns ${offset})
    endforeach()
    if(firstColumns STREQUAL "")
        set(firstColumns "${columns}")
    elseif(NOT columns STREQUAL firstColumns)
        message(FATAL_ERROR "zarnak-host --info: columns at ${columns} in \"${row}\", at ${firstColumns} in the "
                            "first row\n${output}")
    endif()
endforeach()
