# Makes the installer and the portable zip from the built programs and
# writes their SHA-256 sums. Run by package/CMakeLists.txt:
#   cmake -DMAKENSIS= -DPYTHON= -DSTRIP= -DSCRIPT= -DOUT= -DBASE= -DARCH= -DVERSION= -DCOPYRIGHT=
#         -DICON= -DPROGRAM= -DCONSOLE= -DHELP= -P make-packages.cmake
set(stage ${OUT}/stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${BASE})
file(COPY ${PROGRAM} ${CONSOLE} ${HELP} DESTINATION ${stage}/${BASE})
# The programs ship without the debugging information the build keeps.
foreach(program ${PROGRAM} ${CONSOLE})
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${STRIP} --strip-debug ${stage}/${BASE}/${name} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "packages: ${STRIP} failed on ${name}")
  endif()
endforeach()

set(setup ${BASE}-setup.exe)
set(portable ${BASE}-portable.zip)
file(REMOVE ${OUT}/${setup} ${OUT}/${portable} ${OUT}/SHA256SUMS)

# The zip opens into one folder named after the version; fixed times make
# the same build give the same zip.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/${portable} --format=zip
          "--mtime=2000-01-01 00:00:00 UTC" ${BASE}
  WORKING_DIRECTORY ${stage}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packages: the portable zip could not be made")
endif()

set(size 0)
file(GLOB staged ${stage}/${BASE}/*)
foreach(file ${staged})
  file(SIZE ${file} bytes)
  math(EXPR size "${size} + ${bytes}")
endforeach()
math(EXPR size_kb "(${size} + 1023) / 1024")
set(win64)
if(ARCH STREQUAL x64)
  set(win64 -DWIN64)
endif()
# The installer's own manifest: our identity and version, asInvoker, DPI aware.
get_filename_component(package_folder ${SCRIPT} DIRECTORY)
configure_file(${package_folder}/Setup.manifest.in ${stage}/setup.manifest @ONLY)
set(set_manifest "\"${PYTHON}\" \"${package_folder}/set_manifest.py\" \"${stage}/setup.manifest\" \"${stage}/exehead.tmp\"")
execute_process(
  COMMAND ${MAKENSIS} -V2 -DVERSION=${VERSION} -DFILES=${stage}/${BASE} -DICON=${ICON}
          -DOUTFILE=${OUT}/${setup} -DCOPYRIGHT=${COPYRIGHT} -DSIZE_KB=${size_kb} ${win64}
          -DINTERNAL_NAME=${BASE}-setup -DHEADER=${stage}/exehead.tmp
          "-DSET_MANIFEST=${set_manifest}" ${SCRIPT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packages: makensis failed")
endif()
file(REMOVE_RECURSE ${stage})

set(sums "")
foreach(file ${setup} ${portable})
  file(SHA256 ${OUT}/${file} sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE ${OUT}/SHA256SUMS "${sums}")
