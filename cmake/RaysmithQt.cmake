# Qt for the forms: Widgets and PrintSupport, moc run by the build, and a small set of
# precompiled Qt headers so every form's object file does not parse them again.
if(RAYSMITH_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
endif()

set(RAYSMITH_QT_PCH_HEADERS <QtCore/QString> <QtWidgets/QWidget> <QtWidgets/QDialog>)

# GCC's precompiled Qt headers take some 130 MB each: one per form target filled the disk
# of a small machine. With GCC every form shares one, a library's (-fPIC) or a program's
# (-fPIE), since GCC accepts a header built with other target-specific macros as long as
# they do not touch it. Clang refuses such a header, so there each target keeps its own.
set(RAYSMITH_QT_SHARED_PCH OFF)
if(RAYSMITH_BUILD_GUI AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(RAYSMITH_QT_SHARED_PCH ON)
  set(pch_source ${CMAKE_BINARY_DIR}/raysmith_qt_pch.cpp)
  file(CONFIGURE OUTPUT ${pch_source} CONTENT "int main() { return 0; }\n")
  add_library(raysmith_qt_pch_lib OBJECT ${pch_source})
  add_executable(raysmith_qt_pch_exe ${pch_source})
  foreach(holder raysmith_qt_pch_lib raysmith_qt_pch_exe)
    target_link_libraries(${holder} PRIVATE Qt6::Widgets)
    target_precompile_headers(${holder} PRIVATE ${RAYSMITH_QT_PCH_HEADERS})
  endforeach()
endif()

# raysmith_qt(<target>): moc for the target's Q_OBJECT classes, Qt's headers precompiled.
function(raysmith_qt target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PUBLIC Qt6::Widgets)
  if(RAYSMITH_QT_SHARED_PCH)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM raysmith_qt_pch_exe)
    else()
      target_precompile_headers(${target} REUSE_FROM raysmith_qt_pch_lib)
    endif()
  else()
    target_precompile_headers(${target} PRIVATE ${RAYSMITH_QT_PCH_HEADERS})
  endif()
endfunction()
