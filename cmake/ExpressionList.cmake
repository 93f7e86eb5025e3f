# The one reader of expressions/ExpressionList.inc outside C++, included once
# by the top-level CMakeLists.txt. It checks every row and gives what the rest
# of the project derives from the list:
#   GRADIX_CURVES, GRADIX_SHAPES        the curve names and shapes in position
#                                        order, for the CMake code (the
#                                        resource strings);
#   GRADIX_TITLE_ID_BASE,                the string ids: a title's is the base
#   GRADIX_PARAMETER_ID_BASE             plus its position, the parameter names
#                                        take the ids from their base on, one a
#                                        parameter in position order;
#   GRADIX_EXPRESSIONS_JSON              expressions.json in the build tree, the
#                                        same and the formulas, descriptions and
#                                        formula terms, for the page and the tests;
#   ExpressionIds.h                      the ids and parameter names for the C++
#                                        table (GRADIX_GENERATED_INCLUDE_DIR).
# A row that does not read, or a position out of order, stops the configuration.

set(GRADIX_EXPRESSION_LIST ${PROJECT_SOURCE_DIR}/expressions/ExpressionList.inc)
set(GRADIX_TITLE_ID_BASE 7000)
set(GRADIX_PARAMETER_ID_BASE 7500)
set(GRADIX_TIME_PARAMETER f_time)
set(GRADIX_OVERSHOOT_PARAMETER f_back)
set(GRADIX_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
set(GRADIX_EXPRESSIONS_JSON ${CMAKE_BINARY_DIR}/expressions.json)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GRADIX_EXPRESSION_LIST})

function(gradix_read_expression_list)
  file(READ ${GRADIX_EXPRESSION_LIST} text)
  # Taken line by line with string(FIND), never as a CMake list: the texts hold
  # semicolons and brackets, which lists would split or join.
  string(APPEND text "\n")
  set(text_pattern "\"([^\"\\\\]*)\"")
  set(curves "")
  set(shapes "")
  set(rows "")
  set(terms "")
  set(position 0)
  set(parameter_id ${GRADIX_PARAMETER_ID_BASE})
  set(line_number 0)
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" ${end} -1 text)
    math(EXPR line_number "${line_number} + 1")
    if(line MATCHES "^GRADIX_EXPRESSION\\(")
      if(NOT line MATCHES "^GRADIX_EXPRESSION\\(([0-9]+), ([A-Z][A-Za-z0-9]*), (Scaled|Unit|Overshoot), ${text_pattern}, ${text_pattern}\\)$")
        message(FATAL_ERROR "${GRADIX_EXPRESSION_LIST}:${line_number}: unreadable row: ${line}")
      endif()
      if(NOT CMAKE_MATCH_1 EQUAL position)
        message(FATAL_ERROR "${GRADIX_EXPRESSION_LIST}:${line_number}: position ${CMAKE_MATCH_1} where ${position} belongs")
      endif()
      if(CMAKE_MATCH_4 STREQUAL "" OR CMAKE_MATCH_5 STREQUAL "")
        message(FATAL_ERROR "${GRADIX_EXPRESSION_LIST}:${line_number}: ${CMAKE_MATCH_2} needs a formula and a description")
      endif()
      set(curve "${CMAKE_MATCH_2}")
      set(shape "${CMAKE_MATCH_3}")
      list(APPEND curves ${curve})
      list(APPEND shapes ${shape})
      set(parameters "\"${GRADIX_TIME_PARAMETER}\"")
      if(shape STREQUAL "Overshoot")
        string(APPEND parameters ", \"${GRADIX_OVERSHOOT_PARAMETER}\"")
      endif()
      if(NOT rows STREQUAL "")
        string(APPEND rows ",")
      endif()
      math(EXPR title_id "${GRADIX_TITLE_ID_BASE} + ${position}")
      string(APPEND rows "\n    {\"position\": ${position}, \"curve\": \"${curve}\", \"title\": \"${curve}(\", "
                         "\"shape\": \"${shape}\", \"parameters\": [${parameters}], \"titleId\": ${title_id}, "
                         "\"firstParameterId\": ${parameter_id},\n     \"formula\": \"${CMAKE_MATCH_4}\",\n"
                         "     \"description\": \"${CMAKE_MATCH_5}\"}")
      if(shape STREQUAL "Overshoot")
        math(EXPR parameter_id "${parameter_id} + 2")
      else()
        math(EXPR parameter_id "${parameter_id} + 1")
      endif()
      math(EXPR position "${position} + 1")
    elseif(line MATCHES "^GRADIX_FORMULA_TERM\\(")
      if(NOT line MATCHES "^GRADIX_FORMULA_TERM\\(([A-Za-z]+), ${text_pattern}\\)$")
        message(FATAL_ERROR "${GRADIX_EXPRESSION_LIST}:${line_number}: unreadable term: ${line}")
      endif()
      if(NOT terms STREQUAL "")
        string(APPEND terms ",")
      endif()
      string(APPEND terms "\n    {\"symbol\": \"${CMAKE_MATCH_1}\", \"definition\": \"${CMAKE_MATCH_2}\"}")
    elseif(line MATCHES "GRADIX_")
      # A row in another form would be read by C++ and missed here.
      if(NOT line MATCHES "^(//|#)")
        message(FATAL_ERROR "${GRADIX_EXPRESSION_LIST}:${line_number}: unreadable line: ${line}")
      endif()
    endif()
  endwhile()
  if(position EQUAL 0)
    message(FATAL_ERROR "${GRADIX_EXPRESSION_LIST} lists no expression")
  endif()

  # No " or \ can reach the texts (the pattern refuses them), so they are JSON
  # strings as they stand.
  file(CONFIGURE OUTPUT ${GRADIX_EXPRESSIONS_JSON} CONTENT
"{
  \"titleIdBase\": ${GRADIX_TITLE_ID_BASE},
  \"parameterIdBase\": ${GRADIX_PARAMETER_ID_BASE},
  \"expressions\": [${rows}
  ],
  \"terms\": [${terms}
  ]
}
" @ONLY)
  file(CONFIGURE OUTPUT ${GRADIX_GENERATED_INCLUDE_DIR}/ExpressionIds.h CONTENT
"// Made by cmake/ExpressionList.cmake: the string ids and parameter names of
// the expressions, as the resource script has them.
#pragma once

#include <string_view>

inline constexpr int kTitleIdBase = ${GRADIX_TITLE_ID_BASE};
inline constexpr int kParameterIdBase = ${GRADIX_PARAMETER_ID_BASE};
inline constexpr std::string_view kTimeParameterName = \"${GRADIX_TIME_PARAMETER}\";
inline constexpr std::string_view kOvershootParameterName = \"${GRADIX_OVERSHOOT_PARAMETER}\";
" @ONLY)
  set(GRADIX_CURVES "${curves}" PARENT_SCOPE)
  set(GRADIX_SHAPES "${shapes}" PARENT_SCOPE)
endfunction()

gradix_read_expression_list()
