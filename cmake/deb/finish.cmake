# Run by CPack after it has built the Debian packages: finishes them as
# Debian's own tools would.  The shared libraries' packages rely on dpkg's
# ldconfig trigger alone (CPack's postinst and postrm call ldconfig
# themselves); binaries lose the .comment and .note sections and the
# archives their debugging information; each shared library's package gets
# a symbols file (every export since this version: while the major number is
# 0 the SONAME changes with each minor release); md5sums follow the new
# files.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(root ${CPACK_TOPLEVEL_DIRECTORY}/finish)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND dpkg-deb -R ${deb} ${root} COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS ${root}/DEBIAN/triggers)
    file(REMOVE ${root}/DEBIAN/postinst ${root}/DEBIAN/postrm)
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/*)
  set(sums "")
  foreach(f IN LISTS files)
    if(IS_SYMLINK ${root}/${f})
      continue()
    endif()
    if(f MATCHES "\\.a$")
      execute_process(COMMAND strip --strip-debug --remove-section=.comment --remove-section=.note
        --enable-deterministic-archives ${root}/${f} COMMAND_ERROR_IS_FATAL ANY)
    elseif(f MATCHES "\\.so\\.[0-9.]+$" OR f MATCHES "^usr/bin/")
      execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${root}/${f}
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    if(f MATCHES "\\.so\\.[0-9.]+$" AND EXISTS ${root}/DEBIAN/shlibs)
      execute_process(COMMAND readelf -d ${root}/${f} OUTPUT_VARIABLE dyn COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCH "\\(SONAME\\)[^[]*\\[([^]]*)\\]" _ "${dyn}")
      set(soname ${CMAKE_MATCH_1})
      execute_process(COMMAND dpkg-deb -f ${deb} Package Version OUTPUT_VARIABLE pv COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCH "Package: ([^\n]*)" _ "${pv}")
      set(pkg ${CMAKE_MATCH_1})
      string(REGEX MATCH "Version: ([^\n]*)" _ "${pv}")
      set(pkgver ${CMAKE_MATCH_1})
      execute_process(COMMAND nm -D --defined-only ${root}/${f} OUTPUT_VARIABLE syms COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCHALL "[0-9a-f]+ [TDBRVWiu] [^\n]+" syms "${syms}")
      set(lines "")
      foreach(sym IN LISTS syms)
        string(REGEX REPLACE "^[0-9a-f]+ . " "" sym "${sym}")
        list(APPEND lines " ${sym}@Base ${pkgver}")
      endforeach()
      list(SORT lines)
      list(JOIN lines "\n" lines)
      file(WRITE ${root}/DEBIAN/symbols
        "${soname} ${pkg} #MINVER#\n* Build-Depends-Package: ${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME}\n${lines}\n")
    endif()
    file(MD5 ${root}/${f} sum)
    string(APPEND sums "${sum}  ${f}\n")
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${sums}")
  execute_process(COMMAND dpkg-deb --root-owner-group -b ${root} ${deb} OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
endforeach()
