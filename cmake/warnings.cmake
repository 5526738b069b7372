# Operator texts are UTF-8 literals converted to Shift-JIS at run time (sj()),
# so their format strings are not literals: -Wformat-nonliteral cannot apply.
add_compile_options(-Wall -Wextra -Wshadow -Wformat=2 -Wimplicit-fallthrough
    -Wno-format-nonliteral -Wno-format-y2k)
option(ZABU_SANITIZE "build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZABU_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
# libFuzzer targets (clang only): every library is built with the fuzzer's
# coverage and the sanitizers; only the targets link the fuzzer's main.
option(ZABU_FUZZ "build the libFuzzer targets (clang) and nothing to test" OFF)
if(ZABU_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
