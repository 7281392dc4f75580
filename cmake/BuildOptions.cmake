# Compiler and linker settings that every target of every preset shares.

set(QVAPO_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize=")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

find_program(CCACHE ccache)
if(CCACHE)
  # With relative paths, all checkouts on a machine share one cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wshadow -Werror -Wno-missing-field-initializers)

# Single-precision rounding is part of the sound: no excess precision and no fused multiply-add.
# Nothing reads errno after a maths call, and without it a square root is one instruction.
add_compile_options(-msse2 -mfpmath=sse -ffp-contract=off -fno-math-errno)
# No link-time optimisation or unity build either: the floating-point mode's guard needs what it guards out
# of sight of the compiler, in other files.
if(CMAKE_INTERPROCEDURAL_OPTIMIZATION OR CMAKE_UNITY_BUILD)
  message(FATAL_ERROR "QVAPO is built one file at a time: the floating-point mode's guard relies on it")
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00)
  add_link_options(-static)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_compile_options(-mstackrealign)  # the audio engine calls in with a 4-byte aligned stack
    add_compile_options(-faligned-new=8)  # the 32-bit heap aligns to 8 bytes, not the 16 that GCC assumes
  endif()
endif()

if(QVAPO_SANITIZE)
  set(CMAKE_CXX_FLAGS_RELEASE "-O1 -g1")  # keeps assertions on
  add_compile_options(-fsanitize=${QVAPO_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${QVAPO_SANITIZE})
endif()
