# The fuzz build (QEL_BUILD_FUZZ, clang): every target is built with
# AddressSanitizer and UBSan, so that a fault anywhere in the fuzzed process
# stops the fuzzer. The sanitizer runtime lives in the programs; shared
# libraries take its symbols from the program that loads them.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
