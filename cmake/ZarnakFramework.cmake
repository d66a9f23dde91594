# What every target of ours that compiles framework modules shares: the framework's options and recommended flags.
add_library(zarnak_framework_options INTERFACE)
target_compile_definitions(zarnak_framework_options
    INTERFACE
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0)
target_link_libraries(zarnak_framework_options INTERFACE juce::juce_recommended_config_flags)

# A target that compiles the framework's modules links them privately (linking them into a user would compile
# them twice), so their include paths and definitions do not reach its users. This makes `name`: an interface
# target that links `target` and passes on its include paths and definitions.
function(zarnak_reexport_framework_usage name target)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${target})
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()
