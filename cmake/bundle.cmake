# Writes OUTPUT: fflate's browser build with its licence, the COM file's
# layout as HEADER (src/kestrune.h) states it, then SCRIPT.
file(READ ${FFLATE}/LICENSE licence)
file(READ ${FFLATE}/umd/index.js fflate)
file(READ ${HEADER} header)
file(READ ${SCRIPT} script)
set(layout "")
foreach(name HeightOffset GlyphTableOffset GlyphCount)
  if(NOT header MATCHES "constexpr [a-z:_]+ ${name} = ([0-9]+);")
    message(FATAL_ERROR "${HEADER} states no ${name}")
  endif()
  string(APPEND layout "    ${name}: ${CMAKE_MATCH_1},\n")
endforeach()
file(WRITE ${OUTPUT} "/*! fflate, bundled for the zip of all fonts.\n${licence}*/\n${fflate}\n"
     "// The COM file's layout, from the program's own header.\n"
     "const KestruneLayout = Object.freeze({\n${layout}});\n${script}")
