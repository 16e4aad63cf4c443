# Compiles the user manual into "QuendaTools Zip Repair.chm" in the build root,
# beside the executables, where the program looks for its help file. Defines
# the target qzr_help. Included from res/CMakeLists.txt in Windows builds.

find_program(QZR_CHMCMD chmcmd)
if(NOT QZR_CHMCMD)
  message(FATAL_ERROR "chmcmd (Debian package fp-utils) compiles the help file; "
                      "scripts/setup.sh installs it")
endif()

set(qzr_help_dir "${CMAKE_CURRENT_LIST_DIR}")
set(qzr_help_project QuendaZipRepair.hhp)
# Everything the project file names, with the contents and index.
set(qzr_help_sources
    ${qzr_help_project}
    toc.hhc
    index.hhk
    manual.css
    index.html
    wizard.html
    modes.html
    saving.html
    cli.html
    messages.html)
set(qzr_help_file "${CMAKE_BINARY_DIR}/QuendaTools Zip Repair.chm")
# chmcmd writes next to the project and reads every file relative to it, so
# the manual is compiled from a copy in the build tree.
set(qzr_help_work "${CMAKE_CURRENT_BINARY_DIR}/help")
file(MAKE_DIRECTORY "${qzr_help_work}")

# Pictures of the pages, taken by scripts/screenshots.sh.
set(qzr_help_pictures source-selection.png recovery-mode.png scan-preview.png file-list.png output.png
                       save-finished.png)

set(qzr_help_inputs)
foreach(source IN LISTS qzr_help_sources)
  list(APPEND qzr_help_inputs "${qzr_help_dir}/${source}")
endforeach()
foreach(picture IN LISTS qzr_help_pictures)
  list(APPEND qzr_help_inputs "${qzr_help_dir}/../../docs/screenshots/${picture}")
endforeach()

add_custom_command(
  OUTPUT "${qzr_help_file}"
  COMMAND ${CMAKE_COMMAND} -E copy ${qzr_help_inputs} "${qzr_help_work}"
  COMMAND ${CMAKE_COMMAND} -DCHMCMD=${QZR_CHMCMD} -DPROJECT=${qzr_help_project} -P
          "${qzr_help_dir}/compile.cmake"
  COMMAND ${CMAKE_COMMAND} -E copy "${qzr_help_work}/QuendaTools Zip Repair.chm"
          "${qzr_help_file}"
  WORKING_DIRECTORY "${qzr_help_work}"
  DEPENDS ${qzr_help_inputs} "${qzr_help_dir}/compile.cmake"
  COMMENT "Compiling the help file"
  VERBATIM)
add_custom_target(qzr_help ALL DEPENDS "${qzr_help_file}")
