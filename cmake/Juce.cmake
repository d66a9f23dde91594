# JUCE 7.0.5 from Debian's juce-modules-source.
#
# The package's JUCEConfig.cmake registers the modules straight from /usr/share/juce/modules. We need some
# modules patched (see cmake/patches), so we find the package, copy its modules into the build tree once,
# patch the copy and register it with the package's own JUCEModuleSupport/JUCEUtils functions.

set(ZARNAK_JUCE_VERSION 7.0.5)
find_path(ZARNAK_JUCE_CMAKE_DIR
    NAMES JUCEConfig.cmake JUCEUtils.cmake JUCEModuleSupport.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake /usr/lib/cmake /usr/local/lib/cmake
    PATH_SUFFIXES JUCE-${ZARNAK_JUCE_VERSION}
    NO_DEFAULT_PATH)
find_path(ZARNAK_JUCE_SYSTEM_MODULES_DIR
    NAMES juce_core/juce_core.h
    PATHS /usr/share/juce/modules /usr/local/share/juce/modules
    NO_DEFAULT_PATH)
find_program(ZARNAK_JUCEAIDE juceaide PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce NO_DEFAULT_PATH)
find_program(ZARNAK_PATCH patch REQUIRED)

if(NOT ZARNAK_JUCE_CMAKE_DIR OR NOT ZARNAK_JUCE_SYSTEM_MODULES_DIR OR NOT ZARNAK_JUCEAIDE)
    message(FATAL_ERROR "JUCE ${ZARNAK_JUCE_VERSION} not found: run scripts/setup (package juce-modules-source)")
endif()

set(ZARNAK_JUCE_PATCHES
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-bus-mapping-reference.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-bus-extra-channels.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-private-data-size.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-value-tree-reader-bounds.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-compressed-int-most-negative.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-message-manager-lock-signal.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-host-program-change.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-hosting-output-parameter-values.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-hosting-preset-file-parameters.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-x11-foreign-window-errors.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-run-loop-per-view.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-queued-x-events.patch
    ${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-own-program-change-restart.patch)
set(ZARNAK_JUCE_MODULES_DIR ${CMAKE_BINARY_DIR}/juce-modules)
# A changed patch re-runs the configure step, which copies and patches the modules again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZARNAK_JUCE_PATCHES})

# Re-copy only when the patches change, so that a reconfigure does not touch the copy's time stamps.
set(stampContent "${ZARNAK_JUCE_SYSTEM_MODULES_DIR}")
foreach(patchFile IN LISTS ZARNAK_JUCE_PATCHES)
    file(SHA256 ${patchFile} patchHash)
    string(APPEND stampContent " ${patchHash}")
endforeach()
set(stampFile ${ZARNAK_JUCE_MODULES_DIR}/.zarnak-stamp)
set(existingStamp "")
if(EXISTS ${stampFile})
    file(READ ${stampFile} existingStamp)
endif()

if(NOT existingStamp STREQUAL stampContent)
    file(REMOVE_RECURSE ${ZARNAK_JUCE_MODULES_DIR})
    file(COPY ${ZARNAK_JUCE_SYSTEM_MODULES_DIR}/ DESTINATION ${ZARNAK_JUCE_MODULES_DIR})
    foreach(patchFile IN LISTS ZARNAK_JUCE_PATCHES)
        execute_process(
            COMMAND ${ZARNAK_PATCH} -p1 --forward --batch --input=${patchFile}
            WORKING_DIRECTORY ${ZARNAK_JUCE_MODULES_DIR}
            RESULT_VARIABLE patchResult)
        if(NOT patchResult EQUAL 0)
            message(FATAL_ERROR "Patch ${patchFile} does not apply to JUCE ${ZARNAK_JUCE_VERSION}")
        endif()
    endforeach()
    file(WRITE ${stampFile} "${stampContent}")
endif()

if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION ${ZARNAK_JUCEAIDE})
endif()

set(JUCE_MODULES_DIR ${ZARNAK_JUCE_MODULES_DIR} CACHE INTERNAL "The path to JUCE modules")
include(${ZARNAK_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake)
include(${ZARNAK_JUCE_CMAKE_DIR}/JUCEUtils.cmake)

foreach(module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
                        juce_audio_basics juce_audio_processors juce_audio_plugin_client juce_audio_formats
                        juce_audio_devices juce_audio_utils juce_dsp)
    juce_add_module(${ZARNAK_JUCE_MODULES_DIR}/${module} ALIAS_NAMESPACE juce)
endforeach()
