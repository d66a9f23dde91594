# What the command-line host says about a state it hands over with --load-state: it can see only the plug-in's
# state before and after, since the plug-in refuses a state without telling. A state the plug-in takes and the
# one it holds already succeed; bytes it refuses and a VST3 preset file (which is not a state chunk) fail with a
# message that says so, as does an empty file, on which the plug-in reports an error; nothing is rendered after
# a failure.
# Variables: HOST (the zarnak-host executable), BUNDLE (the built bundle), WORK_DIR (a directory for the files).

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_host)
    execute_process(COMMAND "${HOST}" "${BUNDLE}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    set(result "${result}" PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
endfunction()

# Writes the bytes (numbers 0..255) to the file; CMake's own strings cannot hold a zero byte, printf's escapes can.
function(write_bytes file)
    set(format "")
    foreach(byte IN LISTS ARGN)
        math(EXPR hex "${byte}" OUTPUT_FORMAT HEXADECIMAL)
        string(REPLACE "0x" "\\x" hex "${hex}")
        string(APPEND format "${hex}")
    endforeach()
    execute_process(COMMAND printf "${format}" OUTPUT_FILE "${file}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot write ${file} with printf")
    endif()
endfunction()

# The little-endian bytes of a number.
function(little_endian out value count)
    set(bytes "")
    foreach(i RANGE 1 ${count})
        math(EXPR byte "${value} % 256")
        math(EXPR value "${value} / 256")
        list(APPEND bytes ${byte})
    endforeach()
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

function(ascii_bytes out text)
    string(HEX "${text}" hex)
    string(REGEX MATCHALL ".." pairs "${hex}")
    set(bytes "")
    foreach(pair IN LISTS pairs)
        math(EXPR byte "0x${pair}")
        list(APPEND bytes ${byte})
    endforeach()
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# The plug-in's state as a fresh instance has it, and its state after a program played.
run_host(--save-state "${WORK_DIR}/initial.bin")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "zarnak-host --save-state: exit ${result}\n${output}")
endif()
run_host(--program DrumSmasher --signal drums --seconds 0.1 --save-state "${WORK_DIR}/drums.bin")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "zarnak-host --program DrumSmasher --save-state: exit ${result}\n${output}")
endif()

# 300 bytes from a fixed pseudo-random sequence.
set(seed 29)
set(noise "")
foreach(i RANGE 1 300)
    math(EXPR seed "(${seed} * 1103515245 + 12345) % 2147483648")
    math(EXPR byte "(${seed} / 65536) % 256")
    list(APPEND noise ${byte})
endforeach()
write_bytes("${WORK_DIR}/noise.bin" ${noise})
file(WRITE "${WORK_DIR}/empty.bin" "")

# A preset file as hosts save one (Ardour's user presets): "VST3", version 1, the class id, the offset of the chunk
# list, the component's chunk (here the DrumSmasher state), and the list with its one entry.
run_host(--info)
if(NOT output MATCHES "class \"Audio Module Class\" \"[^\"]*\" id ([0-9A-F]+) ([0-9A-F]+) ([0-9A-F]+) ([0-9A-F]+)")
    message(FATAL_ERROR "zarnak-host --info: no class id\n${output}")
endif()
ascii_bytes(classId "${CMAKE_MATCH_1}${CMAKE_MATCH_2}${CMAKE_MATCH_3}${CMAKE_MATCH_4}")
file(SIZE "${WORK_DIR}/drums.bin" stateSize)
math(EXPR listOffset "48 + ${stateSize}")
ascii_bytes(vst3 "VST3")
little_endian(version 1 4)
little_endian(listAt ${listOffset} 8)
write_bytes("${WORK_DIR}/preset-header.bin" ${vst3} ${version} ${classId} ${listAt})
ascii_bytes(list "List")
little_endian(count 1 4)
ascii_bytes(comp "Comp")
little_endian(chunkAt 48 8)
little_endian(chunkSize ${stateSize} 8)
write_bytes("${WORK_DIR}/preset-list.bin" ${list} ${count} ${comp} ${chunkAt} ${chunkSize})
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${WORK_DIR}/preset-header.bin" "${WORK_DIR}/drums.bin"
                        "${WORK_DIR}/preset-list.bin" OUTPUT_FILE "${WORK_DIR}/drums.vstpreset")

# Each case: the file, whether the host goes on to render or fails, what it must say.
set(cases
    "initial.bin|renders|the plug-in holds the state in [^\n]*initial.bin \\([0-9]+ bytes\\), as it did before"
    "drums.bin|renders|the state in [^\n]*drums.bin \\([0-9]+ bytes\\) taken by the plug-in\n"
    "noise.bin|fails|zarnak-host: the state in [^\n]*noise.bin \\(300 bytes\\) changed nothing: the plug-in refused"
    "empty.bin|fails|zarnak-host: the plug-in reported an error on the state in [^\n]*empty.bin \\(0 bytes\\)"
    "drums.vstpreset|fails|zarnak-host: [^\n]*drums.vstpreset is a VST3 preset file[^\n]*takes a state chunk")

set(failures "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 expectedOutcome)
    list(GET fields 2 expected)
    run_host(--load-state "${WORK_DIR}/${name}" --seconds 0.1)

    if(result EQUAL 0 AND output MATCHES "\nrendering ")
        set(outcome renders)
    elseif(NOT result EQUAL 0 AND NOT output MATCHES "\nrendering ")
        set(outcome fails)
    else()
        set(outcome "exits ${result} with the rendering or without it")
    endif()

    if(NOT outcome STREQUAL expectedOutcome OR NOT output MATCHES "${expected}")
        string(APPEND failures "zarnak-host --load-state ${name}: ${outcome}; expected: ${expectedOutcome}, saying "
                               "\"${expected}\"\n${output}\n")
    endif()
endforeach()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "${failures}")
endif()
