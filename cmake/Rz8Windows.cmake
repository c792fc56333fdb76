# The Windows build's install: `cmake --install build-windows --prefix DIR` puts the three
# programs in DIR with everything they need to start on a Windows machine that has nothing
# else installed (./run windows makes build-windows/deploy this way), and the licence texts
# of the libraries shipped with them; the installer is made of that (packaging/windows).
#
# The compiler's runtime DLLs (libstdc++, libgcc_s, winpthread) are shipped, not linked
# statically: Qt's own DLLs link them, so they must be there anyway, and one copy of the C++
# runtime then serves the programs and Qt alike.

# Qt finds its plugins in these folders beside the programs. The window needs the Windows
# platform and the native look; its pictures are PNG and XPM, which Qt Gui reads itself.
set(RZ8_QT_PLUGINS
  Qt6::QWindowsIntegrationPlugin platforms
  Qt6::QWindowsVistaStylePlugin styles)
set(RZ8_PLUGIN_FILES)
while(RZ8_QT_PLUGINS)
  list(POP_FRONT RZ8_QT_PLUGINS plugin folder)
  install(IMPORTED_RUNTIME_ARTIFACTS ${plugin} LIBRARY DESTINATION ${folder})
  list(APPEND RZ8_PLUGIN_FILES "$<TARGET_FILE:${plugin}>")
endwhile()

# The folders the programs' and plugins' DLLs come from: Qt's, the compiler's and winpthread's.
set(RZ8_DLL_FOLDERS "$<TARGET_FILE_DIR:Qt6::Core>")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_ABSOLUTE "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  file(REAL_PATH "${folder}" folder)
  list(APPEND RZ8_DLL_FOLDERS "${folder}")
  # The installer names the Debian package each one comes from (packaging/windows).
  list(APPEND RZ8_RUNTIME_DLLS "${folder}/${dll}")
endforeach()
list(REMOVE_DUPLICATES RZ8_DLL_FOLDERS)
# A DLL found in none of them is the system's when the compiler has an import library for it.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libkernel32.a
  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(RZ8_IMPORT_LIBRARIES "${path}" DIRECTORY)

install(CODE "
  set(RZ8_EXECUTABLES [[$<TARGET_FILE:rz8-filoverforing>;$<TARGET_FILE:rz8-send>;$<TARGET_FILE:rz8-fetch>]])
  set(RZ8_MODULES [[${RZ8_PLUGIN_FILES}]])
  set(RZ8_DLL_FOLDERS [[${RZ8_DLL_FOLDERS}]])
  set(RZ8_IMPORT_LIBRARIES [[${RZ8_IMPORT_LIBRARIES}]])
  set(RZ8_OBJDUMP [[${CMAKE_OBJDUMP}]])
  set(RZ8_STRIP [[${CMAKE_STRIP}]])")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/Rz8WindowsDlls.cmake)

# Licence texts of the shipped libraries, and the installer target (./run windows).
add_subdirectory(packaging/windows)
