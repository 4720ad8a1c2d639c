# Writes the built-in machine profiles into a C++ include file:
#   cmake -DOUT=file.inc -DSOURCES="a.toml;b.toml" -P embed_profiles.cmake
set(content "// Built-in machine profiles, made from profiles/machines/*.toml at build time.\n")
foreach(src IN LISTS SOURCES)
  get_filename_component(stem "${src}" NAME_WE)
  file(READ "${src}" text)
  string(APPEND content "{\"${stem}\", R\"hdcprobe-profile(${text})hdcprobe-profile\"},\n")
endforeach()
file(WRITE "${OUT}.tmp" "${content}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
