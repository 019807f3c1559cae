# The browser host: the program compiled to WebAssembly by emscripten, from
# the same sources and the Unix port, in two builds that differ only in how
# they are linked:
#   kestrune.js  the program for node over the real file system, as the
#                end-to-end suite runs it (KESTRUNE_RUNNER=node);
#   program.js   the program for the page over an in-memory file system, a
#                module whose main the page calls once per COM file, with
#                the font formats beside it (web/page_formats.cpp).
# Both embed their wasm: node's loader would take the wasm's path for a URL
# to fetch, and a page opened from disk may fetch nothing.
set(KESTRUNE_WASM_OPTIONS -sSINGLE_FILE=1 -sTOTAL_STACK=64KB)
target_link_options(kestrune PRIVATE ${KESTRUNE_WASM_OPTIONS} -sINITIAL_MEMORY=1MB -sNODERAWFS=1
                    -sENVIRONMENT=node)

add_executable(kestrune_page src/main.cpp web/page_formats.cpp)
target_link_libraries(kestrune_page PRIVATE kestrune_transfer kestrune_port kestrune_formats)
target_compile_options(kestrune_page PRIVATE ${KESTRUNE_NO_CXX_RUNTIME})
# The page keeps one instance and calls main for each file; callMain leaves
# its arguments on the stack, so the page saves and restores the stack
# pointer around each call. The formats' buffers take most of the memory,
# and only the pages of it that a font's output reaches are ever touched.
set(KESTRUNE_PAGE_EXPORTS
    _main _KestruneGlyphs _KestruneName _KestruneOwnName _KestruneNameRoom _KestruneWritten
    _KestruneCodePage _KestruneNoPoint _KestruneDefaultCodePage _KestruneKnownCodePage
    _KestruneFormatCount _KestruneFormatExtension _KestruneFormatLabel _KestruneFormatType
    _KestruneWriteFormat)
list(JOIN KESTRUNE_PAGE_EXPORTS , KESTRUNE_PAGE_EXPORTS)
target_link_options(kestrune_page PRIVATE ${KESTRUNE_WASM_OPTIONS} -sINITIAL_MEMORY=8MB
                    -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=KestruneProgram -sINVOKE_RUN=0
                    -sEXPORTED_FUNCTIONS=${KESTRUNE_PAGE_EXPORTS}
                    -sEXPORTED_RUNTIME_METHODS=callMain,FS,stackSave,stackRestore,UTF8ToString
                    --pre-js ${PROJECT_SOURCE_DIR}/web/program-pre.js)
set_target_properties(kestrune_page PROPERTIES OUTPUT_NAME program LINK_DEPENDS
                      ${PROJECT_SOURCE_DIR}/web/program-pre.js)

# The page's script carries the zip writer, fflate from npm, before its own
# code, so that the page loads no file it did not bring; its own code is the
# parts web/meta.json lists, in their order.
set(KESTRUNE_FFLATE ${PROJECT_SOURCE_DIR}/node_modules/fflate)
if(NOT EXISTS ${KESTRUNE_FFLATE}/umd/index.js)
  message(FATAL_ERROR "fflate is missing: run `npm ci` in ${PROJECT_SOURCE_DIR} first")
endif()
set(KESTRUNE_WEB ${PROJECT_SOURCE_DIR}/web)
file(READ ${KESTRUNE_WEB}/meta.json KESTRUNE_WEB_META)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTRUNE_WEB}/meta.json)
string(JSON last_script LENGTH ${KESTRUNE_WEB_META} scripts)
math(EXPR last_script "${last_script} - 1")
set(KESTRUNE_PAGE_SCRIPTS "")
set(KESTRUNE_PAGE_SCRIPT_PATHS "")
foreach(index RANGE ${last_script})
  string(JSON script GET ${KESTRUNE_WEB_META} scripts ${index})
  list(APPEND KESTRUNE_PAGE_SCRIPTS ${script})
  list(APPEND KESTRUNE_PAGE_SCRIPT_PATHS ${KESTRUNE_WEB}/${script})
endforeach()
list(JOIN KESTRUNE_PAGE_SCRIPTS , KESTRUNE_PAGE_SCRIPTS)
add_custom_command(
  OUTPUT page.js
  COMMAND ${CMAKE_COMMAND} -DFFLATE=${KESTRUNE_FFLATE} -DWEB=${KESTRUNE_WEB} -DSCRIPTS=${KESTRUNE_PAGE_SCRIPTS}
          -DHEADER=${PROJECT_SOURCE_DIR}/src/kestrune.h -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/page.js -P ${PROJECT_SOURCE_DIR}/cmake/bundle.cmake
  DEPENDS ${KESTRUNE_PAGE_SCRIPT_PATHS} ${KESTRUNE_FFLATE}/umd/index.js
          ${KESTRUNE_FFLATE}/LICENSE ${PROJECT_SOURCE_DIR}/src/kestrune.h
          ${PROJECT_SOURCE_DIR}/cmake/bundle.cmake
  VERBATIM)
# The page tells the version it was built from.
configure_file(${KESTRUNE_WEB}/index.html index.html @ONLY)
foreach(file page.css)
  add_custom_command(OUTPUT ${file}
                     COMMAND ${CMAKE_COMMAND} -E copy ${KESTRUNE_WEB}/${file} ${file}
                     DEPENDS ${KESTRUNE_WEB}/${file} VERBATIM)
endforeach()
add_custom_target(kestrune_web ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/index.html page.css page.js)
add_dependencies(kestrune_web kestrune_page)

# Everything the page loads, which the release zip holds: the list that
# web/meta.json keeps for the build, .ci/web and the page's tests.
string(JSON last_file LENGTH ${KESTRUNE_WEB_META} files)
math(EXPR last_file "${last_file} - 1")
set(KESTRUNE_PAGE_FILES "")
foreach(index RANGE ${last_file})
  string(JSON file GET ${KESTRUNE_WEB_META} files ${index})
  list(APPEND KESTRUNE_PAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${file})
endforeach()
