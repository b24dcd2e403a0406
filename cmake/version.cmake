# Writes the version header at every build, so that it names the commit being built and
# not the one CMake was first run on:
#   cmake -DSOURCE=DIR -DIN=version.hpp.in -DOUT=version.hpp -DVERSION=1.1 -DPLATFORM="Linux x86_64"
#     -DGIT=git -P version.cmake
# The header is rewritten only when what it says changes, so nothing else is rebuilt.
# A tree that is not a checkout of its own (a source tarball, or one unpacked inside
# another repository) says so instead of a commit.
set(qdx_build "not built from a checkout")
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE}" source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND "${GIT}" -C "${SOURCE}" log -1 --format=%h%x20%cd --date=short
      OUTPUT_VARIABLE commit RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND commit MATCHES "^([0-9a-f]+) ([0-9-]+)$")
      set(qdx_build "commit ${CMAKE_MATCH_1} of ${CMAKE_MATCH_2}")
      # Changes to tracked files that are not committed: the commit alone does not say
      # what was built.
      execute_process(COMMAND "${GIT}" -C "${SOURCE}" status --porcelain --untracked-files=no
        OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND NOT changes STREQUAL "")
        string(APPEND qdx_build " with changes not committed")
      endif()
    endif()
  endif()
endif()
string(APPEND qdx_build ", for ${PLATFORM}")
set(PROJECT_VERSION "${VERSION}")
configure_file("${IN}" "${OUT}" @ONLY)
