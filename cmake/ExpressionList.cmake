# Reads expressions/ExpressionList.inc for the CMake code that derives from it
# (the resource strings, the explore page), so that the list is parsed in one
# place. Usable from a project and from a script run with cmake -P.
#   gradix_read_expression_list(FILE CURVES SHAPES)
# sets CURVES and SHAPES to the curve names and shapes in position order. A
# row that does not read, or a position out of order, stops the build.
function(gradix_read_expression_list file curves_var shapes_var)
  file(STRINGS "${file}" rows REGEX "^GRADIX_EXPRESSION\\(")
  set(curves "")
  set(shapes "")
  set(expected 0)
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^GRADIX_EXPRESSION\\(([0-9]+), ([A-Za-z]+), ([A-Za-z]+)\\)$")
      message(FATAL_ERROR "unreadable row in ${file}: ${row}")
    endif()
    if(NOT CMAKE_MATCH_1 EQUAL expected)
      message(FATAL_ERROR "${file}: position ${CMAKE_MATCH_1} where ${expected} belongs")
    endif()
    list(APPEND curves "${CMAKE_MATCH_2}")
    list(APPEND shapes "${CMAKE_MATCH_3}")
    math(EXPR expected "${expected} + 1")
  endforeach()
  if(expected EQUAL 0)
    message(FATAL_ERROR "${file} lists no expression")
  endif()
  set(${curves_var} "${curves}" PARENT_SCOPE)
  set(${shapes_var} "${shapes}" PARENT_SCOPE)
endfunction()
