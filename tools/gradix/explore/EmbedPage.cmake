# Makes the header that gradix explore writes its page from:
#   cmake -DPAGE_DIR=... -DEXPRESSIONS=.../expressions.json -DCURVES_WASM=.../Curves.wasm
#         -DOUTPUT=... -P EmbedPage.cmake
# The page's style and script go inline, with their hashes in the page's
# content security policy, so that the page runs them and nothing else and
# fetches nothing; the policy lets it compile WebAssembly, and the curves
# compiled for the browser go in as base64. The script is the files of
# SCRIPTS, one a job, joined in that order into one function. The formulas,
# descriptions and formula terms come from the expression list, as its reader
# writes them into the build tree. The header holds the page before and after
# the place of the module's results, which gradix fills in.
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
# The page's script files, in the order they run.
set(SCRIPTS results.js draw.js grid.js chosen.js motion.js exports.js page.js)
set(script "'use strict'${semicolon}\n(() => {\n")
foreach(name IN LISTS SCRIPTS)
  read_text("${PAGE_DIR}/${name}" part)
  string(APPEND script "${part}")
endforeach()
string(APPEND script "})()${semicolon}\n")
file(READ "${CURVES_WASM}" wasm_hex HEX)
if(wasm_hex STREQUAL "")
  message(FATAL_ERROR "${CURVES_WASM} is empty")
endif()
base64_of_hex("${wasm_hex}" curves_wasm)
read_text("${EXPRESSIONS}" expressions)

# What the page tells of each curve: its title, formula and description, and
# the terms that formulas use. The texts are JSON strings already; only what
# could close the script element they go into is escaped.
string(JSON expression_count LENGTH "${expressions}" expressions)
string(JSON term_count LENGTH "${expressions}" terms)
set(rows "")
set(separator "")
math(EXPR last "${expression_count} - 1")
foreach(i RANGE ${last})
  string(JSON position GET "${expressions}" expressions ${i} position)
  set(row "{\"position\":${position}")
  foreach(key IN ITEMS curve title shape formula description)
    string(JSON value GET "${expressions}" expressions ${i} ${key})
    json_string("${value}" value)
    string(APPEND row ",\"${key}\":${value}")
  endforeach()
  string(APPEND rows "${separator}\n${row}}")
  set(separator ",")
endforeach()
set(terms "")
set(separator "")
if(term_count GREATER 0)
  math(EXPR last "${term_count} - 1")
  foreach(i RANGE ${last})
    string(JSON symbol GET "${expressions}" terms ${i} symbol)
    string(JSON definition GET "${expressions}" terms ${i} definition)
    json_string("${symbol}" symbol)
    json_string("${definition}" definition)
    string(APPEND terms "${separator}\n{\"symbol\":${symbol},\"definition\":${definition}}")
    set(separator ",")
  endforeach()
endif()

csp_hash("${style}" style_hash)
csp_hash("${script}" script_hash)
set(policy "default-src 'none'${semicolon} style-src ${style_hash}${semicolon} script-src ${script_hash} 'wasm-unsafe-eval'${semicolon} base-uri 'none'${semicolon} form-action 'none'")

foreach(piece IN ITEMS "@CONTENT_SECURITY_POLICY@" "@STYLE@" "@SCRIPT@" "@FORMULAS@" "@CURVES_WASM@" "@DATA@")
  string(FIND "${page}" "${piece}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${PAGE_DIR}/page.html has no ${piece}")
  endif()
endforeach()
string(REPLACE "@CONTENT_SECURITY_POLICY@" "${policy}" page "${page}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(REPLACE "@CURVES_WASM@" "${curves_wasm}" page "${page}")
string(REPLACE "@FORMULAS@" "{\"rows\":[${rows}\n],\n\"terms\":[${terms}\n]}" page "${page}")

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
// the page's script files, the curves compiled for the browser and the
// expression list; edit those instead.
#pragma once

#include <string_view>

// The page up to the place of its results, and after it.
inline constexpr std::string_view kExplorePageHead = R\"page(${head})page\";
inline constexpr std::string_view kExplorePageTail = R\"page(${tail})page\";
")
file(WRITE "${OUTPUT}" "${header}")
