# Writes OUTPUT: fflate's browser build with its licence, then SCRIPT.
file(READ ${FFLATE}/LICENSE licence)
file(READ ${FFLATE}/umd/index.js fflate)
file(READ ${SCRIPT} script)
file(WRITE ${OUTPUT} "/*! fflate, bundled for the zip of all fonts.\n${licence}*/\n${fflate}\n${script}")
