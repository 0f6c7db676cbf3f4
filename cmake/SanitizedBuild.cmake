# The libraries and the program built a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer, for the suites' second run (tests/CMakeLists.txt links each suite's
# own code, compiled once, against them). Nothing here is built by default: the target
# sanitized_suites builds it.
add_custom_target(sanitized_suites)

# vexlo_sources_of(<target> <variable>): the target's sources as absolute paths, so that a copy
# made in another folder finds them.
function(vexlo_sources_of target variable)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    set(absolute)
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}")
        list(APPEND absolute "${source}")
    endforeach()
    set(${variable} ${absolute} PARENT_SCOPE)
endfunction()

# Object libraries rather than static ones: a suite lists their objects before its own, so that
# where both hold the same inline function the linker keeps the instrumented copy (the first one
# it meets).
vexlo_sources_of(vexlo_core core_sources)
add_library(vexlo_core_sanitized OBJECT EXCLUDE_FROM_ALL ${core_sources})
target_include_directories(vexlo_core_sanitized PUBLIC src)
target_link_libraries(vexlo_core_sanitized PUBLIC Qt6::Core Qt6::Network ICU::uc ZLIB::ZLIB
                      PkgConfig::CAPSTONE PRIVATE vexlo_warnings)
target_compile_options(vexlo_core_sanitized PRIVATE ${VEXLO_SANITIZER_FLAGS})
set_target_properties(vexlo_core_sanitized PROPERTIES UNITY_BUILD ON)

vexlo_sources_of(vexlo_gui gui_sources)
add_library(vexlo_gui_sanitized OBJECT EXCLUDE_FROM_ALL ${gui_sources})
target_link_libraries(vexlo_gui_sanitized PUBLIC vexlo_core_sanitized Qt6::Widgets Qt6::Network
                      QScintilla::QScintilla PRIVATE vexlo_warnings)
target_compile_options(vexlo_gui_sanitized PRIVATE ${VEXLO_SANITIZER_FLAGS})
target_precompile_headers(vexlo_gui_sanitized PRIVATE ${VEXLO_PCH_vexlo_gui})
set_target_properties(vexlo_gui_sanitized PROPERTIES UNITY_BUILD ON)

# What a suite or the program links besides the objects of each build of a library.
set(VEXLO_SANITIZED_OBJECTS_vexlo_core $<TARGET_OBJECTS:vexlo_core_sanitized>)
set(VEXLO_SANITIZED_LINKS_vexlo_core Qt6::Core Qt6::Network ICU::uc ZLIB::ZLIB PkgConfig::CAPSTONE)
set(VEXLO_SANITIZED_OBJECTS_vexlo_gui $<TARGET_OBJECTS:vexlo_core_sanitized>
    $<TARGET_OBJECTS:vexlo_gui_sanitized>)
set(VEXLO_SANITIZED_LINKS_vexlo_gui Qt6::Widgets Qt6::Network QScintilla::QScintilla ICU::uc
    ZLIB::ZLIB PkgConfig::CAPSTONE)

# The program, for the suites that start it; beside the plain one, where it finds the colouring
# rules.
vexlo_sources_of(vexlo app_sources)
add_executable(vexlo_sanitized EXCLUDE_FROM_ALL ${VEXLO_SANITIZED_OBJECTS_vexlo_gui}
               ${app_sources})
target_include_directories(vexlo_sanitized PRIVATE src)
target_link_libraries(vexlo_sanitized PRIVATE ${VEXLO_SANITIZED_LINKS_vexlo_gui} vexlo_warnings)
get_target_property(app_definitions vexlo COMPILE_DEFINITIONS)
target_compile_definitions(vexlo_sanitized PRIVATE ${app_definitions})
target_compile_options(vexlo_sanitized PRIVATE ${VEXLO_SANITIZER_FLAGS})
target_link_options(vexlo_sanitized PRIVATE -fsanitize=address,undefined)
set_target_properties(vexlo_sanitized PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                 ${PROJECT_BINARY_DIR}/src/app)
add_dependencies(vexlo_sanitized vexlo)
add_dependencies(sanitized_suites vexlo_sanitized)
