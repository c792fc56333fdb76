# Run by cpack once the files are staged, before it packs them (CPACK_PRE_BUILD_SCRIPTS):
# removes from the programs the sections that Debian's own packaging strips as well, and
# that a plain strip leaves: .comment, the compiler's version, and .note.
set(bin "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin")
file(GLOB programs "${bin}/*")
if(NOT programs)
  message(FATAL_ERROR "No programs staged in ${bin}")
endif()
foreach(program IN LISTS programs)
  execute_process(
    COMMAND "${CPACK_RZ8_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
