# PROBE_SOURCES: the .cpp files of the probe's folders under ROOT, for the
# host's build and the DOS build alike.
file(STRINGS ${ROOT}/cmake/probe_folders.txt PROBE_FOLDERS REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ROOT}/cmake/probe_folders.txt)
set(PROBE_SOURCES)
foreach(folder ${PROBE_FOLDERS})
  file(GLOB sources CONFIGURE_DEPENDS ${ROOT}/${folder}/*.cpp)
  list(APPEND PROBE_SOURCES ${sources})
endforeach()
list(SORT PROBE_SOURCES)
