# Debian packages through CPack (make deb): one package per shared library,
# named after its SONAME, a development package and the X11 editor.  Each
# carries the copyright file and a changelog under /usr/share/doc; Depends
# on system libraries come from dpkg-shlibdeps, those between our own
# packages are exact versions.
set(jolte_deb_version ${PROJECT_VERSION})
set(jolte_deb_base libjolba458-${JOLTE_SOVERSION})
set(jolte_deb_runtime libjolte458-${JOLTE_SOVERSION})
set(jolte_deb_development libjolte458-dev)
set(jolte_deb_editor jolte458-x11-editor)
set(jolte_deb_maintainer "jolte458 developers <jolte458@example.org>")

# The changelog in Debian's format: one entry for this release, pointing at
# the project's own list of changes.
string(TIMESTAMP jolte_deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(jolte_deb_doc ${CMAKE_BINARY_DIR}/deb-doc)
file(MAKE_DIRECTORY ${jolte_deb_doc})
file(WRITE ${jolte_deb_doc}/changelog
  "jolte458 (${jolte_deb_version}) unstable; urgency=medium\n\n"
  "  * Release ${jolte_deb_version}; the changes are listed in the\n"
  "    project's CHANGELOG.md.\n\n"
  " -- ${jolte_deb_maintainer}  ${jolte_deb_date}\n")
execute_process(COMMAND gzip -9nf ${jolte_deb_doc}/changelog RESULT_VARIABLE jolte_gzip_status)
if(NOT jolte_gzip_status EQUAL 0)
  message(FATAL_ERROR "jolte458: gzip failed on the Debian changelog")
endif()
# The shared libraries' packages have the dynamic linker's cache rebuilt
# through dpkg's ldconfig trigger.
file(WRITE ${jolte_deb_doc}/triggers "activate-noawait ldconfig\n")
set(jolte_deb_components base runtime development)
if(TARGET x11-editor)
  list(APPEND jolte_deb_components editor)
endif()
foreach(c IN LISTS jolte_deb_components)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/deb/copyright ${jolte_deb_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${jolte_deb_${c}} COMPONENT ${c})
endforeach()
if(TARGET x11-editor)
  # The name make install gives it too: "x11-editor" is too plain for /usr/bin.
  install(PROGRAMS $<TARGET_FILE:x11-editor> DESTINATION ${CMAKE_INSTALL_BINDIR}
    RENAME jolte458-editor COMPONENT editor)
  execute_process(COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/cmake/deb/jolte458-editor.1
    OUTPUT_FILE ${jolte_deb_doc}/jolte458-editor.1.gz)
  install(FILES ${jolte_deb_doc}/jolte458-editor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT editor)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jolte458)
set(CPACK_PACKAGE_VERSION ${jolte_deb_version})
set(CPACK_PACKAGE_CONTACT "${jolte_deb_maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${jolte_deb_maintainer}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${jolte_deb_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds our own libraries in the build tree; it knows no
# package for them, so those Depends are set here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(jolte_deb_exact "(= ${jolte_deb_version})")

set(CPACK_DEBIAN_BASE_PACKAGE_NAME ${jolte_deb_base})
set(CPACK_DEBIAN_BASE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_BASE_PACKAGE_CONTROL_EXTRA ${jolte_deb_doc}/triggers)
set(CPACK_COMPONENT_BASE_DESCRIPTION "headless stand-in of the jolba458 toolkit base library
The base library interface the jolte458 text-edit objects are written
against (movable memory, windows, drawing, fonts, events, clipboard, menus),
as a deterministic library without a display, with its host interface for
fonts, screenshots and fault injection.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${jolte_deb_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${jolte_deb_doc}/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${jolte_deb_base} ${jolte_deb_exact}")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "text-edit objects for the jolba458 windowing toolkit
Multi-paragraph text editing with word wrap, selection, scrolling, the
clipboard and the edit menu, in virtual-object and native-window mode,
through a C interface.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${jolte_deb_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${jolte_deb_runtime} ${jolte_deb_exact}, ${jolte_deb_base} ${jolte_deb_exact}")
list(JOIN JOLTE_DEB_DEV_SUGGESTS ", " CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "jolte458 text-edit objects: development files
Headers, static archives, the CMake package and the pkg-config files of the
jolte458 text-edit library and of the jolba458 base-library stand-in.  The
static archives need the development files of the libraries suggested here.")

set(CPACK_DEBIAN_EDITOR_PACKAGE_NAME ${jolte_deb_editor})
set(CPACK_DEBIAN_EDITOR_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_EDITOR_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_COMPONENT_EDITOR_DESCRIPTION "interactive text editor on X11 built on jolte458
Edits a text file in an X11 window with the jolte458 text-edit objects:
typing, selection, scrolling and the clipboard.")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb/finish.cmake)
include(CPack)
