# Qt for the forms: Widgets and PrintSupport, moc run by the build, and a small set of
# precompiled Qt headers so every form's object file does not parse them again.
if(RAYSMITH_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
endif()

# The Qt headers most forms include: each of them costs a form's object file seconds to parse.
set(RAYSMITH_QT_PCH_HEADERS <QtCore/QString> <QtCore/QTimer> <QtGui/QAction> <QtGui/QClipboard>
  <QtGui/QImage> <QtGui/QKeyEvent> <QtGui/QMouseEvent> <QtGui/QPainter> <QtGui/QScreen>
  <QtWidgets/QApplication> <QtWidgets/QCheckBox> <QtWidgets/QComboBox> <QtWidgets/QDialog>
  <QtWidgets/QGridLayout> <QtWidgets/QGroupBox> <QtWidgets/QHBoxLayout> <QtWidgets/QHeaderView>
  <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QMenu> <QtWidgets/QPlainTextEdit>
  <QtWidgets/QProgressBar> <QtWidgets/QPushButton> <QtWidgets/QRadioButton> <QtWidgets/QScrollBar>
  <QtWidgets/QTabWidget> <QtWidgets/QTableWidget> <QtWidgets/QTreeWidget> <QtWidgets/QVBoxLayout>
  <QtWidgets/QWidget>)

# GCC's precompiled Qt headers take some 130 MB each: one per form target filled the disk
# of a small machine. With GCC every form shares one, a library's (-fPIC) or a program's
# (-fPIE), since GCC accepts a header built with other target-specific macros as long as
# they do not touch it. Clang refuses such a header, so there each target keeps its own.
set(RAYSMITH_QT_SHARED_PCH OFF)
set(pch_source ${CMAKE_BINARY_DIR}/raysmith_qt_pch.cpp)
file(CONFIGURE OUTPUT ${pch_source} CONTENT "int main() { return 0; }\n")
if(RAYSMITH_BUILD_GUI AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(RAYSMITH_QT_SHARED_PCH ON)
  add_library(raysmith_qt_pch_lib OBJECT ${pch_source})
  add_executable(raysmith_qt_pch_exe ${pch_source})
  foreach(holder raysmith_qt_pch_lib raysmith_qt_pch_exe)
    target_link_libraries(${holder} PRIVATE Qt6::Widgets)
    target_precompile_headers(${holder} PRIVATE ${RAYSMITH_QT_PCH_HEADERS})
  endforeach()
endif()

# Test programs: GoogleTest and the standard headers every test file parses, precompiled
# once per build (with Qt's for the tests of forms), for the same reason. raysmith_test
# compiles the tests with RAYSMITH_TEST_OPT: at -O0, since the code under test keeps the
# build's optimisation while the test bodies, half of all objects, build in a quarter less
# time than at -O1 and run as fast; under ThreadSanitizer at -O1, whose instrumented loops in
# the thread tests' own bodies make that run a quarter longer at -O0;
# with -fPIC always, as a test linking Qt gets it from Qt and one header must fit every test;
# without -Warray-bounds, which GCC 12 raises falsely at -O1 on std::string's inline copies;
# without -Wsubobject-linkage, which GCC raises for every fixture of a test file's anonymous
# namespace once the file is compiled inside a unity file (it takes the file for a header).
set(RAYSMITH_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <filesystem> <fstream> <map> <random>
  <string> <thread> <vector>)
if(RAYSMITH_SANITIZE STREQUAL "thread")
  set(RAYSMITH_TEST_OLEVEL -O1)
else()
  set(RAYSMITH_TEST_OLEVEL -O0)
endif()
set(RAYSMITH_TEST_OPT $<$<NOT:$<CONFIG:Debug>>:${RAYSMITH_TEST_OLEVEL}> -fPIC
  $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-subobject-linkage>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_executable(raysmith_test_pch_exe ${pch_source})
  target_link_libraries(raysmith_test_pch_exe PRIVATE GTest::gtest)
  target_precompile_headers(raysmith_test_pch_exe PRIVATE ${RAYSMITH_TEST_PCH_HEADERS})
  target_compile_options(raysmith_test_pch_exe PRIVATE ${RAYSMITH_TEST_OPT})
  if(RAYSMITH_QT_SHARED_PCH)
    add_executable(raysmith_qt_test_pch_exe ${pch_source})
    target_link_libraries(raysmith_qt_test_pch_exe PRIVATE Qt6::Widgets GTest::gtest)
    target_precompile_headers(raysmith_qt_test_pch_exe PRIVATE
      ${RAYSMITH_QT_PCH_HEADERS} ${RAYSMITH_TEST_PCH_HEADERS})
    target_compile_options(raysmith_qt_test_pch_exe PRIVATE ${RAYSMITH_TEST_OPT})
  endif()
endif()

# raysmith_qt(<target>): moc for the target's Q_OBJECT classes, Qt's headers precompiled.
# Each class's source includes its moc output ("moc_<name>.cpp") and compiles it with the
# headers it has read already; what is left for the target's own moc file is then empty, and
# it is compiled without the precompiled headers, whose loading alone took a second a target.
function(raysmith_qt target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
  if(NOT autogen_dir)
    set(autogen_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen)
  endif()
  set_source_files_properties(${autogen_dir}/mocs_compilation.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_link_libraries(${target} PUBLIC Qt6::Widgets)
  if(RAYSMITH_QT_SHARED_PCH)
    get_target_property(type ${target} TYPE)
    get_target_property(is_test ${target} RAYSMITH_TEST)
    if(is_test)
      set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM raysmith_qt_test_pch_exe)
      add_dependencies(${target} raysmith_qt_test_pch_exe)
    elseif(type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM raysmith_qt_pch_exe)
    else()
      target_precompile_headers(${target} REUSE_FROM raysmith_qt_pch_lib)
    endif()
  else()
    target_precompile_headers(${target} PRIVATE ${RAYSMITH_QT_PCH_HEADERS})
  endif()
endfunction()
