# Runs the install step into a fresh folder and has the command-line host load the bundle from there.
# Variables: BUILD_DIR (the build tree), PREFIX (a scratch folder), HOST (the zarnak-host executable).
file(REMOVE_RECURSE "${PREFIX}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install step failed: ${result}")
endif()

set(bundle "${PREFIX}/Zarnak.vst3")
if(NOT EXISTS "${bundle}/Contents/x86_64-linux/Zarnak.so")
    message(FATAL_ERROR "no bundle at ${bundle}")
endif()

execute_process(COMMAND "${HOST}" "${bundle}" --info RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0 OR NOT output MATCHES "Zarnak")
    message(FATAL_ERROR "the host did not load the installed bundle: ${result}")
endif()
