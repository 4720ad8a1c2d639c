# HOST_SOURCES: the .cpp files of the host program around the probe under
# ROOT (the simulated PC, the emulated processor, machine profiles, ROM
# dump identification and the command line, app/main.cpp apart), for the
# program and the page alike; and the built-in machines' profiles,
# embedded into profiles/machines.cpp from generated/builtin_profiles.inc.
file(GLOB HOST_SOURCES CONFIGURE_DEPENDS ${ROOT}/sim/*.cpp ${ROOT}/emulator/*.cpp ${ROOT}/profiles/*.cpp
  ${ROOT}/identify/*.cpp ${ROOT}/app/*.cpp)
list(REMOVE_ITEM HOST_SOURCES ${ROOT}/app/main.cpp)

file(GLOB MACHINE_PROFILES CONFIGURE_DEPENDS ${ROOT}/profiles/machines/*.toml)
list(SORT MACHINE_PROFILES)
set(BUILTIN_PROFILES_INC ${CMAKE_BINARY_DIR}/generated/builtin_profiles.inc)
add_custom_command(
  OUTPUT ${BUILTIN_PROFILES_INC}
  COMMAND ${CMAKE_COMMAND} -DOUT=${BUILTIN_PROFILES_INC} "-DSOURCES=${MACHINE_PROFILES}"
          -P ${ROOT}/cmake/embed_profiles.cmake
  DEPENDS ${MACHINE_PROFILES} ${ROOT}/cmake/embed_profiles.cmake
  COMMENT "Embedding the built-in machine profiles"
  VERBATIM)
set_source_files_properties(${ROOT}/profiles/machines.cpp PROPERTIES OBJECT_DEPENDS ${BUILTIN_PROFILES_INC})
