# Run by CPack after it has built the Debian packages: finishes them as
# Debian's own tools would.  The shared libraries' packages rely on dpkg's
# ldconfig trigger alone (CPack's postinst and postrm call ldconfig
# themselves); binaries lose the .comment and .note sections and the
# archives their debugging information; md5sums follow the new files.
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
    file(MD5 ${root}/${f} sum)
    string(APPEND sums "${sum}  ${f}\n")
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${sums}")
  execute_process(COMMAND dpkg-deb --root-owner-group -b ${root} ${deb} OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
endforeach()
