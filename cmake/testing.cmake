# GoogleTest from the machine's source package, built with the cross toolchain; every test
# program runs under Wine through the harness in scripts/.
enable_testing()
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# x86 code has no unwind tables: a test program's crash report follows the frame pointers that
# the test code and GoogleTest keep.
set(QC_TEST_FRAMES "")
if(QC_ARCH STREQUAL x86)
    set(QC_TEST_FRAMES -fno-omit-frame-pointer)
endif()
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -Wno-error ${QC_TEST_FRAMES})
endforeach()

set(QC_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${QC_WINE_STATE})
include(GoogleTest)

# qc_test_code(TARGETS...): test code, which is built with libstdc++'s checks so that an index
# out of range or front() of an empty container stops the test where it happens instead of
# overwriting memory, and with the frame pointers of the crash report. The deliverables are
# built without them.
function(qc_test_code)
    foreach(t ${ARGN})
        target_compile_definitions(${t} PRIVATE _GLIBCXX_ASSERTIONS)
        target_compile_options(${t} PRIVATE ${QC_TEST_FRAMES})
    endforeach()
endfunction()

# qc_add_test(NAME [SERVICE | LOCK name] [SERIAL] SOURCES... [LIBS libs...]): one test program, its cases
# listed by ctest. SERVICE: its cases install the card management service, which exists once per
# Wine prefix, or take what a running service holds (the UDP ports from 10033, the device table's
# name), so they never run at the same time as each other. LOCK: its cases never run at the same
# time as each other or as other cases of that lock (they change what the others compare).
# SERIAL: its cases run alone, for those that hold a card to its real-time pace (a machine busy
# with other tests can starve a playout of its frames). A program with its own main calls
# qctest::InstallCrashReport() first. Each case carries its program's name as its label, so that
# `ctest -L` picks programs.
function(qc_add_test name)
    cmake_parse_arguments(T "SERVICE;SERIAL" "LOCK" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
    # The main of tests/support/test_main.cpp: a crash ends the program at once and says where.
    target_link_libraries(${name} PRIVATE qc_test_main ${T_LIBS})
    qc_test_code(${name})
    set(lock "")
    if(T_SERVICE)
        set(lock RESOURCE_LOCK card_service)
    elseif(T_LOCK)
        set(lock RESOURCE_LOCK ${T_LOCK})
    endif()
    if(T_SERIAL)
        list(APPEND lock RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 LABELS ${name} ${lock})
endfunction()
