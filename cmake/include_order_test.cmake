# The layer check itself: a tree with an upward include must fail, the same
# tree without it must pass. Run as: cmake -DWORK=<scratch dir> -P include_order_test.cmake
set(check ${CMAKE_CURRENT_LIST_DIR}/include_order.cmake)
set(modules "platform;frame;ui/toolkit;app")
file(REMOVE_RECURSE ${WORK})

function(expect tree code what)
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} "-DMODULES=${modules}" -P ${check}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(code EQUAL 0 AND NOT rc EQUAL 0)
        message(FATAL_ERROR "${what}: the check failed on a clean tree:\n${err}")
    elseif(NOT code EQUAL 0 AND rc EQUAL 0)
        message(FATAL_ERROR "${what}: the check passed an upward include")
    endif()
    set(last_err "${err}" PARENT_SCOPE)
endfunction()

# Downward, same-module and system includes are fine; ui/toolkit is told
# apart from a module named ui.
file(WRITE ${WORK}/clean/frame/a.h "#pragma once\n#include <string>\n#include \"platform/p.h\"\n")
file(WRITE ${WORK}/clean/ui/toolkit/t.cpp "#include \"frame/a.h\"\n#include \"ui/toolkit/t.h\"\n")
file(WRITE ${WORK}/clean/app/main.cpp "#include \"ui/toolkit/t.h\"\n  #  include \"frame/a.h\"\n")
file(WRITE ${WORK}/clean/build/x/frame/gen.cpp "#include \"app/main.h\"\n")
expect(${WORK}/clean 0 "clean tree")

file(COPY ${WORK}/clean/ DESTINATION ${WORK}/planted)
file(APPEND ${WORK}/planted/frame/a.h "#include \"ui/toolkit/t.h\"\n")
expect(${WORK}/planted 1 "upward include in a header")
if(NOT last_err MATCHES "frame/a.h \\(frame\\) includes ui/toolkit/t.h \\(ui/toolkit\\)")
    message(FATAL_ERROR "the failure does not name the file and the include:\n${last_err}")
endif()

file(COPY ${WORK}/clean/ DESTINATION ${WORK}/planted2)
file(APPEND ${WORK}/planted2/ui/toolkit/t.cpp "# include \"app/main.h\"  // late\n")
expect(${WORK}/planted2 1 "upward include in a source, spaced")
file(REMOVE_RECURSE ${WORK})
