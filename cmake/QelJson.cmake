# nlohmann-json (header only) as the target qel_json. The Win32 lane takes a
# copy of just its folder, so that no other native header can shadow the
# cross compiler's own.
add_library(qel_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  find_path(QEL_NLOHMANN_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
  if(NOT QEL_NLOHMANN_INCLUDE)
    message(FATAL_ERROR "nlohmann-json headers not found (nlohmann-json3-dev)")
  endif()
  file(COPY ${QEL_NLOHMANN_INCLUDE}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/third_party/json)
  target_include_directories(qel_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party/json)
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(qel_json INTERFACE nlohmann_json::nlohmann_json)
endif()
