# Run by the Windows tree's target `installer` (packaging/windows/CMakeLists.txt sets the
# variables): lays the install out in STAGE, writes the lists of what the installer puts
# there and what the uninstaller removes, and has makensis make OUTFILE of installer.nsi.
cmake_policy(VERSION 3.25)
if(NOT MAKENSIS)
  message(FATAL_ERROR "The installer is made by NSIS: apt-get install nsis")
endif()

file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${STAGE}/files"
  --strip OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# One list serves both ways, so the uninstaller removes exactly the files installed and then
# only folders that are left empty: a file the user put there stays, and so does its folder.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}/files" "${STAGE}/files/*")
list(SORT files)
set(install "")
set(uninstall "")
set(folders "")
set(size 0)
set(current_folder "-")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  string(REPLACE "/" "\\" windows_file "${file}")
  if(NOT folder STREQUAL current_folder)
    set(current_folder "${folder}")
    string(REPLACE "/" "\\" windows_folder "\\${folder}")
    string(REGEX REPLACE "\\\\$" "" windows_folder "${windows_folder}")
    string(APPEND install "SetOutPath \"$INSTDIR${windows_folder}\"\n")
    while(NOT folder STREQUAL "")
      list(APPEND folders "${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endif()
  string(APPEND install "File \"${STAGE}/files/${file}\"\n")
  string(APPEND uninstall "Delete \"$INSTDIR\\${windows_file}\"\n")
  file(SIZE "${STAGE}/files/${file}" bytes)
  math(EXPR size "${size} + ${bytes}")
endforeach()
# Deepest first: a folder goes before the folder that holds it.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" folder "${folder}")
  string(APPEND uninstall "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE "${STAGE}/install.nsh" "${install}")
file(WRITE "${STAGE}/uninstall.nsh" "${uninstall}")
math(EXPR size_kb "(${size} + 1023) / 1024")

execute_process(COMMAND "${MAKENSIS}" -V2 -INPUTCHARSET UTF8
    "-DVERSION=${VERSION}" "-DICON=${ICON}" "-DOUTFILE=${OUTFILE}" "-DSIZE_KB=${size_kb}"
    "-DINSTALL_NSH=${STAGE}/install.nsh" "-DUNINSTALL_NSH=${STAGE}/uninstall.nsh" "${NSI}"
  COMMAND_ERROR_IS_FATAL ANY)
list(LENGTH files count)
file(SIZE "${OUTFILE}" setup_bytes)
math(EXPR setup_kb "(${setup_bytes} + 1023) / 1024")
message(STATUS "${OUTFILE}: ${setup_kb} KiB, installs ${count} files, ${size_kb} KiB")
