# Shared build helpers.

# Adds each listed folder that holds a CMakeLists.txt: pieces join the build as they land.
function(zomly_add_existing_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds every immediate sub-folder that holds a CMakeLists.txt.
function(zomly_add_all_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

function(zomly_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()

# A sanitized build instruments everything it builds (set in the top-level file); kept so targets can say
# they are meant to run under it.
function(zomly_sanitize target)
endfunction()

# moc through a wrapper that hands it only the include folders where Q_ macros can live (the output is the
# same); the sanitized and the main build alike.
function(zomly_light_moc)
  get_target_property(real Qt6::moc IMPORTED_LOCATION)
  foreach(config IN ITEMS RELEASE NONE DEBUG RELWITHDEBINFO MINSIZEREL)
    if(NOT real)
      get_target_property(real Qt6::moc IMPORTED_LOCATION_${config})
    endif()
  endforeach()
  set(keep "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
  foreach(lib IN ITEMS Qt6::Platform Qt6::Core QCoro6::Core)
    get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS dirs)
      if(NOT dir IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        list(APPEND keep "${dir}")
      endif()
    endforeach()
  endforeach()
  list(TRANSFORM keep PREPEND "'")
  list(TRANSFORM keep APPEND "'")
  list(JOIN keep " " ZOMLY_MOC_KEEP)
  set(ZOMLY_MOC_REAL "${real}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/moc-includes.sh.in ${CMAKE_BINARY_DIR}/moc-includes.sh @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set_target_properties(Qt6::moc PROPERTIES IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/moc-includes.sh)
  foreach(config IN ITEMS RELEASE NONE DEBUG RELWITHDEBINFO MINSIZEREL)
    get_target_property(has Qt6::moc IMPORTED_LOCATION_${config})
    if(has)
      set_target_properties(Qt6::moc PROPERTIES IMPORTED_LOCATION_${config} ${CMAKE_BINARY_DIR}/moc-includes.sh)
    endif()
  endforeach()
endfunction()
zomly_light_moc()

# Precompiled Qt headers shared by the heavy Qt targets.
set(ZOMLY_QT_PCH <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets> <QtNetwork/QtNetwork> <QCoro/QCoroTask>)

# Unity builds: a batch of a target's files compiles as one unit, so the large app headers are parsed once per
# batch instead of once per file. On in every build so that names that collide in a batch show at once; a
# file-local helper gets a name of its own file (or the file SKIP_UNITY_BUILD_INCLUSION when that is large).
option(ZOMLY_UNITY "Compile each target's files in batches" ON)
option(ZOMLY_UNITY_APP "Compile the application library in batches as well" ON)
function(zomly_unity target batch)
  if(ZOMLY_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${batch})
    # In a batch only its first file is the main file: GCC then warns of every coroutine frame or lambda that
    # holds a file-local type, which is no fault.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
