# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree of the Debian
# package, before the package is made: Debian keeps the programs of its games
# section in /usr/games, so the program moves there from the bin folder every
# other install tree has. The package's file list, checksums and dependencies
# are taken after this.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/kestrin")
if(NOT staged)
  file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/bin/kestrin")
endif()
list(LENGTH staged count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "Expected one staged bin/kestrin under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}, found ${count}")
endif()
get_filename_component(bin "${staged}" DIRECTORY)
get_filename_component(usr "${bin}" DIRECTORY)
file(MAKE_DIRECTORY "${usr}/games")
file(RENAME "${staged}" "${usr}/games/kestrin")
file(GLOB left "${bin}/*")
if(NOT left)
  file(REMOVE_RECURSE "${bin}")
endif()
