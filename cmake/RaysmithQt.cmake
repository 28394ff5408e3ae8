# Qt for the forms: Widgets and PrintSupport, moc run by the build, and a small set of
# precompiled Qt headers so every form's object file does not parse them again.
if(RAYSMITH_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
endif()

# raysmith_qt(<target>): moc for the target's Q_OBJECT classes, Qt's headers precompiled.
function(raysmith_qt target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PUBLIC Qt6::Widgets)
  target_precompile_headers(${target} PRIVATE <QtCore/QString> <QtWidgets/QWidget> <QtWidgets/QDialog>)
endfunction()
