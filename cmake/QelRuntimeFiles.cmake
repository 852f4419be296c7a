# qel_runtime_files(<target> <subdirectory> <files...>): copies data files
# into <subdirectory> of the binaries' directory whenever they change, as the
# target <target>, so that a program finds them beside itself.
function(qel_runtime_files target subdirectory)
  set(destination ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${subdirectory})
  set(outputs)
  foreach(source ${ARGN})
    get_filename_component(name "${source}" NAME)
    add_custom_command(OUTPUT "${destination}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${destination}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${destination}/${name}"
      DEPENDS "${source}"
      COMMENT "${subdirectory}/${name}")
    list(APPEND outputs "${destination}/${name}")
  endforeach()
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()
