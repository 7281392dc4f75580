# Linked statically, so that an emulator runs the host without 32-bit libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wave files may be larger than 2 GiB.
set(CMAKE_CXX_FLAGS_INIT -D_FILE_OFFSET_BITS=64)
