# Checks every #include under SOURCE_DIR against the layers of
# cmake/layers.cmake and fails, naming each wrong include, when one points up
# a layer or a core layer includes a GUI library. Run as
#   cmake -DSOURCE_DIR=<dir> -P cmake/check_includes.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR ist kein Ordner: '${SOURCE_DIR}'")
endif()

# Headers of Qt (<QWidget>, <QtGui/QImage>, <qglobal.h>) and of the other
# GUI toolkits and window systems a front end might reach for.
set(gui_header "^(Qt[A-Za-z0-9]*/|Q[A-Z][A-Za-z0-9]*(\\.h)?$|q[a-z0-9_]+\\.h$|gtk/|gdk/|glib|X11/|xcb/|wayland-)")

# The layer a path below SOURCE_DIR belongs to: its first folder.
function(layer_of path out)
  string(REGEX MATCH "^[^/]+" first "${path}")
  list(FIND QUILLET_LAYERS "${first}" index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp"
     "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.cc")
list(SORT files)

set(errors "")
set(checked 0)
foreach(file IN LISTS files)
  layer_of("${file}" layer)
  if(layer EQUAL -1)
    string(APPEND errors "\n  ${file}: liegt in keiner Schicht (${QUILLET_LAYERS})")
    continue()
  endif()
  list(GET QUILLET_LAYERS ${layer} layer_name)
  list(FIND QUILLET_GUI_LAYERS "${layer_name}" gui_allowed)
  get_filename_component(dir "${file}" DIRECTORY)

  # One list element per line: characters that CMake lists treat specially
  # are neutralised first, so that the line numbers stay right.
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REGEX REPLACE "[][;\\\\]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    math(EXPR checked "${checked} + 1")
    # A header of ours, found as the compiler would: beside the file, then
    # from SOURCE_DIR.
    set(target "")
    if(EXISTS "${SOURCE_DIR}/${dir}/${header}")
      file(REAL_PATH "${SOURCE_DIR}/${dir}/${header}" full)
      file(RELATIVE_PATH target "${SOURCE_DIR}" "${full}")
    elseif(EXISTS "${SOURCE_DIR}/${header}")
      set(target "${header}")
    endif()
    if(target)
      layer_of("${target}" target_layer)
      if(target_layer GREATER layer)
        list(GET QUILLET_LAYERS ${target_layer} target_name)
        string(APPEND errors "\n  ${file}:${number}: bindet ${header} ein, "
               "aber ${target_name} liegt über ${layer_name}")
      endif()
    elseif(gui_allowed EQUAL -1 AND header MATCHES "${gui_header}")
      string(APPEND errors "\n  ${file}:${number}: bindet ${header} ein, "
             "aber ${layer_name} darf keine GUI-Bibliothek einbinden")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
string(REPLACE ";" " < " order "${QUILLET_LAYERS}")
if(errors)
  message(FATAL_ERROR "Includes gegen die Schichten (${order}) in ${SOURCE_DIR}:${errors}")
endif()
message(STATUS "Schichten eingehalten: ${count} Dateien, ${checked} Includes")
