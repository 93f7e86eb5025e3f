# Makes the header that gradix explore writes its page from:
#   cmake -DPAGE_DIR=... -DREADME=... -DEXPRESSION_LIST=... -DOUTPUT=... -P EmbedPage.cmake
# The page's style and script go inline, with their hashes in the page's
# content security policy, so that the page runs them and nothing else and
# fetches nothing. The formulas come from the README's table of expressions,
# the one place they are written; each row is checked against the expression
# list. The header holds the page before and after the place of the results,
# which gradix fills in.
cmake_minimum_required(VERSION 3.25)

# CMake's lists split on semicolons, and the formulas have some: they travel
# as this stand-in until they are written out.
set(semicolon "@SEMICOLON@")

function(read_text file out)
  file(READ "${file}" text)
  string(REPLACE ";" "${semicolon}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(base64_of_hex hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(result "")
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 6 group)
    string(LENGTH "${group}" digits)
    math(EXPR value "0x${group}")
    # Pad a short last group to 24 bits; it gives one base64 digit more than
    # it has whole bytes, and = for each byte missing.
    math(EXPR value "${value} << (24 - 4 * ${digits})")
    math(EXPR kept "${digits} / 2 + 1")
    foreach(shift 18 12 6 0)
      if(kept GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 digit)
        string(APPEND result "${digit}")
      else()
        string(APPEND result "=")
      endif()
      math(EXPR kept "${kept} - 1")
    endforeach()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(csp_hash text out)
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(SHA256 digest "${text}")
  base64_of_hex("${digest}" encoded)
  set(${out} "'sha256-${encoded}'" PARENT_SCOPE)
endfunction()

# A JSON string, safe inside a script element: no </script> can close it.
function(json_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "<" "\\u003c" text "${text}")
  string(REPLACE ">" "\\u003e" text "${text}")
  string(REPLACE "&" "\\u0026" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

read_text("${PAGE_DIR}/page.html" page)
read_text("${PAGE_DIR}/page.css" style)
read_text("${PAGE_DIR}/page.js" script)
read_text("${README}" readme)

# The titles in position order, as the expression list has them.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/ExpressionList.cmake)
gradix_read_expression_list("${EXPRESSION_LIST}" curves shapes)
list(TRANSFORM curves APPEND "(" OUTPUT_VARIABLE titles)
list(LENGTH titles expression_count)

# The README's rows | Pos | `Title` | Parameters | Result |.
string(REGEX MATCHALL "\n\\| *[0-9]+ \\|[^\n]*" lines "${readme}")
set(rows "")
set(position 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^\n\\| *([0-9]+) \\| `([A-Za-z]+\\()` \\| [^|]* \\| (.*) \\|$")
    continue()
  endif()
  set(row_position "${CMAKE_MATCH_1}")
  set(row_title "${CMAKE_MATCH_2}")
  string(STRIP "${CMAKE_MATCH_3}" formula)
  if(position GREATER_EQUAL expression_count)
    message(FATAL_ERROR "${README}: the table of expressions has more rows than the ${expression_count} expressions")
  endif()
  list(GET titles ${position} title)
  if(NOT row_position EQUAL position OR NOT row_title STREQUAL title)
    message(FATAL_ERROR "${README}: the table's row ${position} is ${row_position} ${row_title}; "
                        "the expression list has ${position} ${title}")
  endif()
  json_string("${title}" title_json)
  json_string("${formula}" formula_json)
  if(position GREATER 0)
    string(APPEND rows ",")
  endif()
  string(APPEND rows "\n{\"position\":${position},\"title\":${title_json},\"formula\":${formula_json}}")
  math(EXPR position "${position} + 1")
endforeach()
if(NOT position EQUAL expression_count)
  message(FATAL_ERROR "${README}: the table of expressions has ${position} rows for ${expression_count} expressions")
endif()

# The sentence that defines the bounce R, which the bounce formulas use.
string(FIND "${readme}" "R is the bounce" start)
if(start LESS 0)
  message(FATAL_ERROR "${README}: no sentence 'R is the bounce ...' under the table of expressions")
endif()
string(SUBSTRING "${readme}" ${start} -1 bounce)
string(REGEX REPLACE "\n([^\n])" " \\1" bounce "${bounce}")
string(FIND "${bounce}" ". " end)
if(end LESS 0)
  message(FATAL_ERROR "${README}: the sentence 'R is the bounce ...' has no end")
endif()
math(EXPR end "${end} + 1")
string(SUBSTRING "${bounce}" 0 ${end} bounce)
json_string("${bounce}" bounce_json)

csp_hash("${style}" style_hash)
csp_hash("${script}" script_hash)
set(policy "default-src 'none'${semicolon} style-src ${style_hash}${semicolon} script-src ${script_hash}${semicolon} base-uri 'none'${semicolon} form-action 'none'")

foreach(piece IN ITEMS "@CONTENT_SECURITY_POLICY@" "@STYLE@" "@SCRIPT@" "@FORMULAS@" "@DATA@")
  string(FIND "${page}" "${piece}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${PAGE_DIR}/page.html has no ${piece}")
  endif()
endforeach()
string(REPLACE "@CONTENT_SECURITY_POLICY@" "${policy}" page "${page}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(REPLACE "@FORMULAS@" "{\"rows\":[${rows}\n],\n\"bounce\":${bounce_json}}" page "${page}")

string(FIND "${page}" "@DATA@" at)
string(SUBSTRING "${page}" 0 ${at} head)
math(EXPR at "${at} + 6")
string(SUBSTRING "${page}" ${at} -1 tail)

set(delimiter ")page\"")
foreach(part IN ITEMS head tail)
  string(FIND "${${part}}" "${delimiter}" clash)
  if(clash GREATER_EQUAL 0)
    message(FATAL_ERROR "the page holds ${delimiter}, which ends the raw string it is embedded in")
  endif()
  string(REPLACE "${semicolon}" ";" ${part} "${${part}}")
endforeach()

set(header "// Made by tools/gradix/explore/EmbedPage.cmake from page.html, page.css,
// page.js and the README's table of expressions; edit those instead.
#pragma once

#include <string_view>

// The page up to the place of its results, and after it.
inline constexpr std::string_view kExplorePageHead = R\"page(${head})page\";
inline constexpr std::string_view kExplorePageTail = R\"page(${tail})page\";
")
file(WRITE "${OUTPUT}" "${header}")
