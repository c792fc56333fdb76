# Run by `cmake --install` of the Windows build (see Rz8Windows.cmake, which sets RZ8_*):
# copies every DLL that the programs and plugins load, and those DLLs load in turn, from
# Qt's and the compiler's folders beside the programs. file(GET_RUNTIME_DEPENDENCIES) cannot
# serve: it looks for the names in lower case, which a Linux file system does not find.
cmake_policy(VERSION 3.25)

# Every DLL in those folders by its name in lower case, as Windows matches names.
foreach(folder IN LISTS RZ8_DLL_FOLDERS)
  file(GLOB dlls "${folder}/*.dll")
  foreach(dll IN LISTS dlls)
    get_filename_component(name "${dll}" NAME)
    string(TOLOWER "${name}" name)
    if(NOT DEFINED "available_${name}")
      set("available_${name}" "${dll}")
    endif()
  endforeach()
endforeach()

set(pending ${RZ8_EXECUTABLES} ${RZ8_MODULES})
set(seen)
set(found)
while(pending)
  list(POP_FRONT pending file)
  execute_process(COMMAND "${RZ8_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE headers
    COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" name)
    if(name IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${name}")
    if(DEFINED "available_${name}")
      list(APPEND found "${available_${name}}")
      list(APPEND pending "${available_${name}}")
    # What none of those folders has must be Windows' own: one the compiler has an import
    # library for. Any other stops the install rather than leave a program that cannot start.
    elseif(NOT name MATCHES "^(api|ext)-ms-")
      string(REGEX REPLACE "\\.dll$" "" stem "${name}")
      if(NOT EXISTS "${RZ8_IMPORT_LIBRARIES}/lib${stem}.a")
        message(FATAL_ERROR "${dll}, which the programs load, is neither Qt's, the compiler's "
          "nor Windows' own")
      endif()
    endif()
  endforeach()
endwhile()
file(INSTALL ${found} DESTINATION "${CMAKE_INSTALL_PREFIX}")
# `cmake --install --strip` strips these copies as it does the programs: the compiler's
# runtime carries its debugging information (libstdc++ is 23 MB with it, 2 MB without).
if(CMAKE_INSTALL_DO_STRIP)
  foreach(dll IN LISTS found)
    get_filename_component(name "${dll}" NAME)
    execute_process(COMMAND "${RZ8_STRIP}" --strip-unneeded "${CMAKE_INSTALL_PREFIX}/${name}"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
