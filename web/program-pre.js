// Runs inside the program's module, before it loads its wasm. The wasm is
// embedded in the module as a data: URL, and emscripten's loader would
// fetch that URL in a browser; it is decoded here instead, so the page makes
// no request and works the same from disk and from a server.
Module['instantiateWasm'] = function (imports, receiveInstance) {
    WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports).then(
        function (result) {
            receiveInstance(result.instance, result.module);
        },
        function (reason) {
            if (Module['onAbort'])
                Module['onAbort'](reason);
        });
    return {};
};
