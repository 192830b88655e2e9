# Compiles, for each case "layer|header|ok-or-fail" of CASES (comma
# separated), a file that includes the header with the include path DIRS_<layer>
# and checks the outcome: compiled, or failed because the header is not on
# that path.  Prints every case that went the other way and
# fails then.
string(REPLACE "," ";" cases "${CASES}")
set(bad 0)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" f "${c}")
  list(GET f 0 layer)
  list(GET f 1 header)
  list(GET f 2 want)
  set(flags "")
  string(REPLACE "|" ";" dirs "${DIRS_${layer}}")
  foreach(d IN LISTS dirs)
    list(APPEND flags "-I${d}")
  endforeach()
  set(src ${WORK}/probe_${layer}.cpp)
  file(WRITE ${src} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${src}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  # A failure counts only when it is the header that was not found.
  if(rc EQUAL 0)
    set(got ok)
  elseif(err MATCHES "${header}[^\n]*([Nn]o such file|not found)")
    set(got fail)
  else()
    set(got error)
  endif()
  if(got STREQUAL want)
    message(STATUS "${layer} including ${header}: ${got}, as meant")
  else()
    message(STATUS "${layer} including ${header}: ${got}, meant ${want}\n${err}")
    math(EXPR bad "${bad} + 1")
  endif()
endforeach()
if(bad GREATER 0)
  message(FATAL_ERROR "${bad} include case(s) against the layers' arrows")
endif()
