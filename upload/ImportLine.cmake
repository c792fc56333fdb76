# rz8_importline: the import file and its lines, the text-file errors, the port name in a port
# list text and the protocol's bytes. No port and no Qt, so the fetch and the fuzz targets
# take it alone. Included by upload/CMakeLists.txt and by fuzz/CMakeLists.txt.
add_library(rz8_importline STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Errors.h
  ${CMAKE_CURRENT_LIST_DIR}/ImportFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportFile.h
  ${CMAKE_CURRENT_LIST_DIR}/ImportLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportLine.h
  ${CMAKE_CURRENT_LIST_DIR}/PortName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortName.h
  ${CMAKE_CURRENT_LIST_DIR}/Protocol.h
  ${CMAKE_CURRENT_LIST_DIR}/UploadFlags.h
)
target_include_directories(rz8_importline PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
