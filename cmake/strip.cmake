# Run by CPack on its staging tree before it packs (CPACK_PRE_BUILD_SCRIPTS):
# takes from the programs, which CPack has already stripped, the .comment and
# .note sections that a stripped Debian binary does not carry either.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program ${programs})
  execute_process(COMMAND "${CPACK_STRIP_PROGRAM}" --remove-section=.comment --remove-section=.note "${program}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip ${program} failed")
  endif()
endforeach()
