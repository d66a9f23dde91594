# The project's warning flags, for our own sources only (the framework's sources are not ours to clean).
# Every target of ours links zarnak_warnings; targets that also compile framework modules (the plug-in's shared
# code, the host library) take the same flags on their own source files instead.
option(ZARNAK_WERROR "Treat warnings in our own sources as errors" OFF)

set(ZARNAK_WARNINGS -Wall -Wextra)
if(ZARNAK_WERROR)
    list(APPEND ZARNAK_WARNINGS -Werror)
endif()

add_library(zarnak_warnings INTERFACE)
target_compile_options(zarnak_warnings INTERFACE ${ZARNAK_WARNINGS})

# The warning flags on these source files of `target` only.
function(zarnak_warnings_on_sources target)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${ZARNAK_WARNINGS}")
endfunction()
