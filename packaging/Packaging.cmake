# Installation layout and the Debian package (`cpack` in a built tree makes navri_VERSION_amd64.deb).
#
# The QML module is compiled into the binary, so the package holds the program, its desktop entry
# (with the zorbex: link handler) and its icon in the hicolor sizes, rendered from the logo's SVG.

include(GNUInstallDirs)

# `cpack` packages what is built; it does not build the whole tree first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(NAVRI_ICON_SIZES 16 24 32 48 64 128 256 512)
set(NAVRI_ICON_DIR ${CMAKE_BINARY_DIR}/packaging/icons/hicolor)
set(NAVRI_ICON_FILES)
foreach(_size ${NAVRI_ICON_SIZES})
    list(APPEND NAVRI_ICON_FILES ${NAVRI_ICON_DIR}/${_size}x${_size}/apps/navri.png)
endforeach()
add_custom_command(
    OUTPUT ${NAVRI_ICON_FILES}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:navri-assetgen> --icons ${CMAKE_SOURCE_DIR}/src/assets/images/logo.svg
            ${NAVRI_ICON_DIR} navri ${NAVRI_ICON_SIZES}
    DEPENDS navri-assetgen ${CMAKE_SOURCE_DIR}/src/assets/images/logo.svg
    COMMENT "Rendering the desktop icon")
add_custom_target(navri_icons ALL DEPENDS ${NAVRI_ICON_FILES})

# The libraries come from the system's packages: no run path of our own.
set_target_properties(navri PROPERTIES INSTALL_RPATH "")
install(TARGETS navri RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/navri.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(_size ${NAVRI_ICON_SIZES})
    install(FILES ${NAVRI_ICON_DIR}/${_size}x${_size}/apps/navri.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/src/assets/images/logo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME navri.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME navri)
set(CPACK_PACKAGE_VERSION ${NAVRI_VERSION_NAME})
set(CPACK_PACKAGE_VENDOR "Navri")
set(CPACK_PACKAGE_CONTACT "Navri <support@navri.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Films and series re-voiced by VJs, on the desktop")
set(CPACK_PACKAGE_INSTALL_DIRECTORY navri)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${NAVRI_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# Libraries the program links, the Qt plugins and QML modules it loads, and libmpv, which it
# opens at run time (so no tool would find it in the binary).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4.2), libqt6gui6 (>= 6.4.2), libqt6qml6 (>= 6.4.2), libqt6quick6 (>= 6.4.2), \
libqt6quickcontrols2-6, libqt6quicktemplates2-6, libqt6network6, libqt6sql6, libqt6sql6-sqlite, \
libqt6svg6, libqt6opengl6, libqt6concurrent6, libqt6dbus6, qt6-qpa-plugins, \
qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtquick-window, \
qml6-module-qtqml-workerscript, qml6-module-qt5compat-graphicaleffects, \
libqcoro6core0, libqcoro6network0, libqcoro6qml0, libqt6keychain1, libgumbo1, libmpv2")
# Anything else the binary links (the C++ runtime, X11, fonts …) comes from dpkg-shlibdeps.
find_program(NAVRI_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NAVRI_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
