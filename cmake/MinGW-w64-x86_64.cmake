# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix threading variant, which has
# std::thread and std::mutex). Use with scripts/windows-deps.sh, which installs the compilers and
# builds the image libraries this build links:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QUORLINTH_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORLINTH_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORLINTH_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORLINTH_MINGW_TRIPLE}-windres)

# Libraries and packages come from the MinGW sysroot only; programs (juceaide, npm) from the build
# machine. That hides the build machine's JUCE package too, so point at it directly: it is only
# CMake code, the module sources and a native juceaide.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORLINTH_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT DEFINED JUCE_DIR AND EXISTS /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)
    set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")
endif()

# The Windows x64 ABI keeps the stack 16-byte aligned and GCC cannot realign it for 32-byte AVX
# spills, yet still emits aligned moves for them: have the assembler encode every vector move
# unaligned, which costs nothing on aligned data and cannot fault on the rest.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Static runtime: the module and the executables import system DLLs only, never libstdc++,
# libgcc or winpthread DLLs that a user's machine does not have.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
