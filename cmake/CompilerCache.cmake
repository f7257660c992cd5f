# ccache for every compile, unless another launcher was chosen. Paths under the clone are hashed relative to it and
# the working directory not at all, so a fresh clone elsewhere on the same machine reuses the objects of the last one
# (the cache lives in ccache's own place, ~/.cache/ccache, unless CCACHE_DIR says otherwise; debug information then
# names the folder of the clone that compiled the object).
find_program(VANTORO_CCACHE ccache)
if(VANTORO_CCACHE)
  foreach(lang C CXX)
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER OR CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
      set(CMAKE_${lang}_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=true
                                          "${VANTORO_CCACHE}")
    endif()
  endforeach()
endif()
