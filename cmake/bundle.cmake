# Writes OUTPUT, the page's one script: fflate's browser build with its
# licence, the COM file's layout as HEADER (src/kestrune.h) states it, then
# the page's parts, the SCRIPTS of folder WEB in their order and without
# their comment lines, inside one function, so that they share no name
# with the page.
file(READ ${FFLATE}/LICENSE licence)
file(READ ${FFLATE}/umd/index.js fflate)
file(READ ${HEADER} header)
set(layout "")
foreach(name HeightOffset GlyphTableOffset GlyphCount)
  if(NOT header MATCHES "constexpr [a-z:_]+ ${name} = ([0-9]+);")
    message(FATAL_ERROR "${HEADER} states no ${name}")
  endif()
  string(APPEND layout "    ${name}: ${CMAKE_MATCH_1},\n")
endforeach()
string(REPLACE "," ";" SCRIPTS "${SCRIPTS}")
set(parts "")
foreach(script ${SCRIPTS})
  file(READ ${WEB}/${script} part)
  # Lines that are only a comment are for the sources' readers, and would
  # take a tenth of the page's budget.
  string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" part "\n${part}")
  string(APPEND parts "\n// web/${script}${part}")
endforeach()
file(WRITE ${OUTPUT} "/*! fflate, bundled for the zip of all fonts.\n${licence}*/\n${fflate}\n"
     "// The COM file's layout, from the program's own header.\n"
     "const KestruneLayout = Object.freeze({\n${layout}});\n"
     "(function () {\n'use strict';\n${parts}})();\n")
