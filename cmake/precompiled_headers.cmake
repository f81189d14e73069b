# Precompiled headers, one set per layer, each compiled once and reused by every target of its layer:
#   core     the standard library, for the record, file and engine code that needs no window system
#   qt       the same with the Qt Widgets headers nearly every window and dialog includes
#   test     core with GoogleTest, for the tests of the code without windows
#   test_qt  qt with GoogleTest, for the tests that open windows
# A target joins a layer by what it links: a new library, program or test needs no CMake edit.
# GCC takes a precompiled header only where every macro it was made with is defined alike, and no
# macro the header tests is defined besides; so each set is made with the fewest Qt modules of its
# layer, and holds no header that tests which other modules a target links (QtTest does). A target
# of Qt Core alone compiles its few headers itself. -Winvalid-pch, which CMake adds, names any
# target that would lose its set, and the build stays free of warnings.
#
# On with -DSUITE_PRECOMPILED_HEADERS=ON (off by default; see CMakeLists.txt). Included after every
# target is defined.

set(SUITE_PCH_CORE <algorithm> <array> <chrono> <cmath> <cstdint> <cstring> <functional> <map> <memory> <optional>
    <span> <string> <string_view> <vector>)
set(SUITE_PCH_QT ${SUITE_PCH_CORE} <QApplication> <QComboBox> <QLabel> <QLineEdit> <QListWidget> <QPointer>
    <QString> <QStringList> <QWidget>)
set(SUITE_PCH_TEST ${SUITE_PCH_CORE} <deque> <filesystem> <gtest/gtest.h>)
set(SUITE_PCH_TEST_QT ${SUITE_PCH_QT} <deque> <filesystem> <gtest/gtest.h> <QCoreApplication> <QDeadlineTimer>
    <QThread> <QTimer>)

# The Qt modules whose macros (QT_<MODULE>_LIB) a target's compile line carries, and whether it
# compiles against GoogleTest: what it links itself and, from there on, what those pass on for
# compiling (a library's private link, $<LINK_ONLY:...>, passes nothing on).
set(_suite_qt_modules Core Gui Widgets Network DBus PrintSupport Test)
function(_suite_pch_layer_of target out)
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo)
  endif()
  set(seen)
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs)
      if(NOT lib MATCHES "^\\$<LINK_ONLY:" AND TARGET ${lib})
        list(APPEND todo ${lib})
      endif()
    endforeach()
  endwhile()
  set(qt)
  foreach(m IN LISTS _suite_qt_modules)
    if(Qt6::${m} IN_LIST seen)
      list(APPEND qt ${m})
    endif()
  endforeach()
  set(gtest FALSE)
  if(GTest::gtest IN_LIST seen OR GTest::GTest IN_LIST seen)
    set(gtest TRUE)
  endif()
  if(NOT qt AND NOT gtest)
    set(layer core)
  elseif(NOT qt AND gtest)
    set(layer test)
  elseif("Widgets" IN_LIST qt AND NOT gtest)
    set(layer qt)
  elseif("Widgets" IN_LIST qt AND gtest)
    set(layer test_qt)
  else()
    set(layer "")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# The targets that make each layer's header, with exactly the layer's link closure.
add_library(suite_pch_core OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(suite_pch_core PRIVATE Threads::Threads)
target_precompile_headers(suite_pch_core PRIVATE ${SUITE_PCH_CORE})
add_library(suite_pch_qt OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(suite_pch_qt PRIVATE Qt6::Widgets)
target_precompile_headers(suite_pch_qt PRIVATE ${SUITE_PCH_QT})
if(TARGET GTest::gtest)
  add_library(suite_pch_test OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
  target_link_libraries(suite_pch_test PRIVATE GTest::gtest)
  target_precompile_headers(suite_pch_test PRIVATE ${SUITE_PCH_TEST})
  add_library(suite_pch_test_qt OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
  target_link_libraries(suite_pch_test_qt PRIVATE GTest::gtest Qt6::Widgets)
  target_precompile_headers(suite_pch_test_qt PRIVATE ${SUITE_PCH_TEST_QT})
endif()

function(_suite_pch_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _suite_pch_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

_suite_pch_targets(${CMAKE_SOURCE_DIR} _suite_all_targets)
foreach(t IN LISTS _suite_all_targets)
  if(t MATCHES "^suite_pch_")
    continue()
  endif()
  get_target_property(type ${t} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    continue()
  endif()
  get_target_property(sources ${t} SOURCES)
  if(NOT sources MATCHES "\\.cpp")
    continue()
  endif()
  _suite_pch_layer_of(${t} layer)
  if(layer AND TARGET suite_pch_${layer})
    target_precompile_headers(${t} REUSE_FROM suite_pch_${layer})
  endif()
endforeach()
