# The installable package, made by CPack (scripts/package drives it, validates the result
# and starts the program from a temporary root):
#   Linux: a Debian package from the "velmora" component's install rules, its Depends
#     worked out by dpkg-shlibdeps from the libraries the program links.
#   macOS: a disk image (DragNDrop: the bundle beside a link to /Applications) of the
#     bundle scripts/package leaves in build/.../bundle, once macdeployqt has put the Qt
#     frameworks in it and it is signed.
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <velmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run Android phones in Google's Android Emulator without a terminal")
set(CPACK_PACKAGE_DESCRIPTION "Velmora finds, installs and drives Google's command line tools (sdkmanager,
avdmanager, the emulator and adb) and shows what they do in one window.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# Velmora's own install rules only, not those of a QCoro built from its source.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};velmora;/")

if(APPLE)
  set(CPACK_GENERATOR DragNDrop)
  set(CPACK_PACKAGE_FILE_NAME Velmora-${PROJECT_VERSION})
  set(CPACK_DMG_VOLUME_NAME Velmora)
  set(CPACK_DMG_FORMAT UDZO)
  set(VELMORA_BUNDLE_STAGE ${PROJECT_BINARY_DIR}/bundle)
  set(CPACK_INSTALLED_DIRECTORIES "${VELMORA_BUNDLE_STAGE};.")
  set(CPACK_INSTALL_CMAKE_PROJECTS "")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
endif()
include(CPack)
