# Precompiled Qt headers. Parsing Qt's headers is much of the time each source takes, so a
# few precompiled sets are made once and every target of the program reuses the one that
# matches what it links: the logic libraries get QtCore and QtSql only (a stray widget
# include must still fail there), the window libraries and the program the widgets too.
# A set is only usable with the same compiler flags and Qt defines, so each is built by a
# small library linking the same Qt modules as its users. GCC only: clang refuses a set
# whose defines differ from the source's instead of reading the headers again.
#
# orbelon_precompile_qt_headers(): call once, after every add_subdirectory of the tree.

set(ORBELON_PCH_CORE
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDate> <QtCore/QDateTime>
  <QtCore/QDir> <QtCore/QElapsedTimer> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash>
  <QtCore/QIODevice> <QtCore/QList> <QtCore/QObject> <QtCore/QRegularExpression>
  <QtCore/QSet> <QtCore/QStandardPaths> <QtCore/QString> <QtCore/QStringList>
  <QtCore/QTemporaryDir> <QtCore/QTextStream> <QtCore/QTimer> <QtCore/QVariant>
  <QtSql/QSqlDatabase> <QtSql/QSqlError> <QtSql/QSqlQuery> <QtSql/QSqlRecord>)
set(ORBELON_PCH_GUI <QtGui/QFont> <QtGui/QKeyEvent> <QtGui/QPainter> <QtGui/QScreen>)
set(ORBELON_PCH_WIDGETS
  <QtWidgets/QApplication> <QtWidgets/QCheckBox> <QtWidgets/QComboBox>
  <QtWidgets/QDialog> <QtWidgets/QGridLayout> <QtWidgets/QHBoxLayout>
  <QtWidgets/QHeaderView> <QtWidgets/QLabel> <QtWidgets/QLineEdit>
  <QtWidgets/QPushButton> <QtWidgets/QStyle> <QtWidgets/QTableView>
  <QtWidgets/QToolButton> <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>)

# _orbelon_collect_targets(DIR OUT): every target defined in DIR and below.
function(_orbelon_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _orbelon_collect_targets(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# _orbelon_qt_modules(TARGET OUT): the Qt modules TARGET links, directly or through the
# tree's own libraries and Qt's, as their target names (Qt6::Core, ...), sorted.
function(_orbelon_qt_modules target out)
  set(pending ${target})
  set(seen "")
  set(modules "")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      if(NOT current MATCHES "^Qt6::")
        continue()
      endif()
      get_target_property(defines ${current} INTERFACE_COMPILE_DEFINITIONS)
      if(defines MATCHES "QT_[A-Z]+_LIB")
        list(APPEND modules ${current})
      endif()
      get_target_property(libs ${current} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(direct ${current} LINK_LIBRARIES)
      get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
      set(libs ${direct} ${iface})
    endif()
    foreach(lib IN LISTS libs)
      if(lib AND NOT lib MATCHES "NOTFOUND$" AND NOT lib MATCHES "^\\$<")
        list(APPEND pending ${lib})
      endif()
    endforeach()
  endwhile()
  list(SORT modules)
  set(${out} ${modules} PARENT_SCOPE)
endfunction()

function(orbelon_precompile_qt_headers)
  set(stub ${CMAKE_BINARY_DIR}/orbelon_pch_stub.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// The source of the targets that make the precompiled sets.\n")
  _orbelon_collect_targets(${CMAKE_SOURCE_DIR} targets)

  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    _orbelon_qt_modules(${target} qt)
    # QtTest defines the test's own folders (QT_TESTCASE_SOURCEDIR and _BUILDDIR), so a
    # test could share a set only with the tests of its folder: a set for a folder of a
    # few one-source tests costs more to make than it saves, so the tests go without.
    if(NOT Qt6::Core IN_LIST qt OR Qt6::Test IN_LIST qt)
      continue()
    endif()
    # Each module linked defines its QT_<MODULE>_LIB, and a set made under other defines
    # does not fit: the set's target links the same modules as its users.
    set(headers ${ORBELON_PCH_CORE})
    if(Qt6::Gui IN_LIST qt)
      list(APPEND headers ${ORBELON_PCH_GUI})
    endif()
    if(Qt6::Widgets IN_LIST qt)
      list(APPEND headers ${ORBELON_PCH_WIDGETS})
    endif()
    if(NOT Qt6::Sql IN_LIST qt)
      list(FILTER headers EXCLUDE REGEX "QtSql")
    endif()
    string(REPLACE "Qt6::" "_" host "orbelon_pch${qt}")
    string(REPLACE ";" "" host ${host})
    string(TOLOWER ${host} host)
    if(NOT TARGET ${host})
      add_library(${host} STATIC ${stub})
      target_link_libraries(${host} PRIVATE ${qt})
      target_precompile_headers(${host} PRIVATE ${headers})
      set_target_properties(${host} PROPERTIES AUTOMOC OFF EXCLUDE_FROM_ALL ON)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
  endforeach()
endfunction()
