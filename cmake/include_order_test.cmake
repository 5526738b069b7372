# The layer check itself: a tree with an upward include must fail, the same
# tree without it must pass. Run as: cmake -DWORK=<scratch dir> -P include_order_test.cmake
set(check ${CMAKE_CURRENT_LIST_DIR}/include_order.cmake)
set(modules "platform;frame;ui/toolkit;ui/screens;app;tools/a;tools/b")
set(tools "tools/a;tools/b")
file(REMOVE_RECURSE ${WORK})

function(expect tree code what)
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} "-DMODULES=${modules}"
                            -DFOUNDATION=ui/toolkit "-DTOOLS=${tools}" -P ${check}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(code EQUAL 0 AND NOT rc EQUAL 0)
        message(FATAL_ERROR "${what}: the check failed on a clean tree:\n${err}")
    elseif(NOT code EQUAL 0 AND rc EQUAL 0)
        message(FATAL_ERROR "${what}: the check passed an upward include")
    endif()
    set(last_err "${err}" PARENT_SCOPE)
endfunction()

# Downward, same-module and system includes are fine in every form; ui/toolkit
# and ui/screens are two modules of one folder, each told apart from the other
# and from a module named ui; a quoted name is looked for beside the file
# first, so frame/local's own ui/toolkit/t.h is frame's. A tool uses the
# foundation (up to ui/toolkit) and its own files.
file(WRITE ${WORK}/clean/platform/p.h "#pragma once\n")
file(WRITE ${WORK}/clean/frame/a.h
     "#pragma once\n#include <string>\n#include \"platform/p.h\"\n#include <platform/p.h>\n"
     "#include \"../platform/p.h\"\n#include \"b.h\"\n")
file(WRITE ${WORK}/clean/frame/b.h "#pragma once\n#include <sys/types.h>\n")
file(WRITE ${WORK}/clean/frame/local/l.h "#pragma once\n#include \"ui/toolkit/t.h\"\n")
file(WRITE ${WORK}/clean/frame/local/ui/toolkit/t.h "#pragma once\n")
file(WRITE ${WORK}/clean/ui/toolkit/t.h "#pragma once\n#include \"../../frame/a.h\"\n")
file(WRITE ${WORK}/clean/ui/toolkit/t.cpp
     "#include \"frame/a.h\"\n#include \"ui/toolkit/t.h\"\n#include \"t.h\"\n")
file(WRITE ${WORK}/clean/ui/screens/s.h
     "#pragma once\n#include \"ui/toolkit/t.h\"\n#include \"../toolkit/t.h\"\n")
file(WRITE ${WORK}/clean/app/main.h "#pragma once\n#include <ui/toolkit/t.h>\n")
file(WRITE ${WORK}/clean/app/main.cpp "#include \"ui/toolkit/t.h\"\n  #  include \"frame/a.h\"\n")
file(WRITE ${WORK}/clean/tools/a/a.h "#pragma once\n#include \"ui/toolkit/t.h\"\n")
file(WRITE ${WORK}/clean/tools/a/a.cpp
     "#include \"tools/a/a.h\"\n#include \"a.h\"\n#include <frame/a.h>\n")
file(WRITE ${WORK}/clean/tools/b/b.h "#pragma once\n")
file(WRITE ${WORK}/clean/build/x/frame/gen.cpp "#include \"app/main.h\"\n")
expect(${WORK}/clean 0 "clean tree")

# Each row plants one upward include: the file it goes in, the line, and what
# the failure must name (file, its module, the resolved header, its module).
set(planted
    "frame/b.h|#include \"ui/toolkit/t.h\"|frame/b.h \\(frame\\) includes ui/toolkit/t.h \\(ui/toolkit\\)"
    "frame/b.h|#include <ui/toolkit/t.h>|frame/b.h \\(frame\\) includes ui/toolkit/t.h \\(ui/toolkit\\)"
    "frame/b.h|#include \"../app/main.h\"|frame/b.h \\(frame\\) includes app/main.h \\(app\\)"
    "frame/local/ui/toolkit/t.h|#include \"../../../../app/main.h\"|includes app/main.h \\(app\\)"
    "platform/p.h|#  include   <frame/b.h>  // late|platform/p.h \\(platform\\) includes frame/b.h"
    "ui/toolkit/t.cpp|# include \"app/main.h\"  // late|ui/toolkit/t.cpp \\(ui/toolkit\\) includes app/main.h"
    "ui/toolkit/t.cpp|#include \"./../../app/main.h\"|ui/toolkit/t.cpp \\(ui/toolkit\\) includes app/main.h"
    "ui/toolkit/t.cpp|#include \"ui/screens/s.h\"|ui/toolkit/t.cpp \\(ui/toolkit\\) includes ui/screens/s.h \\(ui/screens\\)"
    "ui/toolkit/t.h|#include \"../screens/s.h\"|ui/toolkit/t.h \\(ui/toolkit\\) includes ui/screens/s.h \\(ui/screens\\)"
    # A tool reaching above the foundation, into another tool included.
    "tools/a/a.cpp|#include \"ui/screens/s.h\"|tools/a/a.cpp \\(tools/a\\) includes ui/screens/s.h \\(ui/screens\\), above the foundation"
    "tools/a/a.h|#include <app/main.h>|tools/a/a.h \\(tools/a\\) includes app/main.h \\(app\\), above the foundation"
    "tools/b/b.h|#include \"../a/a.h\"|tools/b/b.h \\(tools/b\\) includes tools/a/a.h \\(tools/a\\), above the foundation")
set(n 0)
foreach(row IN LISTS planted)
    string(REPLACE "|" ";" cells "${row}")
    list(GET cells 0 file)
    list(GET cells 1 line)
    list(GET cells 2 named)
    math(EXPR n "${n} + 1")
    file(COPY ${WORK}/clean/ DESTINATION ${WORK}/planted${n})
    file(APPEND ${WORK}/planted${n}/${file} "${line}\n")
    expect(${WORK}/planted${n} 1 "${line} in ${file}")
    if(NOT last_err MATCHES "${named}")
        message(FATAL_ERROR "${line} in ${file}: the failure does not say '${named}':\n${last_err}")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
