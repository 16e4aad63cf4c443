# The compression libraries behind the decoders: Debian's -dev packages in
# the native build; in the Windows builds, the static libraries that
# scripts/mingw-codecs.sh cross-compiles from Debian's sources into a cache
# outside the tree; 7-Zip's PPMd var. I decoder comes from that cache in
# every build.
if(DEFINED ENV{QZR_CODECS_DIR})
  set(codecs_root "$ENV{QZR_CODECS_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(codecs_root "$ENV{XDG_CACHE_HOME}/quenda-zip-repair-codecs")
else()
  set(codecs_root "$ENV{HOME}/.cache/quenda-zip-repair-codecs")
endif()
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(QZR_CODECS_PREFIX "${codecs_root}/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32" CACHE PATH
      "Where the cross-compiled compression libraries are")
  if(NOT EXISTS "${QZR_CODECS_PREFIX}/stamp")
    message(FATAL_ERROR "No compression libraries in ${QZR_CODECS_PREFIX}: run scripts/setup.sh")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${QZR_CODECS_PREFIX}")
  set(ppmd_prefix "${QZR_CODECS_PREFIX}")
else()
  set(ppmd_prefix "${codecs_root}/native")
endif()

find_path(QZR_BZIP2_INCLUDE bzlib.h REQUIRED)
find_library(QZR_BZIP2_LIBRARY NAMES bz2 REQUIRED)
find_path(QZR_LZMA_INCLUDE lzma.h REQUIRED)
find_library(QZR_LZMA_LIBRARY NAMES lzma REQUIRED)
find_path(QZR_ZSTD_INCLUDE zstd.h REQUIRED)
find_library(QZR_ZSTD_LIBRARY NAMES zstd REQUIRED)
find_path(QZR_DEFLATE_INCLUDE libdeflate.h REQUIRED)
find_library(QZR_DEFLATE_LIBRARY NAMES deflate REQUIRED)
find_path(QZR_PPMD_INCLUDE Ppmd8.h PATHS "${ppmd_prefix}/include/ppmd8" NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
find_library(QZR_PPMD_LIBRARY NAMES ppmd8 PATHS "${ppmd_prefix}/lib" NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT QZR_PPMD_INCLUDE OR NOT QZR_PPMD_LIBRARY)
  message(FATAL_ERROR "No PPMd decoder in ${ppmd_prefix}: run scripts/setup.sh")
endif()

add_library(qzr_codecs INTERFACE)
target_include_directories(qzr_codecs SYSTEM INTERFACE
  ${QZR_BZIP2_INCLUDE} ${QZR_LZMA_INCLUDE} ${QZR_ZSTD_INCLUDE} ${QZR_DEFLATE_INCLUDE}
  ${QZR_PPMD_INCLUDE})
target_link_libraries(qzr_codecs INTERFACE
  ${QZR_BZIP2_LIBRARY} ${QZR_LZMA_LIBRARY} ${QZR_ZSTD_LIBRARY} ${QZR_DEFLATE_LIBRARY}
  ${QZR_PPMD_LIBRARY})
if(WIN32)
  # liblzma's header declares its functions imported from a DLL unless told
  # the library is static.
  target_compile_definitions(qzr_codecs INTERFACE LZMA_API_STATIC)
endif()
